// The table-driven decode step: the first code set of the source charset, in
// list order, that accepts the bytes at the input position wins.
#include "codec/codec.h"

namespace {

constexpr unsigned kMaxWidth = 4;

std::uint32_t readValue(const CconvContext *ctx, unsigned n) {
    const unsigned char *p = ctx->input + ctx->inputPos;
    std::uint32_t v = 0;
    if (ctx->srcBigEndian) {
        for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
    } else {
        for (unsigned i = n; i-- > 0;) v = (v << 8) | p[i];
    }
    return v;
}

}  // namespace

int isControlCode(std::uint32_t value) {
    if (value == 127) return 1;
    if (value >= 32 || value == 9 || value == 10 || value == 13) return 0;
    return 1;
}

void decodeStep(CconvContext *ctx, DecodeTransform transform) {
    if (ctx->inputPos >= ctx->inputSize) {
        ctx->status = CCONV_DONE;
        return;
    }
    // Working values per width, so that sets of one width read the bytes once.
    std::uint32_t raw[kMaxWidth + 1] = {}, code[kMaxWidth + 1] = {};
    bool read[kMaxWidth + 1] = {};
    bool incomplete = false;
    const Charset *charset = ctx->srcCharset;
    const PtrList *sets = charset ? charset->codeSets : nullptr;
    for (std::size_t i = 0; sets && i < sets->count; ++i) {
        const CodeSet *set = ptrListAt<CodeSet>(sets, i);
        unsigned n = set->byteNum;
        // A width of 0 would decode without consuming; wider than 4 has no value.
        if (n == 0 || n > kMaxWidth) continue;
        if (inputLeft(ctx) < std::int32_t(n)) {
            incomplete = true;
            continue;
        }
        if (!read[n]) {
            std::uint32_t value = readValue(ctx, n);
            raw[n] = value;
            if (transform && value != 0) {
                std::uint32_t c = transform(value);
                if (c != 0) {
                    code[n] = c;
                    read[n] = true;
                }
            } else {
                code[n] = value;
                read[n] = true;
            }
        }
        if (!read[n]) continue;
        std::uint32_t cp = 0;
        if (set->kind == kKindUser) {
            if (code[n] < set->eudcStart || code[n] - set->eudcStart >= set->eudcCount) continue;
            cp = code[n] - set->eudcStart + 0xE000;
        } else {
            cp = codeTableMap(set->toUnicode, code[n]);
            if (cp == 0 && !isControlCode(code[n])) continue;
        }
        ctx->srcSetId = set->id;
        ctx->srcSetKind = set->kind;
        ctx->rawValue = raw[n];
        ctx->srcCode = code[n];
        ctx->codePoint = cp;
        ctx->inputPos += std::int32_t(n);
        countDecoded(ctx);
        ctx->status = CCONV_DECODED;
        return;
    }
    if (incomplete) {
        ctx->status = CCONV_NEED_INPUT;
        return;
    }
    ctx->status = CCONV_INVALID_INPUT;
    if (ctx->srcSkipInvalid) {
        // Skip the longest width that gave a value, else one byte.
        std::int32_t skip = 1;
        for (unsigned n = kMaxWidth; n > 0; --n)
            if (read[n]) {
                skip = std::int32_t(n);
                break;
            }
        ctx->inputPos += skip;
    }
}
