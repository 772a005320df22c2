// Mapping tables: lazy loading from table files through the ".cmp" cache.
#pragma once

#include <cstdint>
#include <cstdio>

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

// The load itself, from the cache file when there is one, else from the
// table file; run by codeTableEnsureLoaded inside the lock (locked false when
// the process-wide lock could not be had).
void codeTableLoad(CodeTable *table, bool locked);

// The table file path and the cache file path of a table file name, both in
// the charset directory with name and extension lowercased. 0 when either
// would be longer than 259 characters: such a table is not loaded.
int codeTablePaths(const char *fileName, char *tablePath, char *cachePath);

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
