// Runs of ASCII that pass unchanged, 16 values per step with SSE2, else 8
// per step in a machine word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bulk/plan.h"
#include "bulk/run.h"

namespace bulk_ascii {

// Input unit of the source: one byte, or a UTF-16 unit in either order.
enum class In : std::uint8_t { kByte, kUnitLe, kUnitBe };

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

constexpr bool hasZeroByte(std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; }

// Eight bytes that all pass: 20-7E and none of the exceptions (controls end a word run).
inline bool wordPasses(std::uint64_t w, const AsciiPass &a) {
    if (w & kHighs) return false;
    if (((w - 0x20 * kOnes) & ~w & kHighs) != 0) return false;  // a byte below 20
    if (hasZeroByte(w ^ (0x7F * kOnes))) return false;
    for (unsigned char e : a.except)
        if (e != 0x80 && hasZeroByte(w ^ (e * kOnes))) return false;
    return true;
}

// Eight values that pass, written in the output's unit.
[[gnu::always_inline]] inline void storeWord(AsciiOut out, unsigned char *o, const unsigned char *v) {
    for (unsigned i = 0; i < 8; ++i) {
        switch (out) {
        case AsciiOut::kByte: o[i] = v[i]; break;
        case AsciiOut::kUnitLe: o[2 * i] = v[i], o[2 * i + 1] = 0; break;
        case AsciiOut::kUnitBe: o[2 * i] = 0, o[2 * i + 1] = v[i]; break;
        case AsciiOut::kNone: break;
        }
    }
}

[[gnu::always_inline]] inline std::size_t scalarRun(const AsciiPass &a, In in, Cursor &r) {
    const std::size_t inUnit = in == In::kByte ? 1 : 2;
    const std::size_t outUnit = a.out == AsciiOut::kByte ? 1 : 2;
    std::size_t taken = 0;
    while (r.pos + 8 * inUnit <= r.end && r.opos + 8 * outUnit <= r.oend) {
        unsigned char v[8];
        if (in == In::kByte) {
            std::memcpy(v, r.in + r.pos, 8);
        } else {
            bool narrow = true;
            for (unsigned i = 0; i < 8; ++i) {
                const unsigned char lo = r.in[r.pos + 2 * i + (in == In::kUnitBe)];
                const unsigned char hi = r.in[r.pos + 2 * i + (in == In::kUnitLe)];
                narrow = narrow && hi == 0;
                v[i] = lo;
            }
            if (!narrow) break;
        }
        std::uint64_t w;
        std::memcpy(&w, v, 8);
        if (!wordPasses(w, a)) break;
        storeWord(a.out, r.out + r.opos, v);
        r.tookRun(8, inUnit, outUnit);
        taken += 8;
    }
    return taken;
}

#if defined(__SSE2__)
struct Tester {
    __m128i except[4];
    unsigned exceptions = 0;
    bool controls;
    explicit Tester(const AsciiPass &a) : controls(a.controls) {
        for (unsigned char e : a.except)
            if (e != 0x80) except[exceptions++] = _mm_set1_epi8(static_cast<char>(e));
    }
    // Bit i set: value i of the block passes.
    int passMask(__m128i x) const {
        __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(x, _mm_set1_epi8(0x7F)));
        if (controls) {
            const __m128i lineEnds = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(10)), _mm_cmpeq_epi8(x, _mm_set1_epi8(13)));
            ok = _mm_or_si128(ok, _mm_or_si128(lineEnds, _mm_cmpeq_epi8(x, _mm_set1_epi8(9))));
        }
        for (unsigned i = 0; i < exceptions; ++i) ok = _mm_andnot_si128(_mm_cmpeq_epi8(x, except[i]), ok);
        return _mm_movemask_epi8(ok);
    }
};

// Sixteen values written in the output's unit; false when there is none.
[[gnu::always_inline]] inline bool storeBlock(AsciiOut out, unsigned char *o, __m128i x) {
    switch (out) {
    case AsciiOut::kByte: _mm_storeu_si128(reinterpret_cast<__m128i *>(o), x); return true;
    case AsciiOut::kUnitLe:
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(x, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16), _mm_unpackhi_epi8(x, _mm_setzero_si128()));
        return true;
    case AsciiOut::kUnitBe:
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(_mm_setzero_si128(), x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16), _mm_unpackhi_epi8(_mm_setzero_si128(), x));
        return true;
    case AsciiOut::kNone: break;
    }
    return false;
}

inline __m128i swapBytes(__m128i x) { return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8)); }

// Takes whole blocks of 16 values, and the passing start of the first block
// that does not pass whole; returns the values taken.
[[gnu::always_inline]] inline std::size_t sse2Run(const AsciiPass &a, const Tester &t, In in, Cursor &r) {
    const std::size_t inUnit = in == In::kByte ? 1 : 2;
    const std::size_t outUnit = a.out == AsciiOut::kByte ? 1 : 2;
    std::size_t taken = 0;
    while (r.pos + 16 * inUnit <= r.end && r.opos + 16 * outUnit <= r.oend) {
        __m128i x;
        if (in == In::kByte) {
            x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r.in + r.pos));
        } else {
            __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r.in + r.pos));
            __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r.in + r.pos + 16));
            if (in == In::kUnitBe) u0 = swapBytes(u0), u1 = swapBytes(u1);
            // Units above FF saturate to FF (or to 0 when negative): neither passes.
            x = _mm_packus_epi16(u0, u1);
        }
        const int mask = t.passMask(x);
        if (!storeBlock(a.out, r.out + r.opos, x)) return taken;
        if (mask == 0xFFFF) {
            r.tookRun(16, inUnit, outUnit);
            taken += 16;
            continue;
        }
        const std::size_t n = std::size_t(__builtin_ctz(unsigned(~mask)));
        if (n) r.tookRun(n, inUnit, outUnit);
        return taken + n;
    }
    return taken;
}
#endif

#if defined(__SSE2__)
// Byte input from in + pos, blocks of 16 while a block's input fits before end
// and its output before oend, and the passing start of the first block that
// does not pass whole; copies them and returns how many.
[[gnu::always_inline]] inline std::size_t sse2Copy(const Tester &t, AsciiOut out, const unsigned char *in,
                                                  std::size_t pos, std::size_t end, unsigned char *o,
                                                  std::size_t opos, std::size_t oend) {
    const std::size_t outUnit = out == AsciiOut::kByte ? 1 : 2;
    const std::size_t start = pos;
    while (pos + 16 <= end && opos + 16 * outUnit <= oend) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + pos));
        const int mask = t.passMask(x);
        if (!storeBlock(out, o + opos, x)) return 0;
        if (mask != 0xFFFF) return pos - start + std::size_t(__builtin_ctz(unsigned(~mask)));
        pos += 16;
        opos += 16 * outUnit;
    }
    return pos - start;
}
#endif

// The same for whole words of eight without SIMD.
[[gnu::always_inline]] inline std::size_t scalarCopy(const AsciiPass &a, const unsigned char *in, std::size_t pos,
                                                    std::size_t end, unsigned char *o, std::size_t opos,
                                                    std::size_t oend) {
    const std::size_t outUnit = a.out == AsciiOut::kByte ? 1 : 2;
    const std::size_t start = pos;
    while (pos + 8 <= end && opos + 8 * outUnit <= oend) {
        std::uint64_t w;
        std::memcpy(&w, in + pos, 8);
        if (!wordPasses(w, a)) break;
        storeWord(a.out, o + opos, in + pos);
        pos += 8;
        opos += 8 * outUnit;
    }
    return pos - start;
}

// The ASCII runs of one kernel call, whole steps only.
class Runner {
public:
    // No runs.
    Runner() : Runner(AsciiPass{AsciiOut::kNone, false, {0x80, 0x80, 0x80, 0x80}}, In::kByte, false) {}
    Runner(const AsciiPass &a, In in, bool simd)
        : a_(a), in_(in), on_(a.out != AsciiOut::kNone), simd_(simd)
#if defined(__SSE2__)
          , tester_(a)
#endif
    {
    }
    bool on() const { return on_; }
    // The values taken at the cursor.
    [[gnu::always_inline]] std::size_t run(Cursor &c) const {
#if defined(__SSE2__)
        if (simd_) return sse2Run(a_, tester_, in_, c);
#endif
        return scalarRun(a_, in_, c);
    }
    // Byte input: the values from pos that pass, copied to the output at opos,
    // the cursor left alone; how many.
    [[gnu::always_inline]] std::size_t copy(const unsigned char *in, std::size_t pos, std::size_t end,
                                            unsigned char *out, std::size_t opos, std::size_t oend) const {
#if defined(__SSE2__)
        if (simd_) return sse2Copy(tester_, a_.out, in, pos, end, out, opos, oend);
#endif
        return scalarCopy(a_, in, pos, end, out, opos, oend);
    }
    std::size_t outUnit() const { return a_.out == AsciiOut::kByte ? 1 : 2; }

private:
    AsciiPass a_;
    In in_;
    bool on_;
    bool simd_;
#if defined(__SSE2__)
    Tester tester_;
#endif
};

}  // namespace bulk_ascii
