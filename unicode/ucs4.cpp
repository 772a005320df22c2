// Placeholder until this family lands.
#include "codec/codec.h"
#include "codec/rules.h"

void destUcs4(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
void constUcs4(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
