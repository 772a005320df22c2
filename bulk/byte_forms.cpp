// Kernels for the byte forms whose characters are one or two bytes: the
// Shift_JIS family (leads 81-9F, E0-FC), the EUC family (SS2 and the
// two-byte set; SS3 characters are left to the engine) and ISO-2022-JP, whose
// escape sequences switch between the plans of its designations.
#include "bulk/ascii.h"
#include "bulk/run.h"

#include <atomic>
#include <iterator>
#include <cstring>

namespace {

// Two-byte characters one after another from a lead at the cursor, as
// Cursor::take would take them, but with what only the last two of them
// leave in the record set once at the end. Returns how many were taken.
[[gnu::always_inline]] inline std::size_t pairRun(Cursor &c, const std::uint32_t *single,
                                                  const std::uint32_t *pairs) {
    const std::size_t start = c.pos;
    std::size_t pos = c.pos, opos = c.opos, lastOut = 0;
    std::uint32_t units = 0, last = 0;
    while (pos < c.end && opos <= c.oend) {
        const unsigned b = c.in[pos];
        if (!(single[b] & kPackedLead)) break;
        const std::uint32_t e = flatEntry(pairs, (b << 8) | c.in[pos + 1]);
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

// One designation that an ISO-2022-JP run has met: its tables, its ASCII
// runs, and where its escape sequences lead, so that a switch costs one
// compare of three bytes and no setting up.
struct Leg {
    const Plan *plan = nullptr;
    const std::uint32_t *single = nullptr;
    const std::uint32_t *pairs = nullptr;
    bulk_ascii::Runner ascii;
    // The escape sequences of the plan's switches, their three bytes from the
    // low one (no sequence matches a free slot), and the leg each leads to.
    std::uint32_t escape[4] = {~0u, ~0u, ~0u, ~0u};
    const Switch *to[4] = {};
    std::uint8_t leg[4] = {kUnknown, kUnknown, kUnknown, kUnknown};
    static constexpr std::uint8_t kUnknown = 0xFF;
};

constexpr std::uint32_t threeBytes(const unsigned char *p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
}

// The legs of one call: there are four designations a kernel follows.
class Legs {
public:
    explicit Legs(bool simd) : simd_(simd) {}
    Leg *add(const Plan *p) {
        for (unsigned i = 0; i < count_; ++i)
            if (legs_[i].plan == p) return &legs_[i];
        if (count_ == std::size(legs_)) return nullptr;
        Leg &l = legs_[count_++];
        l.plan = p;
        l.single = p->single;
        l.pairs = p->pairs;
        l.ascii = bulk_ascii::Runner(p->ascii, bulk_ascii::In::kByte, simd_);
        unsigned n = 0;
        for (unsigned i = 0; i < p->switchCount; ++i) {
            if (p->switches[i].size != 3) continue;
            l.escape[n] = threeBytes(p->switches[i].escape);
            l.to[n++] = &p->switches[i];
        }
        return &l;
    }
    // The leg that escape sequence seq leads to from l, or null when the run
    // must stop there; then, if the switch's plan is not found yet, the run
    // asks for it.
    [[gnu::always_inline]] Leg *after(Leg &l, std::uint32_t seq, RunState &r) {
        unsigned i = 0;
        while (i < 4 && l.escape[i] != seq) ++i;
        if (i == 4) return nullptr;
        if (l.leg[i] != Leg::kUnknown) return &legs_[l.leg[i]];
        const Plan *next = l.to[i]->plan.load(std::memory_order_acquire);
        if (!next) {
            r.missing = l.plan;
            r.missingSwitch = l.to[i];
            return nullptr;
        }
        Leg *n = add(next);
        if (n) l.leg[i] = static_cast<std::uint8_t>(n - legs_);
        return n;
    }

private:
    Leg legs_[4];
    unsigned count_ = 0;
    bool simd_;
};

// The two-byte characters of a designation from the cursor, and, in the
// other branch, its one-byte characters: each a tight loop that keeps only
// positions and units, the record of its last characters set once at the end.
// A pairs entry is 0 for a first byte that begins no two-byte character, so
// the pairs loop need not look at the one-byte table.
[[gnu::always_inline]] inline std::size_t isoPairs(Cursor &c, const std::uint32_t *pairs) {
    std::size_t pos = c.pos, opos = c.opos;
    std::uint32_t units = 0;
    while (pos < c.end && opos <= c.oend) {
        const std::uint32_t e = flatEntry(pairs, (std::uint32_t(c.in[pos]) << 8) | c.in[pos + 1]);
        if (e == 0) break;
        storePacked(c.out + opos, e);
        pos += 2;
        advanceOut(opos, e);
        units += packedUnits(e);
    }
    const std::size_t taken = (pos - c.pos) / 2;
    if (taken) {
        const std::uint32_t last = flatEntry(pairs, (std::uint32_t(c.in[pos - 2]) << 8) | c.in[pos - 1]);
        c.tookSteps(taken, 2, pos, opos, opos - packedLength(last), units, last);
    }
    return taken;
}

[[gnu::always_inline]] inline std::size_t isoSingles(Cursor &c, const Leg &l) {
    std::size_t pos = c.pos, opos = c.opos;
    std::uint32_t units = 0;
    const std::size_t asciiOut = l.ascii.outUnit();
    for (;;) {
        if (l.ascii.on()) {
            const std::size_t n = l.ascii.copy(c.in, pos, c.end, c.out, opos, c.oend);
            pos += n;
            opos += n * asciiOut;
            units += std::uint32_t(n);
        }
        if (pos >= c.end || opos > c.oend) break;
        const std::uint32_t e = l.single[c.in[pos]];
        if (e == 0 || (e & kPackedLead)) break;
        storePacked(c.out + opos, e);
        pos += 1;
        opos += packedLength(e);
        units += packedUnits(e);
    }
    const std::size_t taken = pos - c.pos;
    if (taken) {
        const std::uint32_t last = l.single[c.in[pos - 1]];
        c.tookSteps(taken, 1, pos, opos, opos - packedLength(last), units, last);
    }
    return taken;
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
            if (pairRun(c, single, pairs)) continue;
            pageReady(r, plan, b << 8);  // a row not filled yet is filled for the next run
            break;
        }
        if (b < 0x80 && ascii.on() && ascii.run(c)) continue;
        if (e == 0) break;
        c.take(1, e);
    }
    c.save(r);
}

// Not inlined into bulkRun: there its size moved the loops of the other
// kernels (UTF-8 to Shift_JIS ran some 4 % slower), and alone it runs faster.
[[gnu::noinline]] void iso2022Run(const Plan &plan, RunState &r, bool simd) {
    Legs legs(simd);
    Leg *leg = legs.add(&plan);
    Cursor c(r);
    // Where the engine's call for the next character would begin, escape
    // sequences included, and the plan in force there.
    std::size_t callStart = c.pos;
    const Plan *callPlan = c.plan;
    std::uint32_t lastRaw = 0, prevRaw = 0;
    while (c.more()) {
        const unsigned b = c.in[c.pos];
        if (b == 0x1B) {
            // The input slack holds the sequence's three bytes past any character start.
            Leg *next = legs.after(*leg, threeBytes(c.in + c.pos), r);
            if (!next) break;
            leg = next;
            c.plan = next->plan;
            c.pos += 3;
            continue;
        }
        // A run of characters of one width: the raw values of its last two
        // are read back, and its first character's call began at callStart.
        const bool pairs = (leg->single[b] & kPackedLead) != 0;
        const std::size_t taken = pairs ? isoPairs(c, leg->pairs) : isoSingles(c, *leg);
        if (!taken) {
            if (pairs) pageReady(r, *leg->plan, b << 8);  // a row not filled yet is filled for the next run
            break;
        }
        const auto rawAt = [&](std::size_t at) {
            return pairs ? (std::uint32_t(c.in[at]) << 8) | c.in[at + 1] : std::uint32_t(c.in[at]);
        };
        const std::size_t width = pairs ? 2 : 1;
        prevRaw = taken >= 2 ? rawAt(c.pos - 2 * width) : lastRaw;
        lastRaw = rawAt(c.pos - width);
        if (taken == 1) {
            // The engine reads the escape sequences before a character in the same call.
            c.lastIn = callStart;
            c.lastPlan = callPlan;
        }
        callStart = c.pos;
        callPlan = c.plan;
    }
    c.save(r);
    r.rawKnown = true;
    r.prevRaw = prevRaw;
}
