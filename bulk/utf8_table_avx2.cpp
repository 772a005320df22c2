// The blocks of bulk/utf8_table.h, 32 bytes per step. Built with AVX2, BMI1
// and POPCNT on x86 (see CMakeLists.txt); called only where the processor
// has them.
#include "bulk/utf8_table.h"

#if defined(__AVX2__) && defined(__BMI__) && defined(__POPCNT__)
#include <immintrin.h>

namespace {

struct Avx2 {
    using T = __m256i;
    using Mask = std::uint64_t;  // a character may end two bytes after the block
    static constexpr unsigned kBytes = 32;
    static T load(const unsigned char *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
    static void store(void *p, T x) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), x); }
    static T set1(char v) { return _mm256_set1_epi8(v); }
    static T and_(T a, T b) { return _mm256_and_si256(a, b); }
    static T or_(T a, T b) { return _mm256_or_si256(a, b); }
    static T andnot(T a, T b) { return _mm256_andnot_si256(a, b); }
    static T sub(T a, T b) { return _mm256_sub_epi8(a, b); }
    static T cmpeq(T a, T b) { return _mm256_cmpeq_epi8(a, b); }
    static T cmpgt(T a, T b) { return _mm256_cmpgt_epi8(a, b); }
    template <int n> static T slli16(T a) { return _mm256_slli_epi16(a, n); }
    template <int n> static T srli16(T a) { return _mm256_srli_epi16(a, n); }
    static Mask movemask(T a) { return Mask(std::uint32_t(_mm256_movemask_epi8(a))); }
    static unsigned lowestBit(Mask m) { return unsigned(__builtin_ctzll(m)); }
    static unsigned popcount(Mask m) { return unsigned(__builtin_popcountll(m)); }
    // Running sums of the bytes, each including itself: within each half,
    // then the first half's total added to the second.
    static T prefixSum(T a) {
        a = _mm256_add_epi8(a, _mm256_slli_si256(a, 1));
        a = _mm256_add_epi8(a, _mm256_slli_si256(a, 2));
        a = _mm256_add_epi8(a, _mm256_slli_si256(a, 4));
        a = _mm256_add_epi8(a, _mm256_slli_si256(a, 8));
        const T total = _mm256_shuffle_epi8(a, _mm256_set1_epi8(15));
        return _mm256_add_epi8(a, _mm256_permute2x128_si256(total, total, 0x08));
    }
    // Bytes of all ones where the mask has its bit.
    static T expandBits(Mask m) {
        const T bits = _mm256_set1_epi64x(std::int64_t(0x8040201008040201ull));
        const T spread = _mm256_shuffle_epi8(_mm256_set1_epi32(int(std::uint32_t(m))),
                                             _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                                                              2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
        return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bits), bits);
    }
    // Ten three-byte sequences from U+0800 at p (32 bytes readable), their
    // code points into cps[0..9] (room for 16): five in each half, which
    // holds bytes 0-15 and 15-30.
    static constexpr unsigned kTriples = 10;
    // The constants of triples, made once per run.
    struct TripleConstants {
        T low4 = opaque(_mm256_set1_epi16(0x0F)), low6 = opaque(_mm256_set1_epi16(0x3F));
        T mark = opaque(_mm256_set1_epi16(0x309A)), below = opaque(_mm256_set1_epi16(0x07FF - 0x8000));
        T flip = opaque(_mm256_set1_epi16(-0x8000));
    };
    static bool triples(const unsigned char *p, std::uint16_t *cps, const TripleConstants &k) {
        const T x = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 15)), 1);
        const T shape = _mm256_broadcastsi128_si256(_mm_setr_epi8(char(0xF0), char(0xC0), char(0xC0), char(0xF0), char(0xC0),
                                                                  char(0xC0), char(0xF0), char(0xC0), char(0xC0), char(0xF0),
                                                                  char(0xC0), char(0xC0), char(0xF0), char(0xC0), char(0xC0), 0));
        const T want = _mm256_broadcastsi128_si256(_mm_setr_epi8(char(0xE0), char(0x80), char(0x80), char(0xE0), char(0x80),
                                                                 char(0x80), char(0xE0), char(0x80), char(0x80), char(0xE0),
                                                                 char(0x80), char(0x80), char(0xE0), char(0x80), char(0x80), 0));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(x, shape), want)) != -1) return false;
        const T leads = _mm256_broadcastsi128_si256(_mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1, -1));
        const T seconds = _mm256_broadcastsi128_si256(_mm_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, 13, -1, -1, -1, -1, -1, -1, -1));
        const T thirds = _mm256_broadcastsi128_si256(_mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1));
        const T lead = _mm256_and_si256(_mm256_shuffle_epi8(x, leads), k.low4);
        const T second = _mm256_and_si256(_mm256_shuffle_epi8(x, seconds), k.low6);
        const T third = _mm256_and_si256(_mm256_shuffle_epi8(x, thirds), k.low6);
        const T u = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(lead, 12), _mm256_slli_epi16(second, 6)), third);
        // Units 0-4 and 8-12 hold the code points: closed up into 0-9.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(cps), _mm256_castsi256_si128(u));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(cps + 5), _mm256_extracti128_si256(u, 1));
        // From U+0800 (shortest forms), and no mark U+309A: a combining-pair base
        // before one is not plain.
        const T high = _mm256_cmpgt_epi16(_mm256_xor_si256(u, k.flip), k.below);
        const T mark = _mm256_cmpeq_epi16(u, k.mark);
        return (std::uint32_t(_mm256_movemask_epi8(_mm256_andnot_si256(mark, high))) & 0x03FF03FFu) == 0x03FF03FFu;
    }
    static void storeUnits(std::uint16_t *out, T lo, T hi) {
        // Unpacking works within halves: put bytes 0-7 and 8-15 in one, 16-31 in the other first.
        lo = _mm256_permute4x64_epi64(lo, 0xD8);
        hi = _mm256_permute4x64_epi64(hi, 0xD8);
        store(out, _mm256_unpacklo_epi8(lo, hi));
        store(out + 16, _mm256_unpackhi_epi8(lo, hi));
    }
};

#include "bulk/utf8_table_impl.h"

}  // namespace

std::size_t utf8TableBlocksAvx2(Cursor &c, TableWidths widths) { 
    return c.plan->switchTo ? tableBlocks<Avx2, true>(c, widths) : tableBlocks<Avx2, false>(c, widths);
}

#else

std::size_t utf8TableBlocksAvx2(Cursor &, TableWidths) { return 0; }

#endif
