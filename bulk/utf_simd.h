// What the UTF-8 and UTF-16 blocks share: SSSE3 steps over eight units.
// Included only by the files built with SSSE3 (see CMakeLists.txt).
#pragma once

#include <tmmintrin.h>

#include "bulk/utf_blocks.h"

// Internal to each file that includes it, as it is built with that file's flags.
namespace utf_simd {
namespace {

inline __m128i swapBytes(__m128i x) { return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8)); }

// Units from U+0800 up, no surrogate and no U+309A (the mark that may join the
// character before it): one bit per unit that is.
inline __m128i threeByteLanes(__m128i u) {
    const __m128i high = _mm_cmpgt_epi16(_mm_xor_si128(u, _mm_set1_epi16(-0x8000)), _mm_set1_epi16(0x07FF - 0x8000));
    const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(short(0xF800))), _mm_set1_epi16(short(0xD800)));
    const __m128i mark = _mm_cmpeq_epi16(u, _mm_set1_epi16(0x309A));
    return _mm_andnot_si128(_mm_or_si128(surrogate, mark), high);
}
inline int threeByteUnits(__m128i u) { return _mm_movemask_epi8(threeByteLanes(u)); }

// The pages whose characters pass, as bits, read once per call: pages only
// ever gain the bit, so a copy that misses a new one only sends a block to
// the per-character path.
// Bit i set: the page of unit i (of eight) passes.
inline int passingUnits(const PassPages &pass, __m128i units) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pass.bits));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pass.bits + 16));
    const __m128i page = _mm_packus_epi16(_mm_srli_epi16(units, 8), _mm_setzero_si128());
    const __m128i index = _mm_and_si128(_mm_srli_epi16(page, 3), _mm_set1_epi8(0x1F));
    const __m128i upper = _mm_cmpgt_epi8(index, _mm_set1_epi8(15));
    const __m128i byte = _mm_or_si128(_mm_and_si128(upper, _mm_shuffle_epi8(high, index)),
                                      _mm_andnot_si128(upper, _mm_shuffle_epi8(low, index)));
    const __m128i bit = _mm_shuffle_epi8(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128),
                                         _mm_and_si128(page, _mm_set1_epi8(7)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(byte, bit), bit)) & 0xFF;
}

// Whether the pages of the first n units all pass.
inline bool allPass(const PassPages &pass, __m128i units, unsigned n) {
    const int want = (1 << n) - 1;
    return (passingUnits(pass, units) & want) == want;
}

}  // namespace
}  // namespace utf_simd
