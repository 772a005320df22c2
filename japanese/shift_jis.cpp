// Shift_JIS and Shift_JIS-2004: one decode routine for both rows, two encode
// routines that differ only in the code arithmetic.
#include "japanese/shift_jis.h"

#include "codec/codec.h"
#include "core/ids.h"
#include "japanese/decode_result.h"
#include "japanese/rules.h"
#include "japanese/sjis_code.h"

bool sjisReadPair(CconvContext *ctx, std::int32_t *start, std::uint32_t *pair) {
    const std::int32_t at = ctx->inputPos;
    std::uint32_t b1 = 0;
    if (!inputByte(ctx, at, &b1)) {
        ctx->status = CCONV_DONE;
        return false;
    }
    if (b1 <= 0x7F) {
        // Every ASCII-range byte is a character, mapped or not (code point 0
        // then), so that control codes pass.
        const CodeSet *latin = registeredCodeSet(kIdJisX0201Latin);
        if (!latin) {
            rejectByte(ctx, at);
            return false;
        }
        decodedCharacter(ctx, at, 1, latin, b1, b1, codeTableMap(latin->toUnicode, b1));
        return false;
    }
    if (b1 >= 0xA1 && b1 <= 0xDF) {
        const CodeSet *kana = registeredCodeSet(kIdJisX0201Kana);
        const std::uint32_t cp = kana ? codeTableMap(kana->toUnicode, b1) : 0;
        if (cp == 0)
            rejectByte(ctx, at);
        else
            decodedCharacter(ctx, at, 1, kana, b1, b1, cp);
        return false;
    }
    // 80, A0 and FD-FF begin no character, so no further byte can help.
    if (!sjis_detail::isLead(b1)) {
        rejectByte(ctx, at);
        ctx->rawValue = b1;
        return false;
    }
    std::uint32_t b2 = 0;
    if (!inputByte(ctx, at + 1, &b2)) {
        needMoreInput(ctx, at);
        return false;
    }
    *start = at;
    *pair = (b1 << 8) | b2;
    return true;
}

void sjisRejectPair(CconvContext *ctx, std::int32_t start, std::uint32_t pair) {
    const std::uint32_t trail = pair & 0xFF;
    rejectByte(ctx, start);
    ctx->rawValue = pair;
    if (ctx->srcSkipInvalid && trail >= 0x80 && sjis_detail::isTrail(trail)) ctx->inputPos = start + 2;
}

// The code sets are the registered ones, not the source charset's list: the
// byte syntax itself says which set a character belongs to.
void decodeShiftJis(CconvContext *ctx) {
    std::int32_t start = 0;
    std::uint32_t s = 0;
    if (!sjisReadPair(ctx, &start, &s)) return;
    const bool x0213 = ctx->srcCharsetId == kIdShiftJis2004;
    const std::uint32_t j = x0213 ? jisFromSjis2004(s) : jisFromSjis(s);
    const CodeSet *set = registeredCodeSet(x0213 ? kIdJisX0213 : kIdJisX0208);
    if (j == 0 || !set) return sjisRejectPair(ctx, start, s);
    std::uint32_t cp = 0, second = 0;
    // JIS X 0213 characters that Unicode spells as base and mark need no table.
    if (!(x0213 && combiningPairOf(j, &cp, &second))) cp = codeTableMap(set->toUnicode, j);
    if (cp == 0) return sjisRejectPair(ctx, start, s);
    decodedCharacter(ctx, start, 2, set, s, j, cp);
    ctx->secondCodePoint = second;
}

void encodeShiftJis(CconvContext *ctx) {
    if (encodeLookupCodes(ctx)) writeCode(ctx, sjisFromJis, nullptr);
}

void encodeShiftJis2004(CconvContext *ctx) {
    if (encodeLookupCodes(ctx)) writeCode(ctx, sjisFromJis2004, nullptr);
}
