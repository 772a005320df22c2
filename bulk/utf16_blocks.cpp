// Blocks from UTF-16 to UTF-8. Built with SSSE3 on x86 (see
// CMakeLists.txt); called only where the processor has it.
#include "bulk/utf_blocks.h"

#if defined(__SSSE3__)
#include "bulk/utf_simd.h"

using namespace utf_simd;

namespace {

// How eight units of one and three bytes are laid out, by the mask of the
// three-byte ones: output byte j comes from `first` (leads of units 0-7,
// second bytes at 8-15) or from `third` (last bytes, or the ASCII byte).
struct MixedLayout {
    __m128i first0, third0, first1, third1;
    unsigned length;      // bytes written for the eight units
    unsigned lastLength;  // of them, the last unit's
};

struct MixedLayouts {
    MixedLayout at[256];
    MixedLayouts() {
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
            MixedLayout &l = at[m];
            l.first0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first));
            l.third0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(third));
            l.first1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first + 16));
            l.third1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(third + 16));
            l.length = j;
            l.lastLength = (m & 0x80) ? 3 : 1;
        }
    }
};

const MixedLayouts &mixedLayouts() {
    static const MixedLayouts layouts;
    return layouts;
}

}  // namespace

std::size_t utf16To8Blocks(Cursor &c, const PassPages &pass, bool bigEndian, bool asciiTo) {
    const MixedLayouts &layouts = mixedLayouts();
    std::size_t taken = 0;
    while (c.pos + 18 <= c.end && c.opos + 32 <= c.oend) {
        __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in + c.pos));
        if (bigEndian) u = swapBytes(u);
        const unsigned char *after = c.in + c.pos + 16;
        const unsigned next = bigEndian ? (unsigned(after[0]) << 8) | after[1] : after[0] | (unsigned(after[1]) << 8);
        if (next == 0x309A) break;
        // ASCII that passes: 20-7E and the line ends and tab.
        __m128i ascii = _mm_setzero_si128();
        if (asciiTo) {
            const __m128i printable = _mm_and_si128(_mm_cmpgt_epi16(u, _mm_set1_epi16(0x1F)),
                                                    _mm_cmplt_epi16(u, _mm_set1_epi16(0x7F)));
            const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(u, _mm_set1_epi16(10)),
                                                           _mm_cmpeq_epi16(u, _mm_set1_epi16(13))),
                                              _mm_cmpeq_epi16(u, _mm_set1_epi16(9)));
            ascii = _mm_or_si128(printable, ends);
        }
        const int asciiBits = _mm_movemask_epi8(ascii);
        const int threeBits = threeByteUnits(u);
        if ((asciiBits | threeBits) != 0xFFFF) break;
        // Pages of the three-byte units must pass; ASCII lanes look at page 0,
        // which is never a block page, so they are taken out of the test.
        const int asciiUnits = _mm_movemask_epi8(_mm_packs_epi16(ascii, _mm_setzero_si128())) & 0xFF;
        if ((passingUnits(pass, u) | asciiUnits) != 0xFF) break;
        const __m128i b0 = _mm_or_si128(_mm_srli_epi16(u, 12), _mm_set1_epi16(0xE0));
        const __m128i b1 = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(u, 6), _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
        const __m128i b2 = _mm_or_si128(_mm_and_si128(u, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
        const __m128i last = _mm_or_si128(_mm_and_si128(ascii, u), _mm_andnot_si128(ascii, b2));
        const __m128i first = _mm_packus_epi16(b0, b1);
        const __m128i third = _mm_packus_epi16(last, last);
        const unsigned mask = unsigned(~asciiUnits) & 0xFF;
        const MixedLayout &l = layouts.at[mask];
        const __m128i o0 = _mm_or_si128(_mm_shuffle_epi8(first, l.first0), _mm_shuffle_epi8(third, l.third0));
        const __m128i o1 = _mm_or_si128(_mm_shuffle_epi8(first, l.first1), _mm_shuffle_epi8(third, l.third1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c.out + c.opos), o0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c.out + c.opos + 16), o1);
        c.prevIn = c.pos + 12;
        c.lastIn = c.pos + 14;
        c.lastOut = c.opos + l.length - l.lastLength;
        c.lastUnits = 1;
        c.lastPlan = c.plan;
        c.pos += 16;
        c.opos += l.length;
        c.chars += 8;
        c.units += 8;
        taken += 8;
    }
    return taken;
}

#else

std::size_t utf16To8Blocks(Cursor &, const PassPages &, bool, bool) { return 0; }

#endif
