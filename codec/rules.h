// Every built-in rule routine, by family; the codec table (frame/registry.cpp)
// binds rule names to them.
#pragma once

#include "LunZAV43.h"

// codec/same.cpp
void destSame(CconvContext *ctx);
void constSame(CconvContext *ctx);

// japanese/shift_jis.cpp: one decode routine for both rows; the source
// charset's id picks the JIS X 0213 path.
void destShiftJis(CconvContext *ctx);
void constShiftJis(CconvContext *ctx);
void constShiftJis2004(CconvContext *ctx);

// japanese/windows31j.cpp
void destWindows31j(CconvContext *ctx);
void constWindows31j(CconvContext *ctx);

// unicode/
void destUcs2(CconvContext *ctx);
void constUcs2(CconvContext *ctx);
void destUcs4(CconvContext *ctx);
void constUcs4(CconvContext *ctx);
void destUtf16(CconvContext *ctx);
void constUtf16(CconvContext *ctx);
void destUtf8(CconvContext *ctx);
void constUtf8(CconvContext *ctx);

// japanese/euc.cpp
void destEucJp(CconvContext *ctx);
void destEucJis2004(CconvContext *ctx);
void constEucJp(CconvContext *ctx);
void destEucJpFix(CconvContext *ctx);
void constEucJpFix(CconvContext *ctx);

// japanese/iso2022jp.cpp
void destIso2022Jp(CconvContext *ctx);
void constIso2022Jp(CconvContext *ctx);

// japanese/oasys.cpp
void destOasysWin(CconvContext *ctx);
void destOasysOnline(CconvContext *ctx);
