/*
 * Maps between JIS X 0213 codes and the two code points Unicode uses for them, by linear scans of
 * one constant table that ends at a row with code 0. Searches by pair go through combiningCodeOf,
 * searches by code through combiningPairOf or isCombiningCode. Nothing is stored between calls,
 * and a miss returns 0 with any output arguments untouched.
 */
#include <array>

#include "codec/codec.h"

namespace {

// JIS X 0213 plane-1 characters that Unicode writes as a base and a combining mark.
constexpr std::array<CombiningPair, 26> kPairs{{
    {0x2477, 0x304B, 0x309A}, {0x2478, 0x304D, 0x309A}, {0x2479, 0x304F, 0x309A},
    {0x247A, 0x3051, 0x309A}, {0x247B, 0x3053, 0x309A}, {0x2577, 0x30AB, 0x309A},
    {0x2578, 0x30AD, 0x309A}, {0x2579, 0x30AF, 0x309A}, {0x257A, 0x30B1, 0x309A},
    {0x257B, 0x30B3, 0x309A}, {0x257C, 0x30BB, 0x309A}, {0x257D, 0x30C4, 0x309A},
    {0x257E, 0x30C8, 0x309A}, {0x2678, 0x31F7, 0x309A}, {0x2B44, 0x00E6, 0x0300},
    {0x2B48, 0x0254, 0x0300}, {0x2B49, 0x0254, 0x0301}, {0x2B4A, 0x028C, 0x0300},
    {0x2B4B, 0x028C, 0x0301}, {0x2B4C, 0x0259, 0x0300}, {0x2B4D, 0x0259, 0x0301},
    {0x2B4E, 0x025A, 0x0300}, {0x2B4F, 0x025A, 0x0301}, {0x2B65, 0x02E9, 0x02E5},
    {0x2B66, 0x02E5, 0x02E9}, {0, 0, 0},
}};

// isCombiningBase drops whatever mayStartCombiningPair refuses before it scans, so a base refused
// there would be lost; this stops the build instead.
static_assert([] {
    for (const CombiningPair &p : kPairs)
        if (p.code != 0 && !mayStartCombiningPair(p.first)) return false;
    return true;
}());

// Must list the second value of each row: combiningCodeOf returns early on others, and the
// assertion above checks only first values.
constexpr bool isCombiningMark(std::uint32_t cp) {
    return cp == 0x309A || cp == 0x0300 || cp == 0x0301 || cp == 0x02E5 || cp == 0x02E9;
}

}  // namespace

int isCombiningPair(std::uint32_t first, std::uint32_t second) {
    std::uint32_t code;
    return combiningCodeOf(first, second, &code);
}

int isCombiningBase(std::uint32_t first) {
    if (!mayStartCombiningPair(first)) return 0;
    for (const CombiningPair &row : kPairs) {
        if (row.code == 0) break;
        if (row.first == first) return 1;
    }
    return 0;
}

int isCombiningCode(std::uint32_t code) {
    for (const CombiningPair &row : kPairs) {
        if (row.code == 0) break;
        if (row.code == code) return 1;
    }
    return 0;
}

int combiningCodeOf(std::uint32_t first, std::uint32_t second, std::uint32_t *code) {
    if (!isCombiningMark(second)) return 0;
    for (const CombiningPair &row : kPairs) {
        if (row.code == 0) break;
        // Order matters: 02E9 02E5 gives 2B65, while 02E5 02E9 gives 2B66.
        if (row.first == first && row.second == second) {
            if (code) *code = row.code;
            return 1;
        }
    }
    return 0;
}

int combiningPairOf(std::uint32_t code, std::uint32_t *first, std::uint32_t *second) {
    for (const CombiningPair &row : kPairs) {
        if (row.code == 0) break;
        if (row.code == code) {
            if (first) *first = row.first;
            if (second) *second = row.second;
            return 1;
        }
    }
    return 0;
}
