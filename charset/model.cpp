#include "charset/model.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "frame/registry.h"

void copyName(char *dst, const char *src) {
    std::size_t n = src ? std::strlen(src) : 0;
    if (n > kNameSize - 1) n = kNameSize - 1;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}

PtrList *ptrListNew() { return new (std::nothrow) PtrList{}; }

void ptrListFree(PtrList *list) {
    if (!list) return;
    std::free(list->items);
    delete list;
}

unsigned ptrListAppend(PtrList *list, void *item) {
    if (!list || !item || list->count >= kPtrListMax) return 0;
    // Grows by one slot: lists are built once at load time and stay small.
    void **grown = static_cast<void **>(std::malloc(sizeof(void *) * (list->count + 1u)));
    if (!grown) return 0;
    if (list->count) std::memcpy(grown, list->items, sizeof(void *) * list->count);
    grown[list->count] = item;
    std::free(list->items);
    list->items = grown;
    return ++list->count;
}

Charset *charsetNew(const char *name, const char *constRule, const char *destRule) {
    Charset *c = new (std::nothrow) Charset{};
    if (!c) return nullptr;
    copyName(c->name, name);
    copyName(c->constRule, constRule);
    copyName(c->destRule, destRule);
    c->id = charsetIdOfCopy(c->name);
    c->codeSets = ptrListNew();
    c->dsTables = ptrListNew();
    if (!c->codeSets || !c->dsTables) {
        charsetFree(c);
        return nullptr;
    }
    return c;
}

void charsetFree(Charset *charset) {
    if (!charset) return;
    ptrListFree(charset->codeSets);
    if (charset->dsTables) {
        for (std::size_t i = 0; i < charset->dsTables->count; ++i)
            codeTableListFree(ptrListAt<PtrList>(charset->dsTables, i));
        ptrListFree(charset->dsTables);
    }
    delete charset;
}

CodeSet *codeSetNew(const char *name, std::uint16_t kind, std::uint16_t byteNum) {
    CodeSet *s = new (std::nothrow) CodeSet{};
    if (!s) return nullptr;
    copyName(s->name, name);
    s->id = charsetIdOfCopy(s->name);
    s->kind = kind;
    s->byteNum = byteNum;
    s->defined = definedRangesNew();
    s->toUnicode = codeTableNew(4, kToUnicode);
    s->fromUnicode = codeTableNew(byteNum, kFromUnicode);
    if (!s->defined || !s->toUnicode || !s->fromUnicode) {
        codeSetFree(s);
        return nullptr;
    }
    return s;
}

void codeSetFree(CodeSet *set) {
    if (!set) return;
    definedRangesFree(set->defined);
    codeTableFree(set->toUnicode);
    codeTableFree(set->fromUnicode);
    delete set;
}

DefinedRanges *definedRangesNew() {
    DefinedRanges *d = new (std::nothrow) DefinedRanges{};
    if (!d) return nullptr;
    d->ranges = ptrListNew();
    if (!d->ranges) {
        delete d;
        return nullptr;
    }
    return d;
}

void definedRangesFree(DefinedRanges *ranges) {
    if (!ranges) return;
    if (ranges->ranges) {
        for (std::size_t i = 0; i < ranges->ranges->count; ++i)
            delete ptrListAt<CodeRange>(ranges->ranges, i);
        ptrListFree(ranges->ranges);
    }
    delete ranges;
}

CodeRange *codeRangeNew(std::uint32_t first, std::uint32_t last) {
    return new (std::nothrow) CodeRange{first, last};
}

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

int ruleStoreAddCharset(Charset *charset) {
    return ptrListAppend(ruleStore().charsets, charset) ? 1 : 0;
}

namespace {

constexpr std::int32_t kStandardSets = kIdJisX0213 - kIdIso646Irv + 1;
static_assert(kFixedSetSlots == kStandardSets + (kIdOasys2Ext - kIdWindows31jUser + 1));

int fixedSetSlot(std::int32_t id) {
    if (id >= kIdIso646Irv && id <= kIdJisX0213) return id - kIdIso646Irv;
    if (id >= kIdWindows31jUser && id <= kIdOasys2Ext) return id - kIdWindows31jUser + kStandardSets;
    return -1;
}

}  // namespace

int ruleStoreAddCodeSet(CodeSet *set) {
    RuleStore &store = ruleStore();
    if (!ptrListAppend(store.codeSets, set)) return 0;
    const int slot = set ? fixedSetSlot(set->id) : -1;
    if (slot >= 0 && !store.fixedSets[slot]) store.fixedSets[slot] = set;
    return 1;
}

CodeSet *ruleStoreCodeSet(std::int32_t id) {
    const int slot = fixedSetSlot(id);
    if (slot >= 0) return ruleStore().fixedSets[slot];
    return findById<CodeSet>(ruleStore().codeSets, id);
}

int charsetAddCodeSet(PtrList *charsetCodeSets, std::int32_t id) {
    CodeSet *set = findById<CodeSet>(ruleStore().codeSets, id);
    if (!set) return 0;
    return ptrListAppend(charsetCodeSets, set) ? 1 : 0;
}

void ruleStoreClear() {
    RuleStore &store = ruleStore();
    for (CodeSet *&set : store.fixedSets) set = nullptr;
    if (store.charsets) {
        for (std::size_t i = 0; i < store.charsets->count; ++i)
            charsetFree(ptrListAt<Charset>(store.charsets, i));
        ptrListFree(store.charsets);
        store.charsets = nullptr;
    }
    if (store.codeSets) {
        for (std::size_t i = 0; i < store.codeSets->count; ++i)
            codeSetFree(ptrListAt<CodeSet>(store.codeSets, i));
        ptrListFree(store.codeSets);
        store.codeSets = nullptr;
    }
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
