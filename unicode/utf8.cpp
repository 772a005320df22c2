// UTF-8 as RFC 3629 and Unicode define it: shortest forms of scalar values
// only, in both directions.
#include "unicode/rules.h"
#include "unicode/unicode.h"

namespace {

constexpr ByteOrderMark kMarks[] = {
    {{0xEF, 0xBB, 0xBF}, 3, -1},
};

enum class Sequence { kWhole, kShort, kBroken };

// Bytes of the sequence that lead byte b begins; 0 when b begins none:
// continuation bytes, C0 and C1 (only overlong forms) and F5-FF (beyond
// U+10FFFF, or the old five- and six-byte forms).
constexpr unsigned sequenceLength(unsigned char b) {
    return b < 0x80 ? 1 : b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
}

struct ByteRange {
    unsigned char low, high;
};

// The second byte's range is narrower after four lead bytes: that rules out
// the overlong forms (E0, F0), the surrogates (ED) and values above U+10FFFF
// (F4), so no value needs checking once it is read.
constexpr ByteRange secondByteRange(unsigned char lead) {
    switch (lead) {
    case 0xE0: return {0xA0, 0xBF};
    case 0xED: return {0x80, 0x9F};
    case 0xF0: return {0x90, 0xBF};
    case 0xF4: return {0x80, 0x8F};
    default: return {0x80, 0xBF};
    }
}

// One well-formed sequence at p. kShort: the input ends inside a sequence
// that is valid so far. kBroken: *length is the maximal subpart, the bytes
// that were valid so far (at least the lead byte), so that a skip passes
// over one bad sequence once and never into the character after it.
Sequence readSequence(const unsigned char *p, std::int32_t left, std::uint32_t *value, unsigned *length) {
    constexpr unsigned char kPayload[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    const unsigned n = sequenceLength(p[0]);
    if (n == 0) {
        *length = 1;
        return Sequence::kBroken;
    }
    std::uint32_t v = p[0] & kPayload[n];
    ByteRange range = secondByteRange(p[0]);
    for (unsigned i = 1; i < n; ++i) {
        if (std::int32_t(i) >= left) return Sequence::kShort;
        if (p[i] < range.low || p[i] > range.high) {
            *length = i;
            return Sequence::kBroken;
        }
        v = (v << 6) | (p[i] & 0x3F);
        range = {0x80, 0xBF};
    }
    *value = v;
    *length = n;
    return Sequence::kWhole;
}

unsigned utf8Bytes(std::uint32_t value, bool, unsigned char *out, unsigned *units) {
    if (!isUnicodeScalar(value)) return 0;
    *units = 1;  // a sequence counts as one unit
    if (value < 0x80) {
        out[0] = static_cast<unsigned char>(value);
        return 1;
    }
    constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    const unsigned n = value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
    std::uint32_t v = value;
    for (unsigned i = n - 1; i >= 1; --i) {
        out[i] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        v >>= 6;
    }
    out[0] = static_cast<unsigned char>(kLead[n] | v);
    return n;
}

int utf8Unit(CconvContext *ctx, std::uint32_t value) { return writeUnicodeValue(ctx, utf8Bytes, value); }

inline UnicodeRead readUtf8(const CconvContext *ctx, std::int32_t start) {
    std::uint32_t raw = 0;
    unsigned length = 0;
    switch (readSequence(ctx->input + start, ctx->inputSize - start, &raw, &length)) {
    case Sequence::kShort:
        return {ReadStatus::kShort, start, 0, 0};
    case Sequence::kBroken:
        return {ReadStatus::kBroken, start + std::int32_t(length), 0, 0};
    case Sequence::kWhole:
        break;
    }
    const std::int32_t end = start + std::int32_t(length);
    // A JIS X 0213 base and its combining mark travel as one character; a
    // base whose next character is not whole yet may wait for it.
    if (mayStartCombiningPair(raw)) {
        std::uint32_t mark = 0;
        unsigned markLength = 0;
        const Sequence next = end < ctx->inputSize
                                  ? readSequence(ctx->input + end, ctx->inputSize - end, &mark, &markLength)
                                  : Sequence::kShort;
        if (next == Sequence::kWhole && isCombiningPair(raw, mark))
            return {ReadStatus::kValue, end + std::int32_t(markLength), raw, mark};
        if (next == Sequence::kShort && isCombiningBase(raw)) return {ReadStatus::kBaseAtEnd, end, raw, 0};
    }
    return {ReadStatus::kValue, end, raw, 0};
}

}  // namespace

void decodeUtf8(CconvContext *ctx) { unicodeDecode<readUtf8>(ctx, kMarks); }

void encodeUtf8(CconvContext *ctx) { unicodeEncode(ctx, utf8Bytes, utf8Unit); }
