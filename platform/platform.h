// The few operating-system services the library needs. One implementation
// per platform (platform/win32.cpp, platform/posix.cpp), chosen at build time.
#pragma once

#include <cstddef>
#include <cstdio>

// Directory separator that the charset directory gets appended.
#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// The process-wide lock, shared by every process that uses the library and
// released by the system when its holder dies. Null when it could not be made;
// callers then run unguarded.
using PlatformLock = void *;
PlatformLock platformLockCreate();
// 1 when the lock is now held (an abandoned lock counts as held), 0 when the
// wait failed and the caller must run unguarded without releasing.
int platformLockAcquire(PlatformLock lock);
void platformLockRelease(PlatformLock lock);
void platformLockClose(PlatformLock lock);

// Directory of the library's own file, with its trailing separator, into buf.
// Returns 0 (and an empty buf) when the path cannot be had or does not fit.
int platformModuleDirectory(char *buf, std::size_t size);

// Directory listing of a pattern such as "dir/*.xml"; the name part matches
// case-insensitively, as on Windows. Entries are bare file names.
struct PlatformFind;
// Opens the search and hands out the first entry; null when nothing matches.
PlatformFind *platformFindFirst(const char *pattern, char *name, std::size_t nameSize);
// 1 and the next entry, or 0 when there are no more.
int platformFindNext(PlatformFind *find, char *name, std::size_t nameSize);
void platformFindClose(PlatformFind *find);

// Where path names no file on a file system that tells case apart: the path
// of the file in the same directory whose name differs from path's last part
// only in ASCII case, into out (the first in sorted order when several do).
// Each directory is read once and its listing kept while the directory is
// unchanged. 0 when there is none, and always on Windows, where every name
// matches whatever its case.
int platformFindFolded(const char *path, char *out, std::size_t outSize);

// Length of the leading part of s that holds no character of set; multibyte
// aware where the platform's code page has double-byte characters, so a
// trail byte is never taken for a separator.
std::size_t platformSpanNot(const char *s, const char *set);

// Number of the running process, for names of temporary files.
unsigned long platformProcessId();

// Writes f's buffered data through to the disk; 0 when that fails.
int platformSyncFile(std::FILE *f);

// Gives the closed, complete file tmp the name target in one step, replacing
// any file of that name (a reader sees the old file or the new one, never a
// mix). tmp is gone afterwards. 1 when target is the new file now.
int platformPublishFile(const char *tmp, const char *target);

// Size and last-modification time of a file (the time in the platform's own
// units, compared only for equality). 0 when the file cannot be examined.
int platformFileStamp(const char *path, unsigned long long *size, unsigned long long *mtime);
