// The bulk path: runs of plain characters converted through flat tables,
// between two calls of the per-character engine.
//
// A character is plain when the engine, given it alone, decodes it and writes
// it with status 21 and changes nothing in the record beyond the fields of
// the current character, the positions and the counts. The tables say which
// characters are plain and what they become; they are filled once per pair
// of charsets (and the few options and ISO-2022-JP designations that change a
// plain result) by running the engine's own rules on every character form,
// so the data files stay the only source of truth. Unicode sources fill
// theirs a page of 256 characters at a time, as a text first needs it.
//
// A run stops before the first character that is not plain, and also before
// anything that can make a plain character behave otherwise: a possible
// combining-pair base before a mark, the last few bytes of the input and of
// the output room. The last character of a run is handed back: positions and
// counts are left as if the engine had converted every character before it,
// rawValue holds the raw value of the one before it, and the engine then
// converts that last character itself, so every per-character field, status
// and count after the call is exactly what the engine alone leaves.
#pragma once

#include "LunZAV43.h"

// Reads LUNZAV43_BULK once: "0" switches the bulk path off, "scalar" keeps it
// on without SIMD, "ssse3" without the AVX2 blocks (for tests on processors
// that have them); anything else, or no variable, is the default (on).
void bulkAttach();
// Drops every table; called when the charsets they were derived from go.
void bulkForget();

// Called by the conversion loop at status 21 with input left, before the next
// decode. Converts a run and hands back its last character, or changes nothing.
// finalPiece: the host said that no input follows (the decoders see status 31).
void bulkRun(CconvContext *ctx, bool finalPiece);

// Modes for tests: 0 off, 1 on (SIMD where the processor has it), 2 on without SIMD.
enum BulkMode : int { kBulkOff = 0, kBulkOn = 1, kBulkScalar = 2 };
// Tests only (the fuzz target): switches the mode for the whole process; no
// conversion may run meanwhile.
void bulkSetModeForTesting(int mode);
