// The bulk path's switch, and choosing and running a kernel for a record.
#include "bulk/bulk.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "bulk/plan.h"
#include "bulk/run.h"
#include "bulk/utf8_table.h"
#include "bulk/utf_blocks.h"
#include "japanese/rules.h"
#include "unicode/rules.h"

namespace {

std::atomic<int> gMode{kBulkOn};

// Below this much input or output room a run would be all slack.
constexpr std::int32_t kMinRun = 32;

SourceForm formOf(const CodecEntry *rule) {
    const RuleHandler h = rule->handler;
    if (h == decodeShiftJis || h == decodeWindows31j) return SourceForm::kShiftJis;
    if (h == decodeEucJp || h == decodeEucJpFix || h == decodeEucJis2004) return SourceForm::kEuc;
    if (h == decodeIso2022Jp) return SourceForm::kIso2022;
    if (h == decodeUtf8) return SourceForm::kUtf8;
    if (h == decodeUtf16) return SourceForm::kUtf16;
    return SourceForm::kNone;
}

// Encode rules that carry no state from one character to the next (beyond
// the byte-order mark, which keeps the bulk path off until it is written).
bool statelessEncoder(const CodecEntry *rule) {
    const RuleHandler h = rule->handler;
    return h == encodeShiftJis || h == encodeShiftJis2004 || h == encodeWindows31j || h == encodeEucJp ||
           h == encodeEucJpFix || h == encodeUtf8 || h == encodeUtf16 || h == encodeUcs2;
}

// ISO-2022-JP keeps its designation: a plan holds for one, and a character
// that needs another is not plain there.
bool designatingEncoder(const CodecEntry *rule) { return rule->handler == encodeIso2022Jp; }

bool unicodeSource(SourceForm form) { return form == SourceForm::kUtf8 || form == SourceForm::kUtf16; }

}  // namespace

void bulkAttach() {
    const char *v = std::getenv("LUNZAV43_BULK");
    const bool allowAvx2 = !(v && std::strcmp(v, "ssse3") == 0);
    utfBlocksDetect(allowAvx2);
    utf8TableDetect(allowAvx2);
    if (v && std::strcmp(v, "0") == 0)
        gMode.store(kBulkOff, std::memory_order_relaxed);
    else if (v && std::strcmp(v, "scalar") == 0)
        gMode.store(kBulkScalar, std::memory_order_relaxed);
    else
        gMode.store(kBulkOn, std::memory_order_relaxed);
}

void bulkForget() { plansForget(); }

void bulkSetModeForTesting(int mode) { gMode.store(mode, std::memory_order_relaxed); }

void bulkRun(CconvContext *ctx, bool finalPiece) {
    const int mode = gMode.load(std::memory_order_relaxed);
    if (mode == kBulkOff) return;
    if (ctx->inputSize - ctx->inputPos < kMinRun || ctx->outputSize - ctx->outputPos < kMinRun) return;
    if (!ctx->srcCharset || !ctx->dstCharset || ctx->defaultLanguage[0] || ctx->options.dstWriteMark) return;
    const SourceForm form = formOf(ctx->decodeRule);
    const bool designating = designatingEncoder(ctx->encodeRule);
    if (form == SourceForm::kNone || !(designating || statelessEncoder(ctx->encodeRule))) return;
    if (unicodeSource(form) && ctx->srcCheckMark) return;
    const Plan *plan = planFor(ctx, form, designating, finalPiece);
    if (!plan) return;
    // An ISO-2022-JP source finds the plans of its escape sequences as a text
    // first has them (most texts have two designations of the four).
    if (form != SourceForm::kIso2022) resolveSwitches(*plan, ctx, finalPiece);

    RunState r{ctx->input,
               std::size_t(ctx->inputPos),
               std::size_t(ctx->inputSize) - kInputSlack,
               ctx->output,
               std::size_t(ctx->outputPos),
               std::size_t(ctx->outputSize) - kOutputSlack};
    r.plan = plan;
    const bool simd = mode == kBulkOn;
    switch (form) {
    case SourceForm::kShiftJis:
    case SourceForm::kEuc: byteFormRun(*plan, r, simd); break;
    case SourceForm::kIso2022: iso2022Run(*plan, r, simd); break;
    case SourceForm::kUtf8: utf8Run(*plan, r, simd); break;
    case SourceForm::kUtf16: utf16Run(*plan, r, simd); break;
    case SourceForm::kNone: return;
    }
    // The next run finds the page it stopped at filled.
    if (r.missingSwitch)
        resolveSwitch(*r.missing, *r.missingSwitch, ctx, finalPiece);
    else if (r.missing)
        buildPage(*r.missing, ctx, r.missingCp);
    // The last character goes back to the engine, which sets every field of
    // the current character itself; the one before it leaves its raw value,
    // which the engine keeps as the previous character's.
    if (r.chars < 2) return;
    ctx->inputPos = std::int32_t(r.lastIn);
    ctx->outputPos = std::int32_t(r.lastOut);
    ctx->decodedCount = std::int32_t(std::uint32_t(ctx->decodedCount) + (r.chars - 1));
    ctx->writtenCount = std::int32_t(std::uint32_t(ctx->writtenCount) + (r.units - r.lastUnits));
    ctx->rawValue = r.rawKnown ? r.prevRaw : rawValueAt(*plan, ctx->input + r.prevIn);
    if (form == SourceForm::kIso2022) ctx->inputDesignation = r.lastPlan->key.inputDesignation;
    // The designation the engine finds before the last character.
    if (designating) {
        ctx->outputDesignation = r.lastPlan->key.outputDesignation;
        ctx->outputState = r.lastPlan->key.outputState;
    }
}
