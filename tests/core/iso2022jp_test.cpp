#include <gtest/gtest.h>

#include <vector>

#include "japanese_fixture.h"

namespace {

using jpfix::bytes;
using jpfix::checkDecode;
using jpfix::DecodeCase;
using jpfix::decodeTrace;
using jpfix::EncodeRecord;

const std::string kAscii = bytes({0x1B, 0x28, 0x42});
const std::string kRoman = bytes({0x1B, 0x28, 0x4A});
const std::string kJis1978 = bytes({0x1B, 0x24, 0x40});
const std::string kJis = bytes({0x1B, 0x24, 0x42});
const std::string kPlane1 = bytes({0x1B, 0x24, 0x28, 0x51});
const std::string kPlane2 = bytes({0x1B, 0x24, 0x28, 0x50});

class Iso2022Jp : public jpfix::Model {};

TEST_F(Iso2022Jp, DecodeOneCharacter) {
    const DecodeCase cases[] = {
        {"iso-2022-jp", "A", 11, 1, kIdIso646Irv, 0x41, 0x41},
        {"iso-2022-jp", bytes({0xB1}), 11, 1, kIdIso646Irv, 0xB1, 0xB1},  // no range check
        {"iso-2022-jp", kJis + bytes({0x30, 0x21}), 11, 5, kIdJisX0208, 0x3021, 0x3021},
        {"iso-2022-jp", kJis + "\n", 11, 4, kIdIso646Irv, 0x0A, 0x0A},  // line ends stay single bytes
        {"iso-2022-jp", kJis + "\r", 11, 4, kIdIso646Irv, 0x0D, 0x0D},
        {"iso-2022-jp", kJis + "\t", 11, 4, kIdIso646Irv, 0x09, 0x09},
        {"iso-2022-jp", kRoman + "\\", 11, 4, kIdJisX0201Roman, 0x5C, 0x5C},
        {"iso-2022-jp", kJis1978 + bytes({0x30, 0x22}), 11, 5, kIdJisC6226, 0x3022, 0x3022},
        {"iso-2022-jp", kJis + kAscii + "A", 11, 7, kIdIso646Irv, 0x41, 0x41},
        // A designation at the end of the input is kept; nothing is left to decode.
        {"iso-2022-jp", kJis, 0, 3},
        {"iso-2022-jp", kJis + bytes({0x30}), 12, 3},
        // JIS X 0213 is designated but not part of this charset.
        {"iso-2022-jp", kPlane1 + bytes({0x24, 0x22}), 13, 5},
        // Sequences no further input could complete are rejected, one byte.
        {"iso-2022-jp", bytes({0x1B, 0x24, 0x41}), 13, 1},
        {"iso-2022-jp", bytes({0x1B, 0x28, 0x49, 0x31}), 13, 1},
        {"iso-2022-jp", bytes({0x1B, 0x24, 0x28, 0x44}), 13, 1},
        {"iso-2022-jp", bytes({0x1B, 0x41}), 13, 1},
        {"iso-2022-jp", kJis + bytes({0x1B, 0x24, 0x41}), 13, 4},
        {"iso-2022-jp-2004", kPlane1 + bytes({0x24, 0x77}), 11, 6, kIdJisX0213, 0x2477, 0x2477},
        {"iso-2022-jp-2004", kPlane2 + bytes({0x21, 0x21}), 11, 6, kIdJisX0213, 0x12121, 0x12121},
        {"iso-2022-jp-2004", kPlane2 + "\r", 11, 5, kIdIso646Irv, 0x0D, 0x0D},
        {"iso-2022-jp-2004", kJis + bytes({0x30, 0x21}), 11, 5, kIdJisX0208, 0x3021, 0x3021},
    };
    for (const DecodeCase &c : cases) checkDecode(c);
}

// Status 12 at every cut inside an escape sequence or a character; sequences
// read before the cut stay applied.
TEST_F(Iso2022Jp, CutPoints) {
    for (const std::string &escape : {kAscii, kRoman, kJis1978, kJis, kPlane1, kPlane2})
        jpfix::checkCutPoints("iso-2022-jp-2004", escape);
    struct Case {
        std::string in;
        int status;
        std::int32_t pos;
        std::int32_t designation;
    } cases[] = {
        {kJis.substr(0, 2), 12, 0, kIdIso646Irv},
        {kJis + bytes({0x30}), 12, 3, kIdJisX0208},
        {kJis + kPlane1.substr(0, 3), 12, 3, kIdJisX0208},
        {kJis + kPlane1, 0, 7, kIdJisX0213},
        {kJis + kPlane1 + bytes({0x24}), 12, 7, kIdJisX0213},
    };
    for (const auto &c : cases) {
        jpfix::DecodeRecord r("iso-2022-jp-2004", c.in);
        r.step();
        EXPECT_EQ(r.ctx.status, c.status) << jpfix::hex(c.in);
        EXPECT_EQ(r.ctx.inputPos, c.pos) << jpfix::hex(c.in);
        EXPECT_EQ(r.ctx.inputDesignation, c.designation) << jpfix::hex(c.in);
    }
}

TEST_F(Iso2022Jp, DesignationStaysAcrossCalls) {
    struct Case {
        const char *charset;
        std::string in;
        const char *trace;
    } cases[] = {
        {"iso-2022-jp", kJis + bytes({0x24, 0x22, 0x30, 0x21, 0x0A, 0x24, 0x22}),
         "2006:2422@5 2006:3021@7 2001:A@8 2006:2422@10 0@10"},
        {"iso-2022-jp-2004", kPlane2 + bytes({0x21, 0x21, 0x7E, 0x79}) + kPlane1 + bytes({0x24, 0x22}),
         "2011:12121@6 2011:17E79@8 2011:2422@14 0@14"},
        {"iso-2022-jp-2004", kPlane2 + bytes({0x21, 0x21, 0x0D, 0x7E, 0x79}) + kJis + bytes({0x30, 0x21}),
         "2011:12121@6 2001:D@7 2011:17E79@9 2006:3021@14 0@14"},
        {"iso-2022-jp", bytes({0x1B, 0x24, 0x41, 0x41}), "13@1 2001:24@2 2001:41@3 2001:41@4 0@4"},
    };
    for (const auto &c : cases) EXPECT_EQ(decodeTrace(c.charset, c.in), c.trace) << jpfix::hex(c.in);

    // A new input buffer later: the record alone carries the plane.
    jpfix::DecodeRecord r("iso-2022-jp-2004", kPlane2);
    r.step();
    ASSERT_EQ(r.ctx.status, CCONV_DONE);
    const std::string more = bytes({0x7E, 0x79});
    r.ctx.input = reinterpret_cast<const unsigned char *>(more.data());
    r.ctx.inputPos = 0;
    r.ctx.inputSize = 2;
    r.step();
    EXPECT_EQ(r.ctx.status, CCONV_DECODED);
    EXPECT_EQ(r.ctx.srcCode, 0x17E79u);
}

// Encodes the code points one after another into one record, then the final
// call; the host empties nothing, so the output is the whole run.
std::string encodeRun(const char *charset, const std::vector<std::uint32_t> &cps, std::vector<int> *statuses = nullptr) {
    EncodeRecord r(charset, 256);
    for (std::uint32_t cp : cps) {
        r.encode(cp);
        if (statuses) statuses->push_back(r.ctx.status);
    }
    r.finish();
    EXPECT_EQ(r.ctx.status, CCONV_DONE);
    return r.written();
}

TEST_F(Iso2022Jp, EscapesOncePerRun) {
    struct Case {
        const char *charset;
        std::vector<std::uint32_t> cps;
        std::string out;
    } cases[] = {
        {"iso-2022-jp", {0x41}, kAscii + "A"},
        {"iso-2022-jp", {0x3042}, kJis + bytes({0x24, 0x22}) + kAscii},
        {"iso-2022-jp", {}, kAscii},
        {"iso-2022-jp", {0x3042, 0x304B, 0x41, 0x42, 0xA5, 0x203E, 0x5516, 0x3042},
         kJis + bytes({0x24, 0x22, 0x24, 0x2B}) + kAscii + "AB" + kRoman + "\\~" + kJis1978 + bytes({0x30, 0x22}) +
             kJis + bytes({0x24, 0x22}) + kAscii},
        // JIS X 0213 plane 1 and 2; JIS X 0208 is written as plane 1 there.
        {"iso-2022-jp-2004", {0x3042}, kPlane1 + bytes({0x24, 0x22}) + kAscii},
        {"iso-2022-jp-2004", {0x4E9C}, kPlane1 + bytes({0x30, 0x21}) + kAscii},
        {"iso-2022-jp-2004", {0x3042, 0x3000, 0x20089, 0x2A6B2, 0x3042},
         kPlane1 + bytes({0x24, 0x22, 0x21, 0x21}) + kPlane2 + bytes({0x21, 0x21, 0x7E, 0x79}) + kPlane1 +
             bytes({0x24, 0x22}) + kAscii},
    };
    for (const auto &c : cases) EXPECT_EQ(jpfix::hex(encodeRun(c.charset, c.cps)), jpfix::hex(c.out));
}

TEST_F(Iso2022Jp, SetsWithoutAnEscape) {
    frameResetForTesting();
    jpfix::addCodeSet({"iso-646irv", kKindBase, 1, jpfix::identity(1, 0x7E)});
    jpfix::addCodeSet({"nec_extset", kKindDiff, 2, {{0x2D21, 0x2460}}});
    jpfix::addCharset("iso-2022-jp", "constISO-2022-JP", "destISO-2022-JP", {kIdIso646Irv, kIdNecExt});
    std::vector<int> statuses;
    EXPECT_EQ(jpfix::hex(encodeRun("iso-2022-jp", {0x2460, 0x41, 0x2460}, &statuses)), jpfix::hex(kAscii + "A"));
    EXPECT_EQ(statuses, (std::vector<int>{23, 21, 23}));
}

// jis_x0201latin is JIS X 0201 Roman read as ASCII: a destination that lists
// it (even first) writes its codes under ESC ( B, never ESC ( J.
TEST_F(Iso2022Jp, AsciiReadRomanGoesUnderAscii) {
    frameResetForTesting();
    jpfix::addCodeSet({"iso-646irv", kKindBase, 1, jpfix::identity(1, 0x7E)});
    jpfix::addCodeSet({"jis_x0201latin", kKindBase, 1, jpfix::identity(1, 0x7F)});
    jpfix::addCharset("iso-2022-jp", "constISO-2022-JP", "destISO-2022-JP", {kIdJisX0201Latin, kIdIso646Irv});
    EXPECT_EQ(jpfix::hex(encodeRun("iso-2022-jp", {0x5C, 0x41, 0x7E})), jpfix::hex(kAscii + "\\A~"));
}

// The final call returns to ASCII unless the output is in it already.
TEST_F(Iso2022Jp, FinalCall) {
    struct Case {
        std::vector<std::uint32_t> cps;
        std::string tail;  // what the final call adds
    } cases[] = {
        {{}, kAscii},
        {{0x41}, ""},
        {{0x3042}, kAscii},
        {{0xA5}, kAscii},
        {{0x41, 0x2460}, ""},  // the unmappable character wrote nothing
        {{0x3042, 0x2460}, kAscii},
    };
    for (const auto &c : cases) {
        EncodeRecord r("iso-2022-jp", 64);
        for (std::uint32_t cp : c.cps) r.encode(cp);
        const std::size_t before = r.written().size();
        r.finish();
        EXPECT_EQ(r.ctx.status, CCONV_DONE);
        EXPECT_EQ(jpfix::hex(r.written().substr(before)), jpfix::hex(c.tail));
        // A second final call, or going on after it, sees the output in ASCII.
        const std::size_t after = r.written().size();
        r.finish();
        EXPECT_EQ(r.written().size(), after);
        r.encode(0x3042);
        EXPECT_EQ(jpfix::hex(r.written().substr(after)), jpfix::hex(kJis + bytes({0x24, 0x22})));
    }
}

// Escapes keep the last output byte free, like the packed EUC writer; the
// character after them is written by the generic writer, which may fill it.
TEST_F(Iso2022Jp, RetryAfterOutputFull) {
    // The escape does not fit: nothing changes, the retry writes both.
    EncodeRecord a("iso-2022-jp", 3);
    a.encode(0x3042);
    EXPECT_EQ(a.ctx.status, CCONV_OUTPUT_FULL);
    EXPECT_EQ(a.ctx.outputPos, 0);
    EXPECT_EQ(a.ctx.outputDesignation, 0);
    a.out.resize(5);
    a.ctx.output = a.out.data();
    a.ctx.outputSize = 5;
    a.call();
    EXPECT_EQ(a.ctx.status, CCONV_WRITTEN);
    EXPECT_EQ(jpfix::hex(a.take()), jpfix::hex(kJis + bytes({0x24, 0x22})));

    // The escape fits, the character does not: the retry writes the character
    // without repeating the escape.
    EncodeRecord b("iso-2022-jp-2004", 5);
    b.encode(0x20089);
    EXPECT_EQ(b.ctx.status, CCONV_OUTPUT_FULL);
    EXPECT_EQ(jpfix::hex(b.take()), jpfix::hex(kPlane2));
    b.call();
    EXPECT_EQ(b.ctx.status, CCONV_WRITTEN);
    EXPECT_EQ(jpfix::hex(b.take()), jpfix::hex(bytes({0x21, 0x21})));
    EXPECT_EQ(b.ctx.writtenCount, 1);

    // The final escape needs one byte more than its length.
    EncodeRecord c("iso-2022-jp", 3);
    c.finish();
    EXPECT_EQ(c.ctx.status, CCONV_OUTPUT_FULL);
    EXPECT_EQ(c.ctx.outputPos, 0);
    c.out.resize(4);
    c.ctx.output = c.out.data();
    c.ctx.outputSize = 4;
    c.finish();
    EXPECT_EQ(c.ctx.status, CCONV_DONE);
    EXPECT_EQ(jpfix::hex(c.take()), jpfix::hex(kAscii));
}

TEST_F(Iso2022Jp, LittleEndianSwapsCodeBytesOnly) {
    EncodeRecord r("iso-2022-jp", 16, false);
    r.encode(0x3042);
    EXPECT_EQ(jpfix::hex(r.written()), jpfix::hex(kJis + bytes({0x22, 0x24})));
}

}  // namespace
