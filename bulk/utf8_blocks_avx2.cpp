// Blocks from UTF-8 to UTF-16 with AVX2, 64 input bytes per step. Built with
// -mavx2 (see CMakeLists.txt); called only where the processor has it.
//
// Each step classifies its 64 bytes once into bit masks (continuations,
// three-byte leads, ASCII that passes, anything else), so that which
// characters are taken is known before any is decoded. The characters that
// start in each eight bytes are then decoded apart from the others, through
// a table indexed by where they start: no window waits for the one before
// it but for the output position, which is a sum of counts.
#include "bulk/utf_blocks.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <array>

namespace {

// Per start mask of eight bytes: the shuffles that gather each character's
// first byte, and its third and second bytes, into 16-bit lanes. Unused
// lanes pick nothing (0x80) and so decode as U+0000, which always passes.
struct WindowTable {
    alignas(16) unsigned char first[256][16];
    alignas(16) unsigned char rest[256][16];
};

constexpr WindowTable makeWindowTable() {
    WindowTable t{};
    for (unsigned m = 0; m < 256; ++m) {
        for (unsigned j = 0; j < 16; ++j) t.first[m][j] = t.rest[m][j] = 0x80;
        unsigned lane = 0;
        for (unsigned s = 0; s < 8; ++s) {
            if (!(m & (1u << s))) continue;
            t.first[m][2 * lane] = static_cast<unsigned char>(s);
            t.rest[m][2 * lane] = static_cast<unsigned char>(s + 2);
            t.rest[m][2 * lane + 1] = static_cast<unsigned char>(s + 1);
            ++lane;
        }
    }
    return t;
}

constexpr WindowTable kWindows = makeWindowTable();

inline __m256i broadcast(const void *p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i *>(p)));
}

inline __m256i loadPair(const void *lo, const void *hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i *>(lo))),
                                   _mm_loadu_si128(static_cast<const __m128i *>(hi)), 1);
}

// Byte classes by nibble: bit 7 continuation, bit 6 three-byte lead, bits
// 0-2 ASCII that passes (tab, LF, CR; 20-6F; 70-7E). A byte with no bit is
// none of these.
inline void classify(__m256i x, std::uint32_t &cont, std::uint32_t &lead, std::uint32_t &other) {
    const __m256i byHigh = _mm256_setr_epi8(1, 0, 2, 2, 2, 2, 2, 4, char(0x80), char(0x80), char(0x80), char(0x80), 0,
                                            0, 0x40, 0, 1, 0, 2, 2, 2, 2, 2, 4, char(0x80), char(0x80), char(0x80),
                                            char(0x80), 0, 0, 0x40, 0);
    // By low nibble: every class, but 70-7E stop short of 7F and only 09, 0A
    // and 0D of the controls pass.
    constexpr char n = char(0xC6), k = char(0xC7), f = char(0xC2);
    const __m256i byLow = _mm256_setr_epi8(n, n, n, n, n, n, n, n, n, k, k, n, n, k, n, f, n, n, n, n, n, n, n, n, n, k,
                                           k, n, n, k, n, f);
    const __m256i low = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F));
    const __m256i t = _mm256_and_si256(_mm256_shuffle_epi8(byHigh, high), _mm256_shuffle_epi8(byLow, low));
    cont = std::uint32_t(_mm256_movemask_epi8(t));
    lead = std::uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(t, 1)));
    other = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(t, _mm256_setzero_si256())));
}

// The units of two windows (one per 128-bit lane), and which are ASCII.
inline __m256i decodePair(__m256i x, __m256i first, __m256i rest, __m256i &ascii) {
    const __m256i b0 = _mm256_shuffle_epi8(x, first);
    // Third byte + 64 * second; the lead's top bits fall out of 16 bits.
    const __m256i tail = _mm256_maddubs_epi16(_mm256_shuffle_epi8(x, rest), _mm256_set1_epi16(0x4001));
    const __m256i wide = _mm256_sub_epi16(_mm256_add_epi16(_mm256_slli_epi16(b0, 12), tail), _mm256_set1_epi16(0x2080));
    ascii = _mm256_cmpgt_epi16(_mm256_set1_epi16(0x80), b0);
    return _mm256_blendv_epi8(wide, b0, ascii);
}

// Of the units of two lane pairs a and b, one bit per unit in the order of
// _mm256_packs_epi16(a, b) (a's low lane, b's low lane, a's high lane, b's
// high lane), where one that is not ASCII is not plain: below U+0800, a
// surrogate, in a page that does not pass, or the mark U+309A.
inline std::uint32_t notPlain(__m256i a, __m256i b, __m256i asciiA, __m256i asciiB, __m256i pagesLow,
                              __m256i pagesHigh) {
    const __m256i page = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
    // The page's bit: byte page / 8 of the bits (two halves of sixteen), bit page % 8.
    const __m256i index = _mm256_and_si256(_mm256_srli_epi16(page, 3), _mm256_set1_epi8(0x1F));
    const __m256i byte = _mm256_or_si256(_mm256_shuffle_epi8(pagesLow, _mm256_adds_epu8(index, _mm256_set1_epi8(0x70))),
                                         _mm256_shuffle_epi8(pagesHigh, _mm256_sub_epi8(index, _mm256_set1_epi8(16))));
    const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64,
                                          -128, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i bit = _mm256_shuffle_epi8(bits, _mm256_and_si256(page, _mm256_set1_epi8(7)));
    const __m256i shut = _mm256_cmpeq_epi8(_mm256_and_si256(byte, bit), _mm256_setzero_si256());
    const __m256i mark = _mm256_packs_epi16(_mm256_cmpeq_epi16(a, _mm256_set1_epi16(0x309A)),
                                            _mm256_cmpeq_epi16(b, _mm256_set1_epi16(0x309A)));
    const __m256i ascii = _mm256_packs_epi16(asciiA, asciiB);
    return std::uint32_t(_mm256_movemask_epi8(_mm256_andnot_si256(ascii, _mm256_or_si256(shut, mark))));
}

// Twenty three-byte sequences in 60 bytes: the bits each byte must have
// (first the mask, then the value), and the shuffles that gather five of
// them from sixteen bytes, as in WindowTable.
struct TripleTable {
    alignas(32) unsigned char mask[64], want[64];
    alignas(16) unsigned char first[16], rest[16];
};

constexpr TripleTable makeTripleTable() {
    TripleTable t{};
    for (unsigned i = 0; i < 64; ++i) {
        const bool lead = i % 3 == 0;
        t.mask[i] = i < 60 ? (lead ? 0xF0 : 0xC0) : 0;
        t.want[i] = i < 60 ? (lead ? 0xE0 : 0x80) : 0;
    }
    for (unsigned j = 0; j < 16; ++j) t.first[j] = t.rest[j] = 0x80;
    for (unsigned j = 0; j < 5; ++j) {
        t.first[2 * j] = static_cast<unsigned char>(3 * j);
        t.rest[2 * j] = static_cast<unsigned char>(3 * j + 2);
        t.rest[2 * j + 1] = static_cast<unsigned char>(3 * j + 1);
    }
    return t;
}

constexpr TripleTable kTriples = makeTripleTable();

inline bool twentyTriples(__m256i x0, __m256i x1) {
    const auto at = [](const unsigned char *v) { return _mm256_load_si256(reinterpret_cast<const __m256i *>(v)); };
    const __m256i d0 = _mm256_xor_si256(_mm256_and_si256(x0, at(kTriples.mask)), at(kTriples.want));
    const __m256i d1 = _mm256_xor_si256(_mm256_and_si256(x1, at(kTriples.mask + 32)), at(kTriples.want + 32));
    return _mm256_testz_si256(_mm256_or_si256(d0, d1), _mm256_or_si256(d0, d1)) != 0;
}

inline void storePair(unsigned char *lo, unsigned char *hi, __m256i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(lo), _mm256_castsi256_si128(x));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(hi), _mm256_extracti128_si256(x, 1));
}

inline __m256i swapBytes(__m256i x) { return _mm256_or_si256(_mm256_slli_epi16(x, 8), _mm256_srli_epi16(x, 8)); }

inline unsigned popcount(std::uint64_t v) { return unsigned(__builtin_popcountll(v)); }

// Where the character before the one at q starts, when it is ASCII or a
// three-byte sequence (all that the blocks take).
inline std::size_t startBefore(const unsigned char *in, std::size_t q) { return in[q - 1] < 0x80 ? q - 1 : q - 3; }

template <bool kBig>
std::size_t run(Cursor &c, const PassPages &pass) {
    // Pages 0-7 (overlong forms) and D8-DF (surrogates) never pass here.
    unsigned char bits[32];
    std::memcpy(bits, pass.bits, 32);
    bits[0] = 0;
    bits[0xD8 / 8] = 0;
    const __m256i pagesLow = broadcast(bits), pagesHigh = broadcast(bits + 16);
    const unsigned char *in = c.in;
    unsigned char *out = c.out;
    const std::size_t start = c.opos;
    // A step reads 72 bytes (the last window's sixteen) and writes up to 128.
    const std::size_t inLimit = c.end + kInputSlack;
    std::size_t pos = c.pos, opos = c.opos;
    while (pos + 72 <= inLimit && opos + 128 <= c.oend) {
        const unsigned char *p = in + pos;
        const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
        // Runs of three-byte sequences take a step of their own.
        if ((p[0] & 0xF0) == 0xE0 && twentyTriples(x0, x1)) {
            const __m256i first = broadcast(kTriples.first), rest = broadcast(kTriples.rest);
            __m256i ascii[2];
            __m256i u[2] = {decodePair(loadPair(p, p + 15), first, rest, ascii[0]),
                            decodePair(loadPair(p + 30, p + 45), first, rest, ascii[1])};
            if (notPlain(u[0], u[1], ascii[0], ascii[1], pagesLow, pagesHigh) == 0) {
                for (unsigned k = 0; k < 2; ++k) {
                    if (kBig) u[k] = swapBytes(u[k]);
                    storePair(out + opos + 20 * k, out + opos + 20 * k + 10, u[k]);
                }
                pos += 60;
                opos += 40;
                continue;
            }
        }
        std::uint32_t c0, l0, o0, c1, l1, o1;
        classify(x0, c0, l0, o0);
        classify(x1, c1, l1, o1);
        const std::uint64_t cont = c0 | (std::uint64_t(c1) << 32);
        const std::uint64_t lead = l0 | (std::uint64_t(l1) << 32);
        const std::uint64_t other = o0 | (std::uint64_t(o1) << 32);
        if ((cont | lead | other) == 0) {
            // All 64 ASCII that passes: widened as they are.
            __m256i u[4] = {_mm256_cvtepu8_epi16(_mm256_castsi256_si128(x0)),
                            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(x0, 1)),
                            _mm256_cvtepu8_epi16(_mm256_castsi256_si128(x1)),
                            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(x1, 1))};
            for (unsigned k = 0; k < 4; ++k) {
                if (kBig) u[k] = swapBytes(u[k]);
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + opos + 32 * k), u[k]);
            }
            pos += 64;
            opos += 128;
            continue;
        }
        // Continuations exactly where the leads before them want them;
        // every byte of some class. The characters taken end before the
        // first byte that is not so, and within these 64 bytes.
        const std::uint64_t bad = (cont ^ ((lead << 1) | (lead << 2))) | other;
        const std::uint64_t starts = ~(cont | other);
        std::uint64_t ends = (starts & ~lead) | (lead << 2);
        if (bad) ends &= (bad & (0 - bad)) - 1;
        if (!ends) break;
        const unsigned last = 63u - unsigned(__builtin_clzll(ends));
        const std::uint64_t taken = starts & ((std::uint64_t(2) << last) - 1);
        // Two windows of eight bytes per lane pair; each written at the sum
        // of the counts before it.
        std::uint32_t fail[2];
        std::size_t at[8];
        for (unsigned j = 0; j < 2; ++j) {
            __m256i u[2], ascii[2];
            for (unsigned i = 0; i < 2; ++i) {
                const unsigned k = 2 * j + i;
                const unsigned m0 = unsigned(taken >> (16 * k)) & 0xFF, m1 = unsigned(taken >> (16 * k + 8)) & 0xFF;
                at[2 * k] = opos + 2 * popcount(taken & ((std::uint64_t(1) << (16 * k)) - 1));
                at[2 * k + 1] = at[2 * k] + 2 * popcount(m0);
                const __m256i first = loadPair(kWindows.first[m0], kWindows.first[m1]);
                const __m256i rest = loadPair(kWindows.rest[m0], kWindows.rest[m1]);
                u[i] = decodePair(loadPair(p + 16 * k, p + 16 * k + 8), first, rest, ascii[i]);
                storePair(out + at[2 * k], out + at[2 * k + 1], kBig ? swapBytes(u[i]) : u[i]);
            }
            fail[j] = notPlain(u[0], u[1], ascii[0], ascii[1], pagesLow, pagesHigh);
        }
        if ((fail[0] | fail[1]) != 0) {
            // Stop before the first unit that is not plain. Windows 4j to
            // 4j + 3 are bytes 0, 2, 1, 3 of fail[j].
            unsigned window = 0, units = 0;
            for (; window < 8; ++window) {
                const unsigned r = window % 4;
                units = (fail[window / 4] >> (8 * (((r & 1) << 1) | (r >> 1)))) & 0xFF;
                if (units) break;
            }
            const unsigned lane = unsigned(__builtin_ctz(units));
            unsigned m = unsigned(taken >> (8 * window)) & 0xFF;
            for (unsigned i = 0; i < lane; ++i) m &= m - 1;
            pos += 8 * window + unsigned(__builtin_ctz(m));
            opos = at[window] + 2 * lane;
            break;
        }
        pos += last + 1;
        opos += 2 * popcount(taken);
        if (bad) break;
    }
    // A mark after the last character might join it: that one is the engine's.
    if (opos > start && in[pos] == 0xE3 && in[pos + 1] == 0x82 && in[pos + 2] == 0x9A) {
        pos = startBefore(in, pos);
        opos -= 2;
    }
    const std::size_t n = (opos - start) / 2;
    if (n) {
        const std::size_t lastIn = startBefore(in, pos);
        c.tookBlock(n, pos, opos, n >= 2 ? startBefore(in, lastIn) : 0, lastIn, opos - 2);
    }
    return n;
}

}  // namespace

std::size_t utf8MixedTo16Avx2(Cursor &c, const PassPages &pass, bool bigEndian) {
    return bigEndian ? run<true>(c, pass) : run<false>(c, pass);
}

#else

std::size_t utf8MixedTo16Avx2(Cursor &, const PassPages &, bool) { return 0; }

#endif
