// ISO-2022-JP and ISO-2022-JP-2004: 7-bit text switched between code sets by
// escape sequences. Both directions keep their designation in the record, so
// that a context carries all its state between calls.
#include <array>
#include <cstdint>

#include "codec/codec.h"
#include "core/ids.h"
#include "japanese/decode_result.h"
#include "japanese/euc.h"
#include "japanese/rules.h"

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr std::uint32_t kPlane2 = 0x10000;

// inputDesignation after ESC $ ( P: JIS X 0213 plane 2. It stays in force for
// the characters that follow, across calls, until the next escape sequence.
// The flag bit lies above every CharsetId (the largest computed one is below
// 2^24), so the value never equals a code set's id.
constexpr std::int32_t kDesignationPlane2 = 0x40000000 | kIdJisX0213;

// outputState: which plane of JIS X 0213 was designated last.
constexpr std::int32_t kStatePlane1 = 11;
constexpr std::int32_t kStatePlane2 = 12;

struct Escape {
    std::int32_t designation;  // inputDesignation once read
    std::uint8_t size;
    std::array<unsigned char, 4> bytes;
};

constexpr std::array<Escape, 6> kEscapes{{
    {kIdIso646Irv, 3, {kEsc, '(', 'B'}},
    {kIdJisX0201Roman, 3, {kEsc, '(', 'J'}},
    {kIdJisC6226, 3, {kEsc, '$', '@'}},
    {kIdJisX0208, 3, {kEsc, '$', 'B'}},
    {kIdJisX0213, 4, {kEsc, '$', '(', 'Q'}},
    {kDesignationPlane2, 4, {kEsc, '$', '(', 'P'}},
}};

const Escape &escapeFor(std::int32_t designation) {
    for (const Escape &e : kEscapes)
        if (e.designation == designation) return e;
    return kEscapes[0];
}

enum class EscapeMatch { Known, Incomplete, Unknown };

// Matches the escape sequence at `at` against the table.
EscapeMatch readEscape(const CconvContext *ctx, std::int32_t at, const Escape **found) {
    bool incomplete = false;
    for (const Escape &e : kEscapes) {
        std::uint8_t i = 0;
        std::uint32_t b = 0;
        while (i < e.size && inputByte(ctx, at + i, &b) && b == e.bytes[i]) ++i;
        if (i == e.size) {
            *found = &e;
            return EscapeMatch::Known;
        }
        if (at + i >= ctx->inputSize) incomplete = true;  // a prefix of this one, cut off
    }
    return incomplete ? EscapeMatch::Incomplete : EscapeMatch::Unknown;
}

// Appends the escape sequence and records what it designates; 0 (status 22,
// nothing appended, nothing recorded) when it does not fit.
int designate(CconvContext *ctx, const Escape &escape, std::int32_t set, std::int32_t state) {
    if (!appendBytes(ctx, escape.bytes.data(), escape.size, OutputRoom::KeepLastByte)) return 0;
    ctx->outputDesignation = set;
    if (state) ctx->outputState = state;
    return 1;
}

}  // namespace

void decodeIso2022Jp(CconvContext *ctx) {
    std::int32_t start = ctx->inputPos;
    std::uint32_t b = 0;
    if (!inputByte(ctx, start, &b)) {
        ctx->status = CCONV_DONE;
        return;
    }
    while (b == kEsc) {
        const Escape *escape = nullptr;
        switch (readEscape(ctx, start, &escape)) {
        case EscapeMatch::Incomplete:
            return needMoreInput(ctx, start);
        case EscapeMatch::Unknown:
            // A sequence that no input could complete: more input would never
            // help, so the ESC is rejected like any undecodable byte.
            return rejectByte(ctx, start);
        case EscapeMatch::Known:
            break;
        }
        // Read sequences stay applied even when the character after them is cut off.
        ctx->inputDesignation = escape->designation;
        start += escape->size;
        ctx->inputPos = start;
        if (!inputByte(ctx, start, &b)) {
            ctx->status = CCONV_DONE;
            return;
        }
    }
    const bool plane2 = ctx->inputDesignation == kDesignationPlane2;
    const std::int32_t setId = plane2 ? kIdJisX0213 : ctx->inputDesignation;
    const CodeSet *set = nullptr;
    if (ctx->srcCharset && ctx->srcCharset->codeSets) {
        const PtrList *sets = ctx->srcCharset->codeSets;
        for (std::size_t i = 0; i < sets->count && !set; ++i) {
            const CodeSet *s = ptrListAt<CodeSet>(sets, i);
            if (s && s->id == setId && (s->byteNum == 1 || s->byteNum == 2 || s->byteNum == 4)) set = s;
        }
    }
    if (!set) return rejectByte(ctx, start);
    if (set->byteNum == 1) return decodedCharacter(ctx, start, 1, set, b, b);
    // Line ends and tabs stay single bytes inside a two-byte designation.
    if (b == 0x0D || b == 0x0A || b == 0x09) {
        decodedCharacter(ctx, start, 1, set, b, b);
        ctx->srcSetId = kIdIso646Irv;
        ctx->srcSetKind = kKindBase;
        return;
    }
    std::uint32_t b2 = 0;
    if (!inputByte(ctx, start + 1, &b2)) return needMoreInput(ctx, start);
    const std::uint32_t code = ((b << 8) | b2) | (plane2 ? kPlane2 : 0);
    decodedCharacter(ctx, start, 2, set, code, code);
}

void encodeIso2022Jp(CconvContext *ctx) {
    if (ctx->status == CCONV_FINAL) {
        // Return to ASCII unless the output is in it already (nothing encoded
        // counts as not). Recording it makes a repeated final call, or a
        // conversion that goes on afterwards, see the output as it is.
        if (ctx->outputDesignation != kIdIso646Irv &&
            !designate(ctx, escapeFor(kIdIso646Irv), kIdIso646Irv, 0))
            return;
        ctx->status = CCONV_DONE;
        return;
    }
    if (!encodeLookupCodes(ctx)) return;
    std::int32_t set = ctx->dstSetId;
    // jis_x0201latin holds JIS X 0201 Roman read as ASCII (a destination may
    // list it, and Shift_JIS text brings its codes along): its codes are ASCII
    // characters, and under ESC ( J every reader of this form would show 5C
    // and 7E as the yen sign and the overline.
    if (set == kIdJisX0201Latin) set = kIdIso646Irv;
    if (set == kIdJisX0213) {
        const bool plane2 = (ctx->dstCode & kPlane2) != 0;
        const std::int32_t state = plane2 ? kStatePlane2 : kStatePlane1;
        if ((ctx->outputDesignation != kIdJisX0213 || ctx->outputState != state) &&
            !designate(ctx, escapeFor(plane2 ? kDesignationPlane2 : kIdJisX0213), kIdJisX0213, state))
            return;
    } else if (set != ctx->outputDesignation) {
        const Escape *escape = nullptr;
        if (set == kIdJisX0208 && ctx->dstCharsetId == kIdIso2022Jp2004)
            escape = &escapeFor(kIdJisX0213);  // JIS X 0208 characters are plane 1 there
        else if (set == kIdIso646Irv || set == kIdJisX0201Roman || set == kIdJisC6226 || set == kIdJisX0208)
            escape = &escapeFor(set);
        if (!escape) {
            ctx->status = CCONV_UNMAPPABLE;
            ctx->secondCodePoint = 0;  // a substitute stands for the whole character
            return;
        }
        if (!designate(ctx, *escape, set, 0)) return;
    }
    writeCode(ctx, nullptr, nullptr);
}
