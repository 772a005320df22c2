#include <cstddef>
#include <cstdlib>
#include <new>

#include "table/code_table.h"

CodeTable *codeTableNew(std::uint16_t entryWidth, std::uint32_t direction) {
    CodeTable *t = new (std::nothrow) CodeTable{};
    if (!t) return nullptr;
    t->direction = direction;
    t->entryWidth = entryWidth;
    t->loadAttempts = -1;
    t->pages = ptrListNew();
    if (!t->pages) {
        delete t;
        return nullptr;
    }
    return t;
}

void codeTableFree(CodeTable *table) {
    if (!table) return;
    codeTableDropIndex(table);
    if (table->pages) {
        for (std::size_t i = 0; i < table->pages->count; ++i)
            codeTablePageFree(ptrListAt<CodeTablePage>(table->pages, i));
        ptrListFree(table->pages);
    }
    delete table;
}

void codeTableListFree(PtrList *list) {
    if (!list) return;
    for (std::size_t i = 0; i < list->count; ++i) codeTableFree(ptrListAt<CodeTable>(list, i));
    ptrListFree(list);
}

CodeTablePage *codeTablePageNew(std::uint32_t firstCode, std::uint16_t entryWidth) {
    CodeTablePage *p = new (std::nothrow) CodeTablePage{};
    if (!p) return nullptr;
    p->firstCode = firstCode;
    p->endCode = firstCode + kPageKeys;
    p->entryWidth = entryWidth;
    p->entries = static_cast<unsigned char *>(std::calloc(kPageKeys, entryWidth ? entryWidth : 1));
    if (!p->entries) {
        delete p;
        return nullptr;
    }
    return p;
}

void codeTablePageFree(CodeTablePage *page) {
    if (!page) return;
    std::free(page->entries);
    delete page;
}

int codeTablePageEntry(const CodeTable *table, std::uint32_t key, std::uint32_t *value) {
    for (std::size_t i = 0; i < table->pages->count; ++i) {
        const CodeTablePage *page = ptrListAt<CodeTablePage>(table->pages, i);
        if (pageCovers(page, key)) {
            *value = pageEntry(page, key);
            return 1;
        }
    }
    return 0;
}

namespace {

int store(CodeTable *table, std::uint32_t key, std::uint32_t value, bool keepKnown) {
    if (!table || !table->pages) return 0;
    CodeTablePage *page = nullptr;
    for (std::size_t i = 0; i < table->pages->count && !page; ++i) {
        CodeTablePage *p = ptrListAt<CodeTablePage>(table->pages, i);
        if (pageCovers(p, key)) page = p;
    }
    if (keepKnown && page && pageEntry(page, key) != 0) return 1;
    codeTableDropIndex(table);  // it would no longer tell what the pages hold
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

}  // namespace

int codeTableStore(CodeTable *table, std::uint32_t key, std::uint32_t value) { return store(table, key, value, false); }

int codeTableStoreUnlessKnown(CodeTable *table, std::uint32_t key, std::uint32_t value) {
    return store(table, key, value, true);
}
