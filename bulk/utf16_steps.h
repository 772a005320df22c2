// What the UTF-16 to UTF-8 blocks of each instruction set share: which units
// a step takes, where their bytes go, and how a run of blocks ends. Included
// only by the block files, each with its own set of operations `S`; the code
// here is internal to each of them, so none built for one instruction set is
// ever called from another.
#pragma once

#include <tmmintrin.h>

#include <cstddef>

#include "bulk/utf_blocks.h"

namespace utf16_steps {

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

inline __m128i load(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }
inline void store(unsigned char *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
// Eight units of one and three bytes, by the mask of the three-byte ones;
// the bytes written.
inline unsigned mixedEight(unsigned char *out, __m128i first, __m128i third, unsigned three) {
    const auto &m = kLayouts.mixed[three];
    store(out, _mm_or_si128(_mm_shuffle_epi8(first, load(m[0])), _mm_shuffle_epi8(third, load(m[1]))));
    store(out + 16, _mm_or_si128(_mm_shuffle_epi8(first, load(m[2])), _mm_shuffle_epi8(third, load(m[3]))));
    return kLayouts.length[three];
}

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


// Sixteen bytes that split eight units into their low bytes, then their high bytes.
alignas(16) inline constexpr signed char kSplitLe[16] = {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15};
alignas(16) inline constexpr signed char kSplitBe[16] = {1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12, 14};
alignas(16) inline constexpr signed char kBitOf[16] = {1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128};
// Tab, line feed and carriage return at their own index, nothing else.
alignas(16) inline constexpr signed char kLineEnds[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, 9, 10, -1, -1, 13, -1, -1};

// S::kUnits units per step, taken apart into their low and high bytes: all
// ASCII is one store, all three-byte a fixed layout, and a mix goes through
// the layouts of eight. A step that meets a unit that is not plain takes the
// units before it and ends the run.
template <class S>
std::size_t blocks(Cursor &c, const PassPages &pass, bool big, bool asciiTo) {
    using V = typename S::V;
    constexpr std::size_t kIn = 2 * S::kUnits, kOut = 3 * S::kUnits;
    // A look at the unit after the step; the stores of a mix reach 8 bytes past kOut.
    if (c.pos + kIn + 2 > c.end || c.opos + kOut > c.oend) return 0;
    const unsigned char *in = c.in;
    unsigned char *out = c.out;
    const std::size_t posLimit = c.end - kIn - 2, outLimit = c.oend - kOut;
    std::size_t pos = c.pos, opos = c.opos;
    const V split = S::broadcast(big ? kSplitBe : kSplitLe);
    const V pagesLow = S::broadcast(pass.bits), pagesHigh = S::broadcast(pass.bits + 16);
    const V bitOf = S::broadcast(kBitOf), lineEnds = S::broadcast(kLineEnds);
    const V asciiOn = asciiTo ? S::set1(-1) : S::set1(0);
    while (pos <= posLimit && opos <= outLimit) {
        V lo, hi;
        S::units(in + pos, split, lo, hi);
        // ASCII that passes: 20-7E and the line ends and tab.
        const V printable = S::and_(S::gt(lo, S::set1(0x1F)), S::gt(S::set1(0x7F), lo));
        const V ends = S::eq(S::shuffle(lineEnds, lo), lo);
        const V ascii = S::and_(S::and_(S::eq(hi, S::set1(0)), asciiOn), S::or_(printable, ends));
        const unsigned asciiBits = S::bits(ascii);
        if (asciiBits == S::kAll) {
            S::storeAscii(out + opos, lo);
            pos += kIn;
            opos += S::kUnits;
            continue;
        }
        // Three-byte units: the page passes (pages below U+0800 never do),
        // no surrogate and not the mark U+309A.
        const V index = S::and_(S::template srli16<3>(hi), S::set1(0x1F));
        const V pageByte = S::or_(S::shuffle(pagesLow, S::addsU(index, S::set1(0x70))),
                                  S::shuffle(pagesHigh, S::sub(index, S::set1(0x10))));
        const V bit = S::shuffle(bitOf, S::and_(hi, S::set1(7)));
        const V passes = S::eq(S::and_(pageByte, bit), bit);
        const V surrogate = S::eq(S::and_(hi, S::set1(char(0xF8))), S::set1(char(0xD8)));
        const V mark = S::and_(S::eq(hi, S::set1(0x30)), S::eq(lo, S::set1(char(0x9A))));
        const V three = S::andnot(S::or_(surrogate, mark), passes);
        const unsigned plain = S::bits(S::or_(ascii, three));
        unsigned count = S::kUnits;
        if (plain != S::kAll) {
            count = unsigned(__builtin_ctz(~plain));
            if (count == 0) break;
        }
        const V b0 = S::or_(S::and_(S::template srli16<4>(hi), S::set1(0x0F)), S::set1(char(0xE0)));
        const V b1 = S::or_(S::or_(S::and_(S::template slli16<2>(hi), S::set1(0x3C)),
                                   S::and_(S::template srli16<6>(lo), S::set1(0x03))),
                            S::set1(char(0x80)));
        const V b2 = S::or_(S::and_(lo, S::set1(0x3F)), S::set1(char(0x80)));
        if (asciiBits == 0 && count == S::kUnits) {
            S::storeThree(out + opos, b0, b1, b2);
            pos += kIn;
            opos += kOut;
            continue;
        }
        const V last = S::or_(S::and_(ascii, lo), S::andnot(ascii, b2));
        const unsigned threeBits = ~asciiBits & S::kAll;
        const unsigned length = S::storeMixed(out + opos, b0, b1, last, threeBits);
        if (count == S::kUnits) {
            pos += kIn;
            opos += length;
            continue;
        }
        // The units before the first that is not plain: the layouts are in
        // order, so their bytes come first.
        pos += 2 * count;
        opos += count + 2 * unsigned(__builtin_popcount(threeBits & ((1u << count) - 1)));
        break;
    }
    return endBlocks(c, pos, opos, big);
}

}  // namespace

}  // namespace utf16_steps
