// What the four Unicode forms (UCS-2, UCS-4, UTF-16, UTF-8) share: the decode
// frame with its one-shot byte-order mark step, the classification of a code
// point against the source charset's code sets, language tags in both
// directions, and the encode frame with its mark and unit writers.
//
// Decoding, beyond the contract in codec/codec.h:
//   - 13 leaves inputPos at the character's first byte, or past the whole
//     character when srcSkipInvalid is set; a tag that cancels or overflows
//     stays consumed, since the language has been taken from it.
//   - A language tag (U+E0001 and tag characters) is read only when no source
//     code set holds U+E0001; it sets currentLanguage and delivers the
//     character after it.
// Encoding: every value goes through one form's byte encoder, so the mark, a
// surrogate pair, a UTF-8 sequence and a run of tag characters are each
// written whole or not at all and never counted when they did not fit.
#pragma once

#include <cstdint>
#include <span>

#include "codec/codec.h"

constexpr std::uint32_t kByteOrderMark = 0xFEFF;
constexpr std::uint32_t kTagBegin = 0xE0001;
constexpr std::uint32_t kTagFirst = 0xE0020;   // tag characters carry 0x20..0x7E
constexpr std::uint32_t kTagLast = 0xE007E;
constexpr std::uint32_t kTagCancel = 0xE007F;

// A unit of n bytes at p in the given byte order.
inline std::uint32_t readUnitAt(const unsigned char *p, unsigned n, bool bigEndian) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= std::uint32_t(p[i]) << (8 * (bigEndian ? n - 1 - i : i));
    return v;
}

// Writes value as a unit of n bytes at out in the given byte order.
inline void writeUnitAt(unsigned char *out, std::uint32_t value, unsigned n, bool bigEndian) {
    for (unsigned i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * (bigEndian ? n - 1 - i : i)));
}

// ---- decoding -------------------------------------------------------------

// A byte-order mark as it appears in the input and the order it announces
// (-1: the form has no byte order).
struct ByteOrderMark {
    unsigned char bytes[4];
    unsigned size;
    int bigEndian;
};

// The common start of every decode call: status 0 when no byte is left,
// status 12 while the bytes there may still become a mark, else the mark step
// once. Gives 1 when a character is to be read at inputPos.
int unicodeDecodeFrame(CconvContext *ctx, std::span<const ByteOrderMark> marks);

// One value of a form read at a position, without touching the record.
enum class ReadStatus {
    kShort,      // the input ends inside the value
    kValue,      // raw is the value of [pos, end)
    kBaseAtEnd,  // the same, for a combining base with no whole value after
                 // it yet: a mark in the next piece may still join it
    kBroken,     // no value at pos; a skip resumes at end
};
// Sixteen bytes, so that it comes back in registers.
struct UnicodeRead {
    ReadStatus status;
    std::int32_t end;
    std::uint32_t raw;
    std::uint32_t mark;  // a combining mark that travels with the value, or 0
};
// A form's reader of the value at pos (pos < inputSize), which starts there.
using UnicodeReader = UnicodeRead (*)(const CconvContext *ctx, std::int32_t pos);

// Status 13 for the character at start: consumed only with srcSkipInvalid.
void rejectCharacter(CconvContext *ctx, std::int32_t start, std::int32_t skipTo);

// The look-ahead of the fixed-unit forms after the value raw that ends at
// `end`: a combining mark in the next unit of n bytes joins it as its mark.
inline UnicodeRead joinNextUnit(const CconvContext *ctx, std::uint32_t raw, std::int32_t end, unsigned n) {
    if (!mayStartCombiningPair(raw)) return {ReadStatus::kValue, end, raw, 0};
    if (ctx->inputSize - end < std::int32_t(n))
        return {isCombiningBase(raw) ? ReadStatus::kBaseAtEnd : ReadStatus::kValue, end, raw, 0};
    const std::uint32_t mark = readUnitAt(ctx->input + end, n, ctx->srcBigEndian != 0);
    if (isCombiningPair(raw, mark)) return {ReadStatus::kValue, end + std::int32_t(n), raw, mark};
    return {ReadStatus::kValue, end, raw, 0};
}

// The character read from [start, inputPos) has the value raw: finds the
// source code set that holds it and sets the status. A language tag that raw
// begins is read through the same reader and delivers the character after it.
void classifyUnicode(CconvContext *ctx, std::uint32_t raw, std::int32_t start, UnicodeReader read);

// The decode rule of UCS-4, UTF-16 and UTF-8: the frame, one value through
// the form's reader, then the source code set that holds it. A template, so
// that each form's reader is inlined into its rule.
template <UnicodeReader read>
void unicodeDecode(CconvContext *ctx, std::span<const ByteOrderMark> marks) {
    if (!unicodeDecodeFrame(ctx, marks)) return;
    const std::int32_t pos = ctx->inputPos;
    const UnicodeRead value = read(ctx, pos);
    switch (value.status) {
    case ReadStatus::kShort:
        ctx->status = CCONV_NEED_INPUT;
        return;
    case ReadStatus::kBroken:
        rejectCharacter(ctx, pos, value.end);
        return;
    case ReadStatus::kBaseAtEnd:
        // Outside the final piece the base waits for the mark that may come
        // with the next one: nothing consumed, the base in codePoint as a hint.
        if (readingFinalPiece(ctx)) break;
        ctx->codePoint = value.raw;
        ctx->status = CCONV_NEED_INPUT;
        return;
    case ReadStatus::kValue:
        break;
    }
    ctx->inputPos = value.end;
    if (value.mark) ctx->secondCodePoint = value.mark;
    classifyUnicode(ctx, value.raw, pos, read);
}

// ---- encoding -------------------------------------------------------------

// Bytes of one value in a form, at most 8, into out; 0 when the form cannot
// carry the value. *units is what the value adds to writtenCount.
using ValueEncoder = unsigned (*)(std::uint32_t value, bool bigEndian, unsigned char *out,
                                  unsigned *units);

// The unit writer of a form: writes value whole (status 21), or nothing
// (22 no room, 23 refused).
int writeUnicodeValue(CconvContext *ctx, ValueEncoder encoder, std::uint32_t value);

// Writes the mark while dstWriteMark is set, uncounted. 0 (status 22) when it
// does not fit. A call that retries a mark that did not fit goes on as a
// fresh character (status 11): its lookup had not run.
int writePendingMark(CconvContext *ctx, ValueEncoder encoder);

// A tag character that the source did not hold: it carries no text.
bool isStrayTagCharacter(const CconvContext *ctx);

// Writes the tag of currentLanguage when it differs from what was written
// last; 0 (status 22, nothing written) when the run does not fit.
int languageTagStep(CconvContext *ctx, ValueEncoder encoder);

// The encode rule of UCS-4, UTF-16 and UTF-8: mark, lookup, tag, character.
void unicodeEncode(CconvContext *ctx, ValueEncoder encoder, OutputHook hook);
