// Blocks from UTF-16 to UTF-8 with AVX2: thirty-two units per step. Built
// with AVX2 on x86 (see CMakeLists.txt); called only where the processor has it.
#include "bulk/utf_blocks.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "bulk/utf16_layouts.h"

using namespace utf16_layouts;

namespace {

inline __m128i mask(const signed char *m) { return _mm_load_si128(reinterpret_cast<const __m128i *>(m)); }
// The same mask in both halves, for a step over two sets of sixteen units.
inline __m256i mask2(const signed char *m) { return _mm256_broadcastsi128_si256(mask(m)); }
inline void store(unsigned char *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

inline unsigned mixedEight(unsigned char *out, __m128i first, __m128i third, unsigned three) {
    const auto &m = kLayouts.mixed[three];
    store(out, _mm_or_si128(_mm_shuffle_epi8(first, mask(m[0])), _mm_shuffle_epi8(third, mask(m[1]))));
    store(out + 16, _mm_or_si128(_mm_shuffle_epi8(first, mask(m[2])), _mm_shuffle_epi8(third, mask(m[3]))));
    return kLayouts.length[three];
}

inline __m256i set1(char c) { return _mm256_set1_epi8(c); }

}  // namespace

// As the SSSE3 blocks, on thirty-two units: half each step's low and high
// bytes holds units 0-15, the other half units 16-31. What is left at the
// end goes to the SSSE3 blocks.
std::size_t utf16To8BlocksAvx2(Cursor &c, const PassPages &pass, bool bigEndian, bool asciiTo) {
    if (c.pos + 66 > c.end || c.opos + 96 > c.oend) return utf16To8Blocks(c, pass, bigEndian, asciiTo);
    const unsigned char *in = c.in;
    unsigned char *out = c.out;
    const std::size_t posLimit = c.end - 66, outLimit = c.oend - 96;
    std::size_t pos = c.pos, opos = c.opos;
    const __m256i split = bigEndian ? _mm256_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7,
                                                       9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12, 14)
                                    : _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6,
                                                       8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    const __m256i pagesLow = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pass.bits)));
    const __m256i pagesHigh = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pass.bits + 16)));
    const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32,
                                           64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    // Tab, line feed and carriage return at their own index, nothing else.
    const __m256i lineEnds = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 9, 10, -1, -1, 13, -1, -1, -1, -1, -1, -1,
                                              -1, -1, -1, -1, -1, 9, 10, -1, -1, 13, -1, -1);
    const __m256i asciiOn = asciiTo ? set1(-1) : _mm256_setzero_si256();
    const __m256i zero = _mm256_setzero_si256();
    while (pos <= posLimit && opos <= outLimit) {
        const __m256i a = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + pos)), split);
        const __m256i b = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + pos + 32)), split);
        // Quarters: units 0-7, 16-23, 8-15, 24-31 before the permutation.
        const __m256i lo = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), 0xD8);
        const __m256i hi = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(a, b), 0xD8);
        const __m256i printable = _mm256_and_si256(_mm256_cmpgt_epi8(lo, set1(0x1F)), _mm256_cmpgt_epi8(set1(0x7F), lo));
        const __m256i ends = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(lineEnds, lo), lo);
        const __m256i ascii =
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(hi, zero), asciiOn), _mm256_or_si256(printable, ends));
        const unsigned asciiBits = unsigned(_mm256_movemask_epi8(ascii));
        if (asciiBits == 0xFFFFFFFFu) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + opos), lo);
            pos += 64;
            opos += 32;
            continue;
        }
        const __m256i index = _mm256_and_si256(_mm256_srli_epi16(hi, 3), set1(0x1F));
        const __m256i pageByte = _mm256_or_si256(_mm256_shuffle_epi8(pagesLow, _mm256_adds_epu8(index, set1(0x70))),
                                                 _mm256_shuffle_epi8(pagesHigh, _mm256_sub_epi8(index, set1(0x10))));
        const __m256i bit = _mm256_shuffle_epi8(bitOf, _mm256_and_si256(hi, set1(7)));
        const __m256i passes = _mm256_cmpeq_epi8(_mm256_and_si256(pageByte, bit), bit);
        const __m256i surrogate = _mm256_cmpeq_epi8(_mm256_and_si256(hi, set1(char(0xF8))), set1(char(0xD8)));
        const __m256i mark = _mm256_and_si256(_mm256_cmpeq_epi8(hi, set1(0x30)), _mm256_cmpeq_epi8(lo, set1(char(0x9A))));
        const __m256i three = _mm256_andnot_si256(_mm256_or_si256(surrogate, mark), passes);
        const unsigned plain = unsigned(_mm256_movemask_epi8(_mm256_or_si256(ascii, three)));
        unsigned count = 32;
        if (plain != 0xFFFFFFFFu) {
            count = unsigned(__builtin_ctz(~plain));
            if (count == 0) break;
        }
        const __m256i b0 = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(hi, 4), set1(0x0F)), set1(char(0xE0)));
        const __m256i b1 = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(hi, 2), set1(0x3C)),
                                                           _mm256_and_si256(_mm256_srli_epi16(lo, 6), set1(0x03))),
                                           set1(char(0x80)));
        const __m256i b2 = _mm256_or_si256(_mm256_and_si256(lo, set1(0x3F)), set1(char(0x80)));
        if (asciiBits == 0 && count == 32) {
            const __m256i pairsLow = _mm256_unpacklo_epi8(b0, b1), pairsHigh = _mm256_unpackhi_epi8(b0, b1);
            for (unsigned v = 0; v < 3; ++v) {
                const __m256i o = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(pairsLow, mask2(kLayouts.threeLow[v])),
                                                                  _mm256_shuffle_epi8(pairsHigh, mask2(kLayouts.threeHigh[v]))),
                                                  _mm256_shuffle_epi8(b2, mask2(kLayouts.threeThird[v])));
                store(out + opos + 16 * v, _mm256_castsi256_si128(o));
                store(out + opos + 48 + 16 * v, _mm256_extracti128_si256(o, 1));
            }
            pos += 64;
            opos += 96;
            continue;
        }
        const __m256i last = _mm256_or_si256(_mm256_and_si256(ascii, lo), _mm256_andnot_si256(ascii, b2));
        // Eights 0 and 2 in the halves of `first`, 1 and 3 in those of `second`.
        const __m256i first = _mm256_unpacklo_epi64(b0, b1), second = _mm256_unpackhi_epi64(b0, b1);
        const __m256i secondLast = _mm256_bsrli_epi128(last, 8);
        const unsigned threeBits = ~asciiBits;
        unsigned char *o = out + opos;
        o += mixedEight(o, _mm256_castsi256_si128(first), _mm256_castsi256_si128(last), threeBits & 0xFF);
        o += mixedEight(o, _mm256_castsi256_si128(second), _mm256_castsi256_si128(secondLast), (threeBits >> 8) & 0xFF);
        o += mixedEight(o, _mm256_extracti128_si256(first, 1), _mm256_extracti128_si256(last, 1), (threeBits >> 16) & 0xFF);
        o += mixedEight(o, _mm256_extracti128_si256(second, 1), _mm256_extracti128_si256(secondLast, 1), threeBits >> 24);
        if (count == 32) {
            pos += 64;
            opos = std::size_t(o - out);
            continue;
        }
        // The units before the first that is not plain: their bytes come first.
        pos += 2 * count;
        opos += count + 2 * unsigned(__builtin_popcount(threeBits & ((1u << count) - 1)));
        break;
    }
    return endBlocks(c, pos, opos, bigEndian);
}

#else

std::size_t utf16To8BlocksAvx2(Cursor &c, const PassPages &pass, bool bigEndian, bool asciiTo) {
    return utf16To8Blocks(c, pass, bigEndian, asciiTo);
}

#endif
