// UTF-8 into a table encoder a block at a time: the sequences of 16 or 32
// input bytes decoded together with SIMD, then looked up one by one in the
// plan's flat table, each character's output place known before its entry
// is read. The SIMD levels are compiled apart (see CMakeLists.txt) and
// chosen at run time.
#pragma once

#include <cstddef>

#include "bulk/run.h"

// A constant vector the compiler cannot see through: it then stays in a
// register or is read from the stack as an operand, where it would otherwise
// be built again from an immediate in every block.
template <class T>
[[gnu::always_inline]] inline T opaque(T v) {
    asm("" : "+x"(v));
    return v;
}

// Which level this processor runs (checked once, at attach); allowAvx2
// false keeps it below AVX2.
void utf8TableDetect(bool allowAvx2);

// How long the plain output of each kind of input is: ASCII one byte, a
// two-byte sequence `twoByte` bytes and a three-byte one `threeByte`; a
// character whose entry says otherwise is left to the per-character path.
struct TableWidths {
    unsigned twoByte, threeByte;
};

// Whole blocks at the cursor while their characters are plain for the plan
// in force (c.plan): well-formed one- to three-byte sequences whose entry
// is filled, no combining-pair base, of the expected output length and one
// unit each. Stops before the first that is not; returns the characters
// taken (0 where no level runs).
// A designating destination's plan (ISO-2022-JP) may change on the way, as
// with Cursor::takeSwitched.
std::size_t utf8TableBlocks(Cursor &c, TableWidths widths);

// After a combining-pair base at q's left: whether the character at q is
// whole, well formed and no mark, so that the base is read alone
// (bulk/unicode_forms.cpp).
bool utf8FollowerPlain(const unsigned char *q);
