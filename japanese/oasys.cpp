// Placeholder until this family lands.
#include "codec/codec.h"
#include "codec/rules.h"

void destOasysWin(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
void destOasysOnline(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
