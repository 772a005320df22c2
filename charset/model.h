// The in-memory charset model: charsets, code sets, mapping tables and the
// process-wide store that owns them. Records are plain structs allocated
// zero-filled; a constructor returns null when memory runs out, having freed
// what it had made, and every destructor accepts null.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "LunZAV43.h"

constexpr std::size_t kNameSize = CCONV_NAME_SIZE;  // 259 characters and a NUL
constexpr std::uint32_t kPageKeys = 4096;          // keys covered by one table page
constexpr std::uint16_t kPtrListMax = 65535;

// Counted list of pointers; owns its array, not its items (unless the owner says so).
struct PtrList {
    std::uint16_t count;
    void **items;
};

template <class T>
inline T *ptrListAt(const PtrList *list, std::size_t i) {
    return static_cast<T *>(list->items[i]);
}

enum CodeSetKind : std::uint16_t {
    kKindBase = 1,
    kKindDiff = 2,
    kKindUser = 3,
};

enum TableDirection : std::uint32_t {
    kFromUnicode = 0,  // keys are code points, entries are codes
    kToUnicode = 1,    // keys are codes, entries are code points
};

// A dense block of 4096 big-endian entries starting at firstCode.
struct CodeTablePage {
    std::uint32_t firstCode;
    std::uint32_t endCode;
    std::uint16_t entryWidth;
    unsigned char *entries;
};

struct CodeTableIndex {
    std::uint32_t *values;   // per key from lowCode
    std::uint64_t *covered;  // bit per key: some page covers it
};

struct CodeTable {
    std::uint32_t direction;
    std::uint16_t entryWidth;
    std::uint32_t lowCode;
    std::uint32_t highCode;
    PtrList *pages;
    char fileName[kNameSize];
    std::int32_t textEncoding;  // DocumentEncoding of the rule file that named it
    std::int32_t bigEndian;
    std::int32_t loadAttempts;  // -1 until the first attempt
    // Tested without the lock, set inside it: readers that see 1 also see the pages.
    std::atomic<std::int32_t> loaded;
    std::int32_t rangeKnown;
    // Built by the loader from the pages, lowCode to highCode: what the first
    // covering page holds for each key. Null: lookups walk the pages.
    CodeTableIndex *index;
    // Set by the loader when the table file holds a pair that no table can
    // store (a code point beyond U+10FFFF or a surrogate, a code wider than
    // the entries): such a table never counts as loaded, and a charset that
    // needs it cannot be bound.
    std::int32_t broken;
};

struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};

struct DefinedRanges {
    PtrList *ranges;  // of CodeRange, owned
};

struct CodeSet {
    char name[kNameSize];
    std::int32_t id;
    std::uint16_t kind;
    std::uint16_t byteNum;
    char lang[kNameSize];
    DefinedRanges *defined;
    CodeTable *toUnicode;
    CodeTable *fromUnicode;
    char basedOn[kNameSize];
    std::uint16_t eudcStart;
    std::uint16_t eudcCount;
};

struct Charset {
    char name[kNameSize];
    std::int32_t id;
    char constRule[kNameSize];
    char destRule[kNameSize];
    PtrList *codeSets;  // of CodeSet, references into the store
    PtrList *dsTables;  // of PtrList of CodeTable, owned, one per base/diff set
};

// The fixed code-set ids (2001-2011, 3001-3004) that decoders ask for by id
// on every character get a slot of their own.
constexpr std::size_t kFixedSetSlots = 15;

struct RuleStore {
    std::int32_t attachCount;
    PtrList *charsets;  // of Charset, owned
    PtrList *codeSets;  // of CodeSet, owned
    CodeSet *fixedSets[kFixedSetSlots];  // the first set of codeSets with that id
};

// The one store of the process (frame/attach.cpp).
RuleStore &ruleStore();

PtrList *ptrListNew();
void ptrListFree(PtrList *list);
unsigned ptrListAppend(PtrList *list, void *item);

// Works on lists of Charset and of CodeSet: the first item whose `id` equals
// id. Names are never compared, so equal ids are the same charset.
template <class T>
T *findById(const PtrList *list, std::int32_t id) {
    if (!list) return nullptr;
    for (std::size_t i = 0; i < list->count; ++i) {
        T *item = ptrListAt<T>(list, i);
        if (item && item->id == id) return item;
    }
    return nullptr;
}

Charset *charsetNew(const char *name, const char *constRule, const char *destRule);
void charsetFree(Charset *charset);

CodeSet *codeSetNew(const char *name, std::uint16_t kind, std::uint16_t byteNum);
void codeSetFree(CodeSet *set);

DefinedRanges *definedRangesNew();
void definedRangesFree(DefinedRanges *ranges);
CodeRange *codeRangeNew(std::uint32_t first, std::uint32_t last);

CodeTable *codeTableNew(std::uint16_t entryWidth, std::uint32_t direction);
void codeTableFree(CodeTable *table);
void codeTableListFree(PtrList *list);

CodeTablePage *codeTablePageNew(std::uint32_t firstCode, std::uint16_t entryWidth);
void codeTablePageFree(CodeTablePage *page);

int ruleStoreAddCharset(Charset *charset);
int ruleStoreAddCodeSet(CodeSet *set);
// findById over the store's code sets, without the walk for the fixed ids.
CodeSet *ruleStoreCodeSet(std::int32_t id);
int charsetAddCodeSet(PtrList *charsetCodeSets, std::int32_t id);
void ruleStoreClear();

// Copies at most kNameSize-1 bytes of src and always terminates: every name
// and path field of the model is cut to 259 characters this way.
void copyName(char *dst, const char *src);

// The direct index behind codeTableEntry: built once the pages are final,
// dropped when a page changes. Building may fail quietly (too wide a range or
// no memory); lookups give the same results either way.
void codeTableBuildIndex(CodeTable *table);
void codeTableDropIndex(CodeTable *table);

// codeTableEntry without the index: the first page in list order that covers key.
int codeTablePageEntry(const CodeTable *table, std::uint32_t key, std::uint32_t *value);

// Entry of `key` in a loaded table: 1 and the value (possibly 0) when the key is
// within lowCode..highCode and the first page covering it exists, else 0.
// Inline: every character of a conversion comes here at least once.
inline int codeTableEntry(const CodeTable *table, std::uint32_t key, std::uint32_t *value) {
    if (!table || key < table->lowCode || key > table->highCode || !table->pages) return 0;
    if (const CodeTableIndex *index = table->index) {
        const std::uint32_t at = key - table->lowCode;
        if (!(index->covered[at / 64] >> (at % 64) & 1)) return 0;
        *value = index->values[at];
        return 1;
    }
    return codeTablePageEntry(table, key, value);
}

// The lookup most steps share: a table that is not loaded maps every key to
// itself; a loaded one gives its entry, or 0 outside its pages.
inline std::uint32_t codeTableMap(const CodeTable *table, std::uint32_t key) {
    if (!table || !table->loaded.load(std::memory_order_acquire)) return key;
    std::uint32_t v = 0;
    return codeTableEntry(table, key, &v) ? v : 0;
}

// firstCode <= key < endCode, also for a page whose endCode wrapped past 2^32.
inline bool pageCovers(const CodeTablePage *page, std::uint32_t key) {
    return key >= page->firstCode && key - page->firstCode < kPageKeys;
}

// Reads a page entry: entryWidth bytes, most significant first.
inline std::uint32_t pageEntry(const CodeTablePage *page, std::uint32_t key) {
    const unsigned char *p = page->entries + std::size_t(key - page->firstCode) * page->entryWidth;
    std::uint32_t v = 0;
    for (unsigned i = 0; i < page->entryWidth; ++i) v = (v << 8) | p[i];
    return v;
}
