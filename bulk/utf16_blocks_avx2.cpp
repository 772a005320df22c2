// Blocks from UTF-16 to UTF-8 with AVX2, thirty-two units per step. Built
// with AVX2 on x86 (see CMakeLists.txt); called only where the processor has it.
#include "bulk/utf_blocks.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "bulk/utf16_steps.h"

using namespace utf16_steps;

namespace {

// The halves of each vector hold units 0-15 and 16-31; the masks of sixteen
// bytes apply to both.
struct Avx2 {
    using V = __m256i;
    static constexpr unsigned kUnits = 32, kAll = 0xFFFFFFFFu;
    static V set1(char c) { return _mm256_set1_epi8(c); }
    static V broadcast(const void *p) { return _mm256_broadcastsi128_si256(load(p)); }
    static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    static V andnot(V a, V b) { return _mm256_andnot_si256(a, b); }
    static V eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    static V gt(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
    static V shuffle(V table, V index) { return _mm256_shuffle_epi8(table, index); }
    static V addsU(V a, V b) { return _mm256_adds_epu8(a, b); }
    static V sub(V a, V b) { return _mm256_sub_epi8(a, b); }
    template <int n> static V srli16(V a) { return _mm256_srli_epi16(a, n); }
    template <int n> static V slli16(V a) { return _mm256_slli_epi16(a, n); }
    static unsigned bits(V a) { return unsigned(_mm256_movemask_epi8(a)); }
    static void units(const unsigned char *p, V split, V &lo, V &hi) {
        const V a = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const V *>(p)), split);
        const V b = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const V *>(p + 32)), split);
        // The quarters hold units 0-7, 16-23, 8-15 and 24-31 before the permutation.
        lo = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), 0xD8);
        hi = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(a, b), 0xD8);
    }
    static void storeAscii(unsigned char *out, V lo) { _mm256_storeu_si256(reinterpret_cast<V *>(out), lo); }
    static void storeThree(unsigned char *out, V b0, V b1, V b2) {
        const V pairsLow = _mm256_unpacklo_epi8(b0, b1), pairsHigh = _mm256_unpackhi_epi8(b0, b1);
        for (unsigned v = 0; v < 3; ++v) {
            const V o = or_(or_(shuffle(pairsLow, broadcast(kLayouts.threeLow[v])), shuffle(pairsHigh, broadcast(kLayouts.threeHigh[v]))),
                            shuffle(b2, broadcast(kLayouts.threeThird[v])));
            store(out + 16 * v, _mm256_castsi256_si128(o));
            store(out + 48 + 16 * v, _mm256_extracti128_si256(o, 1));
        }
    }
    static unsigned storeMixed(unsigned char *out, V b0, V b1, V last, unsigned three) {
        // Eights 0 and 2 in the halves of `first`, 1 and 3 in those of `second`.
        const V first = _mm256_unpacklo_epi64(b0, b1), second = _mm256_unpackhi_epi64(b0, b1);
        const V secondLast = _mm256_bsrli_epi128(last, 8);
        unsigned char *o = out;
        o += mixedEight(o, _mm256_castsi256_si128(first), _mm256_castsi256_si128(last), three & 0xFF);
        o += mixedEight(o, _mm256_castsi256_si128(second), _mm256_castsi256_si128(secondLast), (three >> 8) & 0xFF);
        o += mixedEight(o, _mm256_extracti128_si256(first, 1), _mm256_extracti128_si256(last, 1), (three >> 16) & 0xFF);
        o += mixedEight(o, _mm256_extracti128_si256(second, 1), _mm256_extracti128_si256(secondLast, 1), three >> 24);
        return unsigned(o - out);
    }
};

}  // namespace

// What is left at the end, too short for a step, goes to the SSSE3 blocks.
std::size_t utf16To8BlocksAvx2(Cursor &c, const PassPages &pass, bool bigEndian, bool asciiTo) {
    if (c.pos + 2 * Avx2::kUnits + 2 > c.end || c.opos + 3 * Avx2::kUnits > c.oend)
        return utf16To8Blocks(c, pass, bigEndian, asciiTo);
    return blocks<Avx2>(c, pass, bigEndian, asciiTo);
}

#else

std::size_t utf16To8BlocksAvx2(Cursor &c, const PassPages &pass, bool bigEndian, bool asciiTo) {
    return utf16To8Blocks(c, pass, bigEndian, asciiTo);
}

#endif
