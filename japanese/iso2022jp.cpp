// Placeholder until this family lands.
#include "codec/codec.h"
#include "codec/rules.h"

void destIso2022Jp(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
void constIso2022Jp(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
