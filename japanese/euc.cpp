// Placeholder until this family lands.
#include "codec/codec.h"
#include "codec/rules.h"

void destEucJp(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
void destEucJis2004(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
void constEucJp(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
void destEucJpFix(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
void constEucJpFix(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
