// UTF-16: 16-bit units in either byte order, surrogate pairs for the
// supplementary planes.
#include "unicode/rules.h"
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

inline UnicodeRead readUtf16(const CconvContext *ctx, std::int32_t pos) {
    const bool bigEndian = ctx->srcBigEndian != 0;
    const std::int32_t left = ctx->inputSize - pos;
    if (left < 2) return {ReadStatus::kShort, pos, 0, 0};
    const std::uint32_t u1 = readUnitAt(ctx->input + pos, 2, bigEndian);
    // A JIS X 0213 base and its combining mark travel as one character.
    if (!isHighSurrogate(u1) && !isLowSurrogate(u1)) return joinNextUnit(ctx, u1, pos + 2, 2);
    // A surrogate without its partner: only this unit is bad, the next one
    // starts the next character. A low unit never starts one, so a pair stored
    // the wrong way round is two bad units, as every strict reader has it.
    const UnicodeRead broken{ReadStatus::kBroken, pos + 2, 0, 0};
    if (isLowSurrogate(u1)) return broken;
    if (left < 4) return {ReadStatus::kShort, pos, 0, 0};
    const std::uint32_t u2 = readUnitAt(ctx->input + pos + 2, 2, bigEndian);
    if (isLowSurrogate(u2)) return {ReadStatus::kValue, pos + 4, fromPair(u1, u2), 0};
    return broken;
}

}  // namespace

void decodeUtf16(CconvContext *ctx) { unicodeDecode<readUtf16>(ctx, kMarks); }

void encodeUtf16(CconvContext *ctx) { unicodeEncode(ctx, utf16Bytes, utf16Unit); }
