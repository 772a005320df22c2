// Placeholder until the table loader lands: nothing loads from disk yet.
#include "table/code_table.h"

int codeTableEnsureLoaded(CodeTable *table) {
    return table ? table->loaded.load(std::memory_order_acquire) : 0;
}

int codeTableListLookup(const PtrList *, std::uint32_t, std::uint32_t *, std::uint16_t *) {
    return 0;
}
