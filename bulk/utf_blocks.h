// Blocks of BMP characters from U+0800 up between UTF-8 and UTF-16 with
// SSSE3, chosen at run time: five three-byte sequences to five units, or
// eight units to eight three-byte sequences, per step; mixed with ASCII
// where the plan passes ASCII unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bulk/run.h"

// The marks that may join the character before them.
[[gnu::always_inline]] constexpr bool isCombiningMark(std::uint32_t cp) {
    return cp == 0x309A || cp == 0x0300 || cp == 0x0301 || cp == 0x02E5 || cp == 0x02E9;
}

// Whether this processor runs the blocks (checked once, at attach).
// allowAvx2: the AVX2 blocks may run where the processor has them.
void utfBlocksDetect(bool allowAvx2);
bool utfBlocksAvailable();
// Whether it runs the AVX2 blocks as well.
bool utfBlocksAvx2();

// The pages of a plan whose characters pass unchanged (one of kPageUtf16Le,
// kPageUtf16Be, kPageUtf8), as 32 bytes of bits (byte k: pages 8k to 8k + 7),
// read once per run: pages only ever gain the bit, so a copy that misses a
// new one only sends a block to the per-character path.
struct PassPages {
    unsigned char bits[32];
    PassPages(const Plan &plan, std::uint8_t bit);
};

// Whole blocks at the cursor while they are plain: every character's page
// passes it; the characters taken. UTF-16 is big-endian with kPageUtf16Be.
// From UTF-16 the blocks may mix in ASCII (20-7E, tab and line ends) when
// asciiPasses says the plan passes those unchanged.
std::size_t utf8To16Blocks(Cursor &c, const PassPages &pass, bool bigEndian);
// From UTF-8, blocks of one- and three-byte sequences that start in the
// first twelve bytes of sixteen, when asciiPasses holds as above.
std::size_t utf8MixedTo16Blocks(Cursor &c, const PassPages &pass, bool bigEndian);
// The same with AVX2, 64 bytes per step (bulk/utf8_blocks_avx2.cpp); the
// last 72 bytes of input and 128 of output room are left to the others.
std::size_t utf8MixedTo16Avx2(Cursor &c, const PassPages &pass, bool bigEndian);
std::size_t utf16To8Blocks(Cursor &c, const PassPages &pass, bool bigEndian, bool asciiPasses);
// The same with AVX2, where utfBlocksAvx2 says so.
std::size_t utf16To8BlocksAvx2(Cursor &c, const PassPages &pass, bool bigEndian, bool asciiPasses);
