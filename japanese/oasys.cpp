// OASYS: two decode rules. Their encode rows reuse the WINDOWS31J and SAME
// routines (frame/registry.cpp).
#include <cstdint>

#include "codec/codec.h"
#include "core/ids.h"
#include "japanese/decode_result.h"
#include "japanese/rules.h"
#include "japanese/sjis_code.h"

// The source charset's own code sets, read as Shift_JIS: two-byte values
// become JIS-form codes before the tables see them.
void decodeOasysWin(CconvContext *ctx) { decodeStep(ctx, jisFromSjis); }

// Every character is two bytes; the first byte says the set. The second byte
// is taken as it is.
void decodeOasysOnline(CconvContext *ctx) {
    const std::int32_t start = ctx->inputPos;
    std::uint32_t b1 = 0, b2 = 0;
    if (!inputByte(ctx, start, &b1)) {
        ctx->status = CCONV_DONE;
        return;
    }
    // 01-20 start no character: line ends are not single bytes in this form.
    if (b1 >= 0x01 && b1 <= 0x20) return rejectByte(ctx, start);
    if (!inputByte(ctx, start + 1, &b2)) return needMoreInput(ctx, start);
    std::int32_t setId;
    std::uint32_t code;
    if (b1 >= 0x80) {
        setId = kIdOasysExt;
        code = ((b1 & 0x7F) << 8) | b2;
    } else if (b1 == 0x00) {
        setId = b2 < 0xA0 ? kIdJisX0201Latin : kIdJisX0201Kana;
        code = b2;
    } else {
        setId = kIdJisC6226;
        code = (b1 << 8) | b2;
    }
    const CodeSet *set = sourceCodeSet(ctx, setId);
    if (!set) return rejectByte(ctx, start);
    decodedCharacter(ctx, start, 2, set, code, code);
}
