/*
 * Steps the oasys_online and oasys_win decoders and the oasys_win encoder, and compares the
 * status, set and codes that come out. Table rows go through checkDecode and whole byte streams
 * through decodeTrace, while cases that need a changed context build a record, set it up and call
 * step themselves. One test resets the frame and registers a smaller charset to see how bytes of
 * absent sets are treated.
 */
#include <gtest/gtest.h>

#include "japanese_fixture.h"

namespace {

using jpfix::bytes;
using jpfix::checkDecode;
using jpfix::DecodeCase;
using jpfix::decodeTrace;
using jpfix::EncodeRecord;

class Oasys : public jpfix::Model {};

TEST_F(Oasys, OnlineDecode) {
    // After a first byte of 0x00 the second picks the set: 0x9F still gives Latin, 0xA0 already
    // Kana. 0x0A is rejected at once because it cannot start a pair, while 0x21 alone consumes
    // nothing and waits for its second byte.
    const DecodeCase cases[] = {
        {"oasys_online", bytes({0x00, 0x41}), 11, 2, kIdJisX0201Latin, 0x41, 0x41},
        {"oasys_online", bytes({0x00, 0x9F}), 11, 2, kIdJisX0201Latin, 0x9F, 0x9F},
        {"oasys_online", bytes({0x00, 0xB1}), 11, 2, kIdJisX0201Kana, 0xB1, 0xB1},
        {"oasys_online", bytes({0x00, 0xA0}), 11, 2, kIdJisX0201Kana, 0xA0, 0xA0},
        {"oasys_online", bytes({0x30, 0x21}), 11, 2, kIdJisC6226, 0x3021, 0x3021},
        {"oasys_online", bytes({0x7F, 0x00}), 11, 2, kIdJisC6226, 0x7F00, 0x7F00},
        // The eighth bit of the first byte goes, that of the second stays.
        {"oasys_online", bytes({0xB0, 0xA1}), 11, 2, kIdOasysExt, 0x30A1, 0x30A1},
        {"oasys_online", bytes({0x0A}), 13, 1},
        {"oasys_online", bytes({0x20, 0x41}), 13, 1},
        {"oasys_online", bytes({0x01}), 13, 1},
        {"oasys_online", bytes({0x00}), 12, 0},
        {"oasys_online", bytes({0x21}), 12, 0},
        {"oasys_online", bytes({0x80}), 12, 0},
        {"oasys_online", "", 0, 0},
        // The table-driven step reads the source's own sets as Shift_JIS.
        {"oasys_win", "A", 11, 1, kIdJisX0201Latin, 0x41, 0x41, 0x41},
        {"oasys_win", bytes({0xB1}), 11, 1, kIdJisX0201Kana, 0xB1, 0xB1, 0xFF71},
        {"oasys_win", bytes({0x82}), 12, 0},
    };
    for (const DecodeCase &c : cases) checkDecode(c);
}

TEST_F(Oasys, RejectedByteConsumesOneByte) {
    // Status 13 rejects 0A at position 1, then 00 41 reads as 41 in set 2002 and ends at 3, and
    // 0@3 marks the end of input.
    EXPECT_EQ(decodeTrace("oasys_online", bytes({0x0A, 0x00, 0x41})), "13@1 2002:41@3 0@3");
    EXPECT_EQ(decodeTrace("oasys_online", bytes({0x0D, 0x0A, 0x30, 0x21})), "13@1 13@2 2004:3021@4 0@4");
    for (const std::string &c : {bytes({0x00, 0x41}), bytes({0x30, 0x21}), bytes({0xB0, 0xA1})})
        jpfix::checkCutPoints("oasys_online", c);
}

TEST_F(Oasys, OnlineSetsOutsideTheSourceCharset) {
    frameResetForTesting();
    jpfix::addCodeSet({"jis_c6226-1978", kKindBase, 2, {}});
    jpfix::addCharset("oasys_online", "constOASYS_ONLINE", "destOASYS_ONLINE", {kIdJisC6226});
    // Without the Latin set 00 is rejected alone, so 41 pairs with B0. A1 would lead to the
    // extension set, which is absent too, and is rejected; 30 21 is then read in step again.
    EXPECT_EQ(decodeTrace("oasys_online", bytes({0x00, 0x41, 0xB0, 0xA1, 0x30, 0x21})),
              "13@1 2004:41B0@3 13@4 2004:3021@6 0@6");
}

// The source byte order decides how the table-driven step reads two bytes.
TEST_F(Oasys, WinReadsInTheSourceByteOrder) {
    struct Case {
        std::string in;
        std::int32_t set;
        std::uint32_t code, cp;
    } cases[] = {
        {bytes({0x82, 0xA0}), kIdJisX0208, 0x2422, 0x3042},
        {bytes({0x87, 0x40}), kIdOasysExt, 0x2D21, 0x2460},
    };
    for (const Case &c : cases) {
        jpfix::DecodeRecord be("oasys_win", c.in);
        be.ctx.srcBigEndian = 1;
        be.step();
        EXPECT_EQ(be.ctx.status, CCONV_DECODED);
        EXPECT_EQ(be.ctx.srcSetId, c.set);
        // The casts through uint8_t keep a byte such as 0x82 from sign-extending where char is
        // signed.
        EXPECT_EQ(be.ctx.rawValue, (std::uint32_t(std::uint8_t(c.in[0])) << 8) | std::uint8_t(c.in[1]));
        EXPECT_EQ(be.ctx.srcCode, c.code);
        EXPECT_EQ(be.ctx.codePoint, c.cp);
    }
    // No byte order is set here, and A0 82 is read low byte first, as 82A0.
    jpfix::DecodeRecord le("oasys_win", bytes({0xA0, 0x82}));
    le.step();
    EXPECT_EQ(le.ctx.status, CCONV_DECODED);
    EXPECT_EQ(le.ctx.srcCode, 0x2422u);
}

TEST_F(Oasys, WinWritesAsWindows31j) {
    for (std::uint32_t cp : {0x41u, 0xFF71u, 0x3042u, 0x7199u}) {
        EncodeRecord a("oasys_win", 4), b("windows31j", 4);
        a.encode(cp);
        b.encode(cp);
        EXPECT_EQ(a.ctx.status, CCONV_WRITTEN);
        EXPECT_EQ(jpfix::hex(a.written()), jpfix::hex(b.written())) << cp;
    }
}

}  // namespace
