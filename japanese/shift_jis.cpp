// Placeholder until this family lands.
#include "codec/codec.h"
#include "codec/rules.h"

void destShiftJis(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
void constShiftJis(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
void constShiftJis2004(CconvContext *ctx) { ctx->status = CCONV_FAILURE; }
