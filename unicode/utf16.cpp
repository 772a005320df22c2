// Placeholder until this family lands.
#include "codec/codec.h"
#include "codec/rules.h"

void destUtf16(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
void constUtf16(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
