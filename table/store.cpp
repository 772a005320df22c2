#include <cstddef>

#include "table/code_table.h"

int codeTableStore(CodeTable *table, std::uint32_t key, std::uint32_t value) {
    if (!table || !table->pages) return 0;
    codeTableDropIndex(table);  // it would no longer tell what the pages hold
    CodeTablePage *page = nullptr;
    for (std::size_t i = 0; i < table->pages->count && !page; ++i) {
        CodeTablePage *p = ptrListAt<CodeTablePage>(table->pages, i);
        if (pageCovers(p, key)) page = p;
    }
    bool fresh = false;
    if (!page) {
        // Pages start at the first key no page covers: dense blocks need few pages.
        page = codeTablePageNew(key, table->entryWidth);
        if (!page) return 0;
        fresh = true;
    }
    unsigned char *e = page->entries + std::size_t(key - page->firstCode) * page->entryWidth;
    for (unsigned i = page->entryWidth; i-- > 0; value >>= 8) e[i] = static_cast<unsigned char>(value);
    if (fresh && !ptrListAppend(table->pages, page)) {
        codeTablePageFree(page);
        return 0;
    }
    if (table->lowCode == 0 && !table->rangeKnown) {
        table->rangeKnown = 1;
        table->lowCode = table->highCode = key;
    } else if (key < table->lowCode) {
        table->lowCode = key;
    } else if (key > table->highCode) {
        table->highCode = key;
    }
    return 1;
}
