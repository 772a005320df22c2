// The byte syntax that the Shift_JIS and WINDOWS31J decode rules share.
#pragma once

#include <cstdint>

#include "LunZAV43.h"

// Reads the character at inputPos. One-byte characters (00-7F through
// "jis_x0201latin", A1-DF through "jis_x0201kana") are settled here, as are
// the bytes that begin no character (80, A0, FD-FF: status 13 even at the
// end of the input), the end of the input and a lead byte without its trail
// byte. Returns true only for a two-byte character still to be mapped:
// *start is its first byte, *pair is (lead << 8) | trail, and nothing is
// consumed yet.
bool sjisReadPair(CconvContext *ctx, std::int32_t *start, std::uint32_t *pair);

// Status 13 for the lead byte at start and the byte after it (pair is
// (lead << 8) | that byte, left in rawValue). One byte is consumed; with
// srcSkipInvalid an unmapped pair goes whole, so that its trail byte never
// comes out as a character of its own (a katakana, or the lead of a wrong
// pair). An ASCII trail byte (40-7E), or a byte that cannot be a trail byte,
// stays to start the next character.
void sjisRejectPair(CconvContext *ctx, std::int32_t start, std::uint32_t pair);
