// A charset directory copied from Windows keeps the capitals in its file
// names, while rule files name their files in lower case. Every file is found
// whatever its case, as on Windows, where names match in any case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>

#include "base2_env.h"

namespace fs = std::filesystem;

namespace {

std::string upper(std::string s) {
    for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The shipped directory with every file name in capitals, beside a fresh
// copy of the library.
struct CapitalisedBase2 {
    fixture::TempDir dir;
    std::unique_ptr<hostlib::Library> lib;
    std::string error;

    CapitalisedBase2() {
        fs::create_directory(base2());
        for (const auto &entry : fs::directory_iterator(base2::sourceDirectory())) {
            if (entry.path().extension() == ".cmp") continue;
            fs::copy_file(entry.path(), fs::path(base2()) / upper(entry.path().filename().string()));
        }
        lib = hostlib::loadCopy(dir.path(), &error);
    }
    std::string base2() const { return dir.file("base2"); }
};

const std::string kEsc = "\x1B";

// Each case reads a rule file, its code-set files and its tables; a table
// that is not found would map every code to itself and still report success,
// so the output must equal that of the shipped directory.
TEST(CharsetFileCase, CapitalisedDirectoryConvertsAsShipped) {
    base2::Shipped shipped;
    ASSERT_TRUE(shipped.lib) << shipped.error;
    CapitalisedBase2 caps;
    ASSERT_TRUE(caps.lib) << caps.error;
    const auto names = fixture::listDir(caps.base2());
    ASSERT_NE(std::find(names.begin(), names.end(), "SHIFT_JIS.XML"), names.end());
    struct Case {
        const char *from, *to;
        std::string in;
    } cases[] = {
        {"shift_jis", "utf-8", "\x82\xA0\x88\x9F\\\xB1"},
        {"windows31j", "utf-8", "\x81\x60\x87\x40\xFA\x40\xF0\x40"},
        {"euc-jp", "utf-16", "\xA4\xA2\x8F\xB0\xA1"},
        {"iso-2022-jp", "shift_jis", kEsc + "$B$\"" + kEsc + "(J\\" + kEsc + "(B"},
        {"utf-8", "euc-jis-2004", "\xE3\x81\x8B\xE3\x82\x9A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        base2::Result want = base2::Session(*shipped.lib, c.from, c.to).whole(c.in);
        base2::Result got = base2::Session(*caps.lib, c.from, c.to).whole(c.in);
        ASSERT_EQ(want.status, 0);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(base2::hex(got.out), base2::hex(want.out));
    }
    // The caches are the library's own files: lowercased, as everywhere.
    EXPECT_GT(fixture::fileSize(caps.base2() + fixture::pathSeparator() + "jis_x0208-1990.cmp"), 0);
}

#if !defined(_WIN32)
// The exact lowercased name is tried first, so a directory where it exists
// reads that file, as before. (Two names that differ only in case cannot both
// exist on Windows.)
TEST(CharsetFileCase, LowercasedNameComesFirst) {
    CapitalisedBase2 caps;
    ASSERT_TRUE(caps.lib) << caps.error;
    // A kana table of one pair, A1 read as U+3042.
    fixture::writeBytes(caps.base2() + "/jis_x0201kana.txt", fixture::utf16le("00A1 3042\r\n", false));
    base2::Result r = base2::Session(*caps.lib, "shift_jis", "utf-16").whole("\xA1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, base2::utf16be({0x3042}));
}
#endif

}  // namespace
