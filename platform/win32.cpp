// Win32 services: the named mutex "CtableMutex", the module path, _findfirst
// and _mbscspn.
#if defined(_WIN32)
#include <windows.h>
#include <io.h>
#include <cstdio>
#include <mbstring.h>

#include <cstring>
#include <new>

#include "platform/platform.h"

namespace {
constexpr const char *kModuleName = "LunZAV43.dll";
// Size handed to GetModuleFileNameA, which returns the size itself when the path was cut, so the
// longest path accepted is 252 characters.
constexpr DWORD kModulePathMax = 253;
}  // namespace

// Names are fetched from the open search one at a time, so the handle stays open until
// platformFindClose.
struct PlatformFind {
    intptr_t handle;
};

// Created unowned; when another process already made the mutex, this returns a handle to that same
// one.
PlatformLock platformLockCreate() { return CreateMutexA(nullptr, FALSE, "CtableMutex"); }

// Waits without a time limit. Ownership belongs to the calling thread, so that same thread must
// release it, once for each successful acquire.
int platformLockAcquire(PlatformLock lock) {
    if (!lock) return 0;
    DWORD rc = WaitForSingleObject(static_cast<HANDLE>(lock), INFINITE);
    // An abandoned mutex (its owner died) is ours now.
    return (rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED) ? 1 : 0;
}

void platformLockRelease(PlatformLock lock) {
    if (lock) ReleaseMutex(static_cast<HANDLE>(lock));
}

void platformLockClose(PlatformLock lock) {
    if (lock) CloseHandle(static_cast<HANDLE>(lock));
}

int platformModuleDirectory(char *buf, std::size_t size) {
    if (!buf || size == 0) return 0;
    buf[0] = '\0';
    char path[MAX_PATH + 1] = {};
    HMODULE module = GetModuleHandleA(kModuleName);
    if (!module) {
        // A renamed DLL: ask which module holds this code instead.
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&platformModuleDirectory), &module);
    }
    if (!module) return 0;
    DWORD n = GetModuleFileNameA(module, path, kModulePathMax);
    if (n == 0 || n >= kModulePathMax) return 0;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < n; i += 1) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        // The second byte of a double-byte character can equal a backslash, as in 0x83 0x5C of
        // code page 932, so both bytes are skipped and the path is not cut inside a character.
        if (IsDBCSLeadByte(c) && i + 1 < n) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/') cut = i + 1;
    }
    // The separator is kept: C:\app\x.dll gives cut 7, which needs a buffer of 8 with the
    // terminator.
    if (cut == 0 || cut + 1 > size) return 0;
    std::memcpy(buf, path, cut);
    buf[cut] = '\0';
    return 1;
}

PlatformFind *platformFindFirst(const char *pattern, char *name, std::size_t nameSize) {
    if (!pattern || !name || nameSize == 0) return nullptr;
    _finddata_t data{};
    intptr_t h = _findfirst(pattern, &data);
    if (h == -1) return nullptr;
    auto *find = new (std::nothrow) PlatformFind{h};
    // A first match that does not fit ends the whole search, whereas platformFindNext passes over
    // such a name.
    if (!find || std::strlen(data.name) + 1 > nameSize) {
        _findclose(h);
        delete find;
        return nullptr;
    }
    std::memcpy(name, data.name, std::strlen(data.name) + 1);
    return find;
}

int platformFindNext(PlatformFind *find, char *name, std::size_t nameSize) {
    if (!find) return 0;
    _finddata_t data{};
    while (_findnext(find->handle, &data) == 0) {
        std::size_t len = std::strlen(data.name);
        if (len + 1 > nameSize) continue;
        std::memcpy(name, data.name, len + 1);
        return 1;
    }
    return 0;
}

void platformFindClose(PlatformFind *find) {
    if (!find) return;
    _findclose(find->handle);
    delete find;
}

// File names here are matched without regard to case, so opening the path as given already finds
// the file.
int platformFindFolded(const char *, char *out, std::size_t outSize) {
    if (out && outSize) out[0] = '\0';
    return 0;
}

// Counts bytes but steps by whole characters, so a trail byte that equals a member of set does not
// end the span.
std::size_t platformSpanNot(const char *s, const char *set) {
    return _mbscspn(reinterpret_cast<const unsigned char *>(s),
                    reinterpret_cast<const unsigned char *>(set));
}

unsigned long platformProcessId() { return GetCurrentProcessId(); }

// fflush hands the stdio buffer to the system first; _commit alone would miss those bytes.
int platformSyncFile(std::FILE *f) {
    if (std::fflush(f) != 0) return 0;
    return _commit(_fileno(f)) == 0;
}

int platformPublishFile(const char *tmp, const char *target) {
    // Replacing in one step: a damaged cache gives way to the new one.
    if (MoveFileExA(tmp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 1;
    DeleteFileA(tmp);
    return 0;
}

// The time is in 100-nanosecond units, not the nanoseconds of the POSIX version; callers compare
// it only for equality. On failure both outputs stay untouched.
int platformFileStamp(const char *path, unsigned long long *size, unsigned long long *mtime) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return 0;
    *size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    *mtime = (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
             data.ftLastWriteTime.dwLowDateTime;
    return 1;
}
#endif
