// ISO-10646-UCS-2: 16-bit units read through the source charset's own code
// sets; on output, numeric character references for what UCS-2 or the
// Windows-31J repertoire cannot carry.
#include <cstdio>

#include "charset/store.h"
#include "core/ids.h"
#include "unicode/rules.h"
#include "unicode/unicode.h"

namespace {

constexpr ByteOrderMark kMarks[] = {
    {{0xFE, 0xFF}, 2, 1},
    {{0xFF, 0xFE}, 2, 0},
};

unsigned ucs2Bytes(std::uint32_t value, bool bigEndian, unsigned char *out, unsigned *units) {
    if (!isUnicodeScalar(value)) return 0;
    writeUnitAt(out, value & 0xFFFF, 2, bigEndian);
    *units = 1;
    return 2;
}

// Whether the current character is one Windows-31J text could hold. The
// tables are loaded for the test: judged only by those some other
// conversion happened to load, the same text would come out with or without
// references depending on what the process did before. A table that cannot
// be loaded maps every code point to itself, as everywhere.
bool insideWindows31j(const CconvContext *ctx) {
    switch (ctx->srcSetId) {
    case kIdJisX0201Latin:
    case kIdJisX0201Kana:
    case kIdJisX0208:
    case kIdJisX0208Windows:
    case kIdNecExt:
    case kIdIbmExt:
        return true;
    default:
        break;
    }
    const std::uint32_t d = ctx->dstCode;
    if (d >= 0xE000 && d <= 0xF8FF) return d <= 0xE758;  // the user-defined area it maps
    if (d >= 0xFF00 && d <= 0xFFFE)
        return (d >= 0xFF01 && d <= 0xFF5E) || (d >= 0xFF61 && d <= 0xFF9F) ||
               (d >= 0xFFE0 && d <= 0xFFE2) || d == 0xFFE5;
    if (d == ctx->narrowSubstCode || d == ctx->wideSubstCode) return true;

    const Charset *windows31j = findById<Charset>(ruleStore().charsets, kIdWindows31j);
    if (!windows31j || !windows31j->codeSets) return false;
    const PtrList *sets = windows31j->codeSets;
    for (std::size_t i = 0; i < sets->count; ++i) {
        const CodeSet *set = ptrListAt<const CodeSet>(sets, i);
        if (!set || set->kind == kKindUser) continue;
        CodeTable *table = set->fromUnicode;
        std::uint32_t value = ctx->codePoint;
        if (table && codeTableEnsureLoaded(table) &&
            !codeTableEntry(table, ctx->codePoint, &value))
            continue;
        if (value != 0) return true;
    }
    return false;
}

// value as "&#xHEX;" (reference mode 1) or "&#DEC;", one 16-bit unit per
// character. It must leave room behind it: one that would end exactly at
// the capacity does not fit.
int writeReference(CconvContext *ctx, std::uint32_t value) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, ctx->options.referenceMode == 1 ? "&#x%X;" : "&#%u;",
                                     static_cast<unsigned>(value));
    unsigned char *out = length > 0 ? reserveOutput(ctx, 2 * std::int64_t(length) + 1) : nullptr;
    if (!out) {
        ctx->status = CCONV_OUTPUT_FULL;
        return 0;
    }
    const bool bigEndian = ctx->options.dstBigEndian != 0;
    for (int i = 0; i < length; ++i)
        writeUnitAt(out + 2 * i, static_cast<unsigned char>(text[i]), 2, bigEndian);
    commitOutput(ctx, 2 * std::int64_t(length), unsigned(length));
    ctx->status = CCONV_WRITTEN;
    return 1;
}

int ucs2Unit(CconvContext *ctx, std::uint32_t value) {
    if (ctx->options.referenceMode && !insideWindows31j(ctx) && isUnicodeScalar(value))
        return writeReference(ctx, value);
    return writeUnicodeValue(ctx, ucs2Bytes, value);
}

}  // namespace

void decodeUcs2(CconvContext *ctx) {
    if (!unicodeDecodeFrame(ctx, kMarks)) return;
    // UCS-2 has no surrogates: such a unit names no character.
    const std::int32_t start = ctx->inputPos;
    if (inputLeft(ctx) >= 2) {
        const std::uint32_t unit = readUnitAt(ctx->input + start, 2, ctx->srcBigEndian != 0);
        if (!isUnicodeScalar(unit)) return rejectCharacter(ctx, start, start + 2);
    }
    decodeStep(ctx, nullptr);
    // Control characters that a table leaves unmapped keep their own value.
    if (ctx->status == CCONV_DECODED && ctx->codePoint == 0) ctx->codePoint = ctx->rawValue;
}

void encodeUcs2(CconvContext *ctx) {
    if (!writePendingMark(ctx, ucs2Bytes)) return;
    if (isStrayTagCharacter(ctx)) {
        ctx->status = CCONV_WRITTEN;
        return;
    }
    const bool retry = ctx->status == CCONV_OUTPUT_FULL;
    const int found = encodeLookup(ctx);
    // Read after the lookup: the EUC, ISO-2022-JP and OASYS decoders leave the
    // code point for it to derive (before, U+20B9F from EUC was cut to 0B9F).
    const std::uint32_t cp = ctx->codePoint;
    // What UCS-2 cannot carry becomes a reference when the host asked for them.
    const bool asReference = ctx->options.referenceMode && cp >= 0x10000 && cp <= 0x10FFFF;
    if (found) {
        if (asReference)
            writeReference(ctx, cp);
        else if (cp > 0xFFFF && !retry)
            ctx->status = CCONV_UNMAPPABLE;
        else
            writeCode(ctx, nullptr, ucs2Unit);  // on a retry: the code that did not fit, or a substitute
        return;
    }
    if (ctx->status == CCONV_UNMAPPABLE && asReference) writeReference(ctx, cp);
}
