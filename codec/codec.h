// The rule contract and the table-driven steps that the built-in rules share.
//
// A rule is a function of the conversion record; it reports only through the
// record's fields, above all `status`. The conversion loop (frame/convert.cpp)
// calls one decode rule and then one encode rule per character.
//
// Decode rules ("dest..." rows)
//   Called with status 21 or 12 and inputPos < inputSize, or with 31 when the
//   host has said that no input follows inputSize (the final piece): then no
//   character may wait for what could follow it. The loop has cleared
//   rawValue, srcCode, codePoint, dstCode, dstWidth, dstSequenceSize and
//   secondCodePoint before the call.
//   Reads:  input, inputPos, inputSize, srcCharset, srcBigEndian,
//           srcSkipInvalid (and srcCheckMark, inputDesignation where a rule
//           keeps state).
//   Leaves one of:
//     11  one character decoded: srcSetId, srcSetKind, rawValue, srcCode set;
//         codePoint set, or left 0 for the encode step to derive from srcCode
//         through the code set srcSetId; optionally secondCodePoint;
//         inputPos advanced past the character; decodedCount + 1.
//     12  the input ends inside a character, or (not in the final piece) on a
//         whole character that a combining mark may still join, which then
//         stays in codePoint as a hint: inputPos unchanged.
//     13  the bytes at inputPos are no character. Without srcSkipInvalid a
//         multi-byte rule consumes exactly one byte, the Unicode rules and the
//         table-driven step none. With it, inputPos is past what is skipped:
//         one ill-formed unit or sequence (a UTF-8 maximal subpart), a
//         Shift_JIS pair whole unless its trail byte is ASCII, else one byte.
//      0  no byte left.
//
// Encode rules ("const..." rows)
//   Called with status 11 (a decoded character), 22 (a code is already chosen:
//   write it without a new lookup) or 31 (the final call, from
//   cconvTermConvert).
//   Reads:  status, srcSetId, rawValue, srcCode, codePoint, secondCodePoint,
//           dstCharset, output, outputPos, outputSize, options.
//   Leaves one of:
//     21  written: outputPos and writtenCount advanced.
//     22  output full: nothing of this character stays written or counted.
//     23  the character has no code in the destination.
//      0  after the final call.
//      1  writing a multi-unit code failed.
//
// Neither kind allocates per character; writeSequence is the one exception.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LunZAV43.h"
#include "charset/model.h"

using RuleHandler = void (*)(CconvContext *ctx);

// One row of the codec table.
struct CodecEntry {
    char name[kNameSize];
    RuleHandler handler;
};

// Decode transform: the value read to the code in the set; 0 = no code.
using DecodeTransform = std::uint32_t (*)(std::uint32_t value);
// Encode transform: the code to the value actually written.
using EncodeTransform = std::uint32_t (*)(std::uint32_t value);
// Output hook: writes a value in its own form and sets status 21, 22 or 23;
// returns 1 on success.
using OutputHook = int (*)(CconvContext *ctx, std::uint32_t value);

// A decode rule reads the final piece: nothing follows inputSize. Valid until
// the rule sets a status of its own.
inline bool readingFinalPiece(const CconvContext *ctx) { return ctx->status == CCONV_FINAL; }

// The counters wrap instead of overflowing on very long streams.
inline void countDecoded(CconvContext *ctx) {
    ctx->decodedCount = std::int32_t(std::uint32_t(ctx->decodedCount) + 1u);
}
inline void countWritten(CconvContext *ctx, unsigned units = 1) {
    ctx->writtenCount = std::int32_t(std::uint32_t(ctx->writtenCount) + units);
}

// Bytes left to read; the conversion calls have checked the positions.
inline std::int32_t inputLeft(const CconvContext *ctx) { return ctx->inputSize - ctx->inputPos; }

// The output cursor, the one way every writer puts bytes out: reserve room
// at outputPos, write into it, then commit what was written. Until the
// commit nothing shows: outputPos and writtenCount stay as they were.
//
// The place of n (> 0) more bytes, or null and status 22 when they do not
// fit. A writer that must leave bytes free behind what it writes reserves
// those too and commits fewer.
inline unsigned char *reserveOutput(CconvContext *ctx, std::int64_t n) {
    if (std::int64_t(ctx->outputPos) + n > std::int64_t(ctx->outputSize)) {
        ctx->status = CCONV_OUTPUT_FULL;
        return nullptr;
    }
    return ctx->output + ctx->outputPos;
}
// The n bytes written at the reserved place become output; `units` is what
// they add to writtenCount.
inline void commitOutput(CconvContext *ctx, std::int64_t n, unsigned units) {
    ctx->outputPos = std::int32_t(ctx->outputPos + n);
    countWritten(ctx, units);
}

// A Unicode scalar value: no surrogate code point, nothing above U+10FFFF.
// Nothing else is ever decoded from a Unicode form or written by an encoder.
constexpr bool isUnicodeScalar(std::uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

// Control codes pass the steps even where tables do not map them:
// every value below 32 except 9, 10 and 13, and 127.
int isControlCode(std::uint32_t value);

// The table-driven decode step (codec/decode_step.cpp).
void decodeStep(CconvContext *ctx, DecodeTransform transform);

// The encode step (codec/encode_step.cpp).
int encodeLookup(CconvContext *ctx);
// encodeLookup for encoders that write codes, never code points (the Japanese
// byte forms and SAME): a combining mark that stays beside the chosen code
// (the destination has no single code for base and mark) becomes a code of
// the same set. A mark that the set lacks makes the whole pair unmappable
// (status 23) rather than being written as a code. Whenever no code is chosen
// the mark is dropped from the record, so that a substitute replaces the pair
// whole. 1 when a code is chosen.
int encodeLookupCodes(CconvContext *ctx);
int sameSetOrUserDefined(CconvContext *ctx, const Charset *dst);
int unicodeLookup(CconvContext *ctx, const Charset *dst);
const CodeSet *controlCodeSet(const Charset *dst);

// The generic writer (codec/write.cpp).
int writeCode(CconvContext *ctx, EncodeTransform transform, OutputHook hook);
int writeUnit(CconvContext *ctx, EncodeTransform transform, OutputHook hook,
              std::uint32_t value, unsigned width);
int writeSequence(CconvContext *ctx, EncodeTransform transform, OutputHook hook,
                  std::uint32_t value, unsigned width);

// The JIS X 0213 combining pairs (codec/combining.cpp).
struct CombiningPair {
    std::uint32_t code;
    std::uint32_t first;
    std::uint32_t second;
};
int isCombiningPair(std::uint32_t first, std::uint32_t second);
// Every base of the pair table lies in U+00E6..U+31F7, so a decoder need not
// read ahead for a mark after any other character.
constexpr bool mayStartCombiningPair(std::uint32_t first) { return first >= 0x00E6 && first <= 0x31F7; }
// Whether first is the base of a row: only then may a mark still to come
// change how it is written.
int isCombiningBase(std::uint32_t first);
int isCombiningCode(std::uint32_t code);
int combiningCodeOf(std::uint32_t first, std::uint32_t second, std::uint32_t *code);
int combiningPairOf(std::uint32_t code, std::uint32_t *first, std::uint32_t *second);
