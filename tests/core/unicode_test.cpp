// The Unicode rules on charsets built in memory, driven through the
// conversion calls: marks, byte orders, surrogates, malformed UTF-8,
// language tags, references and output that runs out at every size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "charset/model.h"
#include "codec/codec.h"
#include "fixture.h"
#include "frame/frame.h"
#include "table/code_table.h"
#include "unicode_text.h"

namespace {

using unitext::Cps;

// Code points that the "narrow" sets' tables hold beside ASCII (U+304B is a
// base of a combining pair); no language tag characters among them.
const std::vector<std::uint32_t> kNarrowRepertoire = {0xE9, 0x3042, 0x304B, 0x1F600};

// Each test gets freshly registered charsets and reaches them by name: cconvInitConvert picks the
// destination and cconvChgCharset the source. The plain names pass code points through unchanged,
// while the "narrow-" names can refuse a character, which the tests of language tags, user-defined
// characters and control codes depend on.
class UnicodeRules : public ::testing::Test {
protected:
    // The reset comes first and the path is set before a charset is added, so that the store
    // starts without charsets from an earlier test and a lookup by name finds those registered
    // here.
    void SetUp() override {
        frameResetForTesting();
        ZAV_setCharsetPath(empty_.path().c_str());  // nothing to load from disk
        // Every form, twice: a table-less set that holds every value, and a
        // set whose tables hold only ASCII and kNarrowRepertoire.
        const std::pair<const char *, const char *> forms[] = {
            {"utf-8", "UTF-8"}, {"utf-16", "UTF-16"}, {"ucs-4", "ISO-10646-UCS-4"}, {"ucs-2", "ISO-10646-UCS-2"}};
        for (auto [name, rule] : forms) {
            // The name is wrapped in a std::string so that == compares text and not pointers.
            // UCS-2 sets are two bytes wide; the sets of the other forms are four wide, UTF-8 and
            // UTF-16 included, because they hold whole code points and not the bytes or units of
            // the encoding.
            const std::uint16_t width = std::string(name) == "ucs-2" ? 2 : 4;
            addCharset(name, rule, {plainSet(std::string("all-") + name, width)});
            // The base set is listed before the user set. The user set covers 0xF040 to 0xF0FB,
            // values that the base set's tables do not hold, so a character in that range can be
            // claimed by the user set alone.
            addCharset(std::string("narrow-") + name, rule,
                       {narrowSet(std::string("some-") + name, width), userSet(std::string("usr-") + name)});
        }
        // A source that passes any 32-bit value on, so that the encoders' own
        // refusals show: the Unicode decoders deliver scalar values only.
        addCharset("raw-32", "SAME", {plainSet("any-32", 4)});
    }
    void TearDown() override { frameResetForTesting(); }

    // Makes a base set and registers it, leaving its tables without entries and not marked as
    // loaded. In that state a table maps every code point to itself, which is what makes the
    // "all-" sets hold every value. The caller keeps the pointer to fill the tables or to read the
    // id.
    static CodeSet *plainSet(const std::string &name, std::uint16_t width) {
        CodeSet *set = codeSetNew(name.c_str(), kKindBase, width);
        EXPECT_TRUE(set && ruleStoreAddCodeSet(set));
        return set;
    }
    // Stores each character in both directions with the same value on both sides, so a code and
    // its code point are equal and the tests can compare them directly. What matters is which
    // characters are missing: U+4E00, the language tag characters and controls such as 0x1B.
    static CodeSet *narrowSet(const std::string &name, std::uint16_t width) {
        CodeSet *set = plainSet(name, width);
        auto store = [&](std::uint32_t cp) {
            EXPECT_TRUE(codeTableStore(set->toUnicode, cp, cp));
            EXPECT_TRUE(codeTableStore(set->fromUnicode, cp, cp));
        };
        // Printable ASCII and the line controls; the other controls stay unmapped.
        for (std::uint32_t cp : {0x09, 0x0A, 0x0D}) store(cp);
        // The loop ends at 0x7E; 0x7F is left unmapped like the other controls.
        for (std::uint32_t cp = 0x20; cp < 0x7F; ++cp) store(cp);
        for (std::uint32_t cp : kNarrowRepertoire) store(cp);
        // Marking both tables as loaded makes their gaps count. Without these two lines the set
        // would map every code point to itself like plainSet, and the cases that expect a refusal
        // would decode instead.
        set->toUnicode->loaded = 1;
        set->fromUnicode->loaded = 1;
        return set;
    }
    // The range is given by its first code and its length: 0xBC is 188 codes, so the last one is
    // 0xF040 + 0xBC - 1 = 0xF0FB. UserDefinedSetMapsOntoPrivateUse tests both sides of that end
    // and has to change with these numbers.
    static CodeSet *userSet(const std::string &name) {
        CodeSet *set = codeSetNew(name.c_str(), kKindUser, 2);
        set->eudcStart = 0xF040;
        set->eudcCount = 0xBC;
        EXPECT_TRUE(ruleStoreAddCodeSet(set));
        return set;
    }
    // Both rule names come from one stem: "UTF-8" gives "constUTF-8" for decoding and "destUTF-8"
    // for encoding. The function returns void because ASSERT_TRUE leaves it with a plain return.
    static void addCharset(const std::string &name, const std::string &rule, std::initializer_list<CodeSet *> sets) {
        Charset *c = charsetNew(name.c_str(), ("const" + rule).c_str(), ("dest" + rule).c_str());
        ASSERT_TRUE(c);
        // The two lists grow in step, one empty entry in dsTables for each id in codeSets, so an
        // index into one fits the other.
        for (CodeSet *set : sets) {
            ASSERT_TRUE(charsetAddCodeSet(c->codeSets, set->id));
            ASSERT_TRUE(ptrListAppend(c->dsTables, ptrListNew()));
        }
        ASSERT_TRUE(ruleStoreAddCharset(c));
    }

    // Built before SetUp and destroyed after TearDown, so the directory exists for as long as the
    // charset path points to it.
    fixture::TempDir empty_;
};

// ---- decoding --------------------------------------------------------------

// Bytes of one form decoded and written as UCS-4 big-endian, so that the
// output shows the code points the decoder delivered.
struct DecodeCase {
    const char *what;
    const char *src;
    // A std::string carries its length, so the zero bytes in UTF-16 and UCS-4 input do not cut it
    // short.
    std::string in;
    SourceOptions opts;
    int status;                  // of the first call
    Cps cps;                     // delivered before that status
    std::int32_t inputPos;       // after that call
    // A mark that is found replaces the caller's byte order: FF FE leaves 0 here even when the
    // caller asked for big-endian. Without a mark the caller's value stays.
    std::int32_t srcBigEndian;   // after that call
    // Falls to 0 once the question of a mark is settled, whether or not one was there. It stays 1
    // while the input is a proper beginning of a mark, as with a single FF, so that the next call
    // looks again.
    std::int32_t srcCheckMark;
};

// The three values are the byte order (1 for big-endian), whether to look for a mark, and whether
// to skip invalid input.
const SourceOptions LE{0, 0, 0}, BE{1, 0, 0}, MARK_LE{0, 1, 0}, MARK_BE{1, 1, 0}, SKIP_LE{0, 0, 1};

// Takes ints and casts each one, because a braced list of char would reject values such as 0xFF as
// narrowing where char is signed. Zero bytes are kept, unlike in a string built from a literal
// without a length.
std::string b(std::initializer_list<int> bytes) {
    std::string s;
    for (int v : bytes) s += char(v);
    return s;
}

// Status 0 means that the input was used up, 12 that the rest is a beginning which more bytes
// could complete, and 13 that no further bytes could make it valid. Without skipping, both 12 and
// 13 leave inputPos in front of the offending sequence, so characters decoded before it are kept
// and it can be looked at again.
TEST_F(UnicodeRules, DecodeEdgeCases) {
    // In "pair LE" the units are 0xD83D and 0xDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
    // high surrogate at the end gives 12 because its partner may follow, but a low one gives 13 at
    // once. UTF-8 makes the same distinction: E3 81 can still become a character, while E0 80
    // cannot, since the byte after E0 has to be A0 to BF.
    const DecodeCase cases[] = {
        // marks
        {"utf-16 LE mark", "utf-16", b({0xFF, 0xFE, 0x41, 0, 0x42, 0}), MARK_BE, 0, {0x41, 0x42}, 6, 0, 0},
        {"utf-16 BE mark", "utf-16", b({0xFE, 0xFF, 0, 0x41}), MARK_LE, 0, {0x41}, 4, 1, 0},
        {"utf-16 no mark: caller's order", "utf-16", b({0, 0x41}), MARK_BE, 0, {0x41}, 2, 1, 0},
        {"utf-16 mark not looked for", "utf-16", b({0xFE, 0xFF, 0, 0x41}), BE, 0, {0xFEFF, 0x41}, 4, 1, 0},
        {"utf-16 half a mark waits", "utf-16", b({0xFF}), MARK_BE, 12, {}, 0, 1, 1},
        {"utf-16 one byte that is no mark", "utf-16", b({0x41}), MARK_LE, 12, {}, 0, 0, 0},
        {"ucs-4 BE mark", "ucs-4", b({0, 0, 0xFE, 0xFF, 0, 0, 0, 0x41}), MARK_LE, 0, {0x41}, 8, 1, 0},
        {"ucs-4 LE mark", "ucs-4", b({0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0}), MARK_BE, 0, {0x41}, 8, 0, 0},
        {"ucs-4 three bytes of a mark wait", "ucs-4", b({0xFF, 0xFE, 0}), MARK_BE, 12, {}, 0, 1, 1},
        {"ucs-4 short unit", "ucs-4", b({0x41, 0, 0}), LE, 12, {}, 0, 0, 0},
        {"ucs-4 beyond U+10FFFF", "ucs-4", b({0xFF, 0xFF, 0xFF, 0x7F}), LE, 13, {}, 0, 0, 0},
        {"ucs-4 surrogate, skipped", "ucs-4", b({0, 0xD8, 0, 0, 0x41, 0, 0, 0}), SKIP_LE, 0, {0x41}, 8, 0, 0},
        {"ucs-2 surrogate", "ucs-2", b({0x41, 0, 0x00, 0xDC}), LE, 13, {0x41}, 2, 0, 0},
        {"ucs-2 LE mark", "ucs-2", b({0xFF, 0xFE, 0x41, 0}), MARK_BE, 0, {0x41}, 4, 0, 0},
        {"ucs-2 BE mark", "ucs-2", b({0xFE, 0xFF, 0x30, 0x42}), MARK_LE, 0, {0x3042}, 4, 1, 0},
        {"utf-8 mark", "utf-8", b({0xEF, 0xBB, 0xBF, 0x41}), MARK_LE, 0, {0x41}, 4, 0, 0},
        {"utf-8 two bytes of a mark wait", "utf-8", b({0xEF, 0xBB}), MARK_LE, 12, {}, 0, 0, 1},
        {"utf-8 short text that is no mark", "utf-8", b({0x4F, 0x4B}), MARK_LE, 0, {0x4F, 0x4B}, 2, 0, 0},
        {"utf-8 mark not looked for", "utf-8", b({0xEF, 0xBB, 0xBF}), LE, 0, {0xFEFF}, 3, 0, 0},
        // surrogates
        {"pair LE", "utf-16", b({0x3D, 0xD8, 0x00, 0xDE}), LE, 0, {0x1F600}, 4, 0, 0},
        {"pair BE", "utf-16", b({0xD8, 0x3D, 0xDE, 0x00}), BE, 0, {0x1F600}, 4, 1, 0},
        {"pair the wrong way round", "utf-16", b({0x00, 0xDE, 0x3D, 0xD8}), LE, 13, {}, 0, 0, 0},
        {"pair the wrong way round, skipped", "utf-16", b({0x00, 0xDE, 0x3D, 0xD8, 0x00, 0xDE}), SKIP_LE, 0, {0x1F600}, 6, 0, 0},
        {"lone low surrogate at the end", "utf-16", b({0x41, 0, 0x00, 0xDE}), LE, 13, {0x41}, 2, 0, 0},
        {"high surrogate at the end", "utf-16", b({0x41, 0, 0x3D, 0xD8}), LE, 12, {0x41}, 2, 0, 0},
        {"high surrogate and a letter", "utf-16", b({0x3D, 0xD8, 0x41, 0}), LE, 13, {}, 0, 0, 0},
        {"high surrogate and a letter, skipped", "utf-16", b({0x3D, 0xD8, 0x41, 0}), SKIP_LE, 0, {0x41}, 4, 0, 0},
        {"two high surrogates, skipped", "utf-16", b({0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}), SKIP_LE, 0, {0x1F600}, 6, 0, 0},
        {"lone low surrogate and a letter", "utf-16", b({0x00, 0xDE, 0x41, 0}), LE, 13, {}, 0, 0, 0},
        // UTF-8 sequences
        {"three bytes", "utf-8", b({0xE3, 0x81, 0x82}), LE, 0, {0x3042}, 3, 0, 0},
        {"four bytes", "utf-8", b({0xF0, 0x9F, 0x98, 0x80}), LE, 0, {0x1F600}, 4, 0, 0},
        {"overlong NUL", "utf-8", b({0xC0, 0x80}), LE, 13, {}, 0, 0, 0},
        {"overlong slash", "utf-8", b({0xE0, 0x80, 0xAF}), LE, 13, {}, 0, 0, 0},
        {"lone continuation byte", "utf-8", b({0x82}), LE, 13, {}, 0, 0, 0},
        {"FE is no character", "utf-8", b({0x41, 0xFE, 0x42}), LE, 13, {0x41}, 1, 0, 0},
        {"FE at the end is no character either", "utf-8", b({0x41, 0xFE}), LE, 13, {0x41}, 1, 0, 0},
        {"FE and FF skipped", "utf-8", b({0xFE, 0xFF, 0x41}), SKIP_LE, 0, {0x41}, 3, 0, 0},
        {"cut sequence waits", "utf-8", b({0x41, 0xE3, 0x81}), LE, 12, {0x41}, 1, 0, 0},
        {"lead byte before ASCII", "utf-8", b({0xE3, 0x41, 0x42}), LE, 13, {}, 0, 0, 0},
        {"lead byte before ASCII, skipped", "utf-8", b({0xE3, 0x41, 0x42}), SKIP_LE, 0, {0x41, 0x42}, 3, 0, 0},
        {"cut sequence before ASCII is bad at once", "utf-8", b({0xF0, 0x9F, 0x41}), LE, 13, {}, 0, 0, 0},
        {"invalid from its second byte is not waited for", "utf-8", b({0x41, 0xE0, 0x80}), LE, 13, {0x41}, 1, 0, 0},
        {"beyond U+10FFFF", "utf-8", b({0xF4, 0x90, 0x80, 0x80}), LE, 13, {}, 0, 0, 0},
        {"five bytes", "utf-8", b({0xF8, 0x88, 0x80, 0x80, 0x80}), LE, 13, {}, 0, 0, 0},
        {"six bytes", "utf-8", b({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}), LE, 13, {}, 0, 0, 0},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.what);
        CconvContext ctx{};
        ConvertOptions out{};
        // Has to agree with the true passed to unitext::ucs4 below, which builds the expected
        // bytes in big-endian order.
        out.dstBigEndian = 1;
        // This destination has no loaded tables, so a code point the decoder delivers is not lost
        // to a missing mapping, and the output is a faithful list of what was decoded.
        ASSERT_EQ(cconvInitConvert(&ctx, &out, "ucs-4"), 0);
        ASSERT_EQ(cconvChgCharset(&ctx, &c.opts, c.src), 0);
        // Room for 16 code points, more than any case delivers, so status 22 cannot hide the
        // decoder's own status.
        std::vector<unsigned char> buf(64);
        ctx.input = reinterpret_cast<const unsigned char *>(c.in.data());
        ctx.inputSize = std::int32_t(c.in.size());
        ctx.output = buf.data();
        ctx.outputSize = std::int32_t(buf.size());
        EXPECT_EQ(cconvConvert(&ctx), c.status);
        // Compared up to outputPos, the part that was written; the zeros behind it would otherwise
        // look like U+0000 characters.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buf.data()), std::size_t(ctx.outputPos)),
                  unitext::ucs4(c.cps, true));
        EXPECT_EQ(ctx.inputPos, c.inputPos);
        EXPECT_EQ(ctx.srcBigEndian, c.srcBigEndian);
        EXPECT_EQ(ctx.srcCheckMark, c.srcCheckMark);
        // Marks and skipped sequences move inputPos but are not counted as decoded characters.
        EXPECT_EQ(ctx.decodedCount, std::int32_t(c.cps.size()));
    }
}

// With skip-invalid each call passes over one maximal subpart, the bytes of
// a sequence that were valid so far: one bad sequence is skipped once, and
// the byte that broke it starts the next character. The traces are those of
// Python's decoder, one U+FFFD per skip. Each item is "code@pos" or
// "status@pos", pos the inputPos after the call.
TEST_F(UnicodeRules, Utf8SkipsMaximalSubparts) {
    // Take F1 80 80 E1 80 C2 41. F1 80 80 could begin a four-byte character until E1 breaks it, so
    // the first skip ends at 3; E1 80 is broken by C2 at 5, and C2 by 41 at 6. In ED A0 80 the
    // second byte is already out of range, since ED allows 80 to 9F, so ED is skipped alone and
    // the other two follow as stray bytes.
    const std::pair<std::string, const char *> cases[] = {
        {b({0xC0, 0xAF, 0x41}), "13@1 13@2 41@3"},
        {b({0xE0, 0x80, 0xAF, 0x41}), "13@1 13@2 13@3 41@4"},
        {b({0xF0, 0x8F, 0xBF, 0xBF, 0x41}), "13@1 13@2 13@3 13@4 41@5"},
        {b({0xED, 0xA0, 0x80, 0x41}), "13@1 13@2 13@3 41@4"},
        {b({0xF4, 0x90, 0x80, 0x80, 0x41}), "13@1 13@2 13@3 13@4 41@5"},
        {b({0xF8, 0x88, 0x80, 0x80, 0x80, 0x41}), "13@1 13@2 13@3 13@4 13@5 41@6"},
        {b({0xE3, 0x81, 0x41}), "13@2 41@3"},
        {b({0xF0, 0x9F, 0x98, 0x41}), "13@3 41@4"},
        {b({0xE3, 0x81, 0xE3, 0x81, 0x82}), "13@2 3042@5"},
        {b({0xF1, 0x80, 0x80, 0xE1, 0x80, 0xC2, 0x41}), "13@3 13@5 13@6 41@7"},
        {b({0xFE, 0xFF, 0x41}), "13@1 13@2 41@3"},
        {b({0xF4, 0x8F, 0xBF, 0xBF, 0xF4, 0x90}), "10FFFF@4 13@5 13@6"},
        {b({0x41, 0xE0, 0x80}), "41@1 13@2 13@3"},
        {b({0x41, 0xE3, 0x81}), "41@1 12@1"},
    };
    for (const auto &[in, trace] : cases) {
        SCOPED_TRACE(trace);
        CconvContext ctx{};
        // With skipping on, the handler still reports 13 but moves inputPos past the bad bytes. It
        // is cconvConvert that goes on after it, and that would hide the single steps, which is
        // why the handler is called directly below.
        const SourceOptions skip{0, 0, 1};
        ASSERT_EQ(cconvInitConvert(&ctx, nullptr, "ucs-4"), 0);
        ASSERT_EQ(cconvChgCharset(&ctx, &skip, "utf-8"), 0);
        ctx.input = reinterpret_cast<const unsigned char *>(in.data());
        ctx.inputSize = std::int32_t(in.size());
        std::string got;
        char item[32];
        while (ctx.inputPos < ctx.inputSize) {
            // The status is also an input of the handler: CCONV_WRITTEN lets it read a new
            // character, and CCONV_FINAL would tell it that no more input follows. The values of
            // the last character are cleared so that an old one cannot appear in the trace.
            ctx.status = CCONV_WRITTEN;
            ctx.rawValue = ctx.codePoint = ctx.secondCodePoint = 0;
            ctx.decodeRule->handler(&ctx);
            if (ctx.status == CCONV_DECODED)
                std::snprintf(item, sizeof item, "%X@%d", unsigned(ctx.rawValue), int(ctx.inputPos));
            else
                std::snprintf(item, sizeof item, "%d@%d", ctx.status, int(ctx.inputPos));
            got += (got.empty() ? "" : " ") + std::string(item);
            // Status 12 does not move inputPos, so going on after it would repeat the same step
            // without end. This is how "41@1 12@1" comes to its last item.
            if (ctx.status != CCONV_DECODED && ctx.status != CCONV_INVALID_INPUT) break;
        }
        EXPECT_EQ(got, trace);
    }
}

// A character of the source charset's user-defined set comes out from
// U+E000 on, in every form; the same value outside the set is refused.
TEST_F(UnicodeRules, UserDefinedSetMapsOntoPrivateUse) {
    for (const char *form : {"utf-8", "utf-16", "ucs-4", "ucs-2"}) {
        SCOPED_TRACE(form);
        // The code point is U+E000 plus the distance from the start of the set: 0xF041 - 0xF040 =
        // 1 gives U+E001, and 0xF0FB gives U+E0BB, the last of the 188. 0xF0FC is one past the
        // end, so it is refused and the code point keeps the 0 of the fresh context.
        for (auto [raw, status, cp] : {std::tuple{0xF041u, 11, 0xE001u}, {0xF0FBu, 11, 0xE0BBu}, {0xF0FCu, 13, 0u}}) {
            CconvContext ctx{};
            ASSERT_EQ(cconvInitConvert(&ctx, nullptr, "ucs-4"), 0);
            // The "narrow-" charset is needed because it has the user set and a base set that does
            // not hold these values. The charset with the plain name would accept 0xF041 as
            // itself.
            ASSERT_EQ(cconvChgCharset(&ctx, &LE, (std::string("narrow-") + form).c_str()), 0);
            const std::string in = unitext::encode(form, {raw}, false);
            ctx.input = reinterpret_cast<const unsigned char *>(in.data());
            ctx.inputSize = std::int32_t(in.size());
            ctx.status = CCONV_WRITTEN;
            ctx.decodeRule->handler(&ctx);
            EXPECT_EQ(ctx.status, status) << std::hex << raw;
            EXPECT_EQ(ctx.codePoint, cp);
            if (status == 11) {
                EXPECT_EQ(ctx.srcSetKind, kKindUser);
            }
        }
    }
}

// UCS-2 reads through the code sets' tables; a control code that the table
// leaves unmapped keeps its own value as its code point.
TEST_F(UnicodeRules, Ucs2ControlCodesKeepTheirValue) {
    // 0x1B and 0x00 are not in the table of the narrow set and show the fallback; 0x41 is mapped
    // and shows the ordinary way. A raw value of 0 is a character here, not a sign that nothing
    // was read.
    for (auto [raw, cp] : {std::pair{0x1Bu, 0x1Bu}, {0x41u, 0x41u}, {0x00u, 0x00u}}) {
        CconvContext ctx{};
        ASSERT_EQ(cconvInitConvert(&ctx, nullptr, "ucs-4"), 0);
        ASSERT_EQ(cconvChgCharset(&ctx, &LE, "narrow-ucs-2"), 0);
        const std::string in = unitext::encode("ucs-2", {raw}, false);
        ctx.input = reinterpret_cast<const unsigned char *>(in.data());
        ctx.inputSize = std::int32_t(in.size());
        ctx.status = CCONV_WRITTEN;
        ctx.decodeRule->handler(&ctx);
        EXPECT_EQ(ctx.status, 11);
        EXPECT_EQ(ctx.codePoint, cp);
        EXPECT_EQ(ctx.inputPos, 2);
    }
}

// A base and a JIS X 0213 combining mark are one character with a second
// code point; other pairs stay two characters. A base at the end of the input
// waits for a mark that may come with the next piece (12, nothing consumed,
// the base as a hint), unless the host gives the final piece (31).
TEST_F(UnicodeRules, CombiningPairLookAhead) {
    // The first two rows are pairs of the table, the next three are not, and the last three have
    // nothing after the base. Only the lone U+304B depends on finalPiece, because a row begins
    // with it.
    struct Case {
        Cps in;
        bool finalPiece;
        int status;
        std::uint32_t first, second;
    } cases[] = {
        {{0x304B, 0x309A}, false, 11, 0x304B, 0x309A},
        {{0x02E9, 0x02E5}, false, 11, 0x02E9, 0x02E5},
        {{0x0041, 0x0300}, false, 11, 0x0041, 0},  // not a row of the table
        {{0x3042, 0x309A}, false, 11, 0x3042, 0},  // in the range of bases, but none
        {{0x304B, 0x3042}, false, 11, 0x304B, 0},
        {{0x304B}, false, 12, 0x304B, 0},
        {{0x304B}, true, 11, 0x304B, 0},
        {{0x3042}, false, 11, 0x3042, 0},  // no row begins with it: nothing to wait for
    };
    for (const char *form : {"utf-8", "utf-16", "ucs-4"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(form) + " " + std::to_string(c.first) + (c.finalPiece ? " final" : ""));
            CconvContext ctx{};
            ASSERT_EQ(cconvInitConvert(&ctx, nullptr, "ucs-4"), 0);
            ASSERT_EQ(cconvChgCharset(&ctx, &LE, form), 0);
            const std::string in = unitext::encode(form, c.in, false);
            ctx.input = reinterpret_cast<const unsigned char *>(in.data());
            ctx.inputSize = std::int32_t(in.size());
            // The final piece is announced through the status before the handler runs. Without it
            // a text that ends in U+304B would wait for ever for a mark that never comes.
            ctx.status = c.finalPiece ? CCONV_FINAL : CCONV_WRITTEN;
            ctx.decodeRule->handler(&ctx);
            EXPECT_EQ(ctx.status, c.status);
            EXPECT_EQ(ctx.codePoint, c.first);
            EXPECT_EQ(ctx.secondCodePoint, c.second);
            // A pair, or a character alone, uses up the input; otherwise the first of two
            // characters does. Half the size is right even where the widths differ: in UTF-8
            // U+0041 U+0300 takes 1 + 2 bytes, and 3 / 2 rounds down to the one byte of the
            // letter.
            const std::int32_t consumed = c.status == 12 ? 0
                                          : c.second != 0 || c.in.size() == 1 ? ctx.inputSize
                                                                               : ctx.inputSize / 2;
            EXPECT_EQ(ctx.inputPos, consumed);
        }
    }
}

// The first bytes of a mark after a base: the base waits for the rest.
TEST_F(UnicodeRules, BaseWaitsForAMarkCutShort) {
    const std::string in = unitext::utf8({0x304B, 0x309A});
    // The pair is E3 81 8B E3 82 9A, so the cuts leave five and four bytes: the mark without its
    // last byte, or its lead byte alone. Even the lead byte is enough to hold the base back, since
    // delivering it now would separate it from a mark that arrives later.
    for (std::size_t cut : {in.size() - 1, in.size() - 2}) {
        CconvContext ctx{};
        ASSERT_EQ(cconvInitConvert(&ctx, nullptr, "ucs-4"), 0);
        ASSERT_EQ(cconvChgCharset(&ctx, &LE, "utf-8"), 0);
        ctx.input = reinterpret_cast<const unsigned char *>(in.data());
        ctx.inputSize = std::int32_t(cut);
        ctx.status = CCONV_WRITTEN;
        ctx.decodeRule->handler(&ctx);
        EXPECT_EQ(ctx.status, 12);
        EXPECT_EQ(ctx.inputPos, 0);
    }
}

// ---- language tags, read ----------------------------------------------------

Cps tagOf(const std::string &language) {
    // A tag is U+E0001 followed by the ASCII letters shifted up by 0xE0000: "ja" becomes U+E0001
    // U+E006A U+E0061. It has no end sign, so a reader knows that it is complete only when
    // something other than a tag character follows.
    Cps cps{0xE0001};
    for (char c : language) cps.push_back(0xE0000 + static_cast<unsigned char>(c));
    return cps;
}

Cps join(std::initializer_list<Cps> parts) {
    Cps all;
    for (const Cps &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(UnicodeRules, LanguageTagsRead) {
    const std::string long259(259, 'a');
    // The counts include the U+E0001. With "ja" before 'x' that is 1 + 2 + 1 = 4 code points. The
    // longest tag that fits uses 1 + 259 + 1 = 261 including the 'x', while the tag of 260 letters
    // also stops at 261, but in front of the 'x', which is left for the next call. A tag that is
    // cut or followed by an undecodable character goes back to its own start.
    struct Case {
        const char *what;
        Cps in;
        int status;
        std::uint32_t codePoint;      // delivered with status 11
        std::string language;         // currentLanguage afterwards
        std::size_t consumed;         // code points behind inputPos afterwards
    } cases[] = {
        {"tag then a letter", join({tagOf("ja"), {'x'}}), 11, 'x', "ja", 4},
        {"cancel", {0xE0001, 0xE007F, 'x'}, 13, 0, "", 2},
        {"tag cut by the end of input", tagOf("ja"), 12, 0, "de", 0},
        {"begun again", join({tagOf("ja"), tagOf("en"), {'x'}}), 11, 'x', "en", 7},
        {"begun again and cut: the first stays passed over", join({tagOf("ja"), tagOf("en")}), 12, 0, "de", 3},
        {"a character outside the charset", join({tagOf("ja"), {0x4E00}}), 13, 0, "de", 0},
        {"stray tag character", {0xE0065, 'x'}, 11, 0, "de", 1},
        {"259 tag characters fit", join({tagOf(long259), {'x'}}), 11, 'x', long259, 261},
        {"260 do not", join({tagOf(long259 + "a"), {'x'}}), 13, 0, "de", 261},
    };
    for (const char *form : {"utf-8", "utf-16", "ucs-4"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(form) + ": " + c.what);
            CconvContext ctx{};
            ConvertOptions opts{};
            // A starting language that no case uses in a tag, so "de" afterwards shows that the
            // tag was not taken over, and an empty string that a cancel was.
            std::strcpy(opts.language, "de");
            ASSERT_EQ(cconvInitConvert(&ctx, &opts, "ucs-4"), 0);
            ASSERT_EQ(cconvChgCharset(&ctx, &LE, (std::string("narrow-") + form).c_str()), 0);
            const std::string in = unitext::encode(form, c.in, false);
            ctx.input = reinterpret_cast<const unsigned char *>(in.data());
            ctx.inputSize = std::int32_t(in.size());
            ctx.status = CCONV_WRITTEN;
            ctx.decodeRule->handler(&ctx);
            EXPECT_EQ(ctx.status, c.status);
            if (c.status == 11) {
                EXPECT_EQ(ctx.codePoint, c.codePoint);
            }
            EXPECT_EQ(std::string(ctx.currentLanguage), c.language);
            const Cps done(c.in.begin(), c.in.begin() + std::ptrdiff_t(c.consumed));
            // The expected position is given in code points and turned into bytes by encoding that
            // prefix in the same form: four code points for "ja" and 'x' are 13 bytes in UTF-8, 14
            // in UTF-16 and 16 in UCS-4.
            EXPECT_EQ(ctx.inputPos, std::int32_t(unitext::encode(form, done, false).size()));
            // A stray tag character counts as decoded although it delivers code point 0 and no
            // text.
            EXPECT_EQ(ctx.decodedCount, c.status == 11 ? 1 : 0);
        }
    }
}

// A tag read before a base at the end waits with it for a mark, and the final
// piece reads both.
TEST_F(UnicodeRules, TagBeforeABaseAtTheEnd) {
    for (const char *form : {"utf-8", "utf-16", "ucs-4"}) {
        for (bool finalPiece : {false, true}) {
            SCOPED_TRACE(std::string(form) + (finalPiece ? " final" : ""));
            CconvContext ctx{};
            ConvertOptions opts{};
            std::strcpy(opts.language, "de");
            ASSERT_EQ(cconvInitConvert(&ctx, &opts, "ucs-4"), 0);
            ASSERT_EQ(cconvChgCharset(&ctx, &LE, (std::string("narrow-") + form).c_str()), 0);
            const std::string in = unitext::encode(form, join({tagOf("ja"), {0x304B}}), false);
            ctx.input = reinterpret_cast<const unsigned char *>(in.data());
            ctx.inputSize = std::int32_t(in.size());
            ctx.status = finalPiece ? CCONV_FINAL : CCONV_WRITTEN;
            ctx.decodeRule->handler(&ctx);
            EXPECT_EQ(ctx.status, finalPiece ? 11 : 12);
            EXPECT_EQ(ctx.codePoint, 0x304Bu);
            // While the base waits, the language must not change yet: inputPos is back at 0, in
            // front of the tag, and the next call reads the tag again together with the base.
            EXPECT_EQ(std::string(ctx.currentLanguage), finalPiece ? "ja" : "de");
            EXPECT_EQ(ctx.inputPos, finalPiece ? ctx.inputSize : 0);
        }
    }
}

// A tag cut by a character the charset lacks goes back to its start; skipping
// passes over its U+E0001, so the loop always moves on.
TEST_F(UnicodeRules, UndecodableTagIsSkippedByItsBeginning) {
    CconvContext ctx{};
    ASSERT_EQ(cconvInitConvert(&ctx, nullptr, "utf-8"), 0);
    const SourceOptions skip{0, 0, 1};
    ASSERT_EQ(cconvChgCharset(&ctx, &skip, "narrow-utf-8"), 0);
    // The tag takes 12 bytes, the ideograph 3 and the letter 1. Only the last of these 16 bytes
    // reaches the output, yet the call has to end with status 0, so each skip must move on.
    const std::string in = unitext::utf8(join({tagOf("ja"), {0x4E00, 'x'}}));
    std::vector<unsigned char> buf(64);
    ctx.input = reinterpret_cast<const unsigned char *>(in.data());
    ctx.inputSize = std::int32_t(in.size());
    ctx.output = buf.data();
    ctx.outputSize = std::int32_t(buf.size());
    EXPECT_EQ(cconvConvert(&ctx), 0);
    // The tag characters on their own carry no text and the ideograph is skipped.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf.data()), std::size_t(ctx.outputPos)), "x");
}

// ---- encoding ----------------------------------------------------------------

struct Outcome {
    // Stays -1 when the context could not be set up, which no case expects, so a misspelt charset
    // name fails the test.
    int status = -1;   // of cconvConvert, or of cconvTermConvert after a 0
    std::string out;
    std::int32_t written = 0;
};

// Converts in at once into an output of exactly room bytes.
Outcome convertOnce(const char *src, const SourceOptions &so, const char *dst, const ConvertOptions &co,
                    const std::string &in, std::size_t room) {
    Outcome r;
    CconvContext ctx{};
    if (cconvInitConvert(&ctx, &co, dst) != 0 || cconvChgCharset(&ctx, &so, src) != 0) return r;
    std::vector<unsigned char> buf(room);
    ctx.input = reinterpret_cast<const unsigned char *>(in.data());
    ctx.inputSize = std::int32_t(in.size());
    ctx.output = buf.data();
    ctx.outputSize = std::int32_t(room);
    r.status = cconvConvert(&ctx);
    // Termination belongs to a conversion that used up its input; after another status it would
    // hide the error or the lack of room that the case is about. A text without characters can
    // still owe a mark at this point.
    if (r.status == 0) r.status = cconvTermConvert(&ctx);
    r.out.assign(reinterpret_cast<char *>(buf.data()), std::size_t(ctx.outputPos));
    r.written = ctx.writtenCount;
    return r;
}

// The same through an output of room bytes that the host empties on every
// 22; gives false when a unit never fits in room bytes.
bool convertInPieces(const char *src, const SourceOptions &so, const char *dst, const ConvertOptions &co,
                     const std::string &in, std::size_t room, std::string *out) {
    // First cconvConvert is repeated until it gives 0, then cconvTermConvert in the same way, as
    // either may run out of room. The context is kept throughout, and only outputPos is set back
    // between calls. When false is returned, out may already hold the pieces written so far.
    CconvContext ctx{};
    if (cconvInitConvert(&ctx, &co, dst) != 0 || cconvChgCharset(&ctx, &so, src) != 0) return false;
    std::vector<unsigned char> buf(room);
    ctx.input = reinterpret_cast<const unsigned char *>(in.data());
    ctx.inputSize = std::int32_t(in.size());
    ctx.output = buf.data();
    ctx.outputSize = std::int32_t(room);
    bool final = false;
    for (;;) {
        int s = final ? cconvTermConvert(&ctx) : cconvConvert(&ctx);
        if (s != 22 && s != 0) {
            ADD_FAILURE() << "status " << s;
            return false;
        }
        // The output was empty and still nothing fitted, so another call with the same room would
        // give the same answer for ever.
        if (s == 22 && ctx.outputPos == 0) return false;
        out->append(reinterpret_cast<char *>(buf.data()), std::size_t(ctx.outputPos));
        ctx.outputPos = 0;
        // This test has to come before final is set. The other way round, the 0 from cconvConvert
        // would end the function at once and cconvTermConvert would never be called.
        if (s == 0 && final) return true;
        if (s == 0) final = true;
    }
}

// Options not named here stay 0, so there is no substitute and no folding of line ends unless a
// test adds them. The language is copied with strcpy and has to fit the field with its terminating
// zero.
ConvertOptions dstOptions(int bigEndian, int mark, int referenceMode = 0, const char *language = "") {
    ConvertOptions o{};
    o.dstBigEndian = bigEndian;
    o.dstWriteMark = mark;
    o.referenceMode = referenceMode;
    std::strcpy(o.language, language);
    return o;
}

// Works on its own copy, so it can wrap a call of dstOptions in the tables. Both substitute
// characters stay 0, which sends the search of cconvInitConvert on to its fallbacks.
ConvertOptions withSubstitute(ConvertOptions o) {
    o.substitute = 1;  // U+3013 for codes above 255, found in any table-less set
    return o;
}

// Code points fed through a pass-through source and written in each form.
TEST_F(UnicodeRules, EncodeEdgeCases) {
    // Status 22 means that the next unit has no room, 23 that the form cannot express the
    // character. In the "whole or not" row for UTF-8, 'A' takes one of three bytes and U+3042
    // needs three, so only the 'A' is written. The substitute U+3013 comes out as E3 80 93 in
    // UTF-8, 13 30 in little-endian UTF-16 and 30 13 in big-endian UCS-2.
    struct Case {
        const char *what;
        const char *dst;
        ConvertOptions opts;
        Cps in;
        std::size_t room;
        int status;
        std::string out;
        // UTF-16 counts 16-bit units, so a surrogate pair is 2, while a UTF-8 character counts as
        // 1 whatever its length.
        std::int32_t written;
    } cases[] = {
        {"utf-8 largest", "utf-8", dstOptions(0, 0), {0x10FFFF}, 8, 0, b({0xF4, 0x8F, 0xBF, 0xBF}), 1},
        {"utf-8 beyond U+10FFFF refused", "utf-8", dstOptions(0, 0), {0x110000}, 8, 23, "", 0},
        {"utf-8 surrogate refused", "utf-8", dstOptions(0, 0), {0xD800}, 8, 23, "", 0},
        {"utf-8 refused", "utf-8", dstOptions(0, 0), {0x80000000}, 8, 23, "", 0},
        {"utf-8 sequence whole or not", "utf-8", dstOptions(0, 0), {0x41, 0x3042}, 3, 22, "A", 1},
        {"utf-16 pair BE", "utf-16", dstOptions(1, 0), {0x1F600}, 4, 0, b({0xD8, 0x3D, 0xDE, 0x00}), 2},
        {"utf-16 pair LE", "utf-16", dstOptions(0, 0), {0x1F600}, 4, 0, b({0x3D, 0xD8, 0x00, 0xDE}), 2},
        {"utf-16 pair whole or not", "utf-16", dstOptions(0, 0), {0x1F600}, 3, 22, "", 0},
        {"utf-16 refused", "utf-16", dstOptions(0, 0), {0x110000}, 4, 23, "", 0},
        {"utf-16 lone surrogate refused", "utf-16", dstOptions(1, 0), {0xDC00}, 4, 23, "", 0},
        {"ucs-4 largest", "ucs-4", dstOptions(0, 0), {0x10FFFF}, 4, 0, b({0xFF, 0xFF, 0x10, 0x00}), 1},
        {"ucs-4 beyond U+10FFFF refused", "ucs-4", dstOptions(0, 0), {0xFFFFFFFF}, 4, 23, "", 0},
        {"ucs-4 surrogate refused", "ucs-4", dstOptions(0, 0), {0xDFFF}, 4, 23, "", 0},
        {"ucs-2 surrogate refused", "ucs-2", dstOptions(0, 0), {0xD800}, 4, 23, "", 0},
        {"ucs-2 BE", "ucs-2", dstOptions(1, 0), {0x3042}, 2, 0, b({0x30, 0x42}), 1},
        {"ucs-2 refused", "ucs-2", dstOptions(1, 0), {0x1F600}, 2, 23, "", 0},
        {"utf-8 refused, substituted", "utf-8", withSubstitute(dstOptions(0, 0)), {0x80000000}, 3, 0, b({0xE3, 0x80, 0x93}), 1},
        {"utf-16 refused, substituted", "utf-16", withSubstitute(dstOptions(0, 0)), {0x110000}, 2, 0, b({0x13, 0x30}), 1},
        {"ucs-2 refused, substituted", "ucs-2", withSubstitute(dstOptions(1, 0)), {0x1F600}, 2, 0, b({0x30, 0x13}), 1},
        // marks: not counted as written
        {"utf-16 BE mark", "utf-16", dstOptions(1, 1), {0x41}, 4, 0, b({0xFE, 0xFF, 0, 0x41}), 1},
        {"utf-16 LE mark", "utf-16", dstOptions(0, 1), {0x41}, 4, 0, b({0xFF, 0xFE, 0x41, 0}), 1},
        {"ucs-4 BE mark", "ucs-4", dstOptions(1, 1), {0x41}, 8, 0, b({0, 0, 0xFE, 0xFF, 0, 0, 0, 0x41}), 1},
        {"ucs-4 LE mark", "ucs-4", dstOptions(0, 1), {0x41}, 8, 0, b({0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0}), 1},
        {"ucs-2 LE mark", "ucs-2", dstOptions(0, 1), {0x41}, 4, 0, b({0xFF, 0xFE, 0x41, 0}), 1},
        {"utf-8 mark", "utf-8", dstOptions(1, 1), {0x41}, 4, 0, b({0xEF, 0xBB, 0xBF, 0x41}), 1},
        {"mark that does not fit", "utf-16", dstOptions(0, 1), {0x41}, 1, 22, "", 0},
        {"empty text still gets its mark", "utf-16", dstOptions(1, 1), {}, 2, 0, b({0xFE, 0xFF}), 0},
        {"empty utf-8 text still gets its mark", "utf-8", dstOptions(1, 1), {}, 3, 0, b({0xEF, 0xBB, 0xBF}), 0},
        {"empty ucs-2 text still gets its mark", "ucs-2", dstOptions(0, 1), {}, 2, 0, b({0xFF, 0xFE}), 0},
        {"no mark asked for", "ucs-4", dstOptions(1, 0), {}, 4, 0, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = convertOnce("raw-32", BE, c.dst, c.opts, unitext::ucs4(c.in, true), c.room);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.written, c.written);
    }
}

// A mark that did not fit leaves the character to be looked up on the next
// call, whose output has room again.
TEST_F(UnicodeRules, MarkThatDidNotFitIsWrittenOnTheNextCall) {
    for (const char *form : {"utf-8", "utf-16", "ucs-4", "ucs-2"}) {
        SCOPED_TRACE(form);
        CconvContext ctx{};
        const ConvertOptions opts = dstOptions(1, 1);
        ASSERT_EQ(cconvInitConvert(&ctx, &opts, form), 0);
        ASSERT_EQ(cconvChgCharset(&ctx, &LE, "utf-8"), 0);
        // One byte is less than any mark: two bytes in UTF-16 and UCS-2, three in UTF-8, four in
        // UCS-4.
        std::vector<unsigned char> small(1), big(16);
        ctx.input = reinterpret_cast<const unsigned char *>("A");
        ctx.inputSize = 1;
        ctx.output = small.data();
        ctx.outputSize = 1;
        EXPECT_EQ(cconvConvert(&ctx), 22);
        EXPECT_EQ(ctx.outputPos, 0);
        // Only the output is exchanged. The input fields stay as the first call left them, because
        // the context remembers the 'A' that it has already decoded; giving the input again would
        // write the letter twice.
        ctx.output = big.data();
        ctx.outputSize = std::int32_t(big.size());
        EXPECT_EQ(cconvConvert(&ctx), 0);
        const std::string mark = unitext::encode(form, {0xFEFF}, true);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(big.data()), std::size_t(ctx.outputPos)),
                  mark + unitext::encode(form, {'A'}, true));
        // The letter is counted once although two calls dealt with it, and the mark is not
        // counted.
        EXPECT_EQ(ctx.writtenCount, 1);
    }
}

// Folded line ends go through the form's own unit writer.
TEST_F(UnicodeRules, LineEndsInEachForm) {
    // Three line ends in three spellings: CR LF, which has to count as one, then U+2028 and a
    // single LF. Each expected output therefore has exactly three line ends of the chosen form.
    const Cps in = {'a', 0x0D, 0x0A, 'b', 0x2028, 'c', 0x0A};
    struct Case {
        const char *dst;
        int newlineForm;
        Cps out;
    } cases[] = {
        {"utf-16", CCONV_NEWLINE_LF, {'a', 0x0A, 'b', 0x0A, 'c', 0x0A}},
        {"utf-8", CCONV_NEWLINE_CRLF, {'a', 0x0D, 0x0A, 'b', 0x0D, 0x0A, 'c', 0x0D, 0x0A}},
        {"utf-8", CCONV_NEWLINE_PS, {'a', 0x2029, 'b', 0x2029, 'c', 0x2029}},
        {"ucs-4", CCONV_NEWLINE_LS, {'a', 0x2028, 'b', 0x2028, 'c', 0x2028}},
        {"ucs-2", CCONV_NEWLINE_CR, {'a', 0x0D, 'b', 0x0D, 'c', 0x0D}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dst) + " " + std::to_string(c.newlineForm));
        ConvertOptions o = dstOptions(1, 0);
        o.foldNewlines = 1;
        o.newlineForm = c.newlineForm;
        Outcome r = convertOnce("utf-8", LE, c.dst, o, unitext::utf8(in), 64);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, unitext::encode(c.dst, c.out, true));
    }
}

// ---- language tags, written -------------------------------------------------

TEST_F(UnicodeRules, LanguageTagsWritten) {
    const Cps en = tagOf("en"), ja = tagOf("ja"), cancel = {0xE0001, 0xE007F};
    // A tag is due when the language of the next character differs from the one last written, not
    // whenever the input has a tag. Returning to the default language is written as a cancel: with
    // default "ja", the input tag "ja" after "en" comes out as U+E0001 U+E007F. A second "en" tag
    // in a row writes nothing.
    struct Case {
        const char *what;
        const char *language;  // default language of the destination
        Cps in;
        Cps out;
    } cases[] = {
        {"switch and back", "ja", join({{'a'}, en, {'b'}, ja, {'c'}}), join({{'a'}, en, {'b'}, cancel, {'c'}})},
        {"same as the default", "ja", join({ja, {'a'}}), {'a'}},
        {"written once per change", "ja", join({en, {'a', 'b'}, en, {'c'}}), join({en, {'a', 'b', 'c'}})},
        {"cancel in the input returns to the default", "ja", join({en, {'a'}, cancel, {'b'}}),
         join({en, {'a'}, cancel, {'b'}})},
        {"no default language: never a tag", "", join({{'a'}, en, {'b'}}), {'a', 'b'}},
        {"stray tag characters carry no text", "ja", {'a', 0xE0065, 0xE007F, 'b'}, {'a', 'b'}},
    };
    // Without skipping, the 13 reported for a cancel would end the conversion in the middle of the
    // text.
    const SourceOptions skip{0, 0, 1};  // a cancel is reported as no character
    for (const char *form : {"utf-8", "utf-16", "ucs-4"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(form) + ": " + c.what);
            Outcome r = convertOnce("narrow-utf-8", skip, form, dstOptions(0, 0, 0, c.language),
                                    unitext::utf8(c.in), 4096);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, unitext::encode(form, c.out, false));
        }
    }
    // UCS-2 output carries no tags.
    Outcome r = convertOnce("narrow-utf-8", skip, "ucs-2", dstOptions(0, 0, 0, "ja"),
                            unitext::utf8(join({{'a'}, en, {'b'}})), 64);
    // The tag is dropped and both letters stay, so a language change does not cost any text.
    EXPECT_EQ(r.out, unitext::encode("ucs-2", {'a', 'b'}, false));
}

// ---- numeric character references ---------------------------------------------

TEST_F(UnicodeRules, Ucs2References) {
    // Widens each ASCII character to a code point of its own, so that encoding the result as UCS-2
    // gives one 16-bit unit per character of the reference.
    auto ref = [](const std::string &text) { return Cps(text.begin(), text.end()); };
    enum Windows31j { kNone, kNotLoaded, kLoaded };
    // With references on, a character that Windows-31J is taken to hold is written as itself and
    // the others as a reference. Without that charset the private use and fullwidth rows show that
    // some ranges still pass, while even 'A' becomes a reference. "&#x1F600;" is 9 units or 18
    // bytes: a room of 18 gives 22 because a reference may not end exactly at the capacity, and 19
    // is enough.
    struct Case {
        const char *what;
        Windows31j w31j;
        int mode;
        std::uint32_t cp;
        std::size_t room;
        int status;
        Cps out;  // 16-bit units
    } cases[] = {
        {"hexadecimal", kNone, 1, 0x1F600, 64, 0, ref("&#x1F600;")},
        {"decimal", kNone, 2, 0x1F600, 64, 0, ref("&#128512;")},
        {"off", kNone, 0, 0x1F600, 64, 23, {}},
        {"beyond U+10FFFF", kNone, 1, 0x110000, 64, 23, {}},
        {"ending at the capacity does not fit", kNone, 1, 0x1F600, 18, 22, {}},
        {"one byte more fits", kNone, 1, 0x1F600, 19, 0, ref("&#x1F600;")},
        {"no Windows-31J to ask", kNone, 1, 'A', 64, 0, ref("&#x41;")},
        {"private use it maps", kNone, 1, 0xE758, 64, 0, {0xE758}},
        {"private use it lacks", kNone, 1, 0xE759, 64, 0, ref("&#xE759;")},
        {"fullwidth it maps", kNone, 1, 0xFF01, 64, 0, {0xFF01}},
        {"yen sign it maps", kNone, 1, 0xFFE5, 64, 0, {0xFFE5}},
        {"fullwidth it lacks", kNone, 1, 0xFFE3, 64, 0, ref("&#xFFE3;")},
        {"tables that cannot be loaded count as holding it", kNotLoaded, 1, 0xE9, 64, 0, {0xE9}},
        {"loaded table holds it", kLoaded, 1, 'A', 64, 0, {'A'}},
        {"loaded table lacks it", kLoaded, 2, 0xE9, 64, 0, ref("&#233;")},
    };
    CodeSet *w31jSet = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.w31j != kNone && !w31jSet) {  // the cases without one come first
            w31jSet = plainSet("w31j-set", 2);
            // Only the direction from Unicode is filled, with printable ASCII. U+00E9 is left out
            // so that the last row finds a loaded table that lacks it.
            for (std::uint32_t cp = 0x20; cp < 0x7F; ++cp) ASSERT_TRUE(codeTableStore(w31jSet->fromUnicode, cp, cp));
            addCharset("windows31j", "WINDOWS31J", {w31jSet});
        }
        // The entries stay the same for all rows and only the flag changes: U+00E9 is written as
        // itself while the table is not loaded and as "&#233;" once it is.
        if (w31jSet) w31jSet->fromUnicode->loaded = c.w31j == kLoaded;
        Outcome r = convertOnce("raw-32", BE, "ucs-2", dstOptions(0, 0, c.mode), unitext::ucs4({c.cp}, true), c.room);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, unitext::encode("ucs-2", c.out, false));
        // A reference counts every unit it writes, so "&#x1F600;" adds 9 and not 1.
        EXPECT_EQ(r.written, std::int32_t(c.out.size()));
    }
}

// ---- output that runs out -------------------------------------------------------

// Every output size: what comes out in pieces equals the one-shot output, so
// nothing indivisible is split or written twice.
TEST_F(UnicodeRules, EveryOutputRoom) {
    // One character for each UTF-8 length from one to four bytes, then a base with its combining
    // mark, and a letter at the end that would show up anything lost or repeated after the pair.
    const Cps mixed = {'a', 0xE9, 0x3042, 0x1F600, 0x304B, 0x309A, 'z'};
    const Cps tagged = join({{'a'}, tagOf("en"), {0x3042}, tagOf("ja"), {0x1F600}});
    struct Case {
        const char *what;
        const char *src, *dst;
        ConvertOptions opts;
        std::string in;
    } cases[] = {
        {"utf-8 to utf-16 with mark", "utf-8", "utf-16", dstOptions(1, 1), unitext::utf8(mixed)},
        {"utf-16 to utf-8 with mark", "utf-16", "utf-8", dstOptions(0, 1), unitext::utf16(mixed, false)},
        {"utf-8 to ucs-4 with mark", "utf-8", "ucs-4", dstOptions(0, 1), unitext::utf8(mixed)},
        {"tags to utf-8", "narrow-utf-8", "utf-8", dstOptions(0, 1, 0, "ja"), unitext::utf8(tagged)},
        {"tags to utf-16", "narrow-utf-8", "utf-16", dstOptions(1, 0, 0, "ja"), unitext::utf8(tagged)},
        {"references", "utf-8", "ucs-2", dstOptions(0, 1, 1), unitext::utf8(mixed)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Outcome whole = convertOnce(c.src, LE, c.dst, c.opts, c.in, 4096);
        ASSERT_EQ(whole.status, 0);
        // Goes one byte beyond the full length because a reference that ends exactly at the
        // capacity does not fit, so a room equal to the whole output is not always enough for one
        // call.
        for (std::size_t room = 1; room <= whole.out.size() + 1; ++room) {
            std::string pieces;
            const bool done = convertInPieces(c.src, LE, c.dst, c.opts, c.in, room, &pieces);
            // The longest indivisible piece: a base and its mark as two references.
            if (room > 32) {
                // "&#x304B;" and "&#x309A;" are 8 units each, together 32 bytes, and one spare
                // byte is needed behind them. From 33 bytes on, each case has to come to its end.
                ASSERT_TRUE(done) << room;
            }
            if (done) {
                // Smaller rooms may give up, but one that gets through has to produce the same
                // bytes as the single call, with the mark and each tag in place exactly once.
                EXPECT_EQ(pieces, whole.out) << room;
            }
        }
    }
}

}  // namespace
