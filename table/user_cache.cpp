/*
 * Builds the per-user cache path in local buffers from the table's file name and a hash of its
 * resolved folder, and separately cuts such a path back to its folder to create it.
 */
#include "table/user_cache.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/names.h"
#include "platform/path.h"
#include "platform/platform.h"

namespace {

// FNV-1a: stable across builds and platforms, so a key names one folder forever.
std::uint64_t folderKey(const char *text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    // Bytes are read as unsigned, since a sign-extended char above 7F would give another hash
    // where char is signed.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        h = (h ^ *p) * 0x100000001b3ull;
    return h;
}

}  // namespace

int codeTableUserCachePath(const char *tablePath, char *out) {
    out[0] = '\0';
    PathParts parts;
    if (!pathSplit(tablePath, &parts)) return 0;
    char folder[kNameSize] = {}, real[kNameSize] = {}, cache[kNameSize] = {};
    if (!pathAppend(folder, sizeof folder, parts.drive) || !pathAppend(folder, sizeof folder, parts.dir) ||
        !platformRealPath(folder[0] ? folder : ".", real, sizeof real) ||
        !platformUserCacheDirectory(cache, sizeof cache))
        return 0;
    // The dash, 16 hex digits, ".cmp" and the terminator take 22 bytes.
    char key[24];
    std::snprintf(key, sizeof key, "-%016llx.cmp", static_cast<unsigned long long>(folderKey(real)));
    if (!pathAppend(cache, sizeof cache, parts.fname) || !pathAppend(cache, sizeof cache, key)) return 0;
    copyName(out, cache);
    return 1;
}

int codeTableMakeCacheFolder(const char *cachePath) {
    char folder[kNameSize];
    copyName(folder, cachePath);
    long cut = pathLastChar(folder, kPathSeparator);
    // A last separator at index 0 leaves no folder name, so nothing is created.
    if (cut <= 0) return 0;
    folder[cut] = '\0';
    return platformMakeDirectories(folder);
}
