/*
 * Tests the pure arithmetic between two-byte Shift_JIS codes and their JIS form of row and cell,
 * without any registry or mapping table. Two loops cover the 16-bit range in both directions, and
 * fixed examples pin down the actual values, which a round trip alone would not. The functions for
 * Shift_JIS-2004 differ in that their JIS codes carry 10000 as a mark for plane 2.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "japanese/sjis_code.h"

namespace {

// The gap from A0 to DF belongs to one-byte characters, and 80 and FD to FF lead nothing.
bool validLead(std::uint32_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// 7F is left out, which splits the trail bytes into two runs.
bool validTrail(std::uint32_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Every 16-bit value: valid two-byte codes go to JIS form and back unchanged,
// the rest give 0, and distinct codes never share a JIS code.
TEST(SjisCode, EveryTwoByteCodeRoundTrips) {
    // The second index goes up to 1FFFF because the codes of Shift_JIS-2004 may have the plane bit
    // set. At 256 KiB the array is static to keep it off the stack.
    static bool seen[2][0x20000] = {};
    for (std::uint32_t s = 0x100; s <= 0xFFFF; ++s) {
        const std::uint32_t lead = s >> 8, trail = s & 0xFF;
        const bool valid = validLead(lead) && validTrail(trail);
        const std::uint32_t j = jisFromSjis(s), j4 = jisFromSjis2004(s);
        if (!valid) {
            ASSERT_EQ(j, 0u) << std::hex << s;
            ASSERT_EQ(j4, 0u) << std::hex << s;
            continue;
        }
        ASSERT_GE(j & 0xFF, 0x21u) << std::hex << s;
        ASSERT_LE(j & 0xFF, 0x7Eu) << std::hex << s;
        ASSERT_GE(j, 0x2121u) << std::hex << s;
        // There are 60 lead bytes with two rows each, which makes 120 rows, 21 to 98. Only the
        // plain form is held to these limits, since the other one can exceed them through the
        // plane bit.
        ASSERT_LE(j, 0x987Eu) << std::hex << s;
        ASSERT_EQ(sjisFromJis(j), s) << std::hex << s;
        ASSERT_EQ(sjisFromJis2004(j4), s) << std::hex << s;
        ASSERT_FALSE(seen[0][j]) << std::hex << s;
        ASSERT_FALSE(seen[1][j4]) << std::hex << s;
        seen[0][j] = seen[1][j4] = true;
    }
}

// The other way: every JIS-form code with cells 21-7E has a Shift_JIS form
// that reads back; the rest have none.
TEST(SjisCode, EveryJisCodeRoundTrips) {
    for (std::uint32_t j = 0x100; j <= 0xFFFF; ++j) {
        const std::uint32_t row = j >> 8, cell = j & 0xFF;
        const bool valid = row >= 0x21 && row <= 0x98 && cell >= 0x21 && cell <= 0x7E;
        const std::uint32_t s = sjisFromJis(j);
        if (valid) {
            ASSERT_EQ(jisFromSjis(s), j) << std::hex << j;
        } else {
            ASSERT_EQ(s, 0u) << std::hex << j;
        }
    }
    for (std::uint32_t plane = 0; plane <= 0x10000; plane += 0x10000) {
        for (std::uint32_t k = 0x100; k <= 0xFFFF; ++k) {
            const std::uint32_t j = plane | k;
            const std::uint32_t s = sjisFromJis2004(j);
            // Which rows of plane 2 have a lead byte is irregular, so this loop only demands that
            // a form, where there is one, reads back. PlaneTwoRowTable checks the rows themselves.
            if (s != 0) {
                ASSERT_EQ(jisFromSjis2004(s), j) << std::hex << j;
            }
        }
    }
}

TEST(SjisCode, SingleBytesPassAndHighBitsAreIgnored) {
    for (std::uint32_t b = 0; b <= 0xFF; ++b) {
        EXPECT_EQ(jisFromSjis(b), b);
        EXPECT_EQ(sjisFromJis(b), b);
        EXPECT_EQ(jisFromSjis2004(b), b);
        EXPECT_EQ(sjisFromJis2004(b), b);
    }
    // The plain functions look at the low 16 bits only. sjisFromJis2004 does not: it needs the
    // bits above to find the plane and refuses 20000 | 2121 in the next test.
    EXPECT_EQ(jisFromSjis(0x12348140), 0x2121u);
    EXPECT_EQ(sjisFromJis(0xAB002121), 0x8140u);
}

struct CodeCase {
    std::uint32_t sjis;
    std::uint32_t jis;
};

TEST(SjisCode, Examples) {
    // The values sit at the joints of the formula. Trail 80 follows the hole at 7F, so 81 80 has
    // cell 60 and not 61; trail 9F starts the second row of a lead; lead E0 follows 9F directly,
    // so rows 5E and 5F are neighbours.
    constexpr CodeCase plain[] = {
        {0x8140, 0x2121}, {0x819F, 0x2221}, {0x8180, 0x2160}, {0x82A0, 0x2422},
        {0x889F, 0x3021}, {0x9FFC, 0x5E7E}, {0xE040, 0x5F21}, {0xEAA4, 0x7426},
        {0xF040, 0x7F21}, {0xF9FC, 0x927E}, {0xFA40, 0x9321}, {0xFCFC, 0x987E},
    };
    for (const CodeCase &c : plain) {
        EXPECT_EQ(jisFromSjis(c.sjis), c.jis) << std::hex << c.sjis;
        EXPECT_EQ(sjisFromJis(c.jis), c.sjis) << std::hex << c.jis;
    }
    // EF FC is the last code of plane 1 and F0 40 the first one with the plane bit.
    constexpr CodeCase x0213[] = {
        {0x8140, 0x2121}, {0x82F5, 0x2477}, {0xEFFC, 0x7E7E}, {0xF040, 0x12121},
        {0xF09F, 0x12821}, {0xF0FC, 0x1287E}, {0xF140, 0x12321}, {0xF4FC, 0x16E7E},
        {0xFCFC, 0x17E7E},
    };
    for (const CodeCase &c : x0213) {
        EXPECT_EQ(jisFromSjis2004(c.sjis), c.jis) << std::hex << c.sjis;
        EXPECT_EQ(sjisFromJis2004(c.jis), c.sjis) << std::hex << c.jis;
    }
    constexpr std::uint32_t invalid[] = {0x817F, 0x8040, 0xA040, 0xFD40, 0x813F, 0x81FD, 0xDF40};
    for (std::uint32_t s : invalid) {
        EXPECT_EQ(jisFromSjis(s), 0u) << std::hex << s;
        EXPECT_EQ(jisFromSjis2004(s), 0u) << std::hex << s;
    }
    // No Shift_JIS form: cells outside 21-7E, plane-2 rows without a lead,
    // rows beyond the forms.
    constexpr std::uint32_t noForm[] = {0x2120, 0x217F, 0x2020, 0x997E};
    for (std::uint32_t j : noForm) EXPECT_EQ(sjisFromJis(j), 0u) << std::hex << j;
    constexpr std::uint32_t noForm2004[] = {0x12221, 0x12621, 0x16D21, 0x2120, 0x17F21, 0x20000 | 0x2121};
    for (std::uint32_t j : noForm2004) EXPECT_EQ(sjisFromJis2004(j), 0u) << std::hex << j;
}

// The plane-2 rows that each lead byte of Shift_JIS-2004 covers.
TEST(SjisCode, PlaneTwoRowTable) {
    struct Row {
        std::uint32_t lead, low, high;
    };
    constexpr Row rows[] = {
        {0xF0, 0x21, 0x28}, {0xF1, 0x23, 0x24}, {0xF2, 0x25, 0x2C}, {0xF3, 0x2D, 0x2E},
        {0xF4, 0x2F, 0x6E}, {0xF5, 0x6F, 0x70}, {0xF6, 0x71, 0x72}, {0xF7, 0x73, 0x74},
        {0xF8, 0x75, 0x76}, {0xF9, 0x77, 0x78}, {0xFA, 0x79, 0x7A}, {0xFB, 0x7B, 0x7C},
        {0xFC, 0x7D, 0x7E},
    };
    for (const Row &r : rows) {
        for (std::uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            // Trails 40 to 9E without 7F are 94 cells for the first row, and 9F to FC are 94 cells
            // for the second. The four checks after the loop confirm that both rows run from cell
            // 21 to 7E.
            const std::uint32_t row = trail <= 0x9E ? r.low : r.high;
            const std::uint32_t j = jisFromSjis2004((r.lead << 8) | trail);
            EXPECT_EQ(j >> 8, 0x100 | row) << std::hex << r.lead << ' ' << trail;
        }
        EXPECT_EQ(jisFromSjis2004((r.lead << 8) | 0x40) & 0xFF, 0x21u);
        EXPECT_EQ(jisFromSjis2004((r.lead << 8) | 0x9E) & 0xFF, 0x7Eu);
        EXPECT_EQ(jisFromSjis2004((r.lead << 8) | 0x9F) & 0xFF, 0x21u);
        EXPECT_EQ(jisFromSjis2004((r.lead << 8) | 0xFC) & 0xFF, 0x7Eu);
    }
}

static_assert(jisFromSjis(0x82A0) == 0x2422, "usable in constant expressions");

}  // namespace
