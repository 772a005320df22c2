// Placeholder until this family lands.
#include "codec/codec.h"
#include "codec/rules.h"

void destUcs2(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
void constUcs2(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
