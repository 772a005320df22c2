// Host tests of the shipped charset directory: a fresh copy of the library
// with a fresh copy of data/base2 beside it, and conversions through the
// library's exports.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fixture.h"
#include "hostlib.h"

namespace base2 {

// data/base2 of the source tree.
std::string sourceDirectory();

// A library copy in a temporary folder with base2/ copied beside it, so that
// the default directory finds it and the ".cmp" caches are built afresh.
struct Shipped {
    fixture::TempDir dir;
    std::unique_ptr<hostlib::Library> lib;
    std::string error;

    Shipped();
    std::string base2() const { return dir.file("base2"); }
};

// A test suite on one Shipped copy, made once for the whole suite.
class ShippedSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shipped_ = new Shipped; }
    static void TearDownTestSuite() {
        delete shipped_;
        shipped_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(shipped_->lib) << shipped_->error; }
    hostlib::Library &lib() { return *shipped_->lib; }

    static inline Shipped *shipped_ = nullptr;
};

// Outcome of a conversion: the status it stopped with (0 when the whole input
// was converted and the final call done), the bytes written, and where the
// input stood.
struct Result {
    int status = 0;
    std::string out;
    std::int32_t inputPos = 0;
};

// A bound conversion. Every multi-byte unit is read and written lead byte
// first (the big-endian options), which is the byte order of the Shift_JIS,
// EUC and East Asian forms; Unicode text is UTF-16BE and UCS-4BE.
class Session {
public:
    Session(hostlib::Library &lib, const std::string &src, const std::string &dst);
    bool bound() const { return bound_; }
    // Converts one more piece on the same context (no final call): the
    // encoder and decoder states carry over. Each piece is a text of its own,
    // so it is given as the final piece (status 31 after a 12).
    Result piece(std::string_view in);
    // The same into a caller's buffer, for many small pieces: the status, and
    // in *written the bytes written (the output must hold them all).
    int piece(const unsigned char *in, std::size_t size, unsigned char *out, std::size_t room,
              std::size_t *written);
    // Converts a whole text on a freshly bound context, final call included.
    Result whole(std::string_view in);

private:
    bool bind();
    void pump(std::string_view in, bool final, Result &r);

    hostlib::Library &lib_;
    std::string src_, dst_;
    CconvContext ctx_{};
    std::vector<unsigned char> buf_;
    bool bound_ = false;
};

// Unicode text helpers: code points to and from UTF-16BE, UTF-8 and UCS-4BE.
void appendUtf16be(std::string &out, std::uint32_t cp);
void appendUtf8(std::string &out, std::uint32_t cp);
std::string utf16be(const std::vector<std::uint32_t> &cps);
std::string utf8(const std::vector<std::uint32_t> &cps);
std::string ucs4be(const std::vector<std::uint32_t> &cps);
std::vector<std::uint32_t> fromUcs4be(std::string_view bytes);

std::string hex(std::string_view bytes);
std::string hexCodePoints(const std::vector<std::uint32_t> &cps);

// The pairs of a table file in base2 (UTF-16LE text, markup skipped), code
// then code point.
fixture::Pairs readTable(const std::string &path);

// A rule file of base2: the charset's name and the table files of its code
// sets (extra Unicode-to-code tables left out).
struct RuleFile {
    std::string name;
    std::vector<std::string> tables;
};
std::vector<RuleFile> readRuleFiles(const std::string &dir);

}  // namespace base2
