/*
 * Decodes and encodes single characters in Shift_JIS, Shift_JIS-2004 and WINDOWS-31J and checks
 * status, position, code set and bytes. A two-byte code is first converted to a JIS key of row and
 * cell, and that key is then looked up in the code sets of the charset; encoding runs the same way
 * back. Most tests use the sets that the fixture registers. Those that call frameResetForTesting
 * start from an empty registry and must add each code set and charset they rely on.
 */
#include <gtest/gtest.h>

#include "japanese_fixture.h"

namespace {

using jpfix::bytes;
using jpfix::checkDecode;
using jpfix::DecodeCase;
using jpfix::decodeTrace;
using jpfix::EncodeRecord;

class ShiftJis : public jpfix::Model {};

// The columns are charset, input, status, bytes consumed, set id, code as read, JIS key, code
// point and, for a pair, the second code point. For 82 A0 the trail is 9F or above, which selects
// the even row 24, and A0 - 9F + 21 gives cell 22, so the key is 2422 and the code point U+3042.
// Status 13 consumes one byte, status 12 none.
TEST_F(ShiftJis, DecodeOneCharacter) {
    const DecodeCase cases[] = {
        {"shift_jis", "A", 11, 1, kIdJisX0201Latin, 0x41, 0x41, 0x41},
        {"shift_jis", "\\", 11, 1, kIdJisX0201Latin, 0x5C, 0x5C, 0xA5},
        {"shift_jis", bytes({0x0A}), 11, 1, kIdJisX0201Latin, 0x0A, 0x0A, 0x0A},
        // Unmapped bytes 00-7F are still characters, with code point 0.
        {"shift_jis", bytes({0x00}), 11, 1, kIdJisX0201Latin, 0, 0, 0},
        {"shift_jis", bytes({0xB1}), 11, 1, kIdJisX0201Kana, 0xB1, 0xB1, 0xFF71},
        {"shift_jis", bytes({0xB2}), 13, 1},
        {"shift_jis", bytes({0x82, 0xA0}), 11, 2, kIdJisX0208, 0x82A0, 0x2422, 0x3042},
        {"shift_jis", bytes({0xEA, 0xA4}), 11, 2, kIdJisX0208, 0xEAA4, 0x7426, 0x7199},
        {"shift_jis", bytes({0x88, 0xA0}), 13, 1},  // a valid code without a mapping
        {"shift_jis", bytes({0x81}), 12, 0},
        {"shift_jis", bytes({0x81, 0x7F}), 13, 1},
        {"shift_jis", bytes({0x80, 0x41}), 13, 1},
        {"shift_jis", bytes({0xA0, 0x41}), 13, 1},
        {"shift_jis", bytes({0xFD, 0x41}), 13, 1},
        {"shift_jis", bytes({0xF0, 0x40}), 13, 1},  // row 7F is not in the loaded table
        {"shift_jis", "", 0, 0},
        {"shift_jis-2004", "A", 11, 1, kIdJisX0201Latin, 0x41, 0x41, 0x41},
        {"shift_jis-2004", bytes({0x82, 0xA0}), 11, 2, kIdJisX0213, 0x82A0, 0x2422, 0x3042},
        // A pair of base and mark, without consulting any table.
        {"shift_jis-2004", bytes({0x82, 0xF5}), 11, 2, kIdJisX0213, 0x82F5, 0x2477, 0x304B, 0x309A},
        {"shift_jis-2004", bytes({0x83, 0x97}), 11, 2, kIdJisX0213, 0x8397, 0x2577, 0x30AB, 0x309A},
        {"shift_jis-2004", bytes({0xF0, 0x40}), 11, 2, kIdJisX0213, 0xF040, 0x12121, 0x20089},
        {"shift_jis-2004", bytes({0xFC, 0xF7}), 11, 2, kIdJisX0213, 0xFCF7, 0x17E79, 0x2A6B2},
        {"shift_jis-2004", bytes({0xF0, 0x9F}), 13, 1},
        {"shift_jis-2004", bytes({0xF0}), 12, 0},
        {"windows31j", bytes({0x82, 0xA0}), 11, 2, kIdJisX0208, 0x82A0, 0x2422, 0x3042},
        {"windows31j", bytes({0x87, 0x40}), 11, 2, kIdNecExt, 0x8740, 0x2D21, 0x2460},
        {"windows31j", bytes({0xFA, 0x40}), 11, 2, kIdIbmExt, 0xFA40, 0x9321, 0x2170},
        {"windows31j", bytes({0xFC, 0xFC}), 11, 2, kIdIbmExt, 0xFCFC, 0x987E, 0x2171},
        // The user-defined area maps onto the private use area.
        {"windows31j", bytes({0xF0, 0x40}), 11, 2, kIdWindows31jUser, 0xF040, 0x7F21, 0xE000},
        {"windows31j", bytes({0xF0, 0x9E}), 11, 2, kIdWindows31jUser, 0xF09E, 0x7F7E, 0xE05D},
        {"windows31j", bytes({0xF0, 0x9F}), 13, 1},  // past eudcStart + eudcCount
        {"windows31j", bytes({0x88, 0xA0}), 13, 1},
        {"windows31j", bytes({0xB1}), 11, 1, kIdJisX0201Kana, 0xB1, 0xB1, 0xFF71},
        {"windows31j", bytes({0x9F}), 12, 0},
        {"windows31j", bytes({0x81, 0xFD}), 13, 1},
    };
    for (const DecodeCase &c : cases) checkDecode(c);
}

// A rejected lead byte never swallows the character after it.
TEST_F(ShiftJis, RejectedLeadConsumesOneByte) {
    // In a trace a decoded character appears as set:key@position and any other result as
    // status@position. For 88 A0 82 A0 the lead 88 is rejected alone, A0 is then tried as a new
    // start and rejected too, and 82 A0 is read intact as 2006:2422. A trace ends with 0 when the
    // input is used up, or with 12 when a lone lead byte is left.
    struct Case {
        const char *charset;
        std::string in;
        const char *trace;
    } cases[] = {
        {"shift_jis", bytes({0x81, 0x7F, 0x41}), "13@1 2002:7F@2 2002:41@3 0@3"},
        {"shift_jis", bytes({0x80, 0x41}), "13@1 2002:41@2 0@2"},
        {"shift_jis", bytes({0x88, 0xA0, 0x82, 0xA0}), "13@1 13@2 2006:2422@4 0@4"},
        {"shift_jis", bytes({0xB2, 0xB1}), "13@1 2003:B1@2 0@2"},
        {"shift_jis-2004", bytes({0xF0, 0x9F, 0x82, 0xF5}), "13@1 13@2 2011:2477@4 0@4"},
        {"windows31j", bytes({0xF0, 0x9F, 0x41, 0x87}), "13@1 13@2 2002:41@3 12@3"},
    };
    for (const auto &c : cases) EXPECT_EQ(decodeTrace(c.charset, c.in), c.trace) << jpfix::hex(c.in);
}

// The leads are the edges of the ranges 81-9F and E0-FC, plus EF and F0, between which
// Shift_JIS-2004 changes from plane 1 to plane 2. 40 is the lowest valid trail byte.
TEST_F(ShiftJis, CutPoints) {
    for (const char *charset : {"shift_jis", "shift_jis-2004", "windows31j"})
        for (int lead : {0x81, 0x9F, 0xE0, 0xEF, 0xF0, 0xFC}) jpfix::checkCutPoints(charset, bytes({lead, 0x40}));
}

TEST_F(ShiftJis, TablesNotLoadedAnswerWithTheKey) {
    CodeSet *x0208 = findById<CodeSet>(ruleStore().codeSets, kIdJisX0208);
    // With the table marked as not loaded, the key itself is returned as the code point, so 82 A0
    // gives U+2422 and not U+3042.
    x0208->toUnicode->loaded = 0;
    checkDecode({"shift_jis", bytes({0x82, 0xA0}), 11, 2, kIdJisX0208, 0x82A0, 0x2422, 0x2422});
    // With the loaded table this code is rejected for want of a mapping. Without a table there is
    // nothing to miss, so 2006 accepts every well-formed key, and in WINDOWS31J it does so before
    // the user-defined set is reached.
    checkDecode({"shift_jis", bytes({0xF0, 0x40}), 11, 2, kIdJisX0208, 0xF040, 0x7F21, 0x7F21});
    // The user-defined set of WINDOWS31J comes after 2006 in the chain.
    checkDecode({"windows31j", bytes({0xF0, 0x40}), 11, 2, kIdJisX0208, 0xF040, 0x7F21, 0x7F21});
}

TEST_F(ShiftJis, WindowsChainSkipsMissingSets) {
    frameResetForTesting();
    // Only the IBM set holds 2D21; the sets before it are not registered.
    jpfix::addCodeSet({"jis_x0201latin", kKindBase, 1, jpfix::latinRoman()});
    // 87 40 becomes key 2D21, the same key for whichever two-byte set is asked. With the fixture's
    // sets the NEC extension answers it; here the search has to pass over the unregistered sets
    // and go on to the IBM one.
    jpfix::addCodeSet({"ibm_extset", kKindDiff, 2, {{0x2D21, 0x2170}}});
    jpfix::addCharset("windows31j", "constWINDOWS31J", "destWINDOWS31J", {kIdJisX0201Latin, kIdIbmExt});
    checkDecode({"windows31j", bytes({0x87, 0x40}), 11, 2, kIdIbmExt, 0x8740, 0x2D21, 0x2170});
    // Key 2422 is in none of the registered sets, so the search runs to its end and rejects one
    // byte.
    checkDecode({"windows31j", bytes({0x82, 0xA0}), 13, 1});
    checkDecode({"windows31j", bytes({0xB1}), 13, 1});  // no kana set registered
}

TEST_F(ShiftJis, WindowsUserDefinedSetByKind) {
    frameResetForTesting();
    // The set has an empty table and is described by its start 7F21 and its count BC alone. The
    // code point is U+E000 plus the distance of the key from the start: F0 9E has key 7F7E, 5D
    // past the start, and gives U+E05D.
    jpfix::addCodeSet({"windows31j-usr", kKindUser, 2, {}, 0x7F21, 0xBC});
    jpfix::addCharset("windows31j", "constWINDOWS31J", "destWINDOWS31J", {kIdWindows31jUser});
    // Without the mapping onto U+E000 this would be U+7F21, an unrelated kanji.
    checkDecode({"windows31j", bytes({0xF0, 0x40}), 11, 2, kIdWindows31jUser, 0xF040, 0x7F21, 0xE000});
    checkDecode({"windows31j", bytes({0xF0, 0x9E}), 11, 2, kIdWindows31jUser, 0xF09E, 0x7F7E, 0xE05D});
    // 807E lies 15D past the start, and BC is the limit.
    checkDecode({"windows31j", bytes({0xF0, 0xFC}), 13, 1});  // key 807E is past the range
    checkDecode({"windows31j", bytes({0x82, 0xA0}), 13, 1});  // below eudcStart
    // A set of the same id that is not user-defined keeps the table lookup.
    frameResetForTesting();
    // Same id and same bytes, but kind base: the range rule no longer applies, and the empty table
    // answers with the key as an unloaded one does.
    jpfix::addCodeSet({"windows31j-usr", kKindBase, 2, {}});
    jpfix::addCharset("windows31j", "constWINDOWS31J", "destWINDOWS31J", {kIdWindows31jUser});
    checkDecode({"windows31j", bytes({0xF0, 0x40}), 11, 2, kIdWindows31jUser, 0xF040, 0x7F21, 0x7F21});
}

// Both charsets exist but list no sets. Even plain ASCII is rejected then, and a two-byte code
// gives up only its first byte.
TEST_F(ShiftJis, MissingSetsRejectTheirBytes) {
    frameResetForTesting();
    jpfix::addCharset("shift_jis", "constShift_JIS", "destShift_JIS", {});
    jpfix::addCharset("windows31j", "constWINDOWS31J", "destWINDOWS31J", {});
    for (const char *charset : {"shift_jis", "windows31j"}) {
        checkDecode({charset, "A", 13, 1});
        checkDecode({charset, bytes({0xB1}), 13, 1});
        checkDecode({charset, bytes({0x82, 0xA0}), 13, 1});
    }
}

TEST_F(ShiftJis, WindowsAgreesWithShiftJisOnJisX0208) {
    // Mixes one-byte Latin, kana, two-byte codes and line ends, all of which both charsets take
    // from JIS X 0201 or JIS X 0208.
    const std::string text = bytes({0x41, 0x82, 0xA0, 0x81, 0x40, 0x88, 0x9F, 0xB1, 0xEA, 0xA4, 0x0D, 0x0A});
    jpfix::DecodeRecord a("shift_jis", text), b("windows31j", text);
    // Both records advance in lockstep. The ASSERTs on the status leave the test at the first step
    // that decodes nothing; without them a step that consumes no input would repeat forever.
    while (a.ctx.inputPos < a.ctx.inputSize) {
        a.step();
        b.step();
        ASSERT_EQ(a.ctx.status, CCONV_DECODED);
        ASSERT_EQ(b.ctx.status, CCONV_DECODED);
        EXPECT_EQ(a.ctx.codePoint, b.ctx.codePoint);
        EXPECT_EQ(a.ctx.inputPos, b.ctx.inputPos);
    }
}

// One encode call: cp and an optional second code point (0 for none) go into a buffer of room
// bytes, and out is what must have been written.
struct EncodeCase {
    const char *charset;
    std::uint32_t cp, second;
    std::size_t room;
    int status;
    std::string out;
};

void checkEncode(const EncodeCase &c, bool bigEndian = true) {
    SCOPED_TRACE(std::string(c.charset) + " U+" + std::to_string(c.cp) + " room " + std::to_string(c.room));
    EncodeRecord r(c.charset, c.room, bigEndian);
    r.encode(c.cp, c.second);
    EXPECT_EQ(r.ctx.status, c.status);
    EXPECT_EQ(jpfix::hex(r.written()), jpfix::hex(c.out));
    // A two-byte code counts as one unit written, and a refused or postponed character as none.
    // Cases that write two codes for a pair therefore cannot use this helper.
    EXPECT_EQ(r.ctx.writtenCount, c.status == CCONV_WRITTEN ? 1 : 0);
}

// A two-byte code needs room for both bytes: with one byte left the status is 22 and nothing is
// written, while exactly two are enough. A code point that the charset lacks gives 23 however much
// room there is. U+E05D is the last one of its row; U+E05E would be key 7F7F, whose cell lies
// beyond 7E and has no Shift_JIS form.
TEST_F(ShiftJis, Encode) {
    const EncodeCase cases[] = {
        {"shift_jis", 0x41, 0, 4, 21, "A"},
        {"shift_jis", 0xA5, 0, 4, 21, "\\"},
        {"shift_jis", 0xFF71, 0, 4, 21, bytes({0xB1})},
        {"shift_jis", 0x3042, 0, 4, 21, bytes({0x82, 0xA0})},
        {"shift_jis", 0x7199, 0, 2, 21, bytes({0xEA, 0xA4})},  // may fill the buffer
        {"shift_jis", 0x3042, 0, 1, 22, ""},
        {"shift_jis", 0x2460, 0, 4, 23, ""},
        {"shift_jis", 0x20089, 0, 4, 23, ""},
        {"shift_jis-2004", 0x3042, 0, 4, 21, bytes({0x82, 0xA0})},
        {"shift_jis-2004", 0x20089, 0, 4, 21, bytes({0xF0, 0x40})},
        {"shift_jis-2004", 0x2A6B2, 0, 4, 21, bytes({0xFC, 0xF7})},
        {"shift_jis-2004", 0x2A6B2, 0, 1, 22, ""},
        {"windows31j", 0x2460, 0, 4, 21, bytes({0x87, 0x40})},
        {"windows31j", 0x2170, 0, 4, 21, bytes({0xFA, 0x40})},
        {"windows31j", 0xE000, 0, 4, 21, bytes({0xF0, 0x40})},
        {"windows31j", 0xE05D, 0, 4, 21, bytes({0xF0, 0x9E})},
        {"windows31j", 0xE05E, 0, 4, 23, ""},
        {"oasys_win", 0x2460, 0, 4, 21, bytes({0x87, 0x40})},
        {"oasys_win", 0x3042, 0, 4, 21, bytes({0x82, 0xA0})},
    };
    for (const EncodeCase &c : cases) checkEncode(c);
    // Without the big-endian option the trail byte comes first.
    checkEncode({"shift_jis", 0x3042, 0, 4, 21, bytes({0xA0, 0x82})}, false);
}

// Base and mark: one JIS X 0213 code where the destination has it; where it
// does not, the mark would have to be a code of the base's set.
TEST_F(ShiftJis, CombiningPairs) {
    const EncodeCase cases[] = {
        {"shift_jis-2004", 0x304B, 0x309A, 4, 21, bytes({0x82, 0xF5})},
        {"shift_jis-2004", 0x304B, 0x309A, 1, 22, ""},
        {"shift_jis-2004", 0x3042, 0x309A, 4, 21, bytes({0x82, 0xA0, 0x86, 0x71})},  // no pair: two codes
        {"shift_jis", 0x304B, 0x309A, 4, 23, ""},  // JIS X 0208 has no combining mark
        {"euc-jis-2004", 0x304B, 0x309A, 4, 21, bytes({0xA4, 0xF7})},
        {"iso-2022-jp-2004", 0x304B, 0x309A, 16, 21, bytes({0x1B, 0x24, 0x28, 0x51, 0x24, 0x77})},
    };
    for (const EncodeCase &c : cases) {
        SCOPED_TRACE(c.charset);
        EncodeRecord r(c.charset, c.room);
        r.encode(c.cp, c.second);
        EXPECT_EQ(r.ctx.status, c.status);
        EXPECT_EQ(jpfix::hex(r.written()), jpfix::hex(c.out));
    }
}

// The pending code of a status 22 is written as chosen, without a new lookup.
TEST_F(ShiftJis, RetryAfterOutputFull) {
    EncodeRecord r("windows31j", 1);
    r.encode(0xE001);
    ASSERT_EQ(r.ctx.status, CCONV_OUTPUT_FULL);
    EXPECT_EQ(r.ctx.outputPos, 0);
    // Clearing the code point makes a fresh lookup visible: only the stored code can still lead to
    // F0 41.
    r.ctx.codePoint = 0;  // nothing may be looked up again
    // Resizing may move the buffer, so the output pointer has to be set again. outputPos is still
    // 0 and the status still 22, which is what makes the next call continue with the pending code.
    r.out.resize(2);
    r.ctx.output = r.out.data();
    r.ctx.outputSize = 2;
    r.call();
    EXPECT_EQ(r.ctx.status, CCONV_WRITTEN);
    EXPECT_EQ(jpfix::hex(r.written()), jpfix::hex(bytes({0xF0, 0x41})));
}

// These encodings keep no shift state between characters, so there is no closing sequence to write
// at the end.
TEST_F(ShiftJis, FinalCallWritesNothing) {
    for (const char *charset : {"shift_jis", "shift_jis-2004", "windows31j"}) {
        EncodeRecord r(charset, 4);
        r.finish();
        EXPECT_EQ(r.ctx.status, CCONV_DONE);
        EXPECT_EQ(r.ctx.outputPos, 0);
    }
}

}  // namespace
