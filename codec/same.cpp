// SAME: bytes go through the charsets' own tables, with no byte syntax.
#include "codec/codec.h"
#include "codec/rules.h"

void decodeSame(CconvContext *ctx) { decodeStep(ctx, nullptr); }

void encodeSame(CconvContext *ctx) {
    if (encodeLookupCodes(ctx)) writeCode(ctx, nullptr, nullptr);
}
