// Blocks from UTF-16 to UTF-8, sixteen units per step. Built with SSSE3 on
// x86 (see CMakeLists.txt); called only where the processor has it.
#include "bulk/utf_blocks.h"

#if defined(__SSSE3__)
#include <tmmintrin.h>

#include "bulk/utf16_steps.h"

using namespace utf16_steps;

namespace {

// Supplies the sixteen-byte operations with which the shared blocks template turns UTF-16 units
// into UTF-8. units separates the two bytes of each unit, bits reduces a byte test to one bit per
// unit, and the store functions write the results for ASCII, three-byte or mixed output.
struct Ssse3 {
    using V = __m128i;
    static constexpr unsigned kUnits = 16, kAll = 0xFFFF;
    static V set1(char c) { return _mm_set1_epi8(c); }
    static V broadcast(const void *p) { return load(p); }
    static V and_(V a, V b) { return _mm_and_si128(a, b); }
    static V or_(V a, V b) { return _mm_or_si128(a, b); }
    static V andnot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    // Signed comparison: bytes from 0x80 up count as negative.
    static V gt(V a, V b) { return _mm_cmpgt_epi8(a, b); }
    static V shuffle(V table, V index) { return _mm_shuffle_epi8(table, index); }
    static V addsU(V a, V b) { return _mm_adds_epu8(a, b); }
    static V sub(V a, V b) { return _mm_sub_epi8(a, b); }
    // Shifts whole 16-bit lanes, so bits cross between neighbouring bytes unless masked off.
    template <int n> static V srli16(V a) { return _mm_srli_epi16(a, n); }
    template <int n> static V slli16(V a) { return _mm_slli_epi16(a, n); }
    static unsigned bits(V a) { return unsigned(_mm_movemask_epi8(a)); }
    // Reads 32 bytes. split must gather each register's low bytes in its first half: U+3042 gives
    // 0x42 in lo, 0x30 in hi.
    static void units(const unsigned char *p, V split, V &lo, V &hi) {
        const V a = _mm_shuffle_epi8(load(p), split), b = _mm_shuffle_epi8(load(p + 16), split);
        lo = _mm_unpacklo_epi64(a, b);
        hi = _mm_unpackhi_epi64(a, b);
    }
    static void storeAscii(unsigned char *out, V lo) { store(out, lo); }
    // Writes 48 bytes; the middle register draws on both pair halves.
    static void storeThree(unsigned char *out, V b0, V b1, V b2) {
        const V pairsLow = _mm_unpacklo_epi8(b0, b1), pairsHigh = _mm_unpackhi_epi8(b0, b1);
        for (unsigned v = 0; v < 3; ++v)
            store(out + 16 * v, or_(or_(shuffle(pairsLow, load(kLayouts.threeLow[v])), shuffle(pairsHigh, load(kLayouts.threeHigh[v]))),
                                    shuffle(b2, load(kLayouts.threeThird[v]))));
    }
    // The second eight starts where the first ended, so n must be known first.
    static unsigned storeMixed(unsigned char *out, V b0, V b1, V last, unsigned three) {
        const unsigned n = mixedEight(out, _mm_unpacklo_epi64(b0, b1), last, three & 0xFF);
        return n + mixedEight(out + n, _mm_unpackhi_epi64(b0, b1), _mm_srli_si128(last, 8), three >> 8);
    }
};

}  // namespace

std::size_t utf16To8Blocks(Cursor &c, const PassPages &pass, bool bigEndian, bool asciiTo) {
    return blocks<Ssse3>(c, pass, bigEndian, asciiTo);
}

#else

// Zero with the cursor untouched sends utf16Run on to its table lookup.
std::size_t utf16To8Blocks(Cursor &, const PassPages &, bool, bool) { return 0; }

#endif
