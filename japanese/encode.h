// The encode step as the Japanese byte forms need it.
#pragma once

#include "LunZAV43.h"

// encodeLookup, and then a combining mark that stays beside the chosen code
// (the destination has no single code for base and mark) becomes a code of
// the same set: these forms write codes, never code points. A mark that the
// set lacks makes the whole pair unmappable (status 23) rather than writing
// it as a code. Whenever no code is chosen the mark is dropped from the
// record, so that a substitute replaces the pair whole. 1 when a code is
// chosen.
int japaneseEncodeLookup(CconvContext *ctx);
