// The Unicode rule routines; the codec table (frame/registry.cpp) binds rule
// names to them.
#pragma once

#include "LunZAV43.h"

void decodeUcs2(CconvContext *ctx);
void encodeUcs2(CconvContext *ctx);
void decodeUcs4(CconvContext *ctx);
void encodeUcs4(CconvContext *ctx);
void decodeUtf16(CconvContext *ctx);
void encodeUtf16(CconvContext *ctx);
void decodeUtf8(CconvContext *ctx);
void encodeUtf8(CconvContext *ctx);
