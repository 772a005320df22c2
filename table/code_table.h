// Mapping tables: pages of big-endian entries with a direct index, filled
// from table files through the ".cmp" cache.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/ids.h"
#include "core/list.h"
#include "core/names.h"

constexpr std::uint32_t kPageKeys = 4096;  // keys covered by one table page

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

struct CodePageFinder;  // table/store.cpp: pages by key / 4096 while a table fills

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
    // Made by the first stores, dropped by codeTableDropFinder: which pages
    // may cover a key, so that storing need not walk every page.
    CodePageFinder *finder;
};

CodeTable *codeTableNew(std::uint16_t entryWidth, std::uint32_t direction);
void codeTableFree(CodeTable *table);
void codeTableListFree(PtrList *list);

CodeTablePage *codeTablePageNew(std::uint32_t firstCode, std::uint16_t entryWidth);
void codeTablePageFree(CodeTablePage *page);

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


// Stores one pair into a table; 1 stored, 0 out of memory.
int codeTableStore(CodeTable *table, std::uint32_t key, std::uint32_t value);
// The same, but a key that the first page covering it already maps to a
// non-zero value keeps it (1, nothing stored, *known set when given).
int codeTableStoreUnlessKnown(CodeTable *table, std::uint32_t key, std::uint32_t value, bool *known = nullptr);
// Frees what the stores kept to find pages fast; the next store makes it again.
void codeTableDropFinder(CodeTable *table);

// The load itself, from the cache file when there is one, else from the
// table file, both in `directory` (with its trailing separator; null when the
// charset directory is unknown). The caller holds the lock that keeps
// processes and threads from loading one table twice; locked is false when
// the process-wide lock could not be had.
void codeTableLoad(CodeTable *table, const char *directory, bool locked);

// The table file path and the cache file path of a table file name, both in
// `directory` with name and extension lowercased. 0 when either would be
// longer than 259 characters: such a table is not loaded.
int codeTablePaths(const char *directory, const char *fileName, char *tablePath, char *cachePath);

// Tests only: called after each record written to a cache file in the making.
extern void (*codeTableCacheRecordHookForTesting)(long records);

// Reader of one table file: characters in a DocumentEncoding, then the
// hexadecimal numbers among them, read through a 16384-byte buffer.
constexpr std::int32_t kTableBufferSize = 16384;
constexpr std::int32_t kTableRefillMark = 8192;  // refill once more than this is used

struct TableReader {
    std::FILE *file;
    std::int32_t encoding;
    std::int32_t bigEndian;
    unsigned char *buffer;
    std::int32_t primed;
    std::int32_t bufferPos;
    std::int32_t bufferFill;
    std::int32_t fileRemaining;
    std::int32_t failed;  // a read returned less than the file promised
    // The character that ended a number, handed out again by the next read.
    std::int32_t hasPending;
    std::uint32_t pending;
    std::int32_t line;        // 1-based line of the character read last
    std::int32_t numberLine;  // the line on which the number read last began
};

int tableReaderOpen(const char *path, TableReader *reader);
void tableReaderClose(TableReader *reader);
int tableReaderTake(TableReader *reader, unsigned char *dst, std::int32_t n);
int tableReaderChar(TableReader *reader, std::uint32_t *c);
int tableReaderNumber(TableReader *reader, std::uint32_t *number);
