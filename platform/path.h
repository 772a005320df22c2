// File names split into drive, directory, name and extension, and the
// listing of a directory. Paths hold at most 259 characters: a longer one is
// refused, never cut, because a cut path names another file.
#pragma once

#include <cstddef>
#include <cstdio>

#include "LunZAV43.h"

// Room for a path: 259 characters and a NUL, as every name of the library.
constexpr std::size_t kPathSize = CCONV_NAME_SIZE;

struct PlatformFind;

struct PathParts {
    char drive[kPathSize];
    char dir[kPathSize];
    char fname[kPathSize];
    char ext[kPathSize];
};

// Splits path at "\" and "/" (multibyte aware) and at its last ".". A name
// without a dot lands whole in ext. 0 (and empty parts) for a null path or
// one longer than 259 characters.
int pathSplit(const char *path, PathParts *parts);

// drive + dir + fname + ext into out; 0 (and out empty) when the result
// does not fit in outSize or is longer than 259 characters.
int pathJoin(const PathParts *parts, char *out, std::size_t outSize);

// Index of the last c in text, never a trail byte of a double-byte
// character; -1 when there is none.
long pathLastChar(const char *text, char c);

// Lowercases ASCII "A" to "Z" in place, nothing else.
void pathLowerAscii(char *text);

// Appends src to the text in dst (of dstSize bytes); 0 and dst unchanged when
// the result would be longer than 259 characters or not fit.
int pathAppend(char *dst, std::size_t dstSize, const char *src);

// Opens the file at path for reading. Where no file has that exact name, a
// file in the same directory whose name differs only in case is taken: a
// charset directory copied from Windows keeps its capitals. Null when neither
// opens.
std::FILE *pathOpenForReading(const char *path);

// Directory search of a pattern such as "dir/*.xml". The first entry is
// handed out by the first fileSearchNext, then the platform's further ones.
struct FileSearch {
    PathParts pattern;
    PlatformFind *handle;
    char found[kPathSize];  // bare file name of the entry last handed out
    int firstPending;
};

// 1 when the pattern matches at least one entry.
int fileSearchOpen(FileSearch *search, const char *pattern);
// 1 with the next entry in search->found, 0 when there are no more.
int fileSearchNext(FileSearch *search);
void fileSearchClose(FileSearch *search);
