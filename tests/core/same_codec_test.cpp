// The table-driven steps that SAME is made of: decodeStep, the encode lookup
// and the writers, and the JIS X 0213 combining pairs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/rules.h"
#include "frame/registry.h"
#include "model_builder.h"

namespace {

// The null name stands for "no code set" in the case tables and becomes id 0. The contexts below
// start zeroed, so id 0 is also what srcSetId holds when nothing assigned it.
std::int32_t idOf(const char *name) { return name ? charsetIdOfCopy(name) : 0; }

const Charset *charsetNamed(const char *name) {
    return findById<Charset>(ruleStore().charsets, charsetIdOfCopy(name));
}

// Takes only the first n bytes, so callers can pass outputPos and compare what was written,
// leaving out the zero bytes of the unused room behind it. n must not exceed the size of v.
std::string bytesOf(const std::vector<unsigned char> &v, std::int32_t n) {
    return std::string(v.begin(), v.begin() + n);
}

class SameCodec : public model::FreshStore {
protected:
    // The base class runs first because the registrations below go into the store it prepares.
    // ASSERT_TRUE ends SetUp at the first charset that cannot be added.
    void SetUp() override {
        FreshStore::SetUp();
        using model::mapped;
        using model::plain;
        // The table is deliberately tiny. A code such as 8999 fits the two-byte set but has no
        // mapping here, which lets a test show when no lookup took place.
        model::SetDef dbcs = mapped("dbcs", 2, {{0x8140, 0x3000}, {0x8260, 0xFF21}});
        // The area starts at F040 and holds BC codes, so it runs from F040 to F0FB. F041 is offset
        // 1 and maps to U+E001, while F0FC is the first code outside.
        model::SetDef udc = model::userDefined("udc", 2, 0xF040, 0xBC);
        // The two-byte set first: it is tried first.
        ASSERT_TRUE(model::addCharset("mixed", {dbcs, mapped("sbcs", 1, {{0x41, 'A'}, {0x42, 'B'}}), udc}));
        // A plain set has no table: the value read is both the code and the code point. This
        // isolates byte order, control codes and transforms from any mapping.
        ASSERT_TRUE(model::addCharset("plain8", {plain("p8")}));
        ASSERT_TRUE(model::addCharset("plain16", {plain("p16", 2)}));
        // Destinations. dst-a shares dbcs and the user-defined set with mixed.
        ASSERT_TRUE(model::addCharset("dst-a", {mapped("a-narrow", 1, {{0x41, 'A'}, {0x0D, 13}, {0x0A, 10}}), dbcs, udc}));
        // In this charset and the next the two-byte set comes first, so a control code written as
        // one byte proves that the set was chosen by its properties and not by its position.
        ASSERT_TRUE(model::addCharset("dst-646", {mapped("b-wide", 2, {{0x2121, 0x3000}}), mapped("iso-646irv", 1, {{0x41, 'A'}})}));
        ASSERT_TRUE(model::addCharset("dst-narrowest", {mapped("c-wide", 2, {{0x2121, 0x3000}}),
                                                        mapped("c-narrow", 1, {{0x41, 'A'}}),
                                                        mapped("c-narrow-2", 1, {{0x42, 'B'}})}));
        // The set is declared three bytes wide because its codes can carry a plane digit, as 12345
        // does. The encode cases expect two bytes of output all the same.
        ASSERT_TRUE(model::addCharset("dst-0213", {mapped("jis_x0213", 3, {{0x242B, 0x304B}, {0x12345, 0x20000}})}));
        // Extra tables: four-byte entries in a two-byte set, two-byte entries in a
        // one-byte set, and a second table tried after the first.
        ASSERT_TRUE(model::addCharset(
            "dst-ds", {model::withExtra(mapped("d-narrow", 1, {{0x41, 'A'}}), 2, {{0x4142, 0xC5}}),
                       model::withExtra(model::withExtra(mapped("d-wide", 2, {{0x2121, 0x3000}}), 4,
                                                         {{0x12345678, 0x2460}, {0x2D2D, 0x3000}}),
                                        2, {{0x2D21, 0x2460}, {0x2D22, 0x2461}})}));
        // Registered only: a source set for deriving code points.
        ASSERT_TRUE(model::addSet(mapped("jis-src", 2, {{0x2341, 0xFF21}})));
    }
};

// Turns C1 into 41, so a case can tell the raw value (C1) from the code after the transform (41).
std::uint32_t flipHighBit(std::uint32_t v) { return v ^ 0x80; }
// A transform result of 0 means that the value is not acceptable. A raw value of 0 is accepted
// before the transform is asked, hence the separate case for NUL.
std::uint32_t rejectAll(std::uint32_t) { return 0; }

// Runs one decodeStep per case on a fresh context. Status 11 is a decoded character, 12 asks for
// more input, 13 is an invalid sequence and 0 means that no input was left. The sets are tried in
// charset order: in "mixed", "AB" is first read as 4142, which dbcs lacks, and then as the single
// byte 41, which sbcs has, so one byte is consumed.
TEST_F(SameCodec, DecodeStep) {
    struct Case {
        const char *what;
        const char *charset;
        // With skip set, an invalid sequence is stepped over; without it inputPos stays put, so
        // the caller sees the offending bytes. F0 FC moves the position by 2 with skip and by 0
        // without.
        int bigEndian, skip;
        DecodeTransform transform;
        std::string in;
        int status;
        const char *set;  // code set of the character, null when none
        // The code point is 0 for a control code that the set's table does not hold: 1B in "mixed"
        // is still decoded as sbcs code 1B. Line feed is not on the control code list, so without
        // a mapping it ends in status 13.
        std::uint32_t code, codePoint, raw;
        int inputPos;
    } cases[] = {
        {"two-byte character", "mixed", 1, 0, nullptr, "\x81\x40", 11, "dbcs", 0x8140, 0x3000, 0x8140, 2},
        {"little-endian read", "mixed", 0, 0, nullptr, "\x40\x81", 11, "dbcs", 0x8140, 0x3000, 0x8140, 2},
        {"one-byte character after a two-byte miss", "mixed", 1, 0, nullptr, "AB", 11, "sbcs", 0x41, 'A', 0x41, 1},
        {"one-byte character as the last byte", "mixed", 1, 0, nullptr, "A", 11, "sbcs", 0x41, 'A', 0x41, 1},
        {"lone lead byte at the end", "mixed", 1, 0, nullptr, "\x81", 12, nullptr, 0, 0, 0, 0},
        {"unmapped last byte waits even when skipping", "mixed", 1, 1, nullptr, "\x0A", 12, nullptr, 0, 0, 0, 0},
        {"user-defined code", "mixed", 1, 0, nullptr, "\xF0\x41", 11, "udc", 0xF041, 0xE001, 0xF041, 2},
        {"first code past the user-defined area", "mixed", 1, 0, nullptr, "\xF0\xFC", 13, nullptr, 0, 0, 0, 0},
        {"skipping takes the widest value read", "mixed", 1, 1, nullptr, "\xF0\xFC", 13, nullptr, 0, 0, 0, 2},
        {"control code the tables lack", "mixed", 1, 0, nullptr, "\x1B" "A", 11, "sbcs", 0x1B, 0, 0x1B, 1},
        {"line feed the tables lack", "mixed", 1, 0, nullptr, "\x0A" "A", 13, nullptr, 0, 0, 0, 0},
        {"nothing to read", "mixed", 1, 0, nullptr, "", 0, nullptr, 0, 0, 0, 0},
        {"little-endian unit without table", "plain16", 0, 0, nullptr, std::string("A\0", 2), 11, "p16", 0x41, 0x41, 0x41, 2},
        {"big-endian unit without table", "plain16", 1, 0, nullptr, std::string("\x30\0", 2), 11, "p16", 0x3000, 0x3000, 0x3000, 2},
        {"NUL is a control code", "plain16", 1, 0, nullptr, std::string("\0\0", 2), 11, "p16", 0, 0, 0, 2},
        {"transform gives the code", "plain8", 1, 0, flipHighBit, "\xC1", 11, "p8", 0x41, 0x41, 0xC1, 1},
        {"value 0 bypasses the transform", "plain8", 1, 0, rejectAll, std::string("\0", 1), 11, "p8", 0, 0, 0, 1},
        {"rejected by the transform: skip one byte", "plain16", 1, 1, rejectAll, "AB", 13, nullptr, 0, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CconvContext ctx{};
        ctx.srcCharset = charsetNamed(c.charset);
        ASSERT_TRUE(ctx.srcCharset);
        ctx.srcBigEndian = c.bigEndian;
        ctx.srcSkipInvalid = c.skip;
        std::vector<unsigned char> in(c.in.begin(), c.in.end());
        // An empty input is passed as a null pointer with size 0, so that case also checks that
        // the step looks at the size before it touches the buffer.
        ctx.input = in.empty() ? nullptr : in.data();
        ctx.inputSize = std::int32_t(in.size());
        // The step is entered as it would be after a finished write. Every case expects a
        // different status afterwards, so a step that leaves the field alone is noticed.
        ctx.status = CCONV_WRITTEN;
        decodeStep(&ctx, c.transform);
        EXPECT_EQ(ctx.status, c.status);
        EXPECT_EQ(ctx.inputPos, c.inputPos);
        EXPECT_EQ(ctx.decodedCount, c.status == 11 ? 1 : 0);
        // The remaining columns describe a character. For other statuses they are only filled with
        // zeros in the table and are not compared.
        if (c.status != 11) continue;
        EXPECT_EQ(ctx.srcSetId, idOf(c.set));
        // Needs the named set to be registered, since the result of findById is dereferenced
        // directly.
        EXPECT_EQ(ctx.srcSetKind, findById<CodeSet>(ruleStore().codeSets, idOf(c.set))->kind);
        EXPECT_EQ(ctx.srcCode, c.code);
        EXPECT_EQ(ctx.codePoint, c.codePoint);
        EXPECT_EQ(ctx.rawValue, c.raw);
    }
}

// Control codes are 0 to 31 and 127, except tab, line feed and carriage return (9, 10, 13). The
// range 80 to 9F does not count, and 1001B shows that the whole value is compared, not just its
// low byte or low 16 bits.
TEST(ControlCodes, Values) {
    const std::pair<std::uint32_t, int> cases[] = {
        {0, 1},  {8, 1},    {9, 0},    {10, 0},  {11, 1},  {12, 1},     {13, 0},
        {14, 1}, {0x1B, 1}, {31, 1},   {32, 0},  {126, 0}, {127, 1},    {128, 0},
        {0x9B, 0}, {0x2028, 0}, {0x1001B, 0},
    };
    for (auto [value, control] : cases) EXPECT_EQ(isControlCode(value), control) << value;
}

// Each case fills the context as a decode step would leave it and calls encodeSame once. Status 21
// is written, 22 is output full, 23 means that the destination has no code and 0 ends the run. A
// source set that the destination also has keeps its code: 8999 is not in the dbcs table and its
// code point is 0, yet 89 99 is written. Otherwise the way leads through the code point, which is
// derived from source set and code when it is 0.
TEST_F(SameCodec, EncodeLookupAndWrite) {
    struct Case {
        const char *what;
        const char *dst;
        int entry;           // status the encode rule is called with
        const char *srcSet;  // the character's code set, null for none
        // A nonzero second code point has to fit together with the first. "A" and U+0300 need four
        // bytes in plain16; with room for three, the first unit is taken back as well and
        // outputPos returns to 0.
        std::uint32_t srcCode, codePoint, raw, second;
        int bigEndian;
        int room;
        int status;
        const char *dstSet;
        // The code as chosen, which can hold more than the bytes show: 12345 in jis_x0213 is
        // written as 23 45, without the plane digit.
        std::uint32_t dstCode;
        std::string out;
        // Counts units of the set's width, not characters or bytes. 12345678 in the two-byte set
        // d-wide counts 2, and 4142 in the one-byte set d-narrow also counts 2.
        int written;
    } cases[] = {
        {"same set on both sides keeps the source code", "dst-a", 11, "dbcs", 0x8999, 0, 0x8999, 0, 1, 2, 21, "dbcs", 0x8999, "\x89\x99", 1},
        {"user-defined area", "dst-a", 11, nullptr, 0, 0xE005, 0xE005, 0, 1, 2, 21, "udc", 0xF045, "\xF0\x45", 1},
        {"through Unicode, two bytes", "dst-a", 11, nullptr, 0, 0xFF21, 0xFF21, 0, 1, 2, 21, "dbcs", 0x8260, "\x82\x60", 1},
        {"through Unicode, one byte", "dst-a", 11, nullptr, 0, 'A', 'A', 0, 1, 1, 21, "a-narrow", 0x41, "A", 1},
        {"no code in the destination", "dst-a", 11, nullptr, 0x4E00, 0x4E00, 0x4E00, 0, 1, 2, 23, nullptr, 0, "", 0},
        {"code point derived from the source set", "dst-a", 11, "jis-src", 0x2341, 0, 0x2341, 0, 1, 2, 21, "dbcs", 0x8260, "\x82\x60", 1},
        {"underivable code", "dst-a", 11, "jis-src", 0x2342, 0, 0x2342, 0, 1, 2, 23, nullptr, 0, "", 0},
        {"control code in the 2001 set", "dst-646", 11, "p8", 0x1B, 0, 0x1B, 0, 1, 1, 21, "iso-646irv", 0x1B, "\x1B", 1},
        {"control code in the first narrowest set", "dst-narrowest", 11, "p8", 0x1B, 0, 0x1B, 0, 1, 1, 21, "c-narrow", 0x1B, "\x1B", 1},
        {"NUL through a set without table", "plain16", 11, "p8", 0, 0, 0, 0, 1, 2, 21, "p16", 0, std::string("\0\0", 2), 1},
        {"NUL the loaded tables lack", "dst-a", 11, "p8", 0, 0, 0, 0, 1, 1, 21, "a-narrow", 0, std::string("\0", 1), 1},
        {"little-endian unit", "dst-a", 11, nullptr, 0, 0x3000, 0x3000, 0, 0, 2, 21, "dbcs", 0x8140, "\x40\x81", 1},
        {"big-endian unit", "dst-a", 11, nullptr, 0, 0x3000, 0x3000, 0, 1, 2, 21, "dbcs", 0x8140, "\x81\x40", 1},
        {"one byte of room for two", "dst-a", 11, nullptr, 0, 0x3000, 0x3000, 0, 1, 1, 22, "dbcs", 0x8140, "", 0},
        {"second code point follows", "plain16", 11, nullptr, 0, 'A', 'A', 0x300, 1, 4, 21, "p16", 'A', std::string("\0A\x03\0", 4), 2},
        {"second code point without room takes both back", "plain16", 11, nullptr, 0, 'A', 'A', 0x300, 1, 3, 22, "p16", 'A', "", 0},
        {"JIS X 0213 pair as one code", "dst-0213", 11, nullptr, 0, 0x304B, 0x304B, 0x309A, 1, 2, 21, "jis_x0213", 0x2477, "\x24\x77", 1},
        {"JIS X 0213 codes two bytes wide", "dst-0213", 11, nullptr, 0, 0x20000, 0x20000, 0, 1, 2, 21, "jis_x0213", 0x12345, "\x23\x45", 1},
        {"extra table of four-byte entries", "dst-ds", 11, nullptr, 0, 0x2460, 0x2460, 0, 1, 4, 21, "d-wide", 0x12345678, "\x12\x34\x56\x78", 2},
        {"second extra table", "dst-ds", 11, nullptr, 0, 0x2461, 0x2461, 0, 1, 2, 21, "d-wide", 0x2D22, "\x2D\x22", 1},
        {"extra table wider than its set", "dst-ds", 11, nullptr, 0, 0xC5, 0xC5, 0, 1, 2, 21, "d-narrow", 0x4142, "AB", 2},
        {"the set's own table before its extra ones", "dst-ds", 11, nullptr, 0, 0x3000, 0x3000, 0, 1, 2, 21, "d-wide", 0x2121, "\x21\x21", 1},
        {"no room for the second unit of a sequence", "dst-ds", 11, nullptr, 0, 0x2460, 0x2460, 0, 1, 3, 22, "d-wide", 0x12345678, "", 0},
        {"pending code written without lookup", "dst-a", 22, "p16", 0x4E00, 0x4E00, 0x4E00, 0, 1, 2, 21, "b-wide", 0x1234, "\x12\x34", 1},
        {"final call", "dst-a", 31, nullptr, 0, 0, 0, 0, 1, 2, 0, nullptr, 0, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CconvContext ctx{};
        ctx.dstCharset = charsetNamed(c.dst);
        ASSERT_TRUE(ctx.dstCharset);
        ctx.status = c.entry;
        ctx.srcSetId = idOf(c.srcSet);
        ctx.srcCode = c.srcCode;
        ctx.codePoint = c.codePoint;
        ctx.rawValue = c.raw;
        ctx.secondCodePoint = c.second;
        ctx.options.dstBigEndian = c.bigEndian;
        // On entry with status 22 the set, code and width from the earlier call must be used as
        // they are. The case proves it twice: b-wide does not belong to dst-a, and a new lookup of
        // U+4E00 there would end in status 23. dstSequenceSize stays 0 here, which yields a single
        // unit of dstWidth bytes.
        if (c.entry == CCONV_OUTPUT_FULL) {  // what an earlier call chose
            ctx.dstSetId = idOf(c.dstSet);
            ctx.dstCode = c.dstCode;
            ctx.dstWidth = 2;
        }
        // The buffer is exactly as large as the room, so the cases with status 22 work right at
        // its end.
        std::vector<unsigned char> out(std::size_t(c.room));
        ctx.output = out.data();
        ctx.outputSize = c.room;
        encodeSame(&ctx);
        EXPECT_EQ(ctx.status, c.status);
        EXPECT_EQ(bytesOf(out, ctx.outputPos), c.out);
        EXPECT_EQ(ctx.writtenCount, c.written);
        // The chosen set and code are also checked for status 22, because the next call writes
        // them without choosing again.
        if (c.status == 21 || c.status == 22) {
            EXPECT_EQ(ctx.dstSetId, idOf(c.dstSet));
            EXPECT_EQ(ctx.dstCode, c.dstCode);
        }
    }
}

// The pair comes from the combining table, not from the set's own table.
TEST_F(SameCodec, DerivedPairFromJisX0213Source) {
    CconvContext ctx{};
    ctx.dstCharset = charsetNamed("plain16");
    ctx.status = CCONV_DECODED;
    // 2011 is the id of JIS X 0213, as the expected pair shows. codePoint is left at 0 to force
    // the derivation.
    ctx.srcSetId = 2011;
    ctx.srcCode = ctx.rawValue = 0x2477;
    std::vector<unsigned char> out(4);
    ctx.output = out.data();
    ctx.outputSize = 4;
    ctx.options.dstBigEndian = 1;
    encodeSame(&ctx);
    EXPECT_EQ(ctx.status, 21);
    // The derived pair is stored back into the context, and plain16, having no table, then writes
    // both code points as they are: 30 4B and 30 9A.
    EXPECT_EQ(ctx.codePoint, 0x304Bu);
    EXPECT_EQ(ctx.secondCodePoint, 0x309Au);
    EXPECT_EQ(bytesOf(out, ctx.outputPos), "\x30\x4B\x30\x9A");
    EXPECT_EQ(ctx.writtenCount, 2);
}

// Calls writeCode directly with a sequence size and a unit width. The value is cut into size /
// width units, highest first, and the byte order applies inside each unit only: 12345678 in
// two-byte units gives 34 12 78 56 in little-endian, not 78 56 34 12.
TEST(WriteSequence, UnitsOfAWideCode) {
    struct Case {
        const char *what;
        std::uint16_t size, width;
        // The second value gets a sequence of the same size, so 300 is written as 00 00 03 00
        // after a four-byte first code. Both sequences need 8 bytes; with 7 nothing remains
        // written.
        std::uint32_t value, second;
        int bigEndian, room;
        int status;
        std::string out;
        int written;
    } cases[] = {
        {"four bytes in two-byte units", 4, 2, 0x12345678, 0, 1, 4, 21, "\x12\x34\x56\x78", 2},
        {"units little-endian", 4, 2, 0x12345678, 0, 0, 4, 21, "\x34\x12\x78\x56", 2},
        {"four bytes in one-byte units", 4, 1, 0x12345678, 0, 1, 4, 21, "\x12\x34\x56\x78", 4},
        {"six bytes: leading zeros", 6, 2, 0x12345678, 0, 1, 6, 21, std::string("\0\0\x12\x34\x56\x78", 6), 3},
        {"second code point as its own sequence", 4, 2, 0x12345678, 0x300, 1, 8, 21, std::string("\x12\x34\x56\x78\0\0\x03\0", 8), 4},
        {"no room for the last unit", 4, 2, 0x12345678, 0, 1, 3, 22, "", 0},
        {"no room for the second sequence", 4, 2, 0x12345678, 0x300, 1, 7, 22, "", 0},
        {"size below the width", 1, 2, 0x12, 0, 1, 4, 1, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CconvContext ctx{};
        // A sequence may be longer than the 32-bit value it carries. With size 6 the first unit
        // has no bits left to take and must come out as 0.
        ctx.dstSequenceSize = c.size;
        ctx.dstWidth = c.width;
        ctx.dstCode = c.value;
        ctx.secondCodePoint = c.second;
        ctx.options.dstBigEndian = c.bigEndian;
        std::vector<unsigned char> out(std::size_t(c.room));
        ctx.output = out.data();
        ctx.outputSize = c.room;
        // The return value is 1 only when everything was written. Status 22 and the refusal with
        // status 1, where a size of 1 cannot hold a two-byte unit, both return 0 and leave no
        // output.
        EXPECT_EQ(writeCode(&ctx, nullptr, nullptr), c.status == 21 ? 1 : 0);
        EXPECT_EQ(ctx.status, c.status);
        EXPECT_EQ(bytesOf(out, ctx.outputPos), c.out);
        EXPECT_EQ(ctx.writtenCount, c.written);
    }
}

// Checks four functions against each row: the two predicates and the two conversions. The last two
// rows hold the same two code points in opposite order, so the order within a pair decides the
// code: 2E9, 2E5 is 2B65 and 2E5, 2E9 is 2B66.
TEST(CombiningPairs, EveryRowBothWays) {
    struct Row {
        std::uint32_t code, first, second;
    } rows[] = {
        {0x2477, 0x304B, 0x309A}, {0x2478, 0x304D, 0x309A}, {0x2479, 0x304F, 0x309A},
        {0x247A, 0x3051, 0x309A}, {0x247B, 0x3053, 0x309A}, {0x2577, 0x30AB, 0x309A},
        {0x2578, 0x30AD, 0x309A}, {0x2579, 0x30AF, 0x309A}, {0x257A, 0x30B1, 0x309A},
        {0x257B, 0x30B3, 0x309A}, {0x257C, 0x30BB, 0x309A}, {0x257D, 0x30C4, 0x309A},
        {0x257E, 0x30C8, 0x309A}, {0x2678, 0x31F7, 0x309A}, {0x2B44, 0x00E6, 0x0300},
        {0x2B48, 0x0254, 0x0300}, {0x2B49, 0x0254, 0x0301}, {0x2B4A, 0x028C, 0x0300},
        {0x2B4B, 0x028C, 0x0301}, {0x2B4C, 0x0259, 0x0300}, {0x2B4D, 0x0259, 0x0301},
        {0x2B4E, 0x025A, 0x0300}, {0x2B4F, 0x025A, 0x0301}, {0x2B65, 0x02E9, 0x02E5},
        {0x2B66, 0x02E5, 0x02E9},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.code);
        // Reset for every row, so that a result left over from the previous row cannot pass for
        // this one.
        std::uint32_t code = 0, first = 0, second = 0;
        EXPECT_TRUE(isCombiningCode(r.code));
        EXPECT_TRUE(isCombiningPair(r.first, r.second));
        ASSERT_TRUE(combiningCodeOf(r.first, r.second, &code));
        EXPECT_EQ(code, r.code);
        ASSERT_TRUE(combiningPairOf(r.code, &first, &second));
        EXPECT_EQ(first, r.first);
        EXPECT_EQ(second, r.second);
    }
}

// A match needs a row with exactly this base and this mark. Code 0 and the pair 0, 0 must fail
// even though the table ends with a row of zeros.
TEST(CombiningPairs, WhatIsNoPair) {
    std::uint32_t code = 0, first = 0, second = 0;
    EXPECT_FALSE(isCombiningCode(0)) << "the end row is no code";
    EXPECT_FALSE(combiningPairOf(0, &first, &second));
    // The codes have gaps: 2B44 is followed by 2B48, so a range check would not be enough.
    EXPECT_FALSE(isCombiningCode(0x2B45));
    EXPECT_FALSE(isCombiningPair(0x304B, 0x3099)) << "not one of the five marks";
    EXPECT_FALSE(isCombiningPair(0x00E6, 0x0301)) << "a mark, but no such row";
    EXPECT_FALSE(isCombiningPair(0, 0));
    // U+309A is a valid mark but not a base, so it cannot pair with itself.
    EXPECT_FALSE(combiningCodeOf(0x309A, 0x309A, &code));
}

}  // namespace
