// How the Japanese decode rules settle one call: a character found, more
// input needed, or one byte rejected. Each rule reads bytes from `start`
// and settles through exactly one of these.
#pragma once

#include <cstdint>

#include "LunZAV43.h"
#include "charset/model.h"
#include "codec/codec.h"

// The character of `length` bytes at `start` belongs to `set`. codePoint may
// be 0: the encode step then derives it from `code` through the set.
inline void decodedCharacter(CconvContext *ctx, std::int32_t start, std::int32_t length,
                             const CodeSet *set, std::uint32_t raw, std::uint32_t code,
                             std::uint32_t codePoint = 0) {
    ctx->srcSetId = set->id;
    ctx->srcSetKind = set->kind;
    ctx->rawValue = raw;
    ctx->srcCode = code;
    ctx->codePoint = codePoint;
    ctx->inputPos = start + length;
    countDecoded(ctx);
    ctx->status = CCONV_DECODED;
}

// The input ends inside the character at `start`: nothing is consumed.
inline void needMoreInput(CconvContext *ctx, std::int32_t start) {
    ctx->inputPos = start;
    ctx->status = CCONV_NEED_INPUT;
}

// The bytes at `start` are no character. Only the first byte is consumed, so
// that a bad lead byte never swallows the character after it.
inline void rejectByte(CconvContext *ctx, std::int32_t start) {
    ctx->inputPos = start + 1;
    ctx->status = CCONV_INVALID_INPUT;
}

// Byte `i` of the input when it exists (start <= i < inputSize).
inline bool inputByte(const CconvContext *ctx, std::int32_t i, std::uint32_t *byte) {
    if (i < 0 || i >= ctx->inputSize || !ctx->input) return false;
    *byte = ctx->input[i];
    return true;
}

// The source charset's own code set with this id, or null.
inline const CodeSet *sourceCodeSet(const CconvContext *ctx, std::int32_t id) {
    return ctx->srcCharset ? findById<CodeSet>(ctx->srcCharset->codeSets, id) : nullptr;
}

// Any registered code set with this id, or null.
inline const CodeSet *registeredCodeSet(std::int32_t id) {
    return ruleStoreCodeSet(id);
}
