// UTF-16: 16-bit units in either byte order, surrogate pairs for the
// supplementary planes.
#include "codec/rules.h"
#include "unicode/unicode.h"

namespace {

constexpr ByteOrderMark kMarks[] = {
    {{0xFE, 0xFF}, 2, 1},
    {{0xFF, 0xFE}, 2, 0},
};

constexpr bool isHighSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool isLowSurrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

constexpr std::uint32_t fromPair(std::uint32_t high, std::uint32_t low) {
    return ((high - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
}

unsigned utf16Bytes(std::uint32_t value, bool bigEndian, unsigned char *out, unsigned *units) {
    if (!isUnicodeScalar(value)) return 0;  // a lone surrogate would make the text ill-formed
    if (value < 0x10000) {
        writeUnitAt(out, value, 2, bigEndian);
        *units = 1;
        return 2;
    }
    const std::uint32_t v = value - 0x10000;
    writeUnitAt(out, 0xD800 + (v >> 10), 2, bigEndian);
    writeUnitAt(out + 2, 0xDC00 + (v & 0x3FF), 2, bigEndian);
    *units = 2;
    return 4;
}

int utf16Unit(CconvContext *ctx, std::uint32_t value) { return writeUnicodeValue(ctx, utf16Bytes, value); }

}  // namespace

void destUtf16(CconvContext *ctx) {
    if (!unicodeDecodeFrame(ctx, kMarks)) return;
    const std::int32_t start = ctx->inputPos;
    const bool bigEndian = ctx->srcBigEndian != 0;
    if (inputLeft(ctx) < 2) {
        ctx->status = CCONV_NEED_INPUT;
        return;
    }
    const std::uint32_t u1 = readUnitAt(ctx->input + start, 2, bigEndian);
    if (!isHighSurrogate(u1) && !isLowSurrogate(u1)) {
        ctx->inputPos = start + 2;
        // A JIS X 0213 base and its combining mark travel as one character.
        if (inputLeft(ctx) >= 2) {
            const std::uint32_t u2 = readUnitAt(ctx->input + ctx->inputPos, 2, bigEndian);
            if (isCombiningPair(u1, u2)) {
                ctx->secondCodePoint = u2;
                ctx->inputPos += 2;
            }
        }
        classifyUnicode(ctx, u1, start);
        return;
    }
    if (inputLeft(ctx) < 4) {
        ctx->status = CCONV_NEED_INPUT;
        return;
    }
    const std::uint32_t u2 = readUnitAt(ctx->input + start + 2, 2, bigEndian);
    std::uint32_t raw;
    if (isHighSurrogate(u1) && isLowSurrogate(u2)) {
        raw = fromPair(u1, u2);
    } else if (isLowSurrogate(u1) && isHighSurrogate(u2)) {
        raw = fromPair(u2, u1);  // a pair stored the wrong way round still names its character
    } else {
        // A surrogate without its partner: only this unit is bad, the next
        // one starts the next character.
        rejectCharacter(ctx, start, start + 2);
        return;
    }
    ctx->inputPos = start + 4;
    classifyUnicode(ctx, raw, start);
}

void constUtf16(CconvContext *ctx) { unicodeEncode(ctx, utf16Bytes, utf16Unit); }
