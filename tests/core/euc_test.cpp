/*
 * Checks the decoders and writers of the packed EUC forms and of the fixed two-byte form, mostly
 * one character at a time. Decoding rows give the status, the bytes consumed and the resulting set
 * and code; encoding rows give the output room, the status and the bytes written. Most tests go
 * through the fixture's charsets, while WritersBySetAndRow calls the writer hooks on a context it
 * fills by hand.
 */
#include <gtest/gtest.h>

#include "japanese/euc.h"
#include "japanese_fixture.h"

namespace {

using jpfix::bytes;
using jpfix::checkDecode;
using jpfix::DecodeCase;
using jpfix::decodeTrace;
using jpfix::EncodeRecord;

class Euc : public jpfix::Model {};

// The EUC rules deliver set and code only: the code point stays 0.
TEST_F(Euc, DecodeOneCharacter) {
    // Status 11 is a decoded character, 12 an incomplete one that consumes nothing, 13 a rejected
    // one that consumes one byte, and 0 the end of input. Codes lose the high bits of their bytes:
    // B0 A1 becomes 3021. After 8F, euc-jis-2004 puts a 1 in front, so 8F B0 A1 becomes 13021. In
    // euc-jp-fix the high bit of the second byte picks the set: B0 A1 is JIS X 0208, B0 21 is JIS
    // X 0212, both with code 3021.
    const DecodeCase cases[] = {
        {"euc-jp", "A", 11, 1, kIdIso646Irv, 0x41, 0x41},
        {"euc-jp", bytes({0x0A}), 11, 1, kIdIso646Irv, 0x0A, 0x0A},
        {"euc-jp", bytes({0xB0, 0xA1}), 11, 2, kIdJisX0208, 0x3021, 0x3021},
        {"euc-jp", bytes({0xFF, 0xFF}), 11, 2, kIdJisX0208, 0x7F7F, 0x7F7F},  // no range check past A0
        {"euc-jp", bytes({0x8E, 0xB1}), 11, 2, kIdJisX0201Kana, 0xB1, 0xB1},
        {"euc-jp", bytes({0x8F, 0xB0, 0xA1}), 11, 3, kIdJisX0212, 0x3021, 0x3021},
        {"euc-jp", bytes({0x8E, 0x41}), 13, 1},
        {"euc-jp", bytes({0xB0, 0x41}), 13, 1},
        {"euc-jp", bytes({0x8F, 0xB0, 0x41}), 13, 1},
        {"euc-jp", bytes({0x8F, 0x41, 0xB0}), 13, 1},
        {"euc-jp", bytes({0x80}), 13, 1},
        {"euc-jp", bytes({0x7F}), 11, 1, kIdIso646Irv, 0x7F, 0x7F},  // what the encoder writes for U+007F
        {"euc-jp", bytes({0x9F}), 13, 1},
        {"euc-jp", bytes({0xA1}), 12, 0},
        {"euc-jp", bytes({0x8F, 0x41}), 12, 0},  // both bytes after SS3 are read before either is checked
        {"euc-jp", "", 0, 0},
        {"euc-jis-2004", bytes({0xB0, 0xA1}), 11, 2, kIdJisX0213, 0x3021, 0x3021},
        {"euc-jis-2004", bytes({0xA4, 0xF7}), 11, 2, kIdJisX0213, 0x2477, 0x2477},
        {"euc-jis-2004", bytes({0x8F, 0xB0, 0xA1}), 11, 3, kIdJisX0213, 0x13021, 0x13021},
        {"euc-jis-2004", bytes({0x8F, 0xFE, 0xF9}), 11, 3, kIdJisX0213, 0x17E79, 0x17E79},
        {"euc-jp-fix", bytes({0x00, 0x41}), 11, 2, kIdIso646Irv, 0x41, 0x41},
        {"euc-jp-fix", bytes({0x00, 0xB1}), 11, 2, kIdJisX0201Kana, 0xB1, 0xB1},
        {"euc-jp-fix", bytes({0xB0, 0xA1}), 11, 2, kIdJisX0208, 0x3021, 0x3021},
        {"euc-jp-fix", bytes({0xB0, 0x21}), 11, 2, kIdJisX0212, 0x3021, 0x3021},
        {"euc-jp-fix", bytes({0x41, 0x41}), 13, 1},
        {"euc-jp-fix", bytes({0x00, 0x7F}), 11, 2, kIdIso646Irv, 0x7F, 0x7F},
        {"euc-jp-fix", bytes({0x00, 0x80}), 13, 1},
        {"euc-jp-fix", bytes({0x00, 0x9F}), 13, 1},
        {"euc-jp-fix", bytes({0xB0, 0x7F}), 13, 1},
        {"euc-jp-fix", bytes({0xB0, 0x20}), 13, 1},
        {"euc-jp-fix", bytes({0xB0, 0x9F}), 13, 1},
        {"euc-jp-fix", bytes({0x00}), 12, 0},
        {"euc-jp-fix", bytes({0xB0}), 12, 0},
    };
    for (const DecodeCase &c : cases) checkDecode(c);
}

TEST_F(Euc, CutPoints) {
    for (const char *charset : {"euc-jp", "euc-jis-2004"})
        for (const std::string &c : {bytes({0xB0, 0xA1}), bytes({0x8E, 0xB1}), bytes({0x8F, 0xB0, 0xA1})})
            jpfix::checkCutPoints(charset, c);
    for (const std::string &c : {bytes({0x00, 0x41}), bytes({0xB0, 0xA1}), bytes({0xB0, 0x21})})
        jpfix::checkCutPoints("euc-jp-fix", c);
}

TEST_F(Euc, RejectedByteConsumesOneByte) {
    // A trace lists status@position for each call, or set:code@position for a decoded character.
    // For B0 41 B0, B0 is rejected up to position 1, 41 is decoded up to 2, and the last B0 is
    // incomplete, so the position stays at 2. Skipping one byte only is what saves the 41 after a
    // bad lead byte.
    struct Case {
        const char *charset;
        std::string in;
        const char *trace;
    } cases[] = {
        {"euc-jp", bytes({0x8E, 0x41}), "13@1 2001:41@2 0@2"},
        {"euc-jp", bytes({0xB0, 0x41, 0xB0}), "13@1 2001:41@2 12@2"},
        {"euc-jp", bytes({0x8F, 0xB0, 0x41}), "13@1 13@2 2001:41@3 0@3"},
        {"euc-jp", bytes({0x80, 0xA4, 0xA2}), "13@1 2006:2422@3 0@3"},
        {"euc-jp-fix", bytes({0x41, 0x00, 0x41}), "13@1 2001:41@3 0@3"},
        {"euc-jp-fix", bytes({0x00, 0x80, 0x00, 0x41}), "13@1 13@2 2001:41@4 0@4"},
    };
    for (const auto &c : cases) EXPECT_EQ(decodeTrace(c.charset, c.in), c.trace) << jpfix::hex(c.in);
}

// Well-formed bytes of a set that the source charset does not list.
TEST_F(Euc, SetsOutsideTheSourceCharset) {
    // The reset must come first: it clears the fixture's charsets so that the reduced ones below
    // can take their names.
    frameResetForTesting();
    jpfix::addCodeSet({"iso-646irv", kKindBase, 1, jpfix::identity(1, 0x7E)});
    jpfix::addCodeSet({"jis_x0201kana", kKindBase, 1, {{0xB1, 0xFF71}}});
    jpfix::addCodeSet({"jis_x0208-1990", kKindBase, 2, {}});
    jpfix::addCharset("euc-jp", "constEUC-JP", "destEUC-JP", {kIdJisX0208});
    jpfix::addCharset("euc-jp-fix", "constEUC-JP-FIX", "destEUC-JP-FIX", {kIdIso646Irv});
    // Only JIS X 0208 is listed, so even 41 is refused. 8F B0 A1 is well formed but belongs to JIS
    // X 0212: only the 8F is skipped, and B0 A1 is then decoded as a character of its own, up to
    // position 5.
    EXPECT_EQ(decodeTrace("euc-jp", bytes({0x8E, 0xB1, 0x8F, 0xB0, 0xA1, 0x41, 0xB0, 0xA1})),
              "13@1 13@2 13@3 2006:3021@5 13@6 2006:3021@8 0@8");
    EXPECT_EQ(decodeTrace("euc-jp-fix", bytes({0x00, 0xB1, 0xB0, 0xA1, 0x00, 0x41})),
              "13@1 13@2 13@3 13@4 2001:41@6 0@6");
}

// room is the output size in bytes. Status 21 means written, 22 too little room, and 23 no way to
// express the character.
struct RoomCase {
    const char *charset;
    std::uint32_t cp;
    std::size_t room;
    int status;
    std::string out;
};

// The packed writer never fills the last byte of the output; the fixed-width
// writer may.
TEST_F(Euc, RoomRules) {
    // A packed character of n bytes therefore needs n + 1: U+3042 is refused at room 2 and written
    // at 3. U+2460 gives 23 even with 8 bytes free, so that status has nothing to do with room.
    const RoomCase cases[] = {
        {"euc-jp", 0x41, 1, 22, ""},
        {"euc-jp", 0x41, 2, 21, "A"},
        {"euc-jp", 0x3042, 2, 22, ""},
        {"euc-jp", 0x3042, 3, 21, bytes({0xA4, 0xA2})},
        {"euc-jp", 0xFF71, 2, 22, ""},
        {"euc-jp", 0xFF71, 3, 21, bytes({0x8E, 0xB1})},
        {"euc-jp", 0x4E02, 3, 22, ""},
        {"euc-jp", 0x4E02, 4, 21, bytes({0x8F, 0xB0, 0xA1})},
        {"euc-jis-2004", 0x3042, 3, 21, bytes({0xA4, 0xA2})},
        {"euc-jis-2004", 0x20089, 3, 22, ""},
        {"euc-jis-2004", 0x20089, 4, 21, bytes({0x8F, 0xA1, 0xA1})},
        {"euc-jp-fix", 0x41, 1, 22, ""},
        {"euc-jp-fix", 0x41, 2, 21, bytes({0x00, 0x41})},
        {"euc-jp-fix", 0x3042, 1, 22, ""},
        {"euc-jp-fix", 0x3042, 2, 21, bytes({0xA4, 0xA2})},
        {"euc-jp-fix", 0xFF71, 2, 21, bytes({0x00, 0xB1})},
        {"euc-jp-fix", 0x4E02, 2, 21, bytes({0xB0, 0x21})},
        {"euc-jp-fix", 0x2460, 2, 23, ""},
        {"euc-jp", 0x2460, 8, 23, ""},
    };
    for (const RoomCase &c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " U+" + std::to_string(c.cp) + " room " + std::to_string(c.room));
        EncodeRecord r(c.charset, c.room);
        r.encode(c.cp);
        EXPECT_EQ(r.ctx.status, c.status);
        EXPECT_EQ(jpfix::hex(r.written()), jpfix::hex(c.out));
        // A refused character must leave the count at 0 as well as the output empty.
        EXPECT_EQ(r.ctx.writtenCount, c.status == CCONV_WRITTEN ? 1 : 0);
    }
}

// Which sets and rows each writer can express, straight through the hooks.
TEST_F(Euc, WritersBySetAndRow) {
    struct Case {
        std::int32_t set;
        std::uint32_t code;
        const char *packed;  // "23" when refused
        const char *fixed;
    } cases[] = {
        {kIdIso646Irv, 0x41, "41", "00 41"},
        {kIdJisX0201Kana, 0xB1, "8E B1", "00 B1"},
        {kIdJisX0208, 0x3021, "B0 A1", "B0 A1"},
        {kIdJisX0208, 0x7E7E, "FE FE", "FE FE"},
        // Rows 7F-98 are the Shift_JIS user-defined and vendor areas.
        {kIdJisX0208, 0x7F21, "23", "23"},
        {kIdJisX0208, 0x9221, "23", "23"},
        {kIdJisX0208, 0x9321, "23", "23"},
        {kIdJisX0208, 0x987E, "23", "23"},
        {kIdJisX0212, 0x3021, "8F B0 A1", "B0 21"},
        {kIdJisX0213, 0x2477, "A4 F7", "23"},
        {kIdJisX0213, 0x12121, "8F A1 A1", "23"},
        {kIdNecExt, 0x2D21, "23", "23"},
        {kIdJisC6226, 0x3021, "23", "23"},
    };
    for (const auto &c : cases) {
        for (int fixed = 0; fixed < 2; ++fixed) {
            SCOPED_TRACE(std::to_string(c.set) + (fixed ? " fixed" : " packed"));
            unsigned char out[8] = {};
            CconvContext ctx{};
            ctx.output = out;
            ctx.outputSize = 8;
            ctx.dstSetId = c.set;
            const int ok = fixed ? eucFixWriteCode(&ctx, c.code) : eucWriteCode(&ctx, c.code);
            const std::string written(reinterpret_cast<char *>(out), std::size_t(ctx.outputPos));
            const std::string expected = fixed ? c.fixed : c.packed;
            // "23" marks a refusal, so no row may expect a lone output byte 23h: it would be taken
            // for one.
            if (expected == "23") {
                EXPECT_EQ(ok, 0);
                EXPECT_EQ(ctx.status, CCONV_UNMAPPABLE);
                EXPECT_EQ(ctx.outputPos, 0);
            } else {
                EXPECT_EQ(ok, 1);
                EXPECT_EQ(ctx.status, CCONV_WRITTEN);
                EXPECT_EQ(jpfix::hex(written), expected);
                EXPECT_EQ(ctx.writtenCount, 1);
            }
        }
    }
}

// A code of the source's own set is taken over, and refused where the form
// has no bytes for its row.
TEST_F(Euc, UserDefinedRowsOfJisX0208) {
    for (const char *charset : {"euc-jp", "euc-jp-fix"}) {
        EncodeRecord r(charset, 8);
        // The record is filled by hand as if a decoder had just delivered the code, with the
        // source set equal to one that the target uses.
        r.ctx.status = CCONV_DECODED;
        r.ctx.srcSetId = kIdJisX0208;
        r.ctx.srcCode = r.ctx.rawValue = r.ctx.codePoint = 0x7F21;
        r.call();
        EXPECT_EQ(r.ctx.status, CCONV_UNMAPPABLE) << charset;
        EXPECT_EQ(r.ctx.outputPos, 0) << charset;
    }
}

// A line end of two units is written whole or not at all.
TEST_F(Euc, LineEndOfTwoUnits) {
    // At room 2 in euc-jp, and at room 3 in euc-jp-fix, the CR alone would fit, yet nothing may be
    // written. The packed form needs two bytes and its spare one, the fixed form exactly four.
    struct Case {
        const char *charset;
        std::size_t room;
        int status;
        std::string out;
    } cases[] = {
        {"euc-jp", 2, 22, ""},
        {"euc-jp", 3, 21, "\r\n"},
        {"euc-jp-fix", 3, 22, ""},
        {"euc-jp-fix", 4, 21, bytes({0, 13, 0, 10})},
    };
    for (const auto &c : cases) {
        EncodeRecord r(c.charset, c.room);
        // With these options the single CR passed to encode() is written as CR LF.
        r.ctx.options.foldNewlines = 1;
        r.ctx.options.newlineForm = CCONV_NEWLINE_CRLF;
        r.encode(13);
        EXPECT_EQ(r.ctx.status, c.status) << c.charset << ' ' << c.room;
        EXPECT_EQ(jpfix::hex(r.written()), jpfix::hex(c.out)) << c.charset << ' ' << c.room;
    }
}

// These forms keep no shift state between characters, so there is no closing sequence to write at
// the end.
TEST_F(Euc, FinalCallWritesNothing) {
    for (const char *charset : {"euc-jp", "euc-jis-2004", "euc-jp-fix"}) {
        EncodeRecord r(charset, 4);
        r.finish();
        EXPECT_EQ(r.ctx.status, CCONV_DONE);
        EXPECT_EQ(r.ctx.outputPos, 0);
    }
}

}  // namespace
