// The encode step for encoders that write codes, never code points.
#include "codec/codec.h"
#include "core/ids.h"

int encodeLookupCodes(CconvContext *ctx) {
    // At 22 the codes were chosen by an earlier call (or are a substitute).
    const bool fresh = ctx->status != CCONV_OUTPUT_FULL;
    if (!encodeLookup(ctx)) {
        // A substitute then stands for base and mark together.
        ctx->secondCodePoint = 0;
        return 0;
    }
    if (!fresh || ctx->secondCodePoint == 0) return 1;
    // A JIS X 0213 code taken over from the source set stands for the pair.
    std::uint32_t first = 0, second = 0;
    if (ctx->dstSetId == kIdJisX0213 && combiningPairOf(ctx->dstCode, &first, &second) &&
        second == ctx->secondCodePoint) {
        ctx->secondCodePoint = 0;
        return 1;
    }
    const CodeSet *set = ctx->dstCharset ? findById<CodeSet>(ctx->dstCharset->codeSets, ctx->dstSetId) : nullptr;
    std::uint32_t mark = 0;
    if (set && set->kind != kKindUser && ctx->dstSequenceSize == 0)
        mark = codeTableMap(set->fromUnicode, ctx->secondCodePoint);
    // Both codes share one designation and width: the mark must be on the base's plane.
    if (mark == 0 || ((mark ^ ctx->dstCode) & 0x10000) != 0) {
        ctx->status = CCONV_UNMAPPABLE;
        ctx->secondCodePoint = 0;
        return 0;
    }
    ctx->secondCodePoint = mark;
    return 1;
}
