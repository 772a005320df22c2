// The four Unicode forms through the library's exports, over charsets whose
// code sets have no table and so hold every value: the whole repertoire
// both ways, agreement with glibc iconv, and input cut at every byte.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <iconv.h>
#endif

#include "fixture.h"
#include "hostlib.h"
#include "unicode_text.h"

namespace {

using unitext::Cps;

// One text form as both sides of a test need it: charset goes to the exports, bigEndian into the
// source or destination options, and iconvName to iconv_open. textIn ignores bigEndian for utf-8,
// which has no byte order.
struct Form {
    const char *charset;
    bool bigEndian;
    const char *iconvName;  // null: iconv has no plain name for it
};

const Form kUtf8{"utf-8", false, "UTF-8"};
const Form kUtf16Le{"utf-16", false, "UTF-16LE"};
const Form kUtf16Be{"utf-16", true, "UTF-16BE"};
const Form kUcs4Be{"iso-10646-ucs-4", true, "UTF-32BE"};
const Form kUcs4Le{"iso-10646-ucs-4", false, "UTF-32LE"};
// With its null iconvName this form must stay out of the list in AgreesWithIconv, which appends
// the name to a std::string.
const Form kUcs2Le{"iso-10646-ucs-2", false, nullptr};

// Builds the expected bytes with the test's own encoder, so that the library is not checked
// against itself. Any charset name other than the first three is taken as UCS-2.
std::string textIn(const Form &form, const Cps &cps) {
    const std::string name = form.charset;
    if (name == "utf-8") return unitext::utf8(cps);
    if (name == "utf-16") return unitext::utf16(cps, form.bigEndian);
    if (name == "iso-10646-ucs-4") return unitext::ucs4(cps, form.bigEndian);
    return unitext::encode("ucs-2", cps, form.bigEndian);
}

// The range includes last and leaves out the 2048 surrogates: 0x10FFFF gives 1112064 values,
// 0xFFFF gives 63488. A last of 0xFFFFFFFF would never end the loop, since cp wraps to 0.
Cps scalarValues(std::uint32_t last) {
    Cps cps;
    for (std::uint32_t cp = 0; cp <= last; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF) cps.push_back(cp);
    return cps;
}

class UnicodeHost : public ::testing::Test {
protected:
    void SetUp() override {
        // The rule files are in place before any test makes its first call into the library,
        // because the charsets are looked up there.
        const std::string base2 = dir_.file("base2");
        fixture::makeDir(base2);
        const struct {
            const char *name, *rule, *set;
            int byteNum;
        } charsets[] = {
            {"utf-8", "UTF-8", "ucs-in-utf-8", 4},
            {"utf-16", "UTF-16", "ucs-in-utf-16", 4},
            {"iso-10646-ucs-4", "ISO-10646-UCS-4", "ucs-in-ucs-4", 4},
            {"iso-10646-ucs-2", "ISO-10646-UCS-2", "ucs-in-ucs-2", 2},
        };
        for (const auto &c : charsets) {
            fixture::CharsetDef def{c.name, std::string("const") + c.rule, std::string("dest") + c.rule, {}};
            // tableFile stays empty, so codeSetXml writes no srtable element; that is what makes
            // the set accept every value. Naming a table here would limit the tests to its pairs.
            fixture::CodeSetDef set;
            set.name = c.set;
            set.byteNum = c.byteNum;
            def.sets.push_back(set);
            fixture::writeCharset(base2, def);
        }
        std::string error;
        lib_ = hostlib::loadCopy(dir_.path(), &error);
        ASSERT_TRUE(lib_) << error;
    }

    struct Result {
        // Stays -1 when the charsets could not be bound, which keeps a setup failure apart from a
        // status returned by a conversion.
        int status = -1;
        std::string out;
    };

    // The whole text in one call, into an output of exactly room bytes.
    Result convert(const Form &from, const Form &to, const std::string &in, std::size_t room,
                   int checkMark = 0, int writeMark = 0) {
        Result r;
        CconvContext ctx{};
        ConvertOptions co{};
        co.dstBigEndian = to.bigEndian;
        co.dstWriteMark = writeMark;
        const SourceOptions so{from.bigEndian, checkMark, 0};
        if (lib_->initConvert(&ctx, &co, to.charset) != 0 || lib_->chgCharset(&ctx, &so, from.charset) != 0)
            return r;
        std::vector<unsigned char> out(room);
        ctx.input = reinterpret_cast<const unsigned char *>(in.data());
        // The largest input here, the whole repertoire in UCS-4, is 1112064 * 4 = 4448256 bytes,
        // far inside the signed 32-bit size.
        ctx.inputSize = std::int32_t(in.size());
        ctx.output = out.data();
        ctx.outputSize = std::int32_t(room);
        r.status = lib_->convert(&ctx);
        // The final call runs only after a full success and appends to the same output, so room
        // must also cover what it writes. Any other status is kept for the caller to see.
        if (r.status == 0) r.status = lib_->termConvert(&ctx);
        r.out.assign(reinterpret_cast<char *>(out.data()), std::size_t(ctx.outputPos));
        return r;
    }

    // The text given in the pieces that cuts makes, as a host reading a
    // stream does: on 12 the unread tail goes in front of the next piece.
    Result convertInPieces(const Form &from, const Form &to, const std::string &in,
                           const std::vector<std::size_t> &cuts, int checkMark) {
        Result r;
        CconvContext ctx{};
        ConvertOptions co{};
        co.dstBigEndian = to.bigEndian;
        const SourceOptions so{from.bigEndian, checkMark, 0};
        if (lib_->initConvert(&ctx, &co, to.charset) != 0 || lib_->chgCharset(&ctx, &so, from.charset) != 0)
            return r;
        // Four output bytes for each input byte cover the worst growth, ASCII from UTF-8 to UCS-4,
        // and the 16 extra leave space for closing output. The loop below therefore has no branch
        // for a full output.
        std::vector<unsigned char> out(in.size() * 4 + 16);
        ctx.output = out.data();
        ctx.outputSize = std::int32_t(out.size());
        std::string pending;
        std::size_t from0 = 0;
        // One pass more than there are cuts: with 5 bytes and the cut {2} the pieces are bytes 0-1
        // and 2-4. A cut at in.size() makes the last piece empty, apart from any pending tail.
        for (std::size_t i = 0; i <= cuts.size(); ++i) {
            const std::size_t to0 = i < cuts.size() ? cuts[i] : in.size();
            std::string piece = pending + in.substr(from0, to0 - from0);
            from0 = to0;
            ctx.input = reinterpret_cast<const unsigned char *>(piece.data());
            // Each piece is a new buffer, so reading restarts at 0, while outputPos is left alone
            // and the output of all pieces runs on.
            ctx.inputPos = 0;
            ctx.inputSize = std::int32_t(piece.size());
            r.status = lib_->convert(&ctx);
            if (r.status != 0 && r.status != 12) break;
            // Copied out before piece goes out of scope. If the three bytes E3 81 82 are cut after
            // the second and inputPos stays 0, pending holds E3 81 and the next piece starts with
            // the complete character. A 12 left after the last piece skips the final call and
            // fails the test.
            pending = piece.substr(std::size_t(ctx.inputPos));
        }
        if (r.status == 0) r.status = lib_->termConvert(&ctx);
        r.out.assign(reinterpret_cast<char *>(out.data()), std::size_t(ctx.outputPos));
        return r;
    }

    // Declared before lib_, so it is destroyed after it: the library is released first, then its
    // directory is removed.
    fixture::TempDir dir_;
    std::unique_ptr<hostlib::Library> lib_;
};

// Every scalar value from UTF-8 to each form and back, byte for byte; the
// BMP through UCS-2.
TEST_F(UnicodeHost, WholeRepertoireRoundTrips) {
    // last is the highest value the form can hold; UCS-2 stops at 0xFFFF because it has no
    // surrogate pairs.
    struct Trip {
        Form form;
        std::uint32_t last;
    } trips[] = {{kUtf16Le, 0x10FFFF}, {kUtf16Be, 0x10FFFF}, {kUcs4Be, 0x10FFFF}, {kUcs4Le, 0x10FFFF}, {kUcs2Le, 0xFFFF}};
    for (const Trip &t : trips) {
        SCOPED_TRACE(std::string(t.form.charset) + (t.form.bigEndian ? " BE" : " LE"));
        const Cps all = scalarValues(t.last);
        const std::string utf8 = unitext::utf8(all), there = textIn(t.form, all);
        // The room is exactly the expected size, so a conversion that wants even one spare byte
        // fails here.
        Result a = convert(kUtf8, t.form, utf8, there.size());
        EXPECT_EQ(a.status, 0);
        EXPECT_TRUE(a.out == there);  // megabytes: no dump on failure
        // Feeds back the library's own output, not the expected bytes, so this leg really closes
        // the round trip.
        Result back = convert(t.form, kUtf8, a.out, utf8.size());
        EXPECT_EQ(back.status, 0);
        EXPECT_TRUE(back.out == utf8);
    }
}

#if !defined(_WIN32)
// Characters of every UTF-8 length and every plane, in random order.
Cps mixedText(std::size_t count) {
    // The fixed seed repeats the same text on every run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(20240611);
    const std::uint32_t ranges[][2] = {{0x00, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
    // Picks a range first and a value inside it second. Drawing evenly from all scalar values
    // would almost never give ASCII, which is 128 of over a million; this way it is about one
    // character in five.
    std::uniform_int_distribution<int> pick(0, 4);
    Cps cps;
    while (cps.size() < count) {
        const auto &r = ranges[pick(rng)];
        cps.push_back(std::uniform_int_distribution<std::uint32_t>(r[0], r[1])(rng));
    }
    return cps;
}

// Converts in one call and reports failure as a text in angle brackets instead of a status; the
// size check in AgreesWithIconv is what stops such a text from being used as the expected output.
std::string iconvConvert(const char *to, const char *from, const std::string &in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return "<no iconv for " + std::string(from) + " to " + to + ">";
    std::string out(in.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(in.data());
    char *dst = out.data();
    std::size_t srcLeft = in.size(), dstLeft = out.size();
    const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == std::size_t(-1) || srcLeft != 0) return "<iconv failed>";
    // iconv lowers dstLeft by what it wrote, so the difference is the length of the result.
    out.resize(out.size() - dstLeft);
    return out;
}

// Valid text converts exactly as glibc converts it, between every two forms.
TEST_F(UnicodeHost, AgreesWithIconv) {
    const Form forms[] = {kUtf8, kUtf16Le, kUtf16Be, kUcs4Be};
    const std::pair<const char *, Cps> texts[] = {{"repertoire", scalarValues(0x10FFFF)}, {"mixed", mixedText(200000)}};
    for (const auto &[what, cps] : texts) {
        for (const Form &from : forms) {
            const std::string in = textIn(from, cps);
            for (const Form &to : forms) {
                // Both loops walk the same array, so equal addresses mean the same form; 12
                // ordered pairs remain for each text.
                if (&from == &to) continue;
                SCOPED_TRACE(std::string(what) + ": " + from.iconvName + " to " + to.iconvName);
                const std::string expected = iconvConvert(to.iconvName, from.iconvName, in);
                ASSERT_EQ(expected.size(), textIn(to, cps).size());
                Result r = convert(from, to, in, expected.size());
                EXPECT_EQ(r.status, 0);
                EXPECT_TRUE(r.out == expected);
            }
        }
    }
}
#endif

// Input cut at every byte, and fed one byte at a time, converts as the
// whole does: sequences, surrogate pairs and the mark wait for their rest.
TEST_F(UnicodeHost, ResumesAtEveryByte) {
    // Holds the values on both sides of each change in length: 0x7FF and 0x800 go from two to
    // three UTF-8 bytes, 0xFFFF and 0x10000 from three to four and from one UTF-16 unit to two.
    const Cps text = {'a', 0xE9, 0x3042, 0x1F600, 'Z', 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF,
                      0x304B, 0x309A, 0x0A, 0x20AC};
    struct Case {
        Form from, to;
        std::string mark;  // in front of the text, with the mark check on
    } cases[] = {
        {kUtf8, kUtf16Be, "\xEF\xBB\xBF"},
        {kUtf16Le, kUtf8, "\xFF\xFE"},
        {kUtf16Be, kUcs4Le, "\xFE\xFF"},
        {kUcs4Le, kUtf8, std::string("\xFF\xFE\0\0", 4)},
        {kUcs4Be, kUtf16Le, std::string("\0\0\xFE\xFF", 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from.charset) + " to " + c.to.charset);
        const std::string body = textIn(c.from, text), expected = textIn(c.to, text);
        // No mark with the check off, no mark with the check on, and a mark with the check on. All
        // three must give the same output: the check removes a mark but must not touch a first
        // character that is none.
        const std::pair<std::string, int> leads[] = {{"", 0}, {"", 1}, {c.mark, 1}};
        for (const auto &[lead, checkMark] : leads) {
            const std::string in = lead + body;
            std::vector<std::size_t> everyByte;
            for (std::size_t k = 1; k <= in.size(); ++k) {
                Result r = convertInPieces(c.from, c.to, in, {k}, checkMark);
                EXPECT_EQ(r.status, 0) << "cut at " << k;
                EXPECT_EQ(r.out, expected) << "cut at " << k;
                // The end of the text is no cut in this list, as the last piece already runs up to
                // it: 3 bytes need the cuts 1 and 2.
                if (k < in.size()) everyByte.push_back(k);
            }
            Result r = convertInPieces(c.from, c.to, in, everyByte, checkMark);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, expected);
        }
    }
}

// The mark of each form on an empty text, written by the final call.
TEST_F(UnicodeHost, EmptyTextGetsOnlyTheMark) {
    // The UCS-4 mark contains NUL bytes, so its length is given; built from the bare literal, the
    // big-endian one would be an empty string.
    const std::pair<Form, std::string> cases[] = {
        {kUtf8, "\xEF\xBB\xBF"},
        {kUtf16Be, "\xFE\xFF"},
        {kUtf16Le, "\xFF\xFE"},
        {kUcs4Be, std::string("\0\0\xFE\xFF", 4)},
        {kUcs2Le, "\xFF\xFE"},
    };
    for (const auto &[form, mark] : cases) {
        SCOPED_TRACE(form.charset);
        Result r = convert(kUtf8, form, "", mark.size(), 0, 1);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, mark);
    }
}

}  // namespace
