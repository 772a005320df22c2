// The rule registry: rule names to codec-table rows.
#pragma once

#include <cstddef>

#include "codec/codec.h"

// Case-sensitive lookup of a rule name; null for null, empty or unknown names.
const CodecEntry *codecEntryOf(const char *name);

// The 30 rows, in table order (tests walk them).
const CodecEntry *codecTable(std::size_t *count);
