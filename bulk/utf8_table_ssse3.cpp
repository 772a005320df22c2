// The blocks of bulk/utf8_table.h, 16 bytes per step. Built with SSSE3 and
// POPCNT on x86 (see CMakeLists.txt); called only where the processor has them.
#include "bulk/utf8_table.h"

#if defined(__SSSE3__) && defined(__POPCNT__)
#include <tmmintrin.h>

namespace {

struct Ssse3 {
    using T = __m128i;
    using Mask = std::uint32_t;
    static constexpr unsigned kBytes = 16;
    static T load(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static void store(void *p, T x) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), x); }
    static T set1(char v) { return _mm_set1_epi8(v); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    static T or_(T a, T b) { return _mm_or_si128(a, b); }
    static T andnot(T a, T b) { return _mm_andnot_si128(a, b); }
    static T sub(T a, T b) { return _mm_sub_epi8(a, b); }
    static T cmpeq(T a, T b) { return _mm_cmpeq_epi8(a, b); }
    static T cmpgt(T a, T b) { return _mm_cmpgt_epi8(a, b); }
    template <int n> static T slli16(T a) { return _mm_slli_epi16(a, n); }
    template <int n> static T srli16(T a) { return _mm_srli_epi16(a, n); }
    static Mask movemask(T a) { return Mask(_mm_movemask_epi8(a)); }
    static unsigned lowestBit(Mask m) { return unsigned(__builtin_ctz(m)); }
    static unsigned popcount(Mask m) { return unsigned(__builtin_popcount(m)); }
    // Running sums of the bytes, each including itself.
    static T prefixSum(T a) {
        a = _mm_add_epi8(a, _mm_slli_si128(a, 1));
        a = _mm_add_epi8(a, _mm_slli_si128(a, 2));
        a = _mm_add_epi8(a, _mm_slli_si128(a, 4));
        return _mm_add_epi8(a, _mm_slli_si128(a, 8));
    }
    // Bytes of all ones where the mask has its bit.
    static T expandBits(Mask m) {
        const T bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        const T spread = _mm_shuffle_epi8(_mm_cvtsi32_si128(int(m)), _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
        return _mm_cmpeq_epi8(_mm_and_si128(spread, bits), bits);
    }
    // Five three-byte sequences from U+0800 at p (16 bytes readable), their
    // code points into cps[0..4] (room for 8).
    static constexpr unsigned kTriples = 5;
    // The constants of triples, made once per run.
    struct TripleConstants {
        T low4 = opaque(_mm_set1_epi16(0x0F)), low6 = opaque(_mm_set1_epi16(0x3F));
        T mark = opaque(_mm_set1_epi16(0x309A)), below = opaque(_mm_set1_epi16(0x07FF - 0x8000));
        T flip = opaque(_mm_set1_epi16(-0x8000));
    };
    static bool triples(const unsigned char *p, std::uint16_t *cps, const TripleConstants &k) {
        const T x = load(p);
        const T shape = _mm_setr_epi8(char(0xF0), char(0xC0), char(0xC0), char(0xF0), char(0xC0), char(0xC0), char(0xF0),
                                      char(0xC0), char(0xC0), char(0xF0), char(0xC0), char(0xC0), char(0xF0), char(0xC0),
                                      char(0xC0), 0);
        const T want = _mm_setr_epi8(char(0xE0), char(0x80), char(0x80), char(0xE0), char(0x80), char(0x80), char(0xE0),
                                     char(0x80), char(0x80), char(0xE0), char(0x80), char(0x80), char(0xE0), char(0x80),
                                     char(0x80), 0);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, shape), want)) != 0xFFFF) return false;
        const T u = fiveUnits(x, k);
        store(cps, u);
        // From U+0800 (shortest forms), and no mark U+309A: a combining-pair base
        // before one is not plain.
        const T high = _mm_cmpgt_epi16(_mm_xor_si128(u, k.flip), k.below);
        const T mark = _mm_cmpeq_epi16(u, k.mark);
        return (_mm_movemask_epi8(_mm_andnot_si128(mark, high)) & 0x3FF) == 0x3FF;
    }
    // The code points of five three-byte sequences in bytes 0-14 of x.
    static T fiveUnits(T x, const TripleConstants &k) {
        const T leads = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1, -1);
        const T seconds = _mm_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, 13, -1, -1, -1, -1, -1, -1, -1);
        const T thirds = _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1);
        const T lead = _mm_and_si128(_mm_shuffle_epi8(x, leads), k.low4);
        const T second = _mm_and_si128(_mm_shuffle_epi8(x, seconds), k.low6);
        const T third = _mm_and_si128(_mm_shuffle_epi8(x, thirds), k.low6);
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(lead, 12), _mm_slli_epi16(second, 6)), third);
    }
    static void storeUnits(std::uint16_t *out, T lo, T hi) {
        store(out, _mm_unpacklo_epi8(lo, hi));
        store(out + 8, _mm_unpackhi_epi8(lo, hi));
    }
};

#include "bulk/utf8_table_impl.h"

}  // namespace

std::size_t utf8TableBlocksSsse3(Cursor &c, TableWidths widths) { 
    return c.plan->switchTo ? tableBlocks<Ssse3, true>(c, widths) : tableBlocks<Ssse3, false>(c, widths);
}

#else

std::size_t utf8TableBlocksSsse3(Cursor &, TableWidths) { return 0; }

#endif
