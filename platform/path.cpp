/*
 * Takes paths apart and puts them together, opens files whose case may differ, and walks directory
 * searches, leaving multibyte scanning and directory access to the platform functions. The four
 * parts are consecutive slices of the path, so joining them unchanged gives the same text back. A
 * search keeps its state in the caller's FileSearch: open it, call next until it returns 0, then
 * close it.
 */
#include "platform/path.h"

#include <cstring>
#include <initializer_list>

#include "platform/platform.h"

namespace {

constexpr const char *kSeparators = "\\/";

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Index just past the last character of text that is in set; 0 when none.
std::size_t pastLastOf(const char *text, const char *set) {
    std::size_t pos = 0, past = 0;
    // Each round jumps to the next character of set and steps over it: for "a/b/c" past becomes 2,
    // then 4, and the NUL ends the loop.
    for (;;) {
        std::size_t n = platformSpanNot(text + pos, set);
        if (!text[pos + n]) return past;
        pos += n + 1;
        past = pos;
    }
}

void copyPart(char *dst, const char *src, std::size_t n) {
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

}  // namespace

int pathSplit(const char *path, PathParts *parts) {
    std::memset(parts, 0, sizeof *parts);
    if (!path) return 0;
    std::size_t len = std::strlen(path);
    // This bound lets copyPart run unchecked: each part is a slice of path, so it fits its buffer
    // with the NUL.
    if (len > kPathSize - 1) return 0;

    std::size_t driveLen = 0;
    // For example, \\srv\a\b.xml splits into \\srv, \a\, b and .xml.
    if (isSeparator(path[0]) && isSeparator(path[1])) {
        driveLen = 2 + platformSpanNot(path + 2, kSeparators);  // a server name
    } else if (isSeparator(path[0])) {
        driveLen = 1;
    } else if (path[0] && path[1] == ':') {
        driveLen = 2;
    }
    copyPart(parts->drive, path, driveLen);

    const char *rest = path + driveLen;
    std::size_t dirLen = pastLastOf(rest, kSeparators);
    copyPart(parts->dir, rest, dirLen);

    const char *name = rest + dirLen;
    long dot = pathLastChar(name, '.');
    std::size_t fnameLen = dot < 0 ? 0 : std::size_t(dot);
    copyPart(parts->fname, name, fnameLen);
    copyPart(parts->ext, name + fnameLen, std::strlen(name + fnameLen));
    return 1;
}

int pathJoin(const PathParts *parts, char *out, std::size_t outSize) {
    if (!out || outSize == 0) return 0;
    out[0] = '\0';
    for (const char *part : {parts->drive, parts->dir, parts->fname, parts->ext}) {
        if (!pathAppend(out, outSize, part)) {
            // Earlier parts may already be in out when a later one does not fit, so the partial
            // path is dropped.
            out[0] = '\0';
            return 0;
        }
    }
    return 1;
}

long pathLastChar(const char *text, char c) {
    if (!text) return -1;
    const char set[2] = {c, '\0'};
    std::size_t past = pastLastOf(text, set);
    return past ? long(past) - 1 : -1;
}

void pathLowerAscii(char *text) {
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = char(*text + ('a' - 'A'));
}

int pathAppend(char *dst, std::size_t dstSize, const char *src) {
    std::size_t have = std::strlen(dst), add = std::strlen(src);
    if (have + add > kPathSize - 1 || have + add + 1 > dstSize) return 0;
    std::memcpy(dst + have, src, add + 1);
    return 1;
}

std::FILE *pathOpenForReading(const char *path) {
    if (!path) return nullptr;
    if (std::FILE *f = std::fopen(path, "rb")) return f;
    char folded[kPathSize];
    return platformFindFolded(path, folded, sizeof folded) ? std::fopen(folded, "rb") : nullptr;
}

int fileSearchOpen(FileSearch *search, const char *pattern) {
    std::memset(search, 0, sizeof *search);
    if (!pathSplit(pattern, &search->pattern)) return 0;
    search->handle = platformFindFirst(pattern, search->found, sizeof search->found);
    // platformFindFirst has already put the first entry in found; the flag makes the first
    // fileSearchNext return it without advancing the search.
    search->firstPending = search->handle != nullptr;
    return search->firstPending;
}

int fileSearchNext(FileSearch *search) {
    if (!search->handle) return 0;
    if (search->firstPending) {
        search->firstPending = 0;
        return 1;
    }
    return platformFindNext(search->handle, search->found, sizeof search->found);
}

void fileSearchClose(FileSearch *search) {
    platformFindClose(search->handle);
    search->handle = nullptr;
    search->firstPending = 0;
}
