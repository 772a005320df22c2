// The generic writer: the chosen code as one or more units, line ends in the
// requested form, and the second code point of a pair.
#include <cstdlib>

#include "codec/codec.h"
#include "core/ids.h"

namespace {

// Line-end units by newlineForm; a width-1 destination has no U+2028/U+2029.
struct LineEnd {
    std::uint32_t first;
    std::uint32_t second;  // 0 = one unit
};

LineEnd lineEndFor(std::int32_t form, unsigned width) {
    switch (form) {
    case CCONV_NEWLINE_CR: return {13, 0};
    case CCONV_NEWLINE_LF: return {10, 0};
    case CCONV_NEWLINE_LS: return width == 1 ? LineEnd{13, 10} : LineEnd{0x2028, 0};
    case CCONV_NEWLINE_PS: return width == 1 ? LineEnd{13, 10} : LineEnd{0x2029, 0};
    default: return {13, 10};
    }
}

// Where the output stood before a code of several units: a unit that fails
// takes the whole code back, and its counted units with it, so that the
// output and writtenCount do not depend on how much room the host gave.
struct Mark {
    std::int32_t outputPos;
    std::int32_t writtenCount;
};

Mark markOf(const CconvContext *ctx) { return {ctx->outputPos, ctx->writtenCount}; }

void takeBack(CconvContext *ctx, Mark mark) {
    ctx->outputPos = mark.outputPos;
    ctx->writtenCount = mark.writtenCount;
}

}  // namespace

int writeUnit(CconvContext *ctx, EncodeTransform transform, OutputHook hook, std::uint32_t value,
              unsigned width) {
    if (transform) value = transform(value);
    if (hook) return hook(ctx, value);
    // A unit of width 0 (a substitute without a code) touches no byte, and the
    // host may have given no buffer at all.
    unsigned char *p = nullptr;
    if (width && !(p = reserveOutput(ctx, width))) return 0;
    for (unsigned i = 0; i < width; ++i) {
        // Byte i counted from the least significant end; units wider than the
        // value are padded with zeros.
        unsigned shift = 8 * i;
        unsigned char b = shift < 32 ? static_cast<unsigned char>(value >> shift) : 0;
        if (ctx->options.dstBigEndian)
            p[width - 1 - i] = b;
        else
            p[i] = b;
    }
    commitOutput(ctx, width, 1);
    ctx->status = CCONV_WRITTEN;
    return 1;
}

int writeSequence(CconvContext *ctx, EncodeTransform transform, OutputHook hook, std::uint32_t value,
                  unsigned width) {
    unsigned size = ctx->dstSequenceSize;
    if (width == 0 || size < width) {
        ctx->status = CCONV_FAILURE;
        return 0;
    }
    auto *bytes = static_cast<unsigned char *>(std::malloc(size));
    if (!bytes) {
        ctx->status = CCONV_FAILURE;
        return 0;
    }
    for (unsigned i = 0; i < size; ++i) {
        unsigned shift = 8 * i;
        bytes[size - 1 - i] = shift < 32 ? static_cast<unsigned char>(value >> shift) : 0;
    }
    Mark saved = markOf(ctx);
    int ok = 1;
    for (unsigned u = 0; u + width <= size && ok; u += width) {
        std::uint32_t unit = 0;
        for (unsigned k = 0; k < width; ++k) unit = (unit << 8) | bytes[u + k];
        ok = writeUnit(ctx, transform, hook, unit, width);
    }
    if (!ok) takeBack(ctx, saved);
    std::free(bytes);
    return ok;
}

int writeCode(CconvContext *ctx, EncodeTransform transform, OutputHook hook) {
    // JIS X 0213 codes carry the plane in bit 16 but are written two bytes wide.
    unsigned width = ctx->dstSetId == kIdJisX0213 ? 2 : ctx->dstWidth;
    Mark saved = markOf(ctx);
    int ok;
    if (ctx->dstSequenceSize != 0) {
        ok = writeSequence(ctx, transform, hook, ctx->dstCode, width);
        if (ok && ctx->secondCodePoint != 0) {
            ok = writeSequence(ctx, transform, hook, ctx->secondCodePoint, width);
            if (!ok) takeBack(ctx, saved);
        }
        return ok;
    }
    if (!ctx->options.foldNewlines || ctx->dstCode != 13) {
        ok = writeUnit(ctx, transform, hook, ctx->dstCode, width);
        if (ok && ctx->secondCodePoint != 0) {
            ok = writeUnit(ctx, transform, hook, ctx->secondCodePoint, width);
            if (!ok) takeBack(ctx, saved);
        }
        return ok;
    }
    LineEnd end = lineEndFor(ctx->options.newlineForm, width);
    ok = writeUnit(ctx, transform, hook, end.first, width);
    if (ok && end.second != 0) ok = writeUnit(ctx, transform, hook, end.second, width);
    // A line end of two units is written whole or not at all.
    if (!ok) takeBack(ctx, saved);
    return ok;
}
