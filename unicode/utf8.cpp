// UTF-8, with the historical five- and six-byte forms.
#include "codec/rules.h"
#include "unicode/unicode.h"

namespace {

constexpr ByteOrderMark kMarks[] = {
    {{0xEF, 0xBB, 0xBF}, 3, -1},
};

enum class Sequence { kWhole, kShort, kBroken };

// Bytes of the sequence that lead byte b begins; below C0 a byte stands for itself.
constexpr unsigned sequenceLength(unsigned char b) {
    return b >= 0xFC ? 6 : b >= 0xF8 ? 5 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

// Overlong forms are read as the value they spell (C0 80 is NUL, as some
// writers store it); a lead byte must be followed by continuation bytes.
Sequence readSequence(const unsigned char *p, std::int32_t left, std::uint32_t *value, unsigned *length) {
    constexpr unsigned char kPayload[] = {0, 0xFF, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    const unsigned n = sequenceLength(p[0]);
    std::uint32_t v = p[0] & kPayload[n];
    for (unsigned i = 1; i < n; ++i) {
        if (std::int32_t(i) >= left) return Sequence::kShort;
        if ((p[i] & 0xC0) != 0x80) return Sequence::kBroken;
        v = (v << 6) | (p[i] & 0x3F);
    }
    *value = v;
    *length = n;
    return Sequence::kWhole;
}

unsigned utf8Bytes(std::uint32_t value, bool, unsigned char *out, unsigned *units) {
    if (value >= 0x80000000u) return 0;
    *units = 1;  // a sequence counts as one unit
    if (value < 0x80) {
        out[0] = static_cast<unsigned char>(value);
        return 1;
    }
    constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    const unsigned n = value < 0x800 ? 2 : value < 0x10000 ? 3 : value < 0x200000 ? 4 : value < 0x4000000 ? 5 : 6;
    std::uint32_t v = value;
    for (unsigned i = n - 1; i >= 1; --i) {
        out[i] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        v >>= 6;
    }
    out[0] = static_cast<unsigned char>(kLead[n] | v);
    return n;
}

int utf8Unit(CconvContext *ctx, std::uint32_t value) { return writeUnicodeValue(ctx, utf8Bytes, value); }

}  // namespace

void destUtf8(CconvContext *ctx) {
    if (!unicodeDecodeFrame(ctx, kMarks)) return;
    const std::int32_t callStart = ctx->inputPos;
    std::int32_t start = callStart;
    // FE and FF never occur in UTF-8; they are passed over.
    while (start < ctx->inputSize && (ctx->input[start] == 0xFE || ctx->input[start] == 0xFF)) ++start;
    if (start >= ctx->inputSize) {
        ctx->status = CCONV_NEED_INPUT;
        return;
    }
    std::uint32_t raw = 0;
    unsigned length = 0;
    switch (readSequence(ctx->input + start, ctx->inputSize - start, &raw, &length)) {
    case Sequence::kShort:
        ctx->inputPos = callStart;
        ctx->status = CCONV_NEED_INPUT;
        return;
    case Sequence::kBroken:
        // Only the lead byte is bad: what follows it is read again.
        rejectCharacter(ctx, start, start + 1);
        return;
    case Sequence::kWhole:
        break;
    }
    ctx->inputPos = start + std::int32_t(length);
    // A JIS X 0213 base and its combining mark travel as one character; a
    // base whose next character is not whole yet waits for it.
    if (mayStartCombiningPair(raw)) {
        std::uint32_t mark = 0;
        unsigned markLength = 0;
        const Sequence next = ctx->inputPos < ctx->inputSize
                                  ? readSequence(ctx->input + ctx->inputPos, inputLeft(ctx), &mark, &markLength)
                                  : Sequence::kShort;
        if (next == Sequence::kWhole && isCombiningPair(raw, mark)) {
            ctx->secondCodePoint = mark;
            ctx->inputPos += std::int32_t(markLength);
        } else if (next == Sequence::kShort && holdForMark(ctx, raw, callStart)) {
            return;
        }
    }
    classifyUnicode(ctx, raw, start);
}

void constUtf8(CconvContext *ctx) { unicodeEncode(ctx, utf8Bytes, utf8Unit); }
