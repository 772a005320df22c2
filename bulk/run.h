// What a kernel works on, and what every kernel shares: where characters may
// start, the last two characters it converted, and storing a packed output.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bulk/plan.h"

// Room kept free at the end of the input and of the output: a character is
// only taken when its bytes, a look at the next character and a whole-word
// store all fit, and the engine keeps the ends, where its own rules about
// room and incomplete characters apply.
constexpr std::size_t kInputSlack = 8;
constexpr std::size_t kOutputSlack = 8;

struct RunState {
    const unsigned char *in;
    std::size_t pos;  // next input byte
    std::size_t end;  // a character may start before this
    unsigned char *out;
    std::size_t opos;  // next output byte
    std::size_t oend;  // a character may be written from before this
    std::uint32_t chars = 0;
    std::uint32_t units = 0;
    // The last character converted, which is handed back to the engine, and
    // the input position of the one before it, whose raw value stays recorded.
    std::size_t lastIn = 0;
    std::size_t lastOut = 0;
    unsigned lastUnits = 0;
    std::size_t prevIn = 0;
    // The plan in force (it changes with the destination's designation), and
    // the one in force before the last character.
    const Plan *plan = nullptr;
    const Plan *lastPlan = nullptr;
    // Kernels that read escape sequences keep the raw value themselves.
    bool rawKnown = false;
    std::uint32_t prevRaw = 0;
    // A run that stopped at a character whose page of the table is not filled yet.
    const Plan *missing = nullptr;
    std::uint32_t missingCp = 0;
    // A run that stopped at an escape sequence whose plan is not found yet (of plan `missing`).
    const Switch *missingSwitch = nullptr;
};

// Writes the character's bytes; up to four bytes are stored, the slack has room.
[[gnu::always_inline]] inline void storePacked(unsigned char *out, std::uint32_t e) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &e, 4);
    } else {
        out[0] = static_cast<unsigned char>(e);
        out[1] = static_cast<unsigned char>(e >> 8);
        out[2] = static_cast<unsigned char>(e >> 16);
    }
}

// Moves an output position past packed output e. A branch on the usual
// lengths, not an add of the table's: the next character's store then need
// not wait for this one's table entry. The length tested first is the one
// a kernel meets most (its order showed in the figures).
template <unsigned kUsual = 3>
[[gnu::always_inline]] inline void advanceOut(std::size_t &opos, std::uint32_t e) {
    static_assert(kUsual == 2 || kUsual == 3);
    constexpr unsigned kOther = kUsual == 3 ? 2 : 3;
    const unsigned length = packedLength(e);
    if (length == kUsual)
        opos += kUsual;
    else if (length == kOther)
        opos += kOther;
    else
        opos += 1;
}

// The state of a run in locals: stores through the output bytes may alias
// anything in memory, so a kernel keeps its positions where no store reaches.
// Its steps are inlined and its address never leaves the kernel (callees get
// a copy), or it would live in memory after all.
struct Cursor {
    const unsigned char *in;
    unsigned char *out;
    std::size_t pos, end, opos, oend, lastIn, lastOut, prevIn;
    unsigned lastUnits;
    std::uint32_t chars, units;
    const Plan *plan, *lastPlan;

    explicit Cursor(const RunState &r)
        : in(r.in), out(r.out), pos(r.pos), end(r.end), opos(r.opos), oend(r.oend), lastIn(r.lastIn),
          lastOut(r.lastOut), prevIn(r.prevIn), lastUnits(r.lastUnits), chars(r.chars), units(r.units),
          plan(r.plan), lastPlan(r.lastPlan) {}
    void save(RunState &r) const {
        r.pos = pos, r.opos = opos, r.lastIn = lastIn, r.lastOut = lastOut, r.prevIn = prevIn;
        r.lastUnits = lastUnits, r.chars = chars, r.units = units, r.plan = plan, r.lastPlan = lastPlan;
    }
    [[gnu::always_inline]] bool more() const { return pos < end && opos <= oend; }
    // One character of n input bytes and packed output e converted here.
    [[gnu::always_inline]] void take(std::size_t n, std::uint32_t e) {
        storePacked(out + opos, e);
        prevIn = lastIn;
        lastIn = pos;
        lastOut = opos;
        lastPlan = plan;
        lastUnits = packedUnits(e);
        pos += n;
        advanceOut(opos, e);
        chars += 1;
        units += packedUnits(e);
    }
    // One character that needs the designation of `next` first: its escape
    // sequence, then the character as `next` writes it.
    [[gnu::always_inline]] void takeSwitched(std::size_t n, std::uint32_t e, const Switch &s, const Plan *next) {
        prevIn = lastIn;
        lastIn = pos;
        lastOut = opos;
        lastPlan = plan;
        lastUnits = packedUnits(e);
        std::memcpy(out + opos, s.escape, s.size);
        opos += s.size;
        storePacked(out + opos, e);
        pos += n;
        opos += packedLength(e);
        chars += 1;
        units += packedUnits(e);
        plan = next;
    }
    // count characters of inUnit bytes each that a kernel's own loop took
    // (count > 0), ending at input toPos and output toOpos, the last written
    // at lastAt as packed output last: what take would have left.
    [[gnu::always_inline]] void tookSteps(std::size_t count, std::size_t inUnit, std::size_t toPos, std::size_t toOpos,
                                          std::size_t lastAt, std::uint32_t stepUnits, std::uint32_t last) {
        prevIn = count >= 2 ? toPos - 2 * inUnit : lastIn;
        lastIn = toPos - inUnit;
        lastOut = lastAt;
        lastPlan = plan;
        lastUnits = packedUnits(last);
        chars += std::uint32_t(count);
        units += stepUnits;
        pos = toPos;
        opos = toOpos;
    }
    // count characters (count > 0) of one unit each that a block took,
    // ending at input toPos and output toOpos; the last starts at lastAt and
    // is written at lastOutAt, the one before starts at prevAt.
    [[gnu::always_inline]] void tookBlock(std::size_t count, std::size_t toPos, std::size_t toOpos, std::size_t prevAt,
                                          std::size_t lastAt, std::size_t lastOutAt) {
        prevIn = count >= 2 ? prevAt : lastIn;
        lastIn = lastAt;
        lastOut = lastOutAt;
        lastUnits = 1;
        lastPlan = plan;
        pos = toPos;
        opos = toOpos;
        chars += std::uint32_t(count);
        units += std::uint32_t(count);
    }
    // A block of count characters of inUnit bytes each, written outUnit bytes each, one unit each.
    [[gnu::always_inline]] void tookRun(std::size_t count, std::size_t inUnit, std::size_t outUnit) {
        prevIn = count >= 2 ? pos + (count - 2) * inUnit : lastIn;
        lastIn = pos + (count - 1) * inUnit;
        lastOut = opos + (count - 1) * outUnit;
        lastUnits = 1;
        lastPlan = plan;
        pos += count * inUnit;
        opos += count * outUnit;
        chars += std::uint32_t(count);
        units += std::uint32_t(count);
    }
};

// Whether cp's page of the plan is filled; if not, the run stops to have it
// filled. (Kept out of Cursor: a larger one no longer lives in registers.)
inline bool pageReady(RunState &r, const Plan &p, std::uint32_t cp) {
    if (pageStateOf(p, cp) & kPageBuilt) return true;
    r.missing = &p;
    r.missingCp = cp;
    return false;
}

// The kernels of each source form (bulk/byte_forms.cpp, bulk/unicode_forms.cpp).
void byteFormRun(const Plan &plan, RunState &r, bool simd);
void iso2022Run(const Plan &plan, RunState &r, bool simd);
void utf8Run(const Plan &plan, RunState &r, bool simd);
void utf16Run(const Plan &plan, RunState &r, bool simd);
