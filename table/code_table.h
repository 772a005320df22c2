// Mapping tables: lazy loading from table files through the ".cmp" cache.
#pragma once

#include <cstdint>

#include "charset/model.h"

// The one entry point for filling a table: 1 when it is loaded. A null table
// or one without a file name gives 0 and loads nothing.
int codeTableEnsureLoaded(CodeTable *table);

// Looks key up through a list of tables (a charset's dsTables entry), loading
// each on first use. 1 with the first non-zero entry and the entry width of
// the table that gave it; 0 when no table has one.
int codeTableListLookup(const PtrList *tables, std::uint32_t key, std::uint32_t *value,
                        std::uint16_t *entryWidth);

// Stores one pair into a table; 1 stored, 0 out of memory.
int codeTableStore(CodeTable *table, std::uint32_t key, std::uint32_t value);
