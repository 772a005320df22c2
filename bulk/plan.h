// The flat tables of one pair of charsets: every plain character form of the
// source and the bytes it becomes in the destination.
#pragma once

#include <atomic>
#include <cstdint>

#include "LunZAV43.h"
#include "charset/model.h"
#include "codec/codec.h"

// The byte syntax of the source, which the kernels parse themselves.
// ISO-2022-JP is a byte form per designation: one-byte characters, or the
// two-byte characters of the designated set and the few single bytes it keeps.
enum class SourceForm : std::uint8_t { kNone, kShiftJis, kEuc, kIso2022, kUtf8, kUtf16 };

// One character's output, packed: up to three bytes in output order in the
// low 24 bits, their count in bits 24-26 and the units the engine counts for
// them in bits 28-30. 0: not plain.
constexpr std::uint32_t kPackedLead = 0x80000000u;  // one-byte table: a two-byte form begins here
constexpr std::uint32_t kPackedPairBase = 0x08000000u;  // Unicode forms: a mark after it may join it
// The helpers that the files built with SSSE3 or AVX2 use are always
// inlined: an out-of-line copy compiled there (as at -O0) could be the one
// the linker keeps for every other caller, on processors without them.
[[gnu::always_inline]] inline unsigned packedLength(std::uint32_t e) { return (e >> 24) & 7; }
[[gnu::always_inline]] inline unsigned packedUnits(std::uint32_t e) { return (e >> 28) & 7; }
inline std::uint32_t pack(const unsigned char *bytes, unsigned n, unsigned units) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= std::uint32_t(bytes[i]) << (8 * i);
    return v | (n << 24) | (units << 28);
}

// How ASCII looks in both forms where it passes unchanged, for whole-block runs.
enum class AsciiOut : std::uint8_t { kNone, kByte, kUnitLe, kUnitBe };
struct AsciiPass {
    AsciiOut out;
    bool controls;             // 09, 0A and 0D pass as well as 20-7E
    unsigned char except[4];   // values of 20-7E that do not pass; 0x80 marks a free slot
};

// What selects a plan: the charsets, their rules, and the options that change
// what a plain character becomes.
struct PlanKey {
    const Charset *src;
    const Charset *dst;
    const CodecEntry *decodeRule;
    const CodecEntry *encodeRule;
    bool srcBigEndian;
    bool dstBigEndian;
    bool foldNewlines;
    bool substitute;
    bool srcSkipInvalid;
    std::int32_t newlineForm;
    std::int32_t referenceMode;
    std::uint16_t narrowSubstitute;
    std::uint16_t wideSubstitute;
    // The state a plan holds for: the ISO-2022-JP designations, else 0.
    std::int32_t inputDesignation;
    std::int32_t outputDesignation;
    std::int32_t outputState;
    bool finalPiece;  // the decoders are called with status 31
};

struct Plan;

// A designation the destination may change to before a character, with the
// escape sequence the encoder writes for it, or (ISO-2022-JP sources) one
// that an escape sequence in the input leads to: a kernel can make the
// change itself.
struct Switch {
    std::int32_t designation;
    std::int32_t state;
    unsigned char escape[8];
    unsigned size;
    mutable std::atomic<const Plan *> plan;  // the plan for that designation, once known
};

struct Plan {
    PlanKey key;
    SourceForm form;
    // Byte forms: one-byte characters, or kPackedLead before a two-byte form.
    std::uint32_t single[256];
    // Byte forms: two-byte characters by (first << 8) | second, filled a row
    // of one first byte at a time on first use (pageState of (first << 8));
    // read and written through pairAt and setPair. Zeroed by calloc, so that
    // the pages of rows no text has are never touched.
    std::uint32_t *pairs;
    // Unicode forms: BMP characters by code point, filled a block of 64 at a
    // time on first use (pageState), so a text pays only for the characters
    // it has.
    std::uint32_t *wide;
    // By code point >> kBlockShift: a block of 64 code points, or a quarter
    // of a byte form's row (all four set together).
    std::atomic<std::uint8_t> pageState[1024];
    // The pages of 256 with kPageUtf16Le, kPageUtf16Be and kPageUtf8, as bits.
    std::atomic<std::uint64_t> passPages[3][4];
    AsciiPass ascii;
    // Unicode forms to a designating encoder: per BMP code point, 1 + the
    // switch that makes it plain, or 0 (written with the page).
    std::uint8_t *switchTo;
    Switch switches[4];
    unsigned switchCount;
    bool statefulEncoder;  // the key holds the destination's designation
    Plan *next;
};

constexpr unsigned kBlockShift = 6;
// pageState bits: the block is filled; and its characters (but surrogates)
// all pass unchanged to UTF-16 little- or big-endian, or UTF-8.
constexpr std::uint8_t kPageBuilt = 1;
constexpr std::uint8_t kPageUtf16Le = 2;
constexpr std::uint8_t kPageUtf16Be = 4;
constexpr std::uint8_t kPageUtf8 = 8;

// The flat tables (pairs, wide) are filled from 0 a row or block at a time
// under a lock while kernels may read them: a reader sees 0, which stops a
// run, or the final entry. Plain words from calloc, read and written as
// atomics.
[[gnu::always_inline]] inline std::uint32_t flatEntry(const std::uint32_t *table, std::uint32_t index) {
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t &>(table[index])).load(std::memory_order_relaxed);
}
[[gnu::always_inline]] inline void setFlatEntry(std::uint32_t *table, std::uint32_t index, std::uint32_t e) {
    std::atomic_ref<std::uint32_t>(table[index]).store(e, std::memory_order_relaxed);
}
inline std::uint32_t entryAt(const Plan &plan, std::uint32_t index) { return flatEntry(plan.wide, index); }
// Which of passPages holds a pageState bit.
[[gnu::always_inline]] inline unsigned passIndex(std::uint8_t bit) { return bit == kPageUtf16Le ? 0 : bit == kPageUtf16Be ? 1 : 2; }

[[gnu::always_inline]] inline std::uint8_t pageStateOf(const Plan &plan, std::uint32_t cp) {
    return plan.pageState[cp >> kBlockShift].load(std::memory_order_acquire);
}

// The raw value the engine records for the plain character at p.
std::uint32_t rawValueAt(const Plan &plan, const unsigned char *p);

// The plan for the record's pair, built on first use; null when it cannot be had.
// statefulEncoder: the encode rule keeps a designation, which the plan then holds for.
const Plan *planFor(const CconvContext *ctx, SourceForm form, bool statefulEncoder, bool finalPiece);
void plansForget();
// Fills the block of a Unicode form's table that holds cp (its whole page when
// the block passes unchanged), or the row of a byte form's two-byte table
// that holds code cp, if it is not yet.
void buildPage(const Plan &plan, const CconvContext *ctx, std::uint32_t cp);
// Finds the plans that the current plan's switches lead to, or that one switch does.
void resolveSwitches(const Plan &plan, const CconvContext *ctx, bool finalPiece);
void resolveSwitch(const Plan &plan, const Switch &w, const CconvContext *ctx, bool finalPiece);
