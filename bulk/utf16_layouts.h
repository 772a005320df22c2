// What the UTF-16 to UTF-8 blocks of each instruction set share: where the
// bytes of their units go, and how a run of blocks ends. Included only by the
// block files; everything here is data or internal to each of them, so no
// code built with one instruction set is ever called from another.
#pragma once

#include <cstddef>

#include "bulk/utf_blocks.h"

namespace utf16_layouts {

// Shuffle masks (-1: a zero byte) for eight units of one and three bytes, by
// the mask of the three-byte ones: output byte j comes from `first` (leads of
// units 0-7, second bytes at 8-15) or from `third` (last bytes, or the ASCII
// byte); bytes 0-15 from masks [0] and [1], bytes 16-31 from [2] and [3].
// Sixteen three-byte units: output vector v takes the leads and second bytes
// from `low` (units 0-7 interleaved) and `high` (units 8-15), the last bytes
// from `third`.
struct Layouts {
    alignas(16) signed char mixed[256][4][16];
    unsigned char length[256];  // bytes written for the eight units
    alignas(16) signed char threeLow[3][16];
    alignas(16) signed char threeHigh[3][16];
    alignas(16) signed char threeThird[3][16];
};

constexpr Layouts makeLayouts() {
    Layouts l{};
    for (unsigned m = 0; m < 256; ++m) {
        signed char first[32], third[32];
        for (unsigned j = 0; j < 32; ++j) first[j] = third[j] = -1;
        unsigned j = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if (m & (1u << i)) {
                first[j++] = static_cast<signed char>(i);
                first[j++] = static_cast<signed char>(8 + i);
            }
            third[j++] = static_cast<signed char>(i);
        }
        for (unsigned t = 0; t < 16; ++t) {
            l.mixed[m][0][t] = first[t];
            l.mixed[m][1][t] = third[t];
            l.mixed[m][2][t] = first[16 + t];
            l.mixed[m][3][t] = third[16 + t];
        }
        l.length[m] = static_cast<unsigned char>(j);
    }
    for (unsigned v = 0; v < 3; ++v) {
        for (unsigned t = 0; t < 16; ++t) {
            const unsigned j = 16 * v + t, unit = j / 3, k = j % 3;
            l.threeLow[v][t] = l.threeHigh[v][t] = l.threeThird[v][t] = -1;
            if (k == 2)
                l.threeThird[v][t] = static_cast<signed char>(unit);
            else if (unit < 8)
                l.threeLow[v][t] = static_cast<signed char>(2 * unit + k);
            else
                l.threeHigh[v][t] = static_cast<signed char>(2 * (unit - 8) + k);
        }
    }
    return l;
}

inline constexpr Layouts kLayouts = makeLayouts();

namespace {

unsigned unitAt(const unsigned char *p, bool big) { return big ? (unsigned(p[0]) << 8) | p[1] : p[0] | (unsigned(p[1]) << 8); }

// The UTF-8 bytes of a unit the blocks take.
unsigned lengthOf(unsigned u) { return u < 0x80 ? 1 : 3; }

// Blocks took the units from c.pos to pos, written up to opos: a mark after
// the last may join it, so that one is left for the per-character path, which
// stops before the pair. The units taken.
std::size_t endBlocks(Cursor &c, std::size_t pos, std::size_t opos, bool big) {
    std::size_t taken = (pos - c.pos) / 2;
    if (taken && isCombiningMark(unitAt(c.in + pos, big))) {
        pos -= 2;
        opos -= lengthOf(unitAt(c.in + pos, big));
        --taken;
    }
    if (taken) c.tookBlock(taken, pos, opos, pos - 4, pos - 2, opos - lengthOf(unitAt(c.in + pos - 2, big)));
    return taken;
}

}  // namespace

}  // namespace utf16_layouts
