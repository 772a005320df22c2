// Loading of mapping tables and their ".cmp" cache files. The cache holds
// the pairs of the table file as 8-byte records (two 32-bit little-endian
// numbers, no header) and is published under its name only once complete.
#include "table/code_table.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/path.h"
#include "platform/platform.h"

void (*codeTableCacheRecordHookForTesting)(long records) = nullptr;

namespace {

constexpr const char *kCacheExtension = ".cmp";
constexpr std::uint32_t kNoRangeAbove = 0x10000000;

std::atomic<unsigned> gTempCounter{0};

int storePair(CodeTable *table, std::uint32_t first, std::uint32_t second) {
    // The first number is the code, the second the code point; each table
    // takes the column that is its key.
    return table->direction == kToUnicode ? codeTableStore(table, first, second)
                                          : codeTableStore(table, second, first);
}

std::uint32_t readLe32(const unsigned char *b) {
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

void writeLe32(unsigned char *b, std::uint32_t v) {
    for (int k = 0; k < 4; ++k, v >>= 8) b[k] = static_cast<unsigned char>(v);
}

// False when the cache cannot be used at all (missing, or its end cannot be
// sought); true when it was taken, even if it gave no entries.
bool loadFromCache(CodeTable *table, const char *cachePath) {
    std::FILE *f = std::fopen(cachePath, "rb");
    if (!f) return false;
    long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    if (size < 0) {
        std::fclose(f);
        return false;
    }
    if (size > 0) {
        auto *bytes = static_cast<unsigned char *>(std::malloc(std::size_t(size)));
        if (bytes && std::fseek(f, 0, SEEK_SET) == 0 &&
            std::fread(bytes, 1, std::size_t(size), f) == std::size_t(size)) {
            // Bytes that do not fill a record are ignored.
            for (long i = 0; i + 8 <= size; i += 8)
                if (!storePair(table, readLe32(bytes + i), readLe32(bytes + i + 4))) break;
        }
        std::free(bytes);
    }
    std::fclose(f);
    return true;
}

// The cache in the making: a file of its own beside the final one, named
// after this process, so that no reader ever sees it unfinished.
struct CacheWriter {
    std::FILE *file = nullptr;
    char path[kNameSize] = {};
    long records = 0;

    void open(const char *cachePath) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "~%lx-%x", platformProcessId(),
                      gTempCounter.fetch_add(1, std::memory_order_relaxed));
        copyName(path, cachePath);
        // Without room for a temporary name the load goes on without a cache.
        if (pathAppend(path, sizeof path, suffix)) file = std::fopen(path, "wb");
    }
    void write(std::uint32_t first, std::uint32_t second) {
        if (!file) return;
        unsigned char record[8];
        writeLe32(record, first);
        writeLe32(record + 4, second);
        if (std::fwrite(record, 1, sizeof record, file) != sizeof record) {
            discard();  // a short write: go on loading without a cache
            return;
        }
        ++records;
        if (codeTableCacheRecordHookForTesting) codeTableCacheRecordHookForTesting(records);
    }
    void discard() {
        if (!file) return;
        std::fclose(file);
        std::remove(path);
        file = nullptr;
    }
    // An empty cache is not published: it would hide a table file that is
    // put right later, and reading the empty table file costs nothing.
    void finish(bool complete, const char *cachePath) {
        if (!file) return;
        bool written = platformSyncFile(file) && !std::ferror(file);
        written = (std::fclose(file) == 0) && written;
        file = nullptr;
        if (complete && written && records > 0) platformPublishFile(path, cachePath);
        else std::remove(path);
    }
};

void loadFromTableFile(CodeTable *table, const char *tablePath, const char *cachePath) {
    CacheWriter cache;
    cache.open(cachePath);
    TableReader reader;
    if (!tableReaderOpen(tablePath, &reader)) {
        cache.discard();  // a missing table file leaves no cache behind
        return;
    }
    reader.encoding = table->textEncoding;
    reader.bigEndian = table->bigEndian;
    bool complete = true;
    std::uint32_t first, second;
    while (tableReaderNumber(&reader, &first) && tableReaderNumber(&reader, &second)) {
        if (!storePair(table, first, second)) {
            complete = false;  // out of memory: keep what was stored, no cache
            break;
        }
        cache.write(first, second);
    }
    if (reader.failed) complete = false;
    tableReaderClose(&reader);
    cache.finish(complete, cachePath);
}

}  // namespace

int codeTablePaths(const char *directory, const char *fileName, char *tablePath, char *cachePath) {
    tablePath[0] = cachePath[0] = '\0';
    char path[kNameSize] = {};
    if (!directory || !fileName || !*fileName || !pathAppend(path, sizeof path, directory)) return 0;
    char name[kNameSize];
    copyName(name, fileName);
    // A directory part such as Maps\ works on every platform.
    for (char *c = name; *c; ++c)
        if (*c == '/' || *c == '\\') *c = kPathSeparator;
    PathParts parts;
    if (!pathAppend(path, sizeof path, name) || !pathSplit(path, &parts)) return 0;
    pathLowerAscii(parts.fname);
    pathLowerAscii(parts.ext);
    if (!pathJoin(&parts, tablePath, kNameSize)) return 0;
    copyName(parts.ext, kCacheExtension);
    if (!pathJoin(&parts, cachePath, kNameSize)) {
        tablePath[0] = '\0';
        return 0;
    }
    return 1;
}

void codeTableLoad(CodeTable *table, const char *directory) {
    char tablePath[kNameSize], cachePath[kNameSize];
    if (codeTablePaths(directory, table->fileName, tablePath, cachePath) && !loadFromCache(table, cachePath))
        loadFromTableFile(table, tablePath, cachePath);
    // No pair stored (or only one, with key 0 or a key that no code reaches):
    // the table stays not loaded.
    bool empty = table->lowCode == table->highCode &&
                 (table->lowCode == 0 || table->lowCode >= kNoRangeAbove);
    if (empty) return;
    codeTableBuildIndex(table);
    table->loaded.store(1, std::memory_order_release);
}
