// The Japanese rule routines; the codec table (frame/registry.cpp) binds rule
// names to them.
#pragma once

#include "LunZAV43.h"

// japanese/shift_jis.cpp: one decode routine for both rows; the source
// charset's id picks the JIS X 0213 path.
void decodeShiftJis(CconvContext *ctx);
void encodeShiftJis(CconvContext *ctx);
void encodeShiftJis2004(CconvContext *ctx);

// japanese/windows31j.cpp
void decodeWindows31j(CconvContext *ctx);
void encodeWindows31j(CconvContext *ctx);

// japanese/euc.cpp
void decodeEucJp(CconvContext *ctx);
void decodeEucJis2004(CconvContext *ctx);
void encodeEucJp(CconvContext *ctx);
void decodeEucJpFix(CconvContext *ctx);
void encodeEucJpFix(CconvContext *ctx);

// japanese/iso2022jp.cpp
void decodeIso2022Jp(CconvContext *ctx);
void encodeIso2022Jp(CconvContext *ctx);

// japanese/oasys.cpp
void decodeOasysWin(CconvContext *ctx);
void decodeOasysOnline(CconvContext *ctx);
