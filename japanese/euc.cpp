// EUC-JP, EUC-JIS-2004 and EUC-JP-FIX. The decode rules only split bytes and
// name the code set; the encode step derives the code point from the set.
#include "japanese/euc.h"

#include <cstdint>
#include <cstring>

#include "codec/codec.h"
#include "core/ids.h"
#include "japanese/decode_result.h"
#include "japanese/rules.h"

namespace {

constexpr std::uint32_t kSs2 = 0x8E;  // single shift to "jis_x0201kana"
constexpr std::uint32_t kSs3 = 0x8F;  // single shift to the third set
constexpr std::uint32_t kPlane2 = 0x10000;

constexpr std::uint32_t twoByteCode(std::uint32_t b1, std::uint32_t b2) {
    return ((b1 & 0x7F) << 8) | (b2 & 0x7F);
}

// Reports the character when the source charset lists its set.
void deliver(CconvContext *ctx, std::int32_t start, std::int32_t length, std::int32_t setId,
             std::uint32_t code) {
    const CodeSet *set = sourceCodeSet(ctx, setId);
    if (!set) return rejectByte(ctx, start);
    decodedCharacter(ctx, start, length, set, code, code);
}

// The packed form: G1 is the two-byte set, G2 the kana after SS2, G3 the
// third set after SS3 ("jis_x0212-1990", or JIS X 0213 plane 2).
void decodePacked(CconvContext *ctx, std::int32_t third) {
    const std::int32_t twoByte = third == kIdJisX0213 ? kIdJisX0213 : kIdJisX0208;
    const std::int32_t start = ctx->inputPos;
    std::uint32_t b1 = 0, b2 = 0, b3 = 0;
    if (!inputByte(ctx, start, &b1)) {
        ctx->status = CCONV_DONE;
        return;
    }
    if (b1 >= 0xA0) {
        if (!inputByte(ctx, start + 1, &b2)) return needMoreInput(ctx, start);
        if (b2 < 0xA0) return rejectByte(ctx, start);
        return deliver(ctx, start, 2, twoByte, twoByteCode(b1, b2));
    }
    if (b1 == kSs2) {
        if (!inputByte(ctx, start + 1, &b2)) return needMoreInput(ctx, start);
        if (b2 < 0xA0) return rejectByte(ctx, start);
        return deliver(ctx, start, 2, kIdJisX0201Kana, b2);
    }
    if (b1 == kSs3) {
        if (!inputByte(ctx, start + 1, &b2) || !inputByte(ctx, start + 2, &b3))
            return needMoreInput(ctx, start);
        if (b2 < 0xA0 || b3 < 0xA0) return rejectByte(ctx, start);
        const std::uint32_t code = twoByteCode(b2, b3) | (third == kIdJisX0213 ? kPlane2 : 0);
        return deliver(ctx, start, 3, third, code);
    }
    // 7F too: the encoder writes U+007F as that byte.
    if (b1 <= 0x7F) return deliver(ctx, start, 1, kIdIso646Irv, b1);
    rejectByte(ctx, start);  // the C1 bytes other than the single shifts
}

// Rows 7F-98 are the JIS form of the Shift_JIS leads F0-FC (user-defined and
// vendor areas); their bytes would fall outside the EUC ranges.
constexpr bool eucRowWritable(std::uint32_t hi) { return hi < 0x7F || hi > 0x98; }

int finish(CconvContext *ctx, const unsigned char *bytes, std::size_t count, OutputRoom room) {
    if (!appendBytes(ctx, bytes, count, room)) return 0;
    countWritten(ctx);
    ctx->status = CCONV_WRITTEN;
    return 1;
}

int unwritable(CconvContext *ctx) {
    ctx->status = CCONV_UNMAPPABLE;
    return 0;
}

}  // namespace

int appendBytes(CconvContext *ctx, const unsigned char *bytes, std::size_t count, OutputRoom room) {
    const std::int64_t spare = room == OutputRoom::KeepLastByte ? 1 : 0;
    unsigned char *out = reserveOutput(ctx, std::int64_t(count) + spare);
    if (!out) return 0;
    std::memcpy(out, bytes, count);
    commitOutput(ctx, std::int64_t(count), 0);
    return 1;
}

int eucWriteCode(CconvContext *ctx, std::uint32_t code) {
    const unsigned char hi = static_cast<unsigned char>(code >> 8), lo = static_cast<unsigned char>(code);
    const unsigned char hi8 = hi | 0x80, lo8 = lo | 0x80;
    switch (ctx->dstSetId) {
    case kIdIso646Irv: {
        const unsigned char b[] = {lo};
        return finish(ctx, b, 1, OutputRoom::KeepLastByte);
    }
    case kIdJisX0201Kana: {
        const unsigned char b[] = {kSs2, lo};
        return finish(ctx, b, 2, OutputRoom::KeepLastByte);
    }
    case kIdJisX0208: {
        if (!eucRowWritable(hi)) return unwritable(ctx);
        const unsigned char b[] = {hi8, lo8};
        return finish(ctx, b, 2, OutputRoom::KeepLastByte);
    }
    case kIdJisX0213:
        if (!(code & kPlane2)) {
            const unsigned char b[] = {hi8, lo8};
            return finish(ctx, b, 2, OutputRoom::KeepLastByte);
        }
        [[fallthrough]];
    case kIdJisX0212: {
        const unsigned char b[] = {kSs3, hi8, lo8};
        return finish(ctx, b, 3, OutputRoom::KeepLastByte);
    }
    default:
        return unwritable(ctx);
    }
}

int eucFixWriteCode(CconvContext *ctx, std::uint32_t code) {
    const unsigned char hi = static_cast<unsigned char>(code >> 8), lo = static_cast<unsigned char>(code);
    switch (ctx->dstSetId) {
    case kIdIso646Irv:
    case kIdJisX0201Kana: {
        const unsigned char b[] = {0x00, lo};
        return finish(ctx, b, 2, OutputRoom::FillToEnd);
    }
    case kIdJisX0208: {
        if (!eucRowWritable(hi)) return unwritable(ctx);
        const unsigned char b[] = {static_cast<unsigned char>(hi | 0x80), static_cast<unsigned char>(lo | 0x80)};
        return finish(ctx, b, 2, OutputRoom::FillToEnd);
    }
    case kIdJisX0212: {
        // The second byte keeps its eighth bit clear: that tells the set apart.
        const unsigned char b[] = {static_cast<unsigned char>(hi | 0x80), lo};
        return finish(ctx, b, 2, OutputRoom::FillToEnd);
    }
    default:
        return unwritable(ctx);
    }
}

void decodeEucJp(CconvContext *ctx) { decodePacked(ctx, kIdJisX0212); }

void decodeEucJis2004(CconvContext *ctx) { decodePacked(ctx, kIdJisX0213); }

// Every character is two bytes: 00 and a one-byte code, or a two-byte code
// whose second byte's eighth bit tells "jis_x0208-1990" (set) from
// "jis_x0212-1990" (clear).
void decodeEucJpFix(CconvContext *ctx) {
    const std::int32_t start = ctx->inputPos;
    std::uint32_t b1 = 0, b2 = 0;
    if (!inputByte(ctx, start, &b1)) {
        ctx->status = CCONV_DONE;
        return;
    }
    if (!inputByte(ctx, start + 1, &b2)) return needMoreInput(ctx, start);
    if (b1 == 0x00) {
        if (b2 >= 0xA0) return deliver(ctx, start, 2, kIdJisX0201Kana, b2);
        if (b2 <= 0x7F) return deliver(ctx, start, 2, kIdIso646Irv, b2);
        return rejectByte(ctx, start);
    }
    if (b1 < 0xA0) return rejectByte(ctx, start);
    if (b2 >= 0xA0) return deliver(ctx, start, 2, kIdJisX0208, twoByteCode(b1, b2));
    if (b2 >= 0x21 && b2 <= 0x7E) return deliver(ctx, start, 2, kIdJisX0212, ((b1 & 0x7F) << 8) | b2);
    rejectByte(ctx, start);
}

// Serves both packed rows: the destination code set picks the bytes.
void encodeEucJp(CconvContext *ctx) {
    if (encodeLookupCodes(ctx)) writeCode(ctx, nullptr, eucWriteCode);
}

void encodeEucJpFix(CconvContext *ctx) {
    if (encodeLookupCodes(ctx)) writeCode(ctx, nullptr, eucFixWriteCode);
}
