// Kernels for the byte forms whose characters are one or two bytes: the
// Shift_JIS family (leads 81-9F, E0-FC), the EUC family (SS2 and the
// two-byte set; SS3 characters are left to the engine) and ISO-2022-JP, whose
// escape sequences switch between the plans of its designations.
#include "bulk/ascii.h"
#include "bulk/run.h"

#include <cstring>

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
            const std::uint32_t e2 = pairs[(b << 8) | c.in[c.pos + 1]];
            if (e2 == 0) break;
            c.take(2, e2);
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
            for (unsigned i = 0; i < c.plan->switchCount && !next; ++i) {
                const Switch &s = c.plan->switches[i];
                if (std::memcmp(c.in + c.pos, s.escape, s.size) == 0) {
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
        callStart = c.pos;
        callPlan = c.plan;
    }
    c.save(r);
    r.rawKnown = true;
    r.prevRaw = prevRaw;
}
