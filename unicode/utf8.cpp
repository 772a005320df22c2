// Placeholder until this family lands.
#include "codec/codec.h"
#include "codec/rules.h"

void destUtf8(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
void constUtf8(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
