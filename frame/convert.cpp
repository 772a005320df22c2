// The conversion calls: binding the destination and source charsets, and the
// loop that decodes and encodes one character after another until something
// needs the host.
#include <cstddef>
#include <cstring>

#include "LunZAV43.h"
#include "bulk/bulk.h"
#include "charset/rules.h"
#include "charset/store.h"
#include "codec/codec.h"
#include "frame/registry.h"

namespace {

constexpr std::uint16_t kFallbackNarrow = 0x003F;    // ?
constexpr std::uint16_t kFallbackGeta = 0x3013;      // geta mark
constexpr std::uint16_t kFallbackFullEqual = 0xFF1D; // fullwidth equals sign

const Charset *findCharset(const char *name) {
    return findById<Charset>(ruleStore().charsets, charsetIdOfCopy(name ? name : ""));
}

// One substitute's destination code, searched in a code set while still 0.
void trySubstitute(const CodeSet *set, std::uint16_t codePoint, std::int32_t *setId,
                   std::uint16_t *kind, std::uint32_t *code, std::uint16_t *width) {
    if (*code != 0) return;
    if (std::uint32_t found = codeTableMap(set->fromUnicode, codePoint)) {
        *code = found;
        *setId = set->id;
        *kind = set->kind;
        *width = set->byteNum;
    }
}

bool findSubstitutes(CconvContext *ctx) {
    const PtrList *sets = ctx->dstCharset->codeSets;
    for (std::size_t i = 0; sets && i < sets->count; ++i) {
        const CodeSet *set = ptrListAt<CodeSet>(sets, i);
        if (set->kind == kKindUser) continue;
        trySubstitute(set, ctx->options.narrowSubstitute, &ctx->narrowSubstSetId,
                      &ctx->narrowSubstSetKind, &ctx->narrowSubstCode, &ctx->narrowSubstWidth);
        trySubstitute(set, ctx->options.wideSubstitute, &ctx->wideSubstSetId, &ctx->wideSubstSetKind,
                      &ctx->wideSubstCode, &ctx->wideSubstWidth);
    }
    return ctx->narrowSubstCode != 0 && ctx->wideSubstCode != 0;
}

void setupSubstitutes(CconvContext *ctx) {
    if (findSubstitutes(ctx)) return;
    ctx->options.narrowSubstitute = kFallbackNarrow;
    ctx->options.wideSubstitute = kFallbackGeta;
    if (findSubstitutes(ctx)) return;
    ctx->options.wideSubstitute = kFallbackFullEqual;
    if (findSubstitutes(ctx)) return;
    ctx->options.wideSubstitute = kFallbackNarrow;  // stored, not searched
}

// Positions the host gave must describe its buffers; anything else would make
// the rules read or write outside them.
bool inputValid(const CconvContext *ctx) {
    if (ctx->inputPos < 0 || ctx->inputSize < 0) return false;
    return ctx->inputPos >= ctx->inputSize || ctx->input;
}

bool outputValid(const CconvContext *ctx) {
    if (ctx->outputPos < 0 || ctx->outputSize < 0 || ctx->outputPos > ctx->outputSize) return false;
    return ctx->outputSize == 0 || ctx->output;
}

bool ruleBound(const CodecEntry *rule) { return rule && rule->handler; }

// Loads the tables of one direction of the charset's code sets; false when
// one of them is broken (its file holds a pair no table can store): the
// charset cannot be bound, rather than convert through a partial table.
bool tablesSound(const Charset *charset, bool toUnicode) {
    bool sound = true;
    for (std::size_t i = 0; i < charset->codeSets->count; ++i) {
        CodeSet *set = ptrListAt<CodeSet>(charset->codeSets, i);
        if (set->kind == kKindUser) continue;
        CodeTable *table = toUnicode ? set->toUnicode : set->fromUnicode;
        codeTableEnsureLoaded(table);
        sound = sound && !table->broken;
    }
    return sound;
}

void foldLineEnd(CconvContext *ctx, bool *dropped) {
    *dropped = false;
    if (ctx->rawValue == 10 && ctx->prevRawValue == 13) {
        *dropped = true;  // the LF of a CR LF
    } else if (ctx->rawValue == 10 || ctx->rawValue == 13 || ctx->codePoint == 0x2028 ||
               ctx->codePoint == 0x2029) {
        ctx->codePoint = 13;
        ctx->srcCode = 13;
    }
}

void fillSubstitute(CconvContext *ctx) {
    // The substitute stands for the whole character, a base and mark pair
    // included: the mark must not follow it as a unit of its own.
    ctx->secondCodePoint = 0;
    if (ctx->srcCode > 255) {
        ctx->dstSetId = ctx->wideSubstSetId;
        ctx->dstSetKind = ctx->wideSubstSetKind;
        ctx->dstWidth = ctx->wideSubstWidth;
        ctx->dstCode = ctx->wideSubstCode;
        ctx->dstSequenceSize = 0;
    } else {
        ctx->dstSetId = ctx->narrowSubstSetId;
        ctx->dstSetKind = ctx->narrowSubstSetKind;
        ctx->dstWidth = ctx->narrowSubstWidth;
        ctx->dstCode = ctx->narrowSubstCode;
    }
}

}  // namespace

extern "C" CCONV_EXPORT int CCONV_CALL cconvInitConvert(CconvContext *ctx, const ConvertOptions *opts,
                                                        const char *dstName) {
    if (!ctx) return CCONV_FAILURE;
    loadRules();
    applyDefaultCharsetDirectory();
    const Charset *charset = findCharset(dstName);
    // Everything from status to the language slots, and the substitute fields;
    // the host's buffers and the source options stay.
    auto *bytes = reinterpret_cast<unsigned char *>(ctx);
    std::memset(bytes + offsetof(CconvContext, status), 0,
                offsetof(CconvContext, srcBigEndian) - offsetof(CconvContext, status));
    std::memset(bytes + offsetof(CconvContext, narrowSubstSetId), 0,
                sizeof(CconvContext) - offsetof(CconvContext, narrowSubstSetId));
    if (!charset || !tablesSound(charset, false)) return ctx->status = CCONV_FAILURE;
    ctx->dstCharsetId = charset->id;
    ctx->dstCharset = charset;
    ctx->encodeRule = codecEntryOf(charset->encodeRuleName);
    if (opts)
        ctx->options = *opts;
    else
        std::memset(&ctx->options, 0, sizeof ctx->options);
    ctx->options.language[kNameSize - 1] = '\0';  // the host's text may lack its end
    if (ctx->options.substitute) setupSubstitutes(ctx);
    std::memcpy(ctx->defaultLanguage, ctx->options.language, kNameSize);
    std::memcpy(ctx->writtenLanguage, ctx->options.language, kNameSize);
    std::memcpy(ctx->currentLanguage, ctx->options.language, kNameSize);
    return ctx->status = CCONV_DONE;
}

extern "C" CCONV_EXPORT int CCONV_CALL cconvChgCharset(CconvContext *ctx, const SourceOptions *opts,
                                                       const char *srcName) {
    if (!ctx) return CCONV_FAILURE;
    const Charset *charset = findCharset(srcName);
    if (!charset || !tablesSound(charset, true)) return ctx->status = CCONV_FAILURE;
    ctx->srcCharset = charset;
    ctx->srcCharsetId = charset->id;
    ctx->decodeRule = codecEntryOf(charset->decodeRuleName);
    ctx->srcSetId = 0;
    ctx->srcSetKind = 0;
    ctx->inputDesignation = kIdIso646Irv;
    ctx->rawValue = ctx->srcCode = ctx->codePoint = ctx->dstCode = 0;
    ctx->srcBigEndian = opts ? opts->srcBigEndian : 0;
    ctx->srcCheckMark = opts ? opts->srcCheckMark : 0;
    ctx->srcSkipInvalid = opts ? opts->srcSkipInvalid : 0;
    return ctx->status = CCONV_DONE;
}

extern "C" CCONV_EXPORT int CCONV_CALL cconvConvert(CconvContext *ctx) {
    if (!ctx) return CCONV_FAILURE;
    if (!ruleBound(ctx->decodeRule) || !ruleBound(ctx->encodeRule) || !inputValid(ctx) ||
        !outputValid(ctx))
        return ctx->status = CCONV_FAILURE;
    int s = ctx->status;
    // The host says with 31 that no input follows this piece: the decode rules
    // then hold back no character for a mark that might follow it.
    const bool finalPiece = s == CCONV_FINAL;
    if (s != CCONV_DECODED && s != CCONV_NEED_INPUT && s != CCONV_WRITTEN && s != CCONV_OUTPUT_FULL)
        ctx->status = CCONV_WRITTEN;
    // One substitute per character: an encoder that refuses it again must not loop.
    bool substituted = false;
    for (;;) {
        if (ctx->status == CCONV_WRITTEN || ctx->status == CCONV_NEED_INPUT) {
            if (ctx->inputPos >= ctx->inputSize) return ctx->status = CCONV_DONE;
            // A run of plain characters through the flat tables; it hands its
            // last character to the rules below.
            if (ctx->status == CCONV_WRITTEN) bulkRun(ctx, finalPiece);
            // A 12 gives rawValue back the character before it, so a CR LF split
            // across pieces folds to one line end whatever status the next call
            // starts with (12, or 31 for the final piece).
            ctx->prevRawValue = ctx->rawValue;
            ctx->rawValue = ctx->srcCode = ctx->codePoint = ctx->dstCode = 0;
            ctx->dstWidth = ctx->dstSequenceSize = 0;
            ctx->secondCodePoint = 0;
            substituted = false;
            std::int32_t before = ctx->inputPos;
            if (finalPiece) ctx->status = CCONV_FINAL;
            ctx->decodeRule->handler(ctx);
            if (ctx->status == CCONV_NEED_INPUT) ctx->rawValue = ctx->prevRawValue;
            if (ctx->status == CCONV_INVALID_INPUT && ctx->srcSkipInvalid) {
                if (ctx->inputPos <= before) ctx->inputPos = before + 1;  // always progress
                ctx->status = CCONV_WRITTEN;
                continue;
            }
        }
        if (ctx->status == CCONV_DECODED || ctx->status == CCONV_OUTPUT_FULL) {
            if (ctx->options.foldNewlines) {
                bool dropped;
                foldLineEnd(ctx, &dropped);
                if (dropped) {
                    ctx->status = CCONV_WRITTEN;
                    continue;
                }
            }
            ctx->encodeRule->handler(ctx);
            if (ctx->status == CCONV_UNMAPPABLE && ctx->options.substitute && !substituted) {
                fillSubstitute(ctx);
                substituted = true;
                ctx->status = CCONV_OUTPUT_FULL;
                continue;
            }
        }
        if (ctx->status == CCONV_WRITTEN || ctx->status == CCONV_DECODED) continue;
        return ctx->status;
    }
}

extern "C" CCONV_EXPORT int CCONV_CALL cconvTermConvert(CconvContext *ctx) {
    if (!ctx) return CCONV_FAILURE;
    if (!ruleBound(ctx->encodeRule)) return ctx->status = CCONV_DONE;
    // The final call writes and reads no input: a host may have let it go.
    if (!outputValid(ctx)) return ctx->status = CCONV_FAILURE;
    ctx->status = CCONV_FINAL;
    ctx->encodeRule->handler(ctx);
    return ctx->status;
}
