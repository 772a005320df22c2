// Placeholder until the conversion engine lands.
#include "LunZAV43.h"

extern "C" CCONV_EXPORT int CCONV_CALL cconvInitConvert(CconvContext *ctx, const ConvertOptions *,
                                                        const char *) {
    return ctx->status = CCONV_FAILURE;
}
extern "C" CCONV_EXPORT int CCONV_CALL cconvChgCharset(CconvContext *ctx, const SourceOptions *,
                                                       const char *) {
    return ctx->status = CCONV_FAILURE;
}
extern "C" CCONV_EXPORT int CCONV_CALL cconvConvert(CconvContext *ctx) {
    return ctx->status = CCONV_FAILURE;
}
extern "C" CCONV_EXPORT int CCONV_CALL cconvTermConvert(CconvContext *ctx) {
    return ctx->status = CCONV_DONE;
}
