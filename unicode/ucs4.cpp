// ISO-10646-UCS-4: one 32-bit unit per character, in either byte order.
#include "unicode/rules.h"
#include "unicode/unicode.h"

namespace {

constexpr ByteOrderMark kMarks[] = {
    {{0x00, 0x00, 0xFE, 0xFF}, 4, 1},
    {{0xFF, 0xFE, 0x00, 0x00}, 4, 0},
};

unsigned ucs4Bytes(std::uint32_t value, bool bigEndian, unsigned char *out, unsigned *units) {
    if (!isUnicodeScalar(value)) return 0;
    writeUnitAt(out, value, 4, bigEndian);
    *units = 1;
    return 4;
}

int ucs4Unit(CconvContext *ctx, std::uint32_t value) { return writeUnicodeValue(ctx, ucs4Bytes, value); }

// A unit is a scalar value or nothing: a surrogate code point or a value
// above U+10FFFF is refused whole (four bytes).
inline UnicodeRead readUcs4(const CconvContext *ctx, std::int32_t pos) {
    if (ctx->inputSize - pos < 4) return {ReadStatus::kShort, pos, 0, 0};
    const std::uint32_t raw = readUnitAt(ctx->input + pos, 4, ctx->srcBigEndian != 0);
    if (!isUnicodeScalar(raw)) return {ReadStatus::kBroken, pos + 4, 0, 0};
    // A JIS X 0213 base and its combining mark travel as one character, as in
    // UTF-16 and UTF-8.
    return joinNextUnit(ctx, raw, pos + 4, 4);
}

}  // namespace

void decodeUcs4(CconvContext *ctx) { unicodeDecode<readUcs4>(ctx, kMarks); }

void encodeUcs4(CconvContext *ctx) { unicodeEncode(ctx, ucs4Bytes, ucs4Unit); }
