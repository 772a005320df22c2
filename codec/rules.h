// The SAME rule routines (codec/same.cpp): bytes through the charsets' own
// tables, with no byte syntax. The codec table (frame/registry.cpp) binds
// rule names to them; each family declares its own routines beside it.
#pragma once

#include "LunZAV43.h"

void decodeSame(CconvContext *ctx);
void encodeSame(CconvContext *ctx);
