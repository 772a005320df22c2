/*
 * Builds and frees the records of the charset model and files them in the process-wide store. A
 * code set owns its ranges and its two mapping tables, while a charset owns its dsTables and only
 * refers to code sets that the store owns. A set must therefore be registered in the store before
 * a charset can list it by id. Clearing the store ends the life of both kinds of record.
 */
#include "charset/model.h"

#include <new>

Charset *charsetNew(const char *name, const char *encodeRuleName, const char *decodeRuleName) {
    Charset *c = new (std::nothrow) Charset{};
    if (!c) return nullptr;
    copyName(c->name, name);
    copyName(c->encodeRuleName, encodeRuleName);
    copyName(c->decodeRuleName, decodeRuleName);
    c->id = charsetIdOfCopy(c->name);
    c->codeSets = ptrListNew();
    c->dsTables = ptrListNew();
    // The braces above zeroed the pointers, so a charset with only one list made can go to
    // charsetFree.
    if (!c->codeSets || !c->dsTables) {
        charsetFree(c);
        return nullptr;
    }
    return c;
}

void charsetFree(Charset *charset) {
    if (!charset) return;
    // Frees the list alone: its sets belong to the store and other charsets may share them.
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

// Both ends belong to the range; a single code has last equal to first. Their order is not
// checked.
CodeRange *codeRangeNew(std::uint32_t first, std::uint32_t last) {
    return new (std::nothrow) CodeRange{first, last};
}

// The store owns the charset only after a 1; on 0 the caller still has to free it.
int ruleStoreAddCharset(Charset *charset) {
    return ptrListAppend(ruleStore().charsets, charset) ? 1 : 0;
}

namespace {

constexpr std::int32_t kStandardSets = kIdJisX0213 - kIdIso646Irv + 1;
static_assert(kFixedSetSlots == kStandardSets + (kIdOasys2Ext - kIdWindows31jUser + 1));

// Packs two id ranges into one array without a gap: 2001 gives slot 0, 2011 slot 10, and 3002
// gives 3002 - 3001 + 11 = 12. Other ids give -1.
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
    // Filled only after the append succeeded, and never replaced, so a later duplicate id leaves
    // the first set in place.
    if (slot >= 0 && !store.fixedSets[slot]) store.fixedSets[slot] = set;
    return 1;
}

CodeSet *ruleStoreCodeSet(std::int32_t id) {
    const int slot = fixedSetSlot(id);
    // An empty slot means that no such set is registered, so null is the answer without a search.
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
    // The slots point at sets freed below, so they must not outlive them.
    for (CodeSet *&set : store.fixedSets) set = nullptr;
    if (store.charsets) {
        for (std::size_t i = 0; i < store.charsets->count; ++i)
            charsetFree(ptrListAt<Charset>(store.charsets, i));
        ptrListFree(store.charsets);
        // With the list null, a repeated clear does not free it twice.
        store.charsets = nullptr;
    }
    if (store.codeSets) {
        for (std::size_t i = 0; i < store.codeSets->count; ++i)
            codeSetFree(ptrListAt<CodeSet>(store.codeSets, i));
        ptrListFree(store.codeSets);
        store.codeSets = nullptr;
    }
}
