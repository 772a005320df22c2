// Placeholder until this family lands.
#include "codec/codec.h"
#include "codec/rules.h"

void destWindows31j(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
void constWindows31j(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
