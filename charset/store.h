// The process's store of charsets: its lifetime, the process-wide lock that
// guards loading into it, the charset directory it loads from, and the
// mapping tables of its code sets, loaded on first use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset/model.h"

// Makes the empty store and the lock; 0 when memory runs out (nothing is kept).
int ruleStoreOpen();
// Frees everything the store holds and closes the lock.
void ruleStoreClose();

// Holds the process-wide lock for one guarded step. When the lock does not
// exist or the wait fails, the step runs unguarded and nothing is released.
class StoreLock {
public:
    StoreLock();
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

// The charset directory. Set once per process: 1 when path is now the
// directory or is null or empty (ignored), 0 when one was set before.
int setCharsetDirectory(const char *path);
// The directory as set, without a default or separator added ("" before).
const char *charsetDirectoryText();
// Sets the default, "base2" beside the library, unless a directory is set.
// It takes the lock itself: never call it while holding the lock.
void applyDefaultCharsetDirectory();
// The directory with its default applied and a trailing separator, copied
// into dst. Null (and dst[0] = 0) when it does not fit in dstSize - 2.
char *copyCharsetDirectory(char *dst, std::size_t dstSize);

// The one entry point for filling a table: 1 when it is loaded. A null table
// or one without a file name gives 0 and loads nothing.
int codeTableEnsureLoaded(CodeTable *table);

// Looks key up through a list of tables (a charset's dsTables entry), loading
// each on first use. 1 with the first non-zero entry and the entry width of
// the table that gave it; 0 when no table has one.
int codeTableListLookup(const PtrList *tables, std::uint32_t key, std::uint32_t *value,
                        std::uint16_t *entryWidth);

// Tests only: forget the directory, as a new process would.
void charsetDirectoryResetForTesting();
