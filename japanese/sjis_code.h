// Shift_JIS code arithmetic: the one home of the conversion between the
// two-byte Shift_JIS form and JIS row/cell codes, shared by the Shift_JIS,
// WINDOWS31J and OASYS rules.
//
// A code is held in 32 bits: a Shift_JIS code is (lead << 8) | trail; a JIS
// code is (row byte << 8) | cell byte with both bytes 21-7E, plus 10000h for
// JIS X 0213 plane 2. A result of 0 means that there is no such code. Single
// bytes (values up to FFh) pass unchanged in every direction, so the
// functions can serve as transforms over one- and two-byte values alike.
#pragma once

#include <array>
#include <cstdint>

namespace sjis_detail {

constexpr bool isLead(std::uint32_t s1) { return (s1 >= 0x81 && s1 <= 0x9F) || (s1 >= 0xE0 && s1 <= 0xFC); }
constexpr bool isTrail(std::uint32_t s2) { return (s2 >= 0x40 && s2 <= 0x7E) || (s2 >= 0x80 && s2 <= 0xFC); }

// Trail byte to a cell index 0-BB: the two halves 40-7E and 80-FC close up.
constexpr std::uint32_t trailIndex(std::uint32_t s2) { return s2 < 0x7F ? s2 - 0x40 : s2 - 0x41; }

// JIS X 0213 plane-2 row byte for leads F0-FC: the first column for trail
// bytes 40-9E, the second for 9F-FC. Plane 2 uses rows 1, 3-5, 8, 12-15
// and 78-94 only, so its leads do not follow the plane-1 pattern.
struct Plane2Rows {
    std::uint8_t low;
    std::uint8_t high;
};
constexpr std::array<Plane2Rows, 13> kPlane2Rows{{
    {0x21, 0x28}, {0x23, 0x24}, {0x25, 0x2C}, {0x2D, 0x2E}, {0x2F, 0x6E},
    {0x6F, 0x70}, {0x71, 0x72}, {0x73, 0x74}, {0x75, 0x76}, {0x77, 0x78},
    {0x79, 0x7A}, {0x7B, 0x7C}, {0x7D, 0x7E},
}};

}  // namespace sjis_detail

// Shift_JIS to JIS X 0208 form. Leads F0-FC (beyond JIS X 0208) continue the
// rows to 7F-98, where the vendor and user-defined areas live. Bits above 15
// are ignored.
constexpr std::uint32_t jisFromSjis(std::uint32_t s) {
    using namespace sjis_detail;
    std::uint32_t s1 = (s >> 8) & 0xFF, s2 = s & 0xFF;
    if (s1 == 0) return s2;
    if (!isLead(s1) || !isTrail(s2)) return 0;
    if (s1 >= 0xE0) s1 -= 0x40;
    std::uint32_t row = (2 * s1 - 0xE1) & 0xFF;
    std::uint32_t t = trailIndex(s2);
    if (t >= 0x5E) {  // the second row of the pair that one lead byte covers
        ++row;
        t -= 0x5E;
    }
    return (row << 8) | (t + 0x21);
}

// JIS form (rows 21-98) to Shift_JIS, on the low 16 bits. Codes whose cell
// lies outside 21-7E have no Shift_JIS form.
constexpr std::uint32_t sjisFromJis(std::uint32_t j) {
    j &= 0xFFFF;
    if (j <= 0xFF) return j;
    if (j < 0x2121 || j > 0x987E) return 0;
    std::uint32_t cell = j & 0xFF;
    if (cell < 0x21 || cell > 0x7E) return 0;
    std::uint32_t d = j - 0x2121;
    std::uint32_t r = d >> 8, q = d & 0xFF;
    std::uint32_t trail = q + 0x40;
    if (r & 1) trail += 0x5E;
    if (trail >= 0x7F) ++trail;  // 7F is never a trail byte
    std::uint32_t lead = (r >> 1) + 0x81;
    if (lead >= 0xA0) lead += 0x40;  // A0-DF are the one-byte kana
    return (lead << 8) | trail;
}

// Shift_JIS-2004 to JIS X 0213: leads 81-EF are plane 1 exactly as in
// Shift_JIS, leads F0-FC are plane 2 through the row table.
constexpr std::uint32_t jisFromSjis2004(std::uint32_t s) {
    using namespace sjis_detail;
    std::uint32_t s1 = (s >> 8) & 0xFF, s2 = s & 0xFF;
    if (s1 == 0) return s2;
    if (!isLead(s1) || !isTrail(s2)) return 0;
    if (s1 < 0xF0) return jisFromSjis(s);
    const Plane2Rows &rows = kPlane2Rows[s1 - 0xF0];
    std::uint32_t row = s2 <= 0x9E ? rows.low : rows.high;
    std::uint32_t t = trailIndex(s2);
    if (t >= 0x5E) t -= 0x5E;
    return 0x10000 | (row << 8) | (t + 0x21);
}

// JIS X 0213 (both planes) to Shift_JIS-2004. Rows and cells are numbered
// 1-5E. Plane-2 rows without a lead byte, and out-of-range rows or cells,
// have no form; the result then is 0.
constexpr std::uint32_t sjisFromJis2004(std::uint32_t j) {
    if (j <= 0xFF) return j;
    if (j > 0x1FFFF) return 0;
    const bool plane2 = (j & 0x10000) != 0;
    const std::uint32_t rowByte = (j >> 8) & 0xFF, cellByte = j & 0xFF;
    if (rowByte < 0x21 || rowByte > 0x7E || cellByte < 0x21 || cellByte > 0x7E) return 0;
    const std::uint32_t r = rowByte - 0x20, c = cellByte - 0x20;
    std::uint32_t lead;
    if (!plane2) {
        lead = r <= 0x3E ? (r + 0x101) / 2 : (r + 0x181) / 2;
    } else if (r == 1 || r == 3 || r == 4 || r == 5 || r == 8 || (r >= 0x0C && r <= 0x0F)) {
        lead = (r + 0x1DF) / 2 - 3 * (r / 8);
    } else if (r >= 0x4E) {
        lead = (r + 0x19B) / 2;
    } else {
        return 0;  // rows 2, 6, 7, 9-B and 10-4D are not part of plane 2
    }
    std::uint32_t trail;
    if (r & 1)
        trail = c <= 0x3F ? c + 0x3F : c + 0x40;
    else
        trail = c + 0x9E;
    return (lead << 8) | trail;
}
