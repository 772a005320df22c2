// Ill-formed input and values that are no character, through the real
// library's exports on the shipped charset directory: what each decoder
// refuses, how far skip-invalid skips, and what every encoder will not write.
// Where glibc's iconv(3) agrees, each case is checked against it too.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <cerrno>
#include <iconv.h>
#endif

#include "base2_env.h"
#include "unicode_text.h"

namespace {

using unitext::Cps;

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int v : list) s += char(v);
    return s;
}

struct Outcome {
    int status = -1;
    std::int32_t inputPos = -1;
    std::uint32_t rawValue = 0;
    std::string out;
};

class IllFormedInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shipped_ = new base2::Shipped;
        // Beside the shipped charsets, one that passes any 32-bit value on
        // (four bytes, big-endian, no table), so that values that no
        // decoder delivers reach the encoders.
        fixture::CodeSetDef any;
        any.name = "any-32";
        any.byteNum = 4;
        fixture::writeCharset(shipped_->base2(), {"raw-32", "constSAME", "destSAME", {any}});
    }
    static void TearDownTestSuite() {
        delete shipped_;
        shipped_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(shipped_->lib) << shipped_->error; }

    // The whole input in one call; units big-endian both ways.
    static Outcome convert(const char *src, const char *dst, const std::string &in, bool skip,
                           int substitute = 0) {
        hostlib::Library &lib = *shipped_->lib;
        Outcome r;
        CconvContext ctx{};
        ConvertOptions co{};
        co.dstBigEndian = 1;
        co.substitute = substitute;
        const SourceOptions so{1, 0, skip ? 1 : 0};
        if (lib.initConvert(&ctx, &co, dst) != 0 || lib.chgCharset(&ctx, &so, src) != 0) return r;
        std::vector<unsigned char> out(in.size() * 8 + 16);
        ctx.input = reinterpret_cast<const unsigned char *>(in.data());
        ctx.inputSize = std::int32_t(in.size());
        ctx.output = out.data();
        ctx.outputSize = std::int32_t(out.size());
        r.status = lib.convert(&ctx);
        r.inputPos = ctx.inputPos;
        r.rawValue = ctx.rawValue;
        if (r.status == 0) r.status = lib.termConvert(&ctx);
        r.out.assign(reinterpret_cast<char *>(out.data()), std::size_t(ctx.outputPos));
        return r;
    }

    static base2::Shipped *shipped_;
};
base2::Shipped *IllFormedInput::shipped_ = nullptr;

#if !defined(_WIN32)
// glibc's verdict on a text: 0 converted, 12 incomplete at the end (EINVAL),
// 13 invalid (EILSEQ); *stop is where it stopped.
int glibcVerdict(const char *from, const std::string &in, std::size_t *stop) {
    iconv_t cd = iconv_open("UTF-32BE", from);
    if (cd == iconv_t(-1)) return -1;
    std::string out(in.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(in.data());
    char *dst = out.data();
    std::size_t srcLeft = in.size(), dstLeft = out.size();
    const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    const int error = errno;
    iconv_close(cd);
    *stop = in.size() - srcLeft;
    if (rc != std::size_t(-1)) return 0;
    return error == EINVAL ? 12 : error == EILSEQ ? 13 : -1;
}
#endif

// What a Unicode form's decoder makes of one unit or sequence.
enum class Kind {
    Valid,      // one character, `cp`
    Invalid,    // no character, also at the end of the input
    Truncated,  // a valid beginning: at the end it waits for more (12)
};

struct UnicodeForm {
    const char *charset;
    const char *iconvName;
    const char *form;  // for unitext::encode
};
const UnicodeForm kUtf8{"utf-8", "UTF-8", "utf-8"};
const UnicodeForm kUtf16{"utf-16", "UTF-16BE", "utf-16"};
const UnicodeForm kUcs4{"iso-10646-ucs-4", "UTF-32BE", "ucs-4"};
const UnicodeForm kUcs2{"iso-10646-ucs-2", "UCS-2BE", "ucs-2"};

// Each piece between "A" and "B" (or at the end, after "A"): without
// skip-invalid the call stops at the piece with 13 (12 when a valid
// beginning is cut by the end), having written the A; with it, the piece
// goes and the B stays. The boundary characters sit beside their ill-formed
// neighbours.
TEST_F(IllFormedInput, UnicodeDecodersTakeOnlyWellFormedScalarValues) {
    struct Case {
        const UnicodeForm &form;
        std::string piece;
        Kind kind;
        std::uint32_t cp = 0;
    } cases[] = {
        {kUtf8, bytes({0x7F}), Kind::Valid, 0x7F},
        {kUtf8, bytes({0xC2, 0x80}), Kind::Valid, 0x80},
        {kUtf8, bytes({0xC1, 0xBF}), Kind::Invalid},  // U+007F overlong
        {kUtf8, bytes({0xC0, 0xAF}), Kind::Invalid},  // '/' overlong
        {kUtf8, bytes({0xC0, 0x80}), Kind::Invalid},  // NUL overlong
        {kUtf8, bytes({0xDF, 0xBF}), Kind::Valid, 0x7FF},
        {kUtf8, bytes({0xE0, 0xA0, 0x80}), Kind::Valid, 0x800},
        {kUtf8, bytes({0xE0, 0x9F, 0xBF}), Kind::Invalid},  // U+07FF overlong
        {kUtf8, bytes({0xE0, 0x80, 0xAF}), Kind::Invalid},
        {kUtf8, bytes({0xED, 0x9F, 0xBF}), Kind::Valid, 0xD7FF},
        {kUtf8, bytes({0xED, 0xA0, 0x80}), Kind::Invalid},  // U+D800
        {kUtf8, bytes({0xED, 0xBF, 0xBF}), Kind::Invalid},  // U+DFFF
        {kUtf8, bytes({0xEE, 0x80, 0x80}), Kind::Valid, 0xE000},
        {kUtf8, bytes({0xEF, 0xBF, 0xBD}), Kind::Valid, 0xFFFD},
        {kUtf8, bytes({0xEF, 0xBF, 0xBF}), Kind::Valid, 0xFFFF},
        {kUtf8, bytes({0xF0, 0x90, 0x80, 0x80}), Kind::Valid, 0x10000},
        {kUtf8, bytes({0xF0, 0x8F, 0xBF, 0xBF}), Kind::Invalid},  // U+FFFF overlong
        {kUtf8, bytes({0xF4, 0x8F, 0xBF, 0xBF}), Kind::Valid, 0x10FFFF},
        {kUtf8, bytes({0xF4, 0x90, 0x80, 0x80}), Kind::Invalid},  // U+110000
        {kUtf8, bytes({0xF5, 0x80, 0x80, 0x80}), Kind::Invalid},
        {kUtf8, bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), Kind::Invalid},
        {kUtf8, bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}), Kind::Invalid},
        {kUtf8, bytes({0x80}), Kind::Invalid},
        {kUtf8, bytes({0xBF}), Kind::Invalid},
        {kUtf8, bytes({0xFE}), Kind::Invalid},
        {kUtf8, bytes({0xFF}), Kind::Invalid},
        {kUtf8, bytes({0xC2}), Kind::Truncated},
        {kUtf8, bytes({0xE3, 0x81}), Kind::Truncated},
        {kUtf8, bytes({0xED, 0x9F}), Kind::Truncated},
        {kUtf8, bytes({0xF0, 0x9F, 0x98}), Kind::Truncated},
        {kUtf8, bytes({0xF4, 0x8F, 0xBF}), Kind::Truncated},
        {kUtf16, bytes({0xD7, 0xFF}), Kind::Valid, 0xD7FF},
        {kUtf16, bytes({0xDB, 0xFF, 0xDF, 0xFF}), Kind::Valid, 0x10FFFF},
        {kUtf16, bytes({0xD8, 0x00}), Kind::Truncated},  // before B: a high surrogate without its partner
        {kUcs4, bytes({0x00, 0x00, 0xD7, 0xFF}), Kind::Valid, 0xD7FF},
        {kUcs4, bytes({0x00, 0x00, 0xD8, 0x00}), Kind::Invalid},
        {kUcs4, bytes({0x00, 0x00, 0xDF, 0xFF}), Kind::Invalid},
        {kUcs4, bytes({0x00, 0x00, 0xE0, 0x00}), Kind::Valid, 0xE000},
        {kUcs4, bytes({0x00, 0x10, 0xFF, 0xFF}), Kind::Valid, 0x10FFFF},
        {kUcs4, bytes({0x00, 0x11, 0x00, 0x00}), Kind::Invalid},
        {kUcs4, bytes({0x7F, 0xFF, 0xFF, 0xFF}), Kind::Invalid},
        {kUcs4, bytes({0xFF, 0xFF, 0xFF, 0xFF}), Kind::Invalid},
        {kUcs2, bytes({0xD7, 0xFF}), Kind::Valid, 0xD7FF},
        {kUcs2, bytes({0xD8, 0x00}), Kind::Invalid},
        {kUcs2, bytes({0xDF, 0xFF}), Kind::Invalid},
        {kUcs2, bytes({0xFF, 0xFD}), Kind::Valid, 0xFFFD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.form.charset) + ": " + base2::hex(c.piece));
        const std::string a = unitext::encode(c.form.form, {'A'}, true), b = unitext::encode(c.form.form, {'B'}, true);
        const std::string between = a + c.piece + b, atEnd = a + c.piece;
        const std::int32_t at = std::int32_t(a.size());
        const std::string ucs4A = unitext::ucs4({'A'}, true), ucs4AB = unitext::ucs4({'A', 'B'}, true);
        for (bool skip : {false, true}) {
            SCOPED_TRACE(skip ? "skip-invalid" : "stop");
            Outcome r = convert(c.form.charset, "iso-10646-ucs-4", between, skip);
            if (c.kind == Kind::Valid) {
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.out, unitext::ucs4({'A', c.cp, 'B'}, true));
            } else if (skip) {
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.out, ucs4AB) << "the B after the piece must stay";
            } else {
                EXPECT_EQ(r.status, 13);
                EXPECT_EQ(r.inputPos, at);
                EXPECT_EQ(r.out, ucs4A);
            }
        }
        if (c.kind != Kind::Valid) {
            Outcome r = convert(c.form.charset, "iso-10646-ucs-4", atEnd, false);
            EXPECT_EQ(r.status, c.kind == Kind::Truncated ? 12 : 13) << "at the end of the input";
            EXPECT_EQ(r.inputPos, at);
        }
#if !defined(_WIN32)
        // glibc stops at the same place; it calls an invalid beginning cut
        // by the end incomplete, so only its verdict between A and B counts.
        std::size_t stop = 0;
        const int verdict = glibcVerdict(c.form.iconvName, between, &stop);
        EXPECT_EQ(verdict, c.kind == Kind::Valid ? 0 : 13) << "glibc";
        if (c.kind != Kind::Valid) {
            EXPECT_EQ(stop, std::size_t(at)) << "glibc";
        }
        if (c.kind == Kind::Truncated) {
            EXPECT_EQ(glibcVerdict(c.form.iconvName, atEnd, &stop), 12) << "glibc";
        }
#endif
    }
}

// A surrogate code point or a value above U+10FFFF never comes out of any
// shipped encoder: status 23 and nothing written; with substitution on, the
// substitute takes its place.
TEST_F(IllFormedInput, NoEncoderWritesANonScalarValue) {
    const std::uint32_t values[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x110000, 0x7FFFFFFF, 0xFFFFFFFF};
    for (const base2::RuleFile &rf : base2::readRuleFiles(base2::sourceDirectory())) {
        SCOPED_TRACE(rf.name);
        const Outcome a = convert("raw-32", rf.name.c_str(), unitext::ucs4({'A'}, true), false);
        ASSERT_EQ(a.status, 0);
        for (std::uint32_t v : values) {
            SCOPED_TRACE(v);
            const Outcome r = convert("raw-32", rf.name.c_str(), unitext::ucs4({v}, true), false);
            EXPECT_EQ(r.status, 23);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(convert("raw-32", rf.name.c_str(), unitext::ucs4({v}, true), false, 1).status, 0);
        }
        // The largest scalar value is still a character where the charset has it.
        if (rf.name == "utf-8" || rf.name == "utf-16" || rf.name == "iso-10646-ucs-4") {
            const Outcome r = convert("raw-32", rf.name.c_str(), unitext::ucs4({0x10FFFF}, true), false);
            EXPECT_EQ(r.status, 0);
            EXPECT_FALSE(r.out.empty());
        }
    }
}

// The Shift_JIS family with skip-invalid: an unmapped pair of a lead and a
// trail byte goes whole, so its trail byte never comes out as a katakana or
// starts a wrong pair; an ASCII trail byte, and a byte that cannot be a
// trail byte, stays. Without skip-invalid the call stops with 13 after the
// lead byte and reports the pair in rawValue.
TEST_F(IllFormedInput, ShiftJisSkipsAnUnmappedPairWhole) {
    struct Case {
        const char *charset;
        std::string in;
        Cps skipped;          // what skip-invalid makes of it
        std::uint32_t raw;    // rawValue at the 13 without skip-invalid
    } cases[] = {
        {"shift_jis", bytes({0x81, 0xAD, 0xB1}), {0xFF71}, 0x81AD},
        {"shift_jis", bytes({0x81, 0xE9, 0x82, 0xA0}), {0x3042}, 0x81E9},
        {"shift_jis", bytes({0xEA, 0xA5, 0x41}), {'A'}, 0xEAA5},
        {"shift_jis", bytes({0xF0, 0x80, 0x41}), {'A'}, 0xF080},  // rows beyond JIS X 0208
        {"shift_jis", bytes({0x82, 0x40, 0x41}), {'@', 'A'}, 0x8240},
        {"shift_jis", bytes({0x81, 0x20, 0x41}), {' ', 'A'}, 0x8120},
        {"shift_jis", bytes({0x81, 0x7F}), {0x7F}, 0x817F},
        {"shift_jis", bytes({0x81, 0xFD, 0x41}), {'A'}, 0x81FD},  // FD is refused on its own
        {"windows31j", bytes({0x81, 0xAD, 0xB1}), {0xFF71}, 0x81AD},
        {"windows31j", bytes({0x81, 0xE9, 0x82, 0xA0}), {0x3042}, 0x81E9},
        {"windows31j", bytes({0x85, 0x40, 0x41}), {'@', 'A'}, 0x8540},
        {"windows31j", bytes({0x81, 0x0A}), {0x0A}, 0x810A},
        {"shift_jis-2004", bytes({0x84, 0xDD, 0xB1}), {0xFF71}, 0x84DD},
        {"shift_jis-2004", bytes({0x81, 0x3F}), {'?'}, 0x813F},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.charset) + ": " + base2::hex(c.in));
        const Outcome skipped = convert(c.charset, "utf-16", c.in, true);
        EXPECT_EQ(skipped.status, 0);
        EXPECT_EQ(skipped.out, unitext::utf16(c.skipped, true));
        const Outcome stopped = convert(c.charset, "utf-16", c.in, false);
        EXPECT_EQ(stopped.status, 13);
        EXPECT_EQ(stopped.inputPos, 1);
        EXPECT_EQ(stopped.rawValue, c.raw);
        EXPECT_EQ(stopped.out, "");
    }
}

// 80, A0 and FD-FF begin no character in the Shift_JIS family: invalid at
// once, also at the end of the input, where a lead byte waits for its trail
// byte. glibc says the same.
TEST_F(IllFormedInput, ShiftJisBytesThatAreNoLead) {
    const struct {
        const char *charset, *iconvName;
    } forms[] = {{"shift_jis", "SHIFT_JIS"}, {"windows31j", "CP932"}, {"shift_jis-2004", "SHIFT_JISX0213"}};
    for (const auto &f : forms) {
        for (int b : {0x80, 0xA0, 0xFD, 0xFE, 0xFF, 0x81, 0x9F, 0xE0}) {
            SCOPED_TRACE(std::string(f.charset) + ": " + base2::hex(bytes({b})));
            const bool lead = b == 0x81 || b == 0x9F || b == 0xE0;
            const std::string in = bytes({'A', b});
            const Outcome r = convert(f.charset, "utf-16", in, false);
            EXPECT_EQ(r.status, lead ? 12 : 13);
            EXPECT_EQ(r.inputPos, lead ? 1 : 2);
            EXPECT_EQ(r.out, unitext::utf16({'A'}, true));
            if (!lead) {
                const Outcome s = convert(f.charset, "utf-16", in + "B", true);
                EXPECT_EQ(s.status, 0);
                EXPECT_EQ(s.out, unitext::utf16({'A', 'B'}, true));
            }
#if !defined(_WIN32)
            std::size_t stop = 0;
            EXPECT_EQ(glibcVerdict(f.iconvName, in, &stop), lead ? 12 : 13) << "glibc";
#endif
        }
    }
}

// An EUC code without a mapping still travels as set and code: the decoder
// delivers it, and only the encode step finds it unmappable, with code point 0.
TEST_F(IllFormedInput, UnmappedEucCodeIsLeftToTheEncoder) {
    for (const char *charset : {"euc-jp", "euc-jp-fix"}) {
        SCOPED_TRACE(charset);
        hostlib::Library &lib = *shipped_->lib;
        CconvContext ctx{};
        const SourceOptions so{1, 0, 0};
        ASSERT_EQ(lib.initConvert(&ctx, nullptr, "utf-16"), 0);
        ASSERT_EQ(lib.chgCharset(&ctx, &so, charset), 0);
        const std::string in = bytes({0xA9, 0xA1});
        std::vector<unsigned char> out(16);
        ctx.input = reinterpret_cast<const unsigned char *>(in.data());
        ctx.inputSize = std::int32_t(in.size());
        ctx.output = out.data();
        ctx.outputSize = std::int32_t(out.size());
        EXPECT_EQ(lib.convert(&ctx), 23);
        EXPECT_EQ(ctx.codePoint, 0u);
        EXPECT_EQ(ctx.srcCode, 0x2921u);
        EXPECT_EQ(ctx.inputPos, 2);
    }
}

}  // namespace
