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
    codeTableDropFinder(table);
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

// Keys below this have buckets of 4096 keys; a store of a larger key walks the pages.
constexpr std::uint32_t kFinderBuckets = 4096;
constexpr std::uint32_t kBucketPages = 8;
constexpr std::uint32_t kCrowded = ~0u;  // a bucket that more pages meet: walk them all
constexpr std::size_t kFewPages = 8;        // walked faster than a finder is made

}  // namespace

// Per bucket the list positions (plus 1, ascending) of the pages that reach
// into it, for the buckets up to the largest key stored so far. Every page
// is counted in, also one appended by other hands, and a bucket that more
// pages meet than it holds is walked in full, so the first covering page in
// list order is always the one found.
struct CodePageFinder {
    std::size_t pagesSeen;
    std::uint32_t buckets;
    std::uint32_t (*slots)[kBucketPages];
};

void codeTableDropFinder(CodeTable *table) {
    if (!table->finder) return;
    std::free(table->finder->slots);
    delete table->finder;
    table->finder = nullptr;
}

namespace {

void finderAdd(CodePageFinder *f, const CodeTablePage *page, std::size_t position) {
    const std::uint32_t first = page->firstCode >> 12;
    const std::uint32_t last = first + ((page->firstCode & (kPageKeys - 1)) != 0 ? 1 : 0);
    for (std::uint32_t b = first; b <= last && b < f->buckets; ++b) {
        std::uint32_t *slot = f->slots[b];
        if (slot[0] == kCrowded) continue;
        unsigned k = 0;
        while (k < kBucketPages && slot[k] != 0) ++k;
        if (k == kBucketPages) slot[0] = kCrowded;
        else slot[k] = std::uint32_t(position + 1);
    }
}

// The finder of the table's pages as they are now, with a bucket for key
// (made again, twice as large, when it has none); null without memory.
CodePageFinder *finderOf(CodeTable *table, std::uint32_t key) {
    CodePageFinder *f = table->finder;
    if (!f) {
        f = new (std::nothrow) CodePageFinder{};
        if (!f) return nullptr;
        table->finder = f;
    }
    if (key >> 12 >= f->buckets) {
        std::uint32_t buckets = f->buckets ? f->buckets : 16;
        while (buckets <= key >> 12) buckets *= 2;
        if (buckets > kFinderBuckets) buckets = kFinderBuckets;
        auto *slots = static_cast<std::uint32_t(*)[kBucketPages]>(std::calloc(buckets, sizeof *f->slots));
        if (!slots) return nullptr;
        std::free(f->slots);
        f->slots = slots;
        f->buckets = buckets;
        f->pagesSeen = 0;  // every page again, into the larger set of buckets
    }
    for (; f->pagesSeen < table->pages->count; ++f->pagesSeen)
        finderAdd(f, ptrListAt<CodeTablePage>(table->pages, f->pagesSeen), f->pagesSeen);
    return f;
}

// The first page in list order that covers key, or null.
CodeTablePage *coveringPage(CodeTable *table, std::uint32_t key) {
    const CodePageFinder *f =
        key >> 12 < kFinderBuckets && table->pages->count >= kFewPages ? finderOf(table, key) : nullptr;
    if (f && f->slots[key >> 12][0] != kCrowded) {
        for (std::uint32_t at : f->slots[key >> 12]) {
            if (at == 0) break;
            CodeTablePage *p = ptrListAt<CodeTablePage>(table->pages, at - 1);
            if (pageCovers(p, key)) return p;
        }
        return nullptr;
    }
    for (std::size_t i = 0; i < table->pages->count; ++i) {
        CodeTablePage *p = ptrListAt<CodeTablePage>(table->pages, i);
        if (pageCovers(p, key)) return p;
    }
    return nullptr;
}

int store(CodeTable *table, std::uint32_t key, std::uint32_t value, bool keepKnown, bool *known) {
    if (!table || !table->pages) return 0;
    CodeTablePage *page = coveringPage(table, key);
    if (keepKnown && page && pageEntry(page, key) != 0) {
        if (known) *known = true;
        return 1;
    }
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

int codeTableStore(CodeTable *table, std::uint32_t key, std::uint32_t value) {
    return store(table, key, value, false, nullptr);
}

int codeTableStoreUnlessKnown(CodeTable *table, std::uint32_t key, std::uint32_t value, bool *known) {
    if (known) *known = false;
    return store(table, key, value, true, known);
}
