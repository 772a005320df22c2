/*
 * Checks the library's encoding detection by filling a record with a buffer, a position and a
 * size, passing it to chkEncode and comparing the fields it sets. One table drives the cases, from
 * marks and declarations through plain text to input that gives no answer. Each test gets its own
 * library copy, and no charset files are written for it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LunZAV43.h"
#include "fixture.h"
#include "hostlib.h"

namespace {

using namespace std::string_literals;

class HostDetect : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        lib_ = hostlib::loadCopy(dir_.path(), &error);
        ASSERT_TRUE(lib_) << error;
    }

    fixture::TempDir dir_;
    std::unique_ptr<hostlib::Library> lib_;
};

// In the rows, resultCode is 4098 for UTF-16 and UCS-4, 1 for other encodings and 0 for "unknown".
// newlineKind is 1 for CR LF, 3 for LF, and 2 where a lone CR follows a CR LF.
struct HostCase {
    const char *what;
    std::string bytes;
    int position;
    int size;  // -1: the whole buffer
    bool nullInput;
    const char *name;
    int bigEndian, markFound, declFound, newlineKind, resultCode, returned;
};

TEST_F(HostDetect, ThroughTheExport) {
    // The same four bytes give WINDOWS31J near the start of a text; after 2048 letters they no
    // longer count.
    const std::string sjisAfterWindow = std::string(2048, 'a') + "\x93\xFA\x96\x7B";
    const HostCase cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBFline\r\n", 0, -1, false, "UTF-8", 1, 1, 0, 1, 1, 1},
        {"16-bit declaration after a mark",
         "\xFF\xFE<\0?\0x\0m\0l\0 \0e\0n\0c\0o\0d\0i\0n\0g\0=\0'\0U\0T\0F\0-\0\x31\0\x36\0'\0?\0>\0"s, 0, -1,
         false, "UTF-16", 0, 1, 1, 0, 4098, 1},
        {"big-endian UCS-4 declaration", "\0\0\0<\0\0\0?\0\0\0x\0\0\0m\0\0\0l\0\0\0 "s, 0, -1, false,
         "ISO-10646-UCS-4", 1, 0, 1, 0, 4098, 1},
        {"8-bit declaration", "<?xml version='1.0' encoding='Shift_JIS'?>\n<a/>", 0, -1, false, "Shift_JIS", 1,
         0, 1, 3, 1, 1},
        {"Shift_JIS", "ab \x93\xFA\x96\x7B cd", 0, -1, false, "WINDOWS31J", 1, 0, 0, 0, 1, 1},
        {"EUC-JP", "\xA4\xB3\xA4\xEC\xA4\xCF\xC6\xFC\xCB\xDC\xB8\xEC", 0, -1, false, "EUC-JP", 1, 0, 0, 0, 1, 1},
        {"UCS-4 BE text", "\0\0\x65\xE5\0\0\0a"s, 0, -1, false, "ISO-10646-UCS-4", 1, 0, 0, 0, 4098, 1},
        {"UTF-16 LE text", "\xE5\x65" "a\0"s, 0, -1, false, "UTF-16", 0, 0, 0, 0, 4098, 1},
        {"ISO-2022-JP", "\x1B$B\x46\x7C\x1B(B\r\nx\ry", 0, -1, false, "ISO-2022-JP", 1, 0, 0, 2, 1, 1},
        {"Shift_JIS after the window", sjisAfterWindow, 0, -1, false, "ISO-646IRV", 1, 0, 0, 0, 1, 1},
        {"empty", "", 0, -1, false, "unknown", 1, 0, 0, 0, 0, 0},
        {"position past size", "abc", 5, -1, false, "unknown", 1, 0, 0, 0, 0, 0},
        {"negative position", "abc", -3, -1, false, "unknown", 1, 0, 0, 0, 0, 0},
        {"negative size", "abc", -4, -2, false, "unknown", 1, 0, 0, 0, 0, 0},
        {"null input", "", 0, 16, true, "unknown", 1, 0, 0, 0, 0, 0},
    };
    for (const HostCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> buffer(c.bytes.begin(), c.bytes.end());  // exact size
        const int size = c.size < 0 ? static_cast<int>(buffer.size()) : c.size;
        CconvCheck rec;
        // The filler makes a field that the library leaves unset fail its check, also in rows that
        // return 0.
        std::memset(&rec, 0x5A, sizeof rec);
        rec.input = c.nullInput ? nullptr : buffer.data();
        rec.position = c.position;
        rec.size = size;
        EXPECT_EQ(lib_->chkEncode(&rec), c.returned);
        EXPECT_STREQ(rec.encodingName, c.name);
        EXPECT_EQ(rec.bigEndian, c.bigEndian);
        EXPECT_EQ(rec.markFound, c.markFound);
        EXPECT_EQ(rec.declFound, c.declFound);
        EXPECT_EQ(rec.newlineKind, c.newlineKind);
        EXPECT_EQ(rec.resultCode, c.resultCode);
        // The caller's position and size must come back unchanged, even a position such as -3 or 5
        // that lies outside the buffer.
        EXPECT_EQ(rec.position, c.position);
        EXPECT_EQ(rec.size, size);
    }
}

TEST_F(HostDetect, NullRecord) { EXPECT_EQ(lib_->chkEncode(nullptr), 0); }

}  // namespace
