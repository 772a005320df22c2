// Kernels for the byte forms whose characters are one or two bytes: the
// Shift_JIS family (leads 81-9F, E0-FC), the EUC family (SS2 and the
// two-byte set; SS3 characters are left to the engine) and ISO-2022-JP, whose
// escape sequences switch between the plans of its designations.
#include "bulk/ascii.h"
#include "bulk/run.h"

#include <bit>
#include <cstring>

namespace {

// Two-byte characters one after another from a lead at the cursor, as
// Cursor::take would take them, but with what only the last two of them
// leave in the record set once at the end. Returns how many were taken.
[[gnu::always_inline]] inline std::size_t pairRun(Cursor &c, const std::uint32_t *single, const std::uint32_t *pairs) {
    const std::size_t start = c.pos;
    std::size_t pos = c.pos, opos = c.opos, lastOut = 0;
    std::uint32_t units = 0, last = 0;
    while (pos < c.end && opos <= c.oend) {
        const unsigned b = c.in[pos];
        if (!(single[b] & kPackedLead)) break;
        const std::uint32_t e = pairs[(b << 8) | c.in[pos + 1]];
        if (e == 0) break;
        storePacked(c.out + opos, e);
        lastOut = opos;
        pos += 2;
        advanceOut(opos, e);
        units += packedUnits(e);
        last = e;
    }
    const std::size_t taken = (pos - start) / 2;
    if (taken) c.tookSteps(taken, 2, pos, opos, lastOut, units, last);
    return taken;
}

// Whether the escape sequence of s begins the input word at p: one compare of
// the word instead of a call to compare bytes, as sequences fit in a word.
[[gnu::always_inline]] inline bool escapeAt(std::uint64_t word, const unsigned char *p, const Switch &s) {
    if constexpr (std::endian::native == std::endian::little) {
        static_assert(sizeof s.escape == 8);
        std::uint64_t escape;
        std::memcpy(&escape, s.escape, 8);
        const std::uint64_t mask = s.size >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * s.size)) - 1;
        return ((word ^ escape) & mask) == 0;
    } else {
        return std::memcmp(p, s.escape, s.size) == 0;
    }
}

}  // namespace

void byteFormRun(const Plan &plan, RunState &r, bool simd) {
    const std::uint32_t *single = plan.single;
    const std::uint32_t *pairs = plan.pairs;
    const bulk_ascii::Runner ascii(plan.ascii, bulk_ascii::In::kByte, simd);
    Cursor c(r);
    while (c.more()) {
        const unsigned b = c.in[c.pos];
        const std::uint32_t e = single[b];
        // Separate branches, so that the next position does not wait for the tables.
        if (e & kPackedLead) {
            if (!pairRun(c, single, pairs)) break;
            continue;
        }
        if (b < 0x80 && ascii.on() && ascii.run(c)) continue;
        if (e == 0) break;
        c.take(1, e);
    }
    c.save(r);
}

void iso2022Run(const Plan &plan, RunState &r, bool simd) {
    const std::uint32_t *single = plan.single;
    const std::uint32_t *pairs = plan.pairs;
    bulk_ascii::Runner ascii(plan.ascii, bulk_ascii::In::kByte, simd);
    Cursor c(r);
    // Where the engine's call for the next character would begin, escape
    // sequences included, and the plan in force there.
    std::size_t callStart = c.pos;
    const Plan *callPlan = c.plan;
    std::uint32_t lastRaw = 0, prevRaw = 0;
    while (c.more()) {
        const unsigned b = c.in[c.pos];
        if (b == 0x1B) {
            const Plan *next = nullptr;
            unsigned size = 0;
            std::uint64_t word;  // the input slack holds a word past any character start
            std::memcpy(&word, c.in + c.pos, 8);
            for (unsigned i = 0; i < c.plan->switchCount && !next; ++i) {
                const Switch &s = c.plan->switches[i];
                if (escapeAt(word, c.in + c.pos, s)) {
                    next = s.plan.load(std::memory_order_acquire);
                    size = s.size;
                }
            }
            if (!next) break;
            c.pos += size;
            c.plan = next;
            single = next->single;
            pairs = next->pairs;
            ascii = bulk_ascii::Runner(next->ascii, bulk_ascii::In::kByte, simd);
            continue;
        }
        std::uint32_t e = single[b];
        std::size_t n = 1;
        std::uint32_t raw = b;
        if (e & kPackedLead) {
            const unsigned b2 = c.in[c.pos + 1];
            e = pairs[(b << 8) | b2];
            n = 2;
            raw = (b << 8) | b2;
        } else if (b < 0x80 && ascii.on() && callStart == c.pos) {
            if (const std::size_t taken = ascii.run(c)) {
                prevRaw = taken >= 2 ? c.in[c.pos - 2] : lastRaw;
                lastRaw = c.in[c.pos - 1];
                callStart = c.pos;
                callPlan = c.plan;
                continue;
            }
        }
        if (e == 0) break;
        c.take(n, e);
        // The engine reads the escape sequences before a character in the same call.
        c.lastIn = callStart;
        c.lastPlan = callPlan;
        prevRaw = lastRaw;
        lastRaw = raw;
        if (n == 2) {
            // Pairs of the same designation: no escape sequence comes between
            // them, so the call of each begins at the character itself and
            // only the raw values of the last two need finding afterwards.
            if (const std::size_t taken = pairRun(c, single, pairs)) {
                const auto pairAt = [&](std::size_t at) { return (std::uint32_t(c.in[at]) << 8) | c.in[at + 1]; };
                prevRaw = taken >= 2 ? pairAt(c.pos - 4) : lastRaw;
                lastRaw = pairAt(c.pos - 2);
            }
        }
        callStart = c.pos;
        callPlan = c.plan;
    }
    c.save(r);
    r.rawKnown = true;
    r.prevRaw = prevRaw;
}
