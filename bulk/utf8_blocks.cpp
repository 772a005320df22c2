// Blocks from UTF-8 to UTF-16. Built with SSSE3 on x86 (see
// CMakeLists.txt); called only where the processor has it.
#include "bulk/utf_blocks.h"

#if defined(__SSSE3__)
#include "bulk/utf_simd.h"

using namespace utf_simd;

namespace {

bool isMarkUtf8(const unsigned char *p) { return p[0] == 0xE3 && p[1] == 0x82 && p[2] == 0x9A; }

// The five code points of the three-byte sequences at p, when bytes 0-14 are
// five of them from U+0800 up, without surrogates or the mark U+309A.
inline bool decodeFive(const unsigned char *p, __m128i *units) {
    // Bytes 0, 3, 6, 9 and 12 lead three-byte sequences, the others continue them.
    const __m128i mask = _mm_setr_epi8(char(0xF0), char(0xC0), char(0xC0), char(0xF0), char(0xC0), char(0xC0),
                                       char(0xF0), char(0xC0), char(0xC0), char(0xF0), char(0xC0), char(0xC0),
                                       char(0xF0), char(0xC0), char(0xC0), 0);
    const __m128i want = _mm_setr_epi8(char(0xE0), char(0x80), char(0x80), char(0xE0), char(0x80), char(0x80),
                                       char(0xE0), char(0x80), char(0x80), char(0xE0), char(0x80), char(0x80),
                                       char(0xE0), char(0x80), char(0x80), 0);
    const __m128i leads = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1, -1);
    const __m128i seconds = _mm_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, 13, -1, -1, -1, -1, -1, -1, -1);
    const __m128i thirds = _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1);
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, mask), want)) & 0x7FFF) != 0x7FFF) return false;
    const __m128i lead = _mm_and_si128(_mm_shuffle_epi8(x, leads), _mm_set1_epi16(0x0F));
    const __m128i second = _mm_and_si128(_mm_shuffle_epi8(x, seconds), _mm_set1_epi16(0x3F));
    const __m128i third = _mm_and_si128(_mm_shuffle_epi8(x, thirds), _mm_set1_epi16(0x3F));
    *units = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(lead, 12), _mm_slli_epi16(second, 6)), third);
    // Overlong forms, surrogates and the mark go to the per-character path.
    return (threeByteUnits(*units) & 0x3FF) == 0x3FF;
}

}  // namespace

std::size_t utf8To16Blocks(Cursor &c, const PassPages &pass, bool bigEndian) {
    std::size_t taken = 0;
    while (c.pos + 16 <= c.end && c.opos + 16 <= c.oend) {
        __m128i u;
        // A block whose last character a mark may join goes to the per-character path too.
        if (!decodeFive(c.in + c.pos, &u) || isMarkUtf8(c.in + c.pos + 15) || !allPass(pass, u, 5)) break;
        if (bigEndian) u = swapBytes(u);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c.out + c.opos), u);
        c.tookRun(5, 3, 2);
        taken += 5;
    }
    return taken;
}

namespace {

// Where the characters start in the first twelve bytes of a block of one-
// and three-byte sequences, by the mask of those starts: each unit's first
// byte, as shuffles into 16-bit lanes (units 0-7 and 8-11), the units that
// must be plain, and the offsets of the last two characters. Masks that no
// such sequence has lead to the entry at 0, with no units.
struct StartLayout {
    __m128i lo, hi;
    unsigned want;  // bit per unit
    unsigned char count, last, beforeLast;
};

struct StartLayouts {
    std::uint8_t index[4096];
    StartLayout at[256];
    StartLayouts() {
        unsigned used = 1;
        at[0] = StartLayout{_mm_setzero_si128(), _mm_setzero_si128(), 0, 0, 0, 0};
        for (unsigned m = 0; m < 4096; ++m) {
            index[m] = 0;
            // Gaps between starts of 0 or 2 bytes, the first byte starts one,
            // and at most two bytes after the last start.
            bool shaped = (m & 1) != 0 && (m & 0xE00) != 0;
            for (unsigned i = 1, prev = 0; shaped && i < 12; ++i) {
                if (!(m & (1u << i))) continue;
                const unsigned gap = i - prev - 1;
                shaped = gap == 0 || gap == 2;
                prev = i;
            }
            if (!shaped || used == 256) continue;
            signed char idx[32];
            for (unsigned j = 0; j < 32; ++j) idx[j] = -1;
            unsigned n = 0, last = 0, before = 0;
            for (unsigned i = 0; i < 12; ++i) {
                if (!(m & (1u << i))) continue;
                idx[2 * n] = static_cast<signed char>(i);
                before = last;
                last = i;
                ++n;
            }
            StartLayout &l = at[used];
            l.lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(idx));
            l.hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(idx + 16));
            l.want = (1u << n) - 1;
            l.count = static_cast<unsigned char>(n);
            l.last = static_cast<unsigned char>(last);
            l.beforeLast = static_cast<unsigned char>(before);
            index[m] = static_cast<std::uint8_t>(used++);
        }
    }
};

const StartLayouts &startLayouts() {
    static const StartLayouts layouts;
    return layouts;
}

// The units of the characters whose first bytes `idx` picks from x, and
// which of them (lanes of all ones) are ASCII.
inline __m128i decodeMixed(__m128i x, __m128i idx, __m128i *ascii) {
    const __m128i b0 = _mm_shuffle_epi8(x, idx);
    const __m128i b1 = _mm_shuffle_epi8(x, _mm_add_epi16(idx, _mm_set1_epi16(1)));
    const __m128i b2 = _mm_shuffle_epi8(x, _mm_add_epi16(idx, _mm_set1_epi16(2)));
    const __m128i wide = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(b0, _mm_set1_epi16(0x0F)), 12),
                                                   _mm_slli_epi16(_mm_and_si128(b1, _mm_set1_epi16(0x3F)), 6)),
                                      _mm_and_si128(b2, _mm_set1_epi16(0x3F)));
    *ascii = _mm_cmplt_epi16(b0, _mm_set1_epi16(0x80));
    return _mm_or_si128(_mm_and_si128(*ascii, b0), _mm_andnot_si128(*ascii, wide));
}

// Of eight units, one bit per unit that is plain: an ASCII one (its byte was
// tested already), or a three-byte one that threeByteUnits allows and whose
// page passes.
inline int plainUnits(const PassPages &pass, __m128i u, __m128i ascii) {
    const auto unitBits = [](__m128i lanes) { return _mm_movemask_epi8(_mm_packs_epi16(lanes, _mm_setzero_si128())) & 0xFF; };
    return unitBits(ascii) | (unitBits(threeByteLanes(u)) & passingUnits(pass, u));
}

}  // namespace

std::size_t utf8MixedTo16Blocks(Cursor &c, const PassPages &pass, bool bigEndian) {
    const StartLayouts &layouts = startLayouts();
    // Positions in locals, the record of the last block written back once.
    std::size_t pos = c.pos, opos = c.opos;
    std::size_t lastStart = c.lastIn, prevStart = c.prevIn;
    std::size_t taken = 0;
    while (pos + 16 <= c.end && opos + 32 <= c.oend) {
        const unsigned char *p = c.in + pos;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned cont = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(char(0xC0))),
                                                                        _mm_set1_epi8(char(0x80)))));
        const unsigned lead = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(char(0xF0))),
                                                                        _mm_set1_epi8(char(0xE0)))));
        // ASCII that passes: 20-7E and the line ends and tab.
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x1F)),
                                                _mm_cmplt_epi8(x, _mm_set1_epi8(0x7F)));
        const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(10)),
                                                       _mm_cmpeq_epi8(x, _mm_set1_epi8(13))),
                                          _mm_cmpeq_epi8(x, _mm_set1_epi8(9)));
        const unsigned ascii = unsigned(_mm_movemask_epi8(_mm_or_si128(printable, ends)));
        if (ascii == 0xFFFF) {
            // All sixteen ASCII, as in the runs between words.
            __m128i u0 = _mm_unpacklo_epi8(x, _mm_setzero_si128());
            __m128i u1 = _mm_unpackhi_epi8(x, _mm_setzero_si128());
            if (bigEndian) u0 = swapBytes(u0), u1 = swapBytes(u1);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(c.out + opos), u0);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(c.out + opos + 16), u1);
            prevStart = pos + 14;
            lastStart = pos + 15;
            pos += 16;
            opos += 32;
            taken += 16;
            continue;
        }
        // Every byte of the characters starting in bytes 0-11 is one of
        // them, and continues the lead before it exactly where it must.
        const unsigned leads = lead & 0xFFF;
        const unsigned expected = ((leads << 1) | (leads << 2)) & 0x3FFF;
        const unsigned starts = (ascii | leads) & 0xFFF;
        if (((cont ^ expected) & 0xFFF) != 0 || (expected & ~cont) != 0 || ((starts | cont) & 0xFFF) != 0xFFF) break;
        const StartLayout &l = layouts.at[layouts.index[starts]];
        // The block ends where the last lead's bytes do (bytes 12 and 13 may continue one).
        const std::size_t length = 12 + ((expected >> 12) & 1) + ((expected >> 13) & 1);
        // A mark after the block might join its last character (tested
        // without a branch: the byte after the block is often E3).
        std::uint32_t after;
        std::memcpy(&after, p + length, 4);
        if (l.count == 0 || ((after ^ 0x9A82E3u) & 0xFFFFFFu) == 0) break;
        __m128i a0, a1;
        __m128i u0 = decodeMixed(x, l.lo, &a0);
        __m128i u1 = decodeMixed(x, l.hi, &a1);
        if ((unsigned(plainUnits(pass, u0, a0)) & l.want & 0xFF) != (l.want & 0xFF)) break;
        if (l.count > 8 && (unsigned(plainUnits(pass, u1, a1)) & (l.want >> 8)) != (l.want >> 8)) break;
        if (bigEndian) u0 = swapBytes(u0), u1 = swapBytes(u1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c.out + opos), u0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c.out + opos + 16), u1);
        prevStart = l.count >= 2 ? pos + l.beforeLast : lastStart;
        lastStart = pos + l.last;
        pos += length;
        opos += 2 * l.count;
        taken += l.count;
    }
    if (taken) c.tookBlock(taken, pos, opos, prevStart, lastStart, opos - 2);
    return taken;
}

#else

std::size_t utf8To16Blocks(Cursor &, const PassPages &, bool) { return 0; }
std::size_t utf8MixedTo16Blocks(Cursor &, const PassPages &, bool) { return 0; }

#endif
