// Loading of mapping tables and their ".cmp" cache files. A cache file is a
// 32-byte header and the pairs of the table file as 8-byte records (two
// 32-bit little-endian numbers each):
//   0  "ZCMP"                      16  mtime of the table file (8 bytes)
//   4  format version              24  number of records
//   8  size of the table file (8)  28  CRC-32 of the records, then of bytes 0..27
// A cache that fails any check is ignored and built again; it is published
// under its name only once complete.
#include "table/code_table.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "platform/path.h"
#include "platform/platform.h"
#include "table/crc32.h"
#include "table/user_cache.h"

void (*codeTableCacheRecordHookForTesting)(long records) = nullptr;

namespace {

constexpr const char *kCacheExtension = ".cmp";
constexpr std::uint32_t kNoRangeAbove = 0x10000000;
constexpr unsigned char kCacheMagic[4] = {'Z', 'C', 'M', 'P'};
constexpr std::uint32_t kCacheVersion = 2;
constexpr std::size_t kCacheHeaderSize = 32;
constexpr std::size_t kCacheCrcAt = 28;
constexpr std::size_t kRecordSize = 8;

std::atomic<unsigned> gTempCounter{0};

// Why a pair cannot be stored as it stands; null when it can.
const char *pairFault(const CodeTable *table, std::uint32_t first, std::uint32_t second) {
    if (second > 0x10FFFF || (second >= 0xD800 && second <= 0xDFFF)) return "is no Unicode scalar value";
    // A code wider than the entries would be cut to another code.
    if (table->direction == kFromUnicode && table->entryWidth < 4 && (first >> (8 * table->entryWidth)) != 0)
        return "has a code wider than the set's";
    return nullptr;
}

// The first number is the code, the second the code point; each table takes
// the column that is its key. A code listed twice keeps its first pair (and
// *known tells of it); a code point that several codes decode to encodes to
// the last.
int storePair(CodeTable *table, std::uint32_t first, std::uint32_t second, bool *known = nullptr) {
    if (known) *known = false;
    return table->direction == kToUnicode ? codeTableStoreUnlessKnown(table, first, second, known)
                                          : codeTableStore(table, second, first);
}

std::uint32_t readLe32(const unsigned char *b) {
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

std::uint64_t readLe64(const unsigned char *b) { return readLe32(b) | std::uint64_t(readLe32(b + 4)) << 32; }

void writeLe32(unsigned char *b, std::uint32_t v) {
    for (int k = 0; k < 4; ++k, v >>= 8) b[k] = static_cast<unsigned char>(v);
}

void writeLe64(unsigned char *b, std::uint64_t v) {
    writeLe32(b, std::uint32_t(v));
    writeLe32(b + 4, std::uint32_t(v >> 32));
}

// What a cache must say about its table file to be taken.
struct TableStamp {
    bool known = false;  // false when the table file is missing: the cache alone counts
    unsigned long long size = 0, mtime = 0;
};

// Of the file that the reader opens: the lowercased name, else the one that
// differs from it only in case.
TableStamp stampOf(const char *tablePath) {
    TableStamp s;
    char folded[kNameSize];
    s.known = platformFileStamp(tablePath, &s.size, &s.mtime) != 0 ||
              (platformFindFolded(tablePath, folded, sizeof folded) &&
               platformFileStamp(folded, &s.size, &s.mtime) != 0);
    return s;
}

// The CRC of a cache: over the records, then over the header up to the CRC.
std::uint32_t cacheCrc(std::uint32_t recordsCrc, const unsigned char *header) {
    return crc32Update(recordsCrc, header, kCacheCrcAt);
}

// The records of a cache file's bytes, or null when anything fails a check:
// magic, version, the table file's size and time, the length, the CRC.
const unsigned char *validRecords(const unsigned char *bytes, std::size_t size, const TableStamp &stamp,
                                  std::size_t *count) {
    if (size < kCacheHeaderSize || std::memcmp(bytes, kCacheMagic, sizeof kCacheMagic) != 0 ||
        readLe32(bytes + 4) != kCacheVersion)
        return nullptr;
    if (stamp.known && (readLe64(bytes + 8) != stamp.size || readLe64(bytes + 16) != stamp.mtime))
        return nullptr;
    std::size_t n = readLe32(bytes + 24);
    if ((size - kCacheHeaderSize) / kRecordSize != n || (size - kCacheHeaderSize) % kRecordSize != 0)
        return nullptr;
    const unsigned char *records = bytes + kCacheHeaderSize;
    if (cacheCrc(crc32Update(0, records, n * kRecordSize), bytes) != readLe32(bytes + kCacheCrcAt))
        return nullptr;
    *count = n;
    return records;
}

// True when the table was filled from a sound cache; false when there is
// none or it fails a check, and the table file must be read.
bool loadFromCache(CodeTable *table, const char *cachePath, const TableStamp &stamp) {
    std::FILE *f = std::fopen(cachePath, "rb");
    if (!f) return false;
    long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    bool taken = false;
    auto *bytes = size > 0 ? static_cast<unsigned char *>(std::malloc(std::size_t(size))) : nullptr;
    if (bytes && std::fseek(f, 0, SEEK_SET) == 0 &&
        std::fread(bytes, 1, std::size_t(size), f) == std::size_t(size)) {
        std::size_t count = 0;
        if (const unsigned char *records = validRecords(bytes, std::size_t(size), stamp, &count)) {
            taken = true;
            for (std::size_t i = 0; i < count; ++i, records += kRecordSize) {
                const std::uint32_t first = readLe32(records), second = readLe32(records + 4);
                // The other direction may have written a pair this one cannot take.
                if (const char *fault = pairFault(table, first, second)) {
                    loadMessageAddf(cachePath, 0, "record %u (%X %X) %s", unsigned(i + 1), unsigned(first),
                                    unsigned(second), fault);
                    table->broken = 1;
                    break;
                }
                if (!storePair(table, first, second)) break;
            }
        }
    }
    std::free(bytes);
    std::fclose(f);
    return taken;
}

// The cache in the making: a file of its own beside the final one, named
// after this process, so that no reader ever sees it unfinished. The header
// is written last, when the count and the CRC are known.
struct CacheWriter {
    std::FILE *file = nullptr;
    char path[kNameSize] = {};
    char target[kNameSize] = {};  // the cache file it becomes
    long records = 0;
    std::uint32_t crc = 0;

    // Temporaries of this cache are left only by writers that died: a writer
    // holds the lock from creating its file to publishing it.
    static void removeDeadWriters(const char *cachePath) {
        char pattern[kNameSize], dir[kNameSize], name[kNameSize], stale[kNameSize];
        copyName(pattern, cachePath);
        copyName(dir, cachePath);
        char *slash = std::strrchr(dir, kPathSeparator);
        if (!slash || !pathAppend(pattern, sizeof pattern, "~*")) return;
        slash[1] = '\0';
        PlatformFind *find = platformFindFirst(pattern, name, sizeof name);
        for (bool more = find != nullptr; more; more = platformFindNext(find, name, sizeof name)) {
            copyName(stale, dir);
            if (pathAppend(stale, sizeof stale, name)) std::remove(stale);
        }
        platformFindClose(find);
    }

    // Beside the table file, else (a folder this user cannot write) at
    // userCachePath when there is one, else nowhere: the load goes on without.
    void open(const char *cachePath, const char *userCachePath, bool locked) {
        tryOpen(cachePath, locked);
        if (!file && userCachePath && codeTableMakeCacheFolder(userCachePath)) tryOpen(userCachePath, locked);
    }
    void tryOpen(const char *cachePath, bool locked) {
        if (locked) removeDeadWriters(cachePath);
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "~%lx-%x", platformProcessId(),
                      gTempCounter.fetch_add(1, std::memory_order_relaxed));
        copyName(path, cachePath);
        copyName(target, cachePath);
        // Without room for a temporary name the load goes on without a cache.
        if (!pathAppend(path, sizeof path, suffix) || !(file = std::fopen(path, "wb"))) return;
        unsigned char header[kCacheHeaderSize] = {};
        if (std::fwrite(header, 1, sizeof header, file) != sizeof header) discard();
    }
    void write(std::uint32_t first, std::uint32_t second) {
        if (!file) return;
        unsigned char record[kRecordSize];
        writeLe32(record, first);
        writeLe32(record + 4, second);
        if (std::fwrite(record, 1, sizeof record, file) != sizeof record) {
            discard();  // a short write: go on loading without a cache
            return;
        }
        crc = crc32Update(crc, record, sizeof record);
        ++records;
        if (codeTableCacheRecordHookForTesting) codeTableCacheRecordHookForTesting(records);
    }
    void discard() {
        if (!file) return;
        std::fclose(file);
        std::remove(path);
        file = nullptr;
    }
    bool writeHeader(const TableStamp &stamp) {
        unsigned char header[kCacheHeaderSize] = {};
        std::memcpy(header, kCacheMagic, sizeof kCacheMagic);
        writeLe32(header + 4, kCacheVersion);
        writeLe64(header + 8, stamp.size);
        writeLe64(header + 16, stamp.mtime);
        writeLe32(header + 24, std::uint32_t(records));
        writeLe32(header + kCacheCrcAt, cacheCrc(crc, header));
        return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, file) == sizeof header;
    }
    // An empty cache is not published: it would hide a table file that is
    // put right later, and reading the empty table file costs nothing.
    void finish(bool complete, const TableStamp &stamp, const char *cachePath) {
        if (!file) return;
        bool written = complete && records > 0 && stamp.known && writeHeader(stamp);
        written = platformSyncFile(file) && !std::ferror(file) && written;
        written = (std::fclose(file) == 0) && written;
        file = nullptr;
        if (written) platformPublishFile(path, cachePath);
        else std::remove(path);
    }
};

void loadFromTableFile(CodeTable *table, const char *tablePath, const char *cachePath,
                       const char *userCachePath, const TableStamp &stamp, bool locked) {
    CacheWriter cache;
    cache.open(cachePath, userCachePath, locked);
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
        if (const char *fault = pairFault(table, first, second)) {
            loadMessageAddf(tablePath, reader.numberLine, "the pair %X %X %s", unsigned(first), unsigned(second),
                            fault);
            table->broken = 1;
            complete = false;  // no cache: the next load reports it again
            break;
        }
        bool known = false;
        if (!storePair(table, first, second, &known)) {
            complete = false;  // out of memory: keep what was stored, no cache
            break;
        }
        if (known)
            loadMessageAddf(tablePath, reader.numberLine, "the code %X is listed again; its first pair counts",
                            unsigned(first));
        cache.write(first, second);
    }
    if (reader.failed) complete = false;
    tableReaderClose(&reader);
    cache.finish(complete, stamp, cache.target);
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

void codeTableLoad(CodeTable *table, const char *directory, bool locked) {
    char tablePath[kNameSize], cachePath[kNameSize];
    if (codeTablePaths(directory, table->fileName, tablePath, cachePath)) {
        // Taken before the table file is read: a change while it is read
        // leaves a cache that the next load finds stale.
        const TableStamp stamp = stampOf(tablePath);
        // The cache beside the table file first; where none could be written
        // there, the one in the user's cache directory (its path, which asks
        // the file system, only then).
        if (!loadFromCache(table, cachePath, stamp)) {
            char userCachePath[kNameSize];
            const bool user = codeTableUserCachePath(tablePath, userCachePath) != 0;
            if (!(user && loadFromCache(table, userCachePath, stamp)))
                loadFromTableFile(table, tablePath, cachePath, user ? userCachePath : nullptr, stamp, locked);
        }
    }
    codeTableDropFinder(table);  // the pages are final
    // No pair stored (or only one, with key 0 or a key that no code reaches):
    // the table stays not loaded.
    bool empty = table->lowCode == table->highCode &&
                 (table->lowCode == 0 || table->lowCode >= kNoRangeAbove);
    if (empty || table->broken) return;
    codeTableBuildIndex(table);
    table->loaded.store(1, std::memory_order_release);
}
