// ISO-10646-UCS-4: one 32-bit unit per character, in either byte order.
#include "codec/rules.h"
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

}  // namespace

// A unit is a scalar value or nothing: a surrogate code point or a value
// above U+10FFFF is refused whole (four bytes).
void destUcs4(CconvContext *ctx) {
    if (!unicodeDecodeFrame(ctx, kMarks)) return;
    const std::int32_t start = ctx->inputPos;
    if (inputLeft(ctx) < 4) {
        ctx->status = CCONV_NEED_INPUT;
        return;
    }
    const std::uint32_t raw = readUnitAt(ctx->input + start, 4, ctx->srcBigEndian != 0);
    ctx->inputPos = start + 4;
    if (!isUnicodeScalar(raw)) return rejectCharacter(ctx, start, ctx->inputPos);
    classifyUnicode(ctx, raw, start);
}

void constUcs4(CconvContext *ctx) { unicodeEncode(ctx, ucs4Bytes, ucs4Unit); }
