// Building the flat tables: every character form of the source is run alone
// through the engine's own decode and encode rules on a scratch record, so
// the tables say exactly what the engine does, derived from the loaded code
// sets in their order and their extra tables.
#include "bulk/plan.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <new>
#include <optional>

#include "core/ids.h"

namespace {

std::atomic<Plan *> gPlans{nullptr};
// A plan is built once per pair; a spin lock keeps a second thread from
// building it again meanwhile (the Win32 runtime has no std::mutex).
std::atomic_flag gBuilding = ATOMIC_FLAG_INIT;

struct BuildLock {
    BuildLock() {
        while (gBuilding.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~BuildLock() { gBuilding.clear(std::memory_order_release); }
    BuildLock(const BuildLock &) = delete;
    BuildLock &operator=(const BuildLock &) = delete;
};

bool sameKey(const PlanKey &a, const PlanKey &b) {
    return a.src == b.src && a.dst == b.dst && a.decodeRule == b.decodeRule && a.encodeRule == b.encodeRule &&
           a.srcBigEndian == b.srcBigEndian && a.dstBigEndian == b.dstBigEndian &&
           a.foldNewlines == b.foldNewlines && a.substitute == b.substitute &&
           a.srcSkipInvalid == b.srcSkipInvalid && a.newlineForm == b.newlineForm &&
           a.referenceMode == b.referenceMode && a.narrowSubstitute == b.narrowSubstitute &&
           a.wideSubstitute == b.wideSubstitute &&
           a.inputDesignation == b.inputDesignation && a.outputDesignation == b.outputDesignation &&
           a.outputState == b.outputState && a.finalPiece == b.finalPiece;
}

PlanKey keyOf(const CconvContext *ctx, SourceForm form, bool statefulEncoder, bool finalPiece) {
    return {ctx->srcCharset,
            ctx->dstCharset,
            ctx->decodeRule,
            ctx->encodeRule,
            ctx->srcBigEndian != 0,
            ctx->options.dstBigEndian != 0,
            ctx->options.foldNewlines != 0,
            ctx->options.substitute != 0,
            ctx->srcSkipInvalid != 0,
            ctx->options.newlineForm,
            ctx->options.referenceMode,
            ctx->options.narrowSubstitute,
            ctx->options.wideSubstitute,
            form == SourceForm::kIso2022 ? ctx->inputDesignation : 0,
            statefulEncoder ? ctx->outputDesignation : 0,
            statefulEncoder ? ctx->outputState : 0,
            finalPiece};
}

Plan *findPlan(const PlanKey &key) {
    for (Plan *p = gPlans.load(std::memory_order_acquire); p; p = p->next)
        if (sameKey(p->key, key)) return p;
    return nullptr;
}

// The fields a rule may change for a plain character; everything else in the
// record must come out of the scratch run as it went in.
void resetCharacterFields(CconvContext *c, const CconvContext &from) {
    c->input = from.input;
    c->inputPos = from.inputPos;
    c->inputSize = from.inputSize;
    c->decodedCount = from.decodedCount;
    c->output = from.output;
    c->outputPos = from.outputPos;
    c->outputSize = from.outputSize;
    c->writtenCount = from.writtenCount;
    c->status = from.status;
    c->srcSetId = from.srcSetId;
    c->srcSetKind = from.srcSetKind;
    c->dstSetId = from.dstSetId;
    c->dstSetKind = from.dstSetKind;
    c->rawValue = from.rawValue;
    c->srcCode = from.srcCode;
    c->codePoint = from.codePoint;
    c->dstCode = from.dstCode;
    c->dstWidth = from.dstWidth;
    c->dstSequenceSize = from.dstSequenceSize;
    c->prevRawValue = from.prevRawValue;
    c->secondCodePoint = from.secondCodePoint;
}

// What a character does when it needs another designation first.
struct Switched {
    std::int32_t designation = 0, state = 0;
    unsigned char out[32];
    unsigned size = 0, units = 0;
};

struct Simulator {
    // Every field that a rule may change for one character lies before the
    // language slots.
    static constexpr std::size_t kHead = offsetof(CconvContext, defaultLanguage);
    static_assert(offsetof(CconvContext, secondCodePoint) < kHead && offsetof(CconvContext, outputState) < kHead);

    CconvContext base;  // the pair's bindings and options, no positions
    mutable CconvContext scratch;
    SourceForm form;

    bool finalPiece;

    Simulator(const CconvContext *ctx, SourceForm f, const PlanKey &key) : base{}, form(f), finalPiece(key.finalPiece) {
        base.srcCharsetId = ctx->srcCharsetId;
        base.srcCharset = ctx->srcCharset;
        base.decodeRule = ctx->decodeRule;
        base.dstCharsetId = ctx->dstCharsetId;
        base.dstCharset = ctx->dstCharset;
        base.encodeRule = ctx->encodeRule;
        base.inputDesignation = f == SourceForm::kIso2022 ? key.inputDesignation : kIdIso646Irv;
        base.outputDesignation = key.outputDesignation;
        base.outputState = key.outputState;
        base.srcBigEndian = ctx->srcBigEndian;
        base.options = ctx->options;
        base.options.dstWriteMark = 0;
        // The substitutes, the last fields of the record.
        std::memcpy(&base.narrowSubstSetId, &ctx->narrowSubstSetId,
                    sizeof(CconvContext) - offsetof(CconvContext, narrowSubstSetId));
        base.status = CCONV_WRITTEN;
        scratch = base;
    }

    // The packed output of the n bytes as one character, or 0 when the engine
    // does anything with them but decode them whole and write them.
    // With `switched`, a character that changes nothing but the destination's
    // designation is described there (and is still not plain).
    std::uint32_t run(const unsigned char *bytes, unsigned n, std::uint32_t raw, Switched *switched = nullptr) const {
        unsigned char in[8];
        std::memcpy(in, bytes, n);
        // Something harmless after the character: a decoder that looks ahead
        // (for a combining mark) sees a character that joins nothing.
        unsigned size = n;
        if (form == SourceForm::kUtf16) {
            in[size++] = base.srcBigEndian ? 0 : 'A';
            in[size++] = base.srcBigEndian ? 'A' : 0;
        } else {
            in[size++] = 'A';
        }
        unsigned char out[32] = {};  // the encoder writes what is read back
        // The scratch record keeps the base's fields from the language slots
        // on between runs (a run that changes them restores them); the
        // fields before them are set afresh.
        CconvContext &c = scratch;
        std::memcpy(&c, &base, kHead);
        c.input = in;
        c.inputSize = std::int32_t(size);
        c.output = out;
        c.outputSize = sizeof out;
        // As the conversion loop prepares a decode.
        c.prevRawValue = c.rawValue;
        c.rawValue = c.srcCode = c.codePoint = c.dstCode = 0;
        c.dstWidth = c.dstSequenceSize = 0;
        c.secondCodePoint = 0;
        if (finalPiece) c.status = CCONV_FINAL;
        const std::uint32_t e = decodeAndEncode(c, n, raw, out, switched);
        if (std::memcmp(&c.defaultLanguage, &base.defaultLanguage, sizeof c - kHead) != 0) {
            std::memcpy(&c, &base, sizeof c);
            return 0;  // it changed some state
        }
        return e;
    }

    std::uint32_t decodeAndEncode(CconvContext &c, unsigned n, std::uint32_t raw, const unsigned char *out,
                                  Switched *switched) const {
        c.decodeRule->handler(&c);
        if (c.status != CCONV_DECODED || c.inputPos != std::int32_t(n) || c.decodedCount != 1 ||
            c.secondCodePoint != 0)
            return 0;
        if (c.rawValue != raw) return 0;
        // Line ends are the folding step's, not a table's.
        if (c.options.foldNewlines && (c.rawValue == 10 || c.rawValue == 13 || c.codePoint == 0x2028 ||
                                       c.codePoint == 0x2029))
            return 0;
        c.encodeRule->handler(&c);
        if (c.status != CCONV_WRITTEN || c.outputPos < 1 || c.outputPos > 8 || c.writtenCount < 1 ||
            c.writtenCount > 7 || c.secondCodePoint != 0)
            return 0;
        // The fields before the language slots, but for those of the character.
        CconvContext rest;
        std::memcpy(&rest, &c, kHead);
        resetCharacterFields(&rest, base);
        if (std::memcmp(&rest, &base, kHead) == 0)
            return c.outputPos <= 3 ? pack(out, unsigned(c.outputPos), unsigned(c.writtenCount)) : 0;
        if (!switched) return 0;  // it changed some state
        rest.outputDesignation = base.outputDesignation;
        rest.outputState = base.outputState;
        if (std::memcmp(&rest, &base, kHead) != 0) return 0;
        switched->designation = c.outputDesignation;
        switched->state = c.outputState;
        std::memcpy(switched->out, out, std::size_t(c.outputPos));
        switched->size = unsigned(c.outputPos);
        switched->units = unsigned(c.writtenCount);
        return 0;
    }

    // The designation the decoder is in after reading these bytes alone as an
    // escape sequence, or 0 when they are none or do anything else.
    std::int32_t designationAfter(const unsigned char *seq, unsigned n) const {
        CconvContext c = base;
        c.input = seq;
        c.inputSize = std::int32_t(n);
        if (finalPiece) c.status = CCONV_FINAL;
        c.decodeRule->handler(&c);
        if (c.status != CCONV_DONE || c.inputPos != std::int32_t(n)) return 0;
        CconvContext rest = c;
        resetCharacterFields(&rest, base);
        rest.inputDesignation = base.inputDesignation;
        return std::memcmp(&rest, &base, sizeof rest) == 0 ? c.inputDesignation : 0;
    }

    // Whether the decoder, given this byte alone, waits for more.
    bool waitsAfter(unsigned char byte) const {
        CconvContext c = base;
        c.input = &byte;
        c.inputSize = 1;
        c.decodeRule->handler(&c);
        return c.status == CCONV_NEED_INPUT;
    }
};

bool isLead(SourceForm form, unsigned b) {
    if (form == SourceForm::kShiftJis) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    return b == 0x8E || b >= 0xA0;
}

// Whether b may be the second byte of a two-byte character of the form.
bool maySecond(SourceForm form, unsigned b) {
    switch (form) {
    case SourceForm::kShiftJis: return b >= 0x40 && b <= 0xFC && b != 0x7F;
    case SourceForm::kEuc: return b >= 0xA1 && b <= 0xFE;
    case SourceForm::kIso2022: return b >= 0x21 && b <= 0x7E;
    default: return true;
    }
}

// The raw value of a byte form's character: one byte, or two as the form reads them.
std::uint32_t byteFormRaw(SourceForm form, bool lead, const unsigned char *p) {
    const std::uint32_t b = p[0];
    if (!lead) return b;
    if (form != SourceForm::kEuc) return (b << 8) | p[1];
    return b == 0x8E ? p[1] : ((b & 0x7F) << 8) | (p[1] & 0x7F);
}

// Whether the decoders read a combining mark after cp as part of it.
bool joinsAMark(std::uint32_t cp) {
    if (!mayStartCombiningPair(cp)) return false;
    for (std::uint32_t mark : {0x309Au, 0x0300u, 0x0301u, 0x02E5u, 0x02E9u})
        if (isCombiningPair(cp, mark)) return true;
    return false;
}

unsigned utf8Of(std::uint32_t cp, unsigned char *out) {
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
}

// Whole-block ASCII runs need a value to pass unchanged in the output's own unit.
void findAsciiPass(Plan *plan) {
    const bool byteForm = plan->form == SourceForm::kShiftJis || plan->form == SourceForm::kEuc ||
                          plan->form == SourceForm::kIso2022;
    auto entry = [&](unsigned v) { return byteForm ? plan->single[v] : entryAt(*plan, v); };
    auto passes = [&](unsigned v, AsciiOut out) {
        unsigned char b[2];
        switch (out) {
        case AsciiOut::kByte: b[0] = static_cast<unsigned char>(v); return entry(v) == pack(b, 1, 1);
        case AsciiOut::kUnitLe: b[0] = static_cast<unsigned char>(v), b[1] = 0; return entry(v) == pack(b, 2, 1);
        case AsciiOut::kUnitBe: b[0] = 0, b[1] = static_cast<unsigned char>(v); return entry(v) == pack(b, 2, 1);
        case AsciiOut::kNone: break;
        }
        return false;
    };
    AsciiPass &a = plan->ascii;
    a = {AsciiOut::kNone, false, {0x80, 0x80, 0x80, 0x80}};
    for (AsciiOut out : {AsciiOut::kByte, AsciiOut::kUnitLe, AsciiOut::kUnitBe}) {
        if (!passes('A', out)) continue;
        unsigned exceptions = 0;
        for (unsigned v = 0x20; v <= 0x7E; ++v) {
            if (passes(v, out)) continue;
            if (exceptions == 4) return;  // too many to test for: no block runs
            a.except[exceptions++] = static_cast<unsigned char>(v);
        }
        a.out = out;
        a.controls = passes(9, out) && passes(10, out) && passes(13, out);
        return;
    }
}

// The 256 KiB of a Unicode form's table, all 0, from calloc: a text reads a
// few of its pages, and zeroing the whole array by hand (with every page of
// it faulted in) cost more than filling the pages it needs.
std::uint32_t *zeroedEntries() { return static_cast<std::uint32_t *>(std::calloc(0x10000, sizeof(std::uint32_t))); }

void freePlan(Plan *plan) {
    std::free(plan->wide);
    std::free(plan->pairs);
    std::free(plan->switchTo);
    delete plan;
}

// The simulators of the designations a page's characters need, made once per page.
class SwitchedSimulators {
public:
    SwitchedSimulators(const Plan *plan, const CconvContext *ctx) : plan_(plan), ctx_(ctx) {}
    const Simulator &of(std::int32_t designation, std::int32_t state) {
        for (auto &sim : kept_)
            if (sim && sim->base.outputDesignation == designation && sim->base.outputState == state) return *sim;
        PlanKey key = plan_->key;
        key.outputDesignation = designation;
        key.outputState = state;
        std::optional<Simulator> &slot = kept_[next_++ % std::size(kept_)];
        slot.emplace(ctx_, plan_->form, key);
        return *slot;
    }

private:
    const Plan *plan_;
    const CconvContext *ctx_;
    std::optional<Simulator> kept_[4];
    unsigned next_ = 0;
};

// The character that needed another designation, found plain in it: the
// switch that leads there, added to the plan's few, or 0.
unsigned switchFor(Plan *plan, SwitchedSimulators &sims, const Switched &s, const unsigned char *bytes, unsigned n,
                   std::uint32_t raw) {
    const std::uint32_t e = sims.of(s.designation, s.state).run(bytes, n, raw);
    const unsigned length = packedLength(e);
    if (e == 0 || length >= s.size || packedUnits(e) != s.units) return 0;
    unsigned char tail[4];
    for (unsigned i = 0; i < length; ++i) tail[i] = static_cast<unsigned char>(e >> (8 * i));
    const unsigned escape = s.size - length;
    if (std::memcmp(s.out + escape, tail, length) != 0) return 0;
    for (unsigned i = 0; i < plan->switchCount; ++i) {
        const Switch &w = plan->switches[i];
        if (w.designation == s.designation && w.state == s.state)
            return w.size == escape && std::memcmp(w.escape, s.out, escape) == 0 ? i + 1 : 0;
    }
    if (plan->switchCount == std::size(plan->switches)) return 0;
    Switch &w = plan->switches[plan->switchCount++];
    w.designation = s.designation;
    w.state = s.state;
    std::memcpy(w.escape, s.out, escape);
    w.size = escape;
    return plan->switchCount;
}

// The ISO-2022-JP escape sequences of the common designations, and what the
// decoder makes of each from the plan's designation: switches that a kernel
// may follow itself.
void findEscapes(Plan *plan, const Simulator &sim) {
    static const unsigned char kCandidates[][3] = {
        {0x1B, '(', 'B'}, {0x1B, '(', 'J'}, {0x1B, '$', 'B'}, {0x1B, '$', '@'}};
    for (const auto &seq : kCandidates) {
        const std::int32_t designation = sim.designationAfter(seq, 3);
        if (designation == 0 || plan->switchCount == std::size(plan->switches)) continue;
        Switch &w = plan->switches[plan->switchCount++];
        w.designation = designation;
        std::memcpy(w.escape, seq, 3);
        w.size = 3;
    }
}

// One block of 64 of a Unicode form's table, with its switches and whether
// its characters pass unchanged; published last.
void fillBlock(Plan *plan, const CconvContext *ctx, const Simulator &sim, unsigned block) {
    const SourceForm form = plan->form;
    SwitchedSimulators sims(plan, ctx);
    bool le = true, be = true, utf8 = true;
    for (std::uint32_t cp = block << kBlockShift; cp < (block + 1) << kBlockShift; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000) continue;  // surrogates are the engine's
        unsigned char bytes[4];
        unsigned n;
        if (form == SourceForm::kUtf8) {
            n = utf8Of(cp, bytes);
        } else {
            bytes[0] = static_cast<unsigned char>(sim.base.srcBigEndian ? cp >> 8 : cp);
            bytes[1] = static_cast<unsigned char>(sim.base.srcBigEndian ? cp : cp >> 8);
            n = 2;
        }
        Switched switched;
        std::uint32_t e = sim.run(bytes, n, cp, plan->switchTo ? &switched : nullptr);
        if (e && joinsAMark(cp)) e |= kPackedPairBase;
        if (switched.size) plan->switchTo[cp] = std::uint8_t(switchFor(plan, sims, switched, bytes, n, cp));
        setFlatEntry(plan->wide, cp, e);
        const std::uint32_t bare = e & ~kPackedPairBase;
        unsigned char b[3] = {static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8), 0};
        le = le && bare == pack(b, 2, 1);
        std::swap(b[0], b[1]);
        be = be && bare == pack(b, 2, 1);
        utf8Of(cp, b);
        utf8 = utf8 && bare == pack(b, 3, 1);
    }
    std::uint8_t state = kPageBuilt;
    if (le && form == SourceForm::kUtf8) state |= kPageUtf16Le;
    if (be && form == SourceForm::kUtf8) state |= kPageUtf16Be;
    if (utf8 && form == SourceForm::kUtf16) state |= kPageUtf8;
    plan->pageState[block].store(state, std::memory_order_release);
}

constexpr unsigned kPageBlocks = 1u << (8 - kBlockShift);

// The block that holds cp; when it passes unchanged, the rest of its page too,
// so that the page's pass bit (which whole-block runs go by) is known at once.
void fillBlocks(Plan *plan, const CconvContext *ctx, const Simulator &sim, std::uint32_t cp) {
    const unsigned block = (cp >> kBlockShift) & (0xFFFF >> kBlockShift), page = block / kPageBlocks;
    auto stateOf = [&](unsigned k) { return plan->pageState[k].load(std::memory_order_relaxed); };
    if (!stateOf(block)) fillBlock(plan, ctx, sim, block);
    if (stateOf(block) == kPageBuilt) return;  // passes to nothing: the others wait for a text
    std::uint8_t pass = kPageUtf16Le | kPageUtf16Be | kPageUtf8;
    for (unsigned k = page * kPageBlocks; k < (page + 1) * kPageBlocks; ++k) {
        if (!stateOf(k)) fillBlock(plan, ctx, sim, k);
        pass &= stateOf(k);
    }
    // Blocks hold characters from U+0800 up only: the pages below never pass.
    if (page < 8) return;
    for (std::uint8_t bit : {kPageUtf16Le, kPageUtf16Be, kPageUtf8})
        if (pass & bit)
            plan->passPages[passIndex(bit)][page >> 6].fetch_or(std::uint64_t(1) << (page & 63),
                                                               std::memory_order_release);
}

// The two-byte characters of one first byte. Only second bytes that the
// form gives characters are run; the rest stay with the engine (a table entry
// of 0), which saves building for codes no text has. ISO-2022-JP text has its
// two-byte codes in 21-7E.
void fillRow(Plan *plan, const Simulator &sim, unsigned b1) {
    const SourceForm form = plan->form;
    if (form != SourceForm::kIso2022 || (b1 >= 0x21 && b1 <= 0x7E)) {
        unsigned char bytes[2] = {static_cast<unsigned char>(b1), 0};
        for (unsigned b2 = 0; b2 < 256; ++b2) {
            if (!maySecond(form, b2)) continue;
            bytes[1] = static_cast<unsigned char>(b2);
            setFlatEntry(plan->pairs, (b1 << 8) | b2, sim.run(bytes, 2, byteFormRaw(form, true, bytes)));
        }
    }
    for (unsigned k = 0; k < kPageBlocks; ++k)
        plan->pageState[b1 * kPageBlocks + k].store(kPageBuilt, std::memory_order_release);
}

Plan *build(const CconvContext *ctx, SourceForm form, const PlanKey &key, bool statefulEncoder) {
    Plan *plan = new (std::nothrow) Plan{};
    if (!plan) return nullptr;
    const bool unicode = form == SourceForm::kUtf8 || form == SourceForm::kUtf16;
    if (unicode)
        plan->wide = zeroedEntries();
    else
        plan->pairs = static_cast<std::uint32_t *>(std::calloc(0x10000, sizeof(std::uint32_t)));
    const bool designating = statefulEncoder && unicode;
    if (designating) plan->switchTo = static_cast<std::uint8_t *>(std::calloc(0x10000, 1));
    if (!(unicode ? static_cast<const void *>(plan->wide) : plan->pairs) || (designating && !plan->switchTo)) {
        freePlan(plan);
        return nullptr;
    }
    plan->key = key;
    plan->form = form;
    plan->statefulEncoder = statefulEncoder;
    const Simulator sim(ctx, form, key);
    if (form == SourceForm::kShiftJis || form == SourceForm::kEuc || form == SourceForm::kIso2022) {
        for (unsigned b1 = 0; b1 < 256; ++b1) {
            unsigned char bytes[2] = {static_cast<unsigned char>(b1), 0};
            // Which bytes begin two-byte characters is fixed for the Shift_JIS
            // and EUC forms; for ISO-2022-JP the designation in force says it.
            const bool lead = form == SourceForm::kIso2022 ? sim.waitsAfter(bytes[0]) : isLead(form, b1);
            if (!lead) {
                plan->single[b1] = sim.run(bytes, 1, b1);
                continue;
            }
            plan->single[b1] = kPackedLead;  // its row is filled when a text first has it
        }
    } else {
        // ASCII runs are judged on these.
        for (std::uint32_t cp = 0; cp < 0x80; cp += 1u << kBlockShift) fillBlocks(plan, ctx, sim, cp);
    }
    if (form == SourceForm::kIso2022) findEscapes(plan, sim);
    findAsciiPass(plan);
    return plan;
}

}  // namespace

std::uint32_t rawValueAt(const Plan &plan, const unsigned char *p) {
    switch (plan.form) {
    case SourceForm::kShiftJis:
    case SourceForm::kEuc:
    case SourceForm::kIso2022:
        return byteFormRaw(plan.form, (plan.single[p[0]] & kPackedLead) != 0, p);
    case SourceForm::kUtf8:
        if (p[0] < 0x80) return p[0];
        if (p[0] < 0xE0) return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3F);
        return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3F);
    case SourceForm::kUtf16:
        return plan.key.srcBigEndian ? (std::uint32_t(p[0]) << 8) | p[1] : p[0] | (std::uint32_t(p[1]) << 8);
    case SourceForm::kNone:
        break;
    }
    return 0;
}

const Plan *planFor(const CconvContext *ctx, SourceForm form, bool statefulEncoder, bool finalPiece) {
    const PlanKey key = keyOf(ctx, form, statefulEncoder, finalPiece);
    if (Plan *p = findPlan(key)) return p;
    BuildLock lock;
    if (Plan *p = findPlan(key)) return p;
    Plan *plan = build(ctx, form, key, statefulEncoder);
    if (!plan) return nullptr;
    plan->next = gPlans.load(std::memory_order_relaxed);
    gPlans.store(plan, std::memory_order_release);
    return plan;
}

void plansForget() {
    BuildLock lock;
    Plan *p = gPlans.exchange(nullptr, std::memory_order_acq_rel);
    while (p) {
        Plan *next = p->next;
        freePlan(p);
        p = next;
    }
}

void buildPage(const Plan &plan, const CconvContext *ctx, std::uint32_t cp) {
    if (pageStateOf(plan, cp)) return;
    BuildLock lock;
    if (pageStateOf(plan, cp)) return;
    Plan &p = const_cast<Plan &>(plan);  // blocks and rows are filled once, under the lock
    const Simulator sim(ctx, p.form, p.key);
    if (p.pairs)
        fillRow(&p, sim, (cp >> 8) & 0xFF);
    else
        fillBlocks(&p, ctx, sim, cp);
}

void resolveSwitch(const Plan &plan, const Switch &w, const CconvContext *ctx, bool finalPiece) {
    if (w.plan.load(std::memory_order_acquire)) return;
    CconvContext other = *ctx;
    if (plan.form == SourceForm::kIso2022) {
        other.inputDesignation = w.designation;
    } else {
        other.outputDesignation = w.designation;
        other.outputState = w.state;
    }
    w.plan.store(planFor(&other, plan.form, plan.statefulEncoder, finalPiece), std::memory_order_release);
}

void resolveSwitches(const Plan &plan, const CconvContext *ctx, bool finalPiece) {
    for (unsigned i = 0; i < plan.switchCount; ++i) resolveSwitch(plan, plan.switches[i], ctx, finalPiece);
}
