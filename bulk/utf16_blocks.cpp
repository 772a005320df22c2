// Blocks from UTF-16 to UTF-8. Built with SSSE3 on x86 (see
// CMakeLists.txt); called only where the processor has it.
#include "bulk/utf_blocks.h"

#if defined(__SSSE3__)
#include <tmmintrin.h>

#include "bulk/utf16_layouts.h"

using namespace utf16_layouts;

namespace {

inline __m128i mask(const signed char *m) { return _mm_load_si128(reinterpret_cast<const __m128i *>(m)); }
inline void store(unsigned char *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// Eight units of one and three bytes, by the mask of the three-byte ones;
// the bytes written.
inline unsigned mixedEight(unsigned char *out, __m128i first, __m128i third, unsigned three) {
    const auto &m = kLayouts.mixed[three];
    store(out, _mm_or_si128(_mm_shuffle_epi8(first, mask(m[0])), _mm_shuffle_epi8(third, mask(m[1]))));
    store(out + 16, _mm_or_si128(_mm_shuffle_epi8(first, mask(m[2])), _mm_shuffle_epi8(third, mask(m[3]))));
    return kLayouts.length[three];
}

}  // namespace

// Sixteen units per step, taken apart into their low and high bytes: all
// ASCII is one store, all three-byte a fixed layout, and a mix goes through
// the layouts of eight. A block that meets a unit that is not plain takes the
// units before it and ends the run.
std::size_t utf16To8Blocks(Cursor &c, const PassPages &pass, bool bigEndian, bool asciiTo) {
    if (c.pos + 34 > c.end || c.opos + 48 > c.oend) return 0;
    const unsigned char *in = c.in;
    unsigned char *out = c.out;
    const std::size_t posLimit = c.end - 34, outLimit = c.oend - 48;
    std::size_t pos = c.pos, opos = c.opos;
    const __m128i split = bigEndian ? _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12, 14)
                                    : _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    const __m128i pagesLow = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pass.bits));
    const __m128i pagesHigh = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pass.bits + 16));
    const __m128i bitOf = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    // Tab, line feed and carriage return at their own index, nothing else.
    const __m128i lineEnds = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 9, 10, -1, -1, 13, -1, -1);
    const __m128i asciiOn = asciiTo ? _mm_set1_epi8(-1) : _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    bool stop = false;
    while (!stop && pos <= posLimit && opos <= outLimit) {
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + pos)), split);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + pos + 16)), split);
        const __m128i lo = _mm_unpacklo_epi64(a, b), hi = _mm_unpackhi_epi64(a, b);
        // ASCII that passes: 20-7E and the line ends and tab.
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(lo, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(lo, _mm_set1_epi8(0x7F)));
        const __m128i ends = _mm_cmpeq_epi8(_mm_shuffle_epi8(lineEnds, lo), lo);
        const __m128i ascii = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(hi, zero), asciiOn), _mm_or_si128(printable, ends));
        const unsigned asciiBits = unsigned(_mm_movemask_epi8(ascii));
        if (asciiBits == 0xFFFF) {
            store(out + opos, lo);
            pos += 32;
            opos += 16;
            continue;
        }
        // Three-byte units: the page passes (pages below U+0800 never do),
        // no surrogate and not the mark U+309A.
        const __m128i index = _mm_and_si128(_mm_srli_epi16(hi, 3), _mm_set1_epi8(0x1F));
        const __m128i pageByte = _mm_or_si128(_mm_shuffle_epi8(pagesLow, _mm_adds_epu8(index, _mm_set1_epi8(0x70))),
                                              _mm_shuffle_epi8(pagesHigh, _mm_sub_epi8(index, _mm_set1_epi8(0x10))));
        const __m128i bit = _mm_shuffle_epi8(bitOf, _mm_and_si128(hi, _mm_set1_epi8(7)));
        const __m128i passes = _mm_cmpeq_epi8(_mm_and_si128(pageByte, bit), bit);
        const __m128i surrogate = _mm_cmpeq_epi8(_mm_and_si128(hi, _mm_set1_epi8(char(0xF8))), _mm_set1_epi8(char(0xD8)));
        const __m128i mark = _mm_and_si128(_mm_cmpeq_epi8(hi, _mm_set1_epi8(0x30)), _mm_cmpeq_epi8(lo, _mm_set1_epi8(char(0x9A))));
        const __m128i three = _mm_andnot_si128(_mm_or_si128(surrogate, mark), passes);
        const unsigned plain = unsigned(_mm_movemask_epi8(_mm_or_si128(ascii, three)));
        unsigned count = 16;
        if (plain != 0xFFFF) {
            count = unsigned(__builtin_ctz(~plain));
            if (count == 0) break;
            stop = true;
        }
        const __m128i b0 = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(hi, 4), _mm_set1_epi8(0x0F)), _mm_set1_epi8(char(0xE0)));
        const __m128i b1 = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi16(hi, 2), _mm_set1_epi8(0x3C)),
                                                     _mm_and_si128(_mm_srli_epi16(lo, 6), _mm_set1_epi8(0x03))),
                                        _mm_set1_epi8(char(0x80)));
        const __m128i b2 = _mm_or_si128(_mm_and_si128(lo, _mm_set1_epi8(0x3F)), _mm_set1_epi8(char(0x80)));
        if (asciiBits == 0 && count == 16) {
            const __m128i pairsLow = _mm_unpacklo_epi8(b0, b1), pairsHigh = _mm_unpackhi_epi8(b0, b1);
            for (unsigned v = 0; v < 3; ++v)
                store(out + opos + 16 * v, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(pairsLow, mask(kLayouts.threeLow[v])),
                                                                     _mm_shuffle_epi8(pairsHigh, mask(kLayouts.threeHigh[v]))),
                                                        _mm_shuffle_epi8(b2, mask(kLayouts.threeThird[v]))));
            pos += 32;
            opos += 48;
            continue;
        }
        const __m128i last = _mm_or_si128(_mm_and_si128(ascii, lo), _mm_andnot_si128(ascii, b2));
        const unsigned threeBits = ~asciiBits & 0xFFFF;
        if (count == 16) {
            const unsigned n0 = mixedEight(out + opos, _mm_unpacklo_epi64(b0, b1), last, threeBits & 0xFF);
            opos += n0 + mixedEight(out + opos + n0, _mm_unpackhi_epi64(b0, b1), _mm_srli_si128(last, 8), threeBits >> 8);
            pos += 32;
            continue;
        }
        // The units before the first that is not plain: the layouts are in
        // order, so their bytes come first.
        const unsigned n0 = mixedEight(out + opos, _mm_unpacklo_epi64(b0, b1), last, threeBits & 0xFF);
        if (count > 8) mixedEight(out + opos + n0, _mm_unpackhi_epi64(b0, b1), _mm_srli_si128(last, 8), threeBits >> 8);
        const unsigned takenThree = unsigned(__builtin_popcount(threeBits & ((1u << count) - 1)));
        pos += 2 * count;
        opos += count + 2 * takenThree;
    }
    return endBlocks(c, pos, opos, bigEndian);
}

#else

std::size_t utf16To8Blocks(Cursor &, const PassPages &, bool, bool) { return 0; }

#endif
