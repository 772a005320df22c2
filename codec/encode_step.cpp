// The encode step: which destination code set holds the character, and with
// which code. The character's own code set (or the user-defined area) first,
// then Unicode through the destination's tables, last the control-code rule.
#include "charset/store.h"
#include "codec/codec.h"
#include "core/ids.h"

namespace {

// A surrogate code point or a value above U+10FFFF is no character: no
// encoder writes it, whatever a table or a pass-through would make of it.
bool refuseNonScalar(CconvContext *ctx) {
    if (isUnicodeScalar(ctx->codePoint)) return false;
    ctx->status = CCONV_UNMAPPABLE;
    return true;
}

void choose(CconvContext *ctx, const CodeSet *set, std::uint32_t code) {
    ctx->dstCode = code;
    ctx->dstSetId = set->id;
    ctx->dstSetKind = set->kind;
    ctx->dstWidth = set->byteNum;
}

}  // namespace

int encodeLookup(CconvContext *ctx) {
    if (ctx->status == CCONV_OUTPUT_FULL) return 1;
    if (ctx->status == CCONV_FINAL) {
        ctx->status = CCONV_DONE;
        return 0;
    }
    if (refuseNonScalar(ctx)) return 0;
    const Charset *dst = ctx->dstCharset;
    if (sameSetOrUserDefined(ctx, dst)) return 1;
    if (unicodeLookup(ctx, dst)) return 1;
    ctx->status = CCONV_UNMAPPABLE;
    return 0;
}

int sameSetOrUserDefined(CconvContext *ctx, const Charset *dst) {
    const PtrList *sets = dst ? dst->codeSets : nullptr;
    for (std::size_t i = 0; sets && i < sets->count; ++i) {
        const CodeSet *set = ptrListAt<CodeSet>(sets, i);
        if (set->kind == kKindUser) {
            if (ctx->codePoint >= 0xE000 && ctx->codePoint - 0xE000 < set->eudcCount) {
                choose(ctx, set, set->eudcStart + (ctx->codePoint - 0xE000));
                return 1;
            }
        } else if (set->id == ctx->srcSetId) {
            // The source's own code set is part of the destination: no detour
            // through Unicode, so codes the tables lack survive.
            choose(ctx, set, ctx->srcCode);
            return 1;
        }
    }
    ctx->status = CCONV_UNMAPPABLE;
    return 0;
}

int unicodeLookup(CconvContext *ctx, const Charset *dst) {
    if (ctx->codePoint == 0 && ctx->srcCode != 0) {
        // Decoders that deliver only set and code leave the code point to us.
        const CodeSet *src = ruleStoreCodeSet(ctx->srcSetId);
        if (src) {
            std::uint32_t first = 0, second = 0;
            if (src->id == kIdJisX0213 && isCombiningCode(ctx->srcCode) &&
                combiningPairOf(ctx->srcCode, &first, &second)) {
                ctx->codePoint = first;
                ctx->secondCodePoint = second;
            } else {
                ctx->codePoint = codeTableMap(src->toUnicode, ctx->srcCode);
            }
        }
        if (refuseNonScalar(ctx)) return 0;
    }
    const PtrList *sets = dst ? dst->codeSets : nullptr;
    if (ctx->codePoint != 0 || ctx->rawValue == 0) {
        for (std::size_t i = 0; sets && i < sets->count; ++i) {
            const CodeSet *set = ptrListAt<CodeSet>(sets, i);
            if (set->kind == kKindUser) continue;
            const CodeTable *table = set->fromUnicode;
            std::uint32_t code = 0;
            bool found = false;
            if (!table->loaded.load(std::memory_order_acquire)) {
                code = ctx->codePoint;
                found = true;
            } else if (codeTableEntry(table, ctx->codePoint, &code) &&
                       (code != 0 || ctx->codePoint == 0)) {
                found = true;
            }
            std::uint16_t sequence = 0;
            if (!found && dst->dsTables && i < dst->dsTables->count) {
                std::uint16_t width = 0;
                if (codeTableListLookup(ptrListAt<PtrList>(dst->dsTables, i), ctx->codePoint, &code,
                                        &width)) {
                    found = true;
                    sequence = width;
                }
            }
            if (!found) continue;
            choose(ctx, set, code);
            ctx->dstSequenceSize = sequence;
            std::uint32_t pair = 0;
            if (set->id == kIdJisX0213 && ctx->secondCodePoint != 0 &&
                combiningCodeOf(ctx->codePoint, ctx->secondCodePoint, &pair)) {
                // Base and mark are one JIS X 0213 character.
                ctx->dstCode = pair;
                ctx->secondCodePoint = 0;
            }
            return 1;
        }
    }
    if (isControlCode(ctx->srcCode)) {
        if (const CodeSet *set = controlCodeSet(dst)) {
            choose(ctx, set, ctx->srcCode);
            return 1;
        }
    }
    return 0;
}

const CodeSet *controlCodeSet(const Charset *dst) {
    const PtrList *sets = dst ? dst->codeSets : nullptr;
    if (!sets || sets->count == 0) return nullptr;
    const CodeSet *narrowest = nullptr;
    for (std::size_t i = 0; i < sets->count; ++i) {
        const CodeSet *set = ptrListAt<CodeSet>(sets, i);
        if (set->id == kIdIso646Irv || set->id == kIdJisX0201Latin) return set;
        if (!narrowest || set->byteNum < narrowest->byteNum) narrowest = set;
    }
    return narrowest;
}
