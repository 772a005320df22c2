// Placeholder until this family lands.
#include "codec/codec.h"
#include "codec/rules.h"

void destSame(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
void constSame(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
