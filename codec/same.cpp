// SAME: bytes go through the charsets' own tables, with no byte syntax.
#include "codec/codec.h"
#include "codec/rules.h"

void destSame(CconvContext *ctx) { decodeStep(ctx, nullptr); }

void constSame(CconvContext *ctx) {
    if (encodeLookup(ctx)) writeCode(ctx, nullptr, nullptr);
}
