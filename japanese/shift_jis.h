// The byte syntax that the Shift_JIS and WINDOWS31J decode rules share.
#pragma once

#include <cstdint>

#include "LunZAV43.h"

// Reads the character at inputPos. One-byte characters (00-7F through
// "jis_x0201latin", A1-DF through "jis_x0201kana") are settled here, as are
// the end of the input and a lead byte without its trail byte. Returns true
// only for a two-byte character still to be mapped: *start is its first
// byte, *pair is (lead << 8) | trail, and nothing is consumed yet.
bool sjisReadPair(CconvContext *ctx, std::int32_t *start, std::uint32_t *pair);
