// Blocks of BMP characters from U+0800 up between UTF-8 and UTF-16 with
// SSSE3, chosen at run time: five three-byte sequences to five units, or
// eight units to eight three-byte sequences, per step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bulk/run.h"

// Whether this processor runs the blocks (checked once, at attach).
void utfBlocksDetect();
bool utfBlocksAvailable();

// Whole blocks at the cursor while they are plain, for a pair whose plan
// passes those characters unchanged (Plan::utf16Out, Plan::utf8Out); the
// characters taken.
std::size_t utf8To16Blocks(Cursor &c, bool bigEndian);
std::size_t utf16To8Blocks(Cursor &c, bool bigEndian);
// The code points of five three-byte sequences at p (16 bytes readable) into
// cps[0..4] (room for 8), when they are five from U+0800 up without
// surrogates or the mark U+309A.
bool utf8FiveCodePoints(const unsigned char *p, std::uint16_t *cps);
