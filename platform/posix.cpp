// POSIX services: flock on a lock file plus an in-process mutex, dladdr for
// the library's own path, readdir for the listing and for names that differ
// only in case.
#if !defined(_WIN32)
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// The lock file is shared by every user of the machine, as the Windows named
// mutex is; opened read-only so that a file created by another user still works.
constexpr const char *kLockPath = "/tmp/CtableMutex.lock";

struct PosixLock {
    std::mutex threads;  // flock does not exclude threads sharing one descriptor
    int fd;
};

char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool matchFold(const char *pattern, const char *name) {
    while (*pattern) {
        if (*pattern == '*') {
            while (*pattern == '*') ++pattern;
            if (!*pattern) return true;
            for (const char *n = name; *n; ++n)
                if (matchFold(pattern, n)) return true;
            return false;
        }
        if (!*name) return false;
        if (*pattern != '?' && fold(*pattern) != fold(*name)) return false;
        ++pattern;
        ++name;
    }
    return *name == '\0';
}

bool copyOut(const std::string &s, char *name, std::size_t nameSize) {
    if (!name || s.size() + 1 > nameSize) return false;
    std::memcpy(name, s.c_str(), s.size() + 1);
    return true;
}

bool equalFold(const std::string &a, const char *b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return i == a.size() && !b[i];
}

// The entries of one directory, sorted, with what identified the directory
// and its last change when they were read: a directory that has changed
// since, or was replaced, is read again.
struct Listing {
    bool read = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    std::vector<std::string> names;
};

bool sameState(const Listing &l, const struct stat &st) {
    return l.read && l.device == st.st_dev && l.inode == st.st_ino && l.changed.tv_sec == st.st_mtim.tv_sec &&
           l.changed.tv_nsec == st.st_mtim.tv_nsec;
}

void readListing(const std::string &dir, const struct stat &st, Listing *l) {
    l->read = true;
    l->device = st.st_dev;
    l->inode = st.st_ino;
    l->changed = st.st_mtim;
    l->names.clear();
    if (DIR *d = ::opendir(dir.c_str())) {
        while (const dirent *e = ::readdir(d)) l->names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(l->names.begin(), l->names.end());
}

struct Listings {
    std::mutex lock;
    std::map<std::string, Listing> byDirectory;
};

Listings &listings() {
    static Listings all;
    return all;
}

}  // namespace

struct PlatformFind {
    std::vector<std::string> names;
    std::size_t next;
};

PlatformLock platformLockCreate() {
    int fd = ::open(kLockPath, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    PosixLock *lock = new (std::nothrow) PosixLock;
    if (!lock) {
        ::close(fd);
        return nullptr;
    }
    lock->fd = fd;
    return lock;
}

int platformLockAcquire(PlatformLock handle) {
    auto *lock = static_cast<PosixLock *>(handle);
    if (!lock) return 0;
    lock->threads.lock();
    int rc;
    do rc = ::flock(lock->fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    // Other threads stay excluded even if the file lock failed.
    return 1;
}

void platformLockRelease(PlatformLock handle) {
    auto *lock = static_cast<PosixLock *>(handle);
    if (!lock) return;
    ::flock(lock->fd, LOCK_UN);
    lock->threads.unlock();
}

void platformLockClose(PlatformLock handle) {
    auto *lock = static_cast<PosixLock *>(handle);
    if (!lock) return;
    ::close(lock->fd);
    delete lock;
}

int platformModuleDirectory(char *buf, std::size_t size) {
    if (!buf || size == 0) return 0;
    buf[0] = '\0';
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&platformModuleDirectory), &info) || !info.dli_fname)
        return 0;
    // Cut at the last separator, so a renamed library file still finds its directory.
    const char *slash = std::strrchr(info.dli_fname, '/');
    if (!slash) return 0;
    std::size_t len = std::size_t(slash - info.dli_fname) + 1;
    if (len + 1 > size) return 0;
    std::memcpy(buf, info.dli_fname, len);
    buf[len] = '\0';
    return 1;
}

PlatformFind *platformFindFirst(const char *pattern, char *name, std::size_t nameSize) {
    if (!pattern) return nullptr;
    const char *slash = std::strrchr(pattern, '/');
    std::string dir = slash ? std::string(pattern, std::size_t(slash - pattern) + 1) : "./";
    const char *glob = slash ? slash + 1 : pattern;
    DIR *d = ::opendir(dir.c_str());
    if (!d) return nullptr;
    auto *find = new (std::nothrow) PlatformFind{};
    if (!find) {
        ::closedir(d);
        return nullptr;
    }
    while (const dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2])))
            continue;
        if (matchFold(glob, e->d_name)) find->names.emplace_back(e->d_name);
    }
    ::closedir(d);
    // readdir order is arbitrary; sorted order makes the winner of a duplicate
    // charset the same on every machine.
    std::sort(find->names.begin(), find->names.end());
    if (find->names.empty() || !copyOut(find->names[0], name, nameSize)) {
        delete find;
        return nullptr;
    }
    find->next = 1;
    return find;
}

int platformFindNext(PlatformFind *find, char *name, std::size_t nameSize) {
    while (find && find->next < find->names.size()) {
        // A name too long for the caller is passed over rather than cut.
        if (copyOut(find->names[find->next++], name, nameSize)) return 1;
    }
    return 0;
}

void platformFindClose(PlatformFind *find) { delete find; }

int platformFindFolded(const char *path, char *out, std::size_t outSize) {
    if (!out || outSize == 0) return 0;
    out[0] = '\0';
    if (!path) return 0;
    const char *slash = std::strrchr(path, '/');
    const std::string dir = slash ? std::string(path, std::size_t(slash - path) + 1) : std::string();
    const char *name = slash ? slash + 1 : path;
    struct stat st {};
    if (!*name || ::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    Listings &all = listings();
    std::lock_guard<std::mutex> guard(all.lock);
    Listing &listing = all.byDirectory[dir];
    if (!sameState(listing, st)) readListing(dir.empty() ? "." : dir, st, &listing);
    for (const std::string &entry : listing.names)
        if (equalFold(entry, name)) return copyOut(dir + entry, out, outSize);
    return 0;
}

std::size_t platformSpanNot(const char *s, const char *set) { return std::strcspn(s, set); }

unsigned long platformProcessId() { return static_cast<unsigned long>(::getpid()); }

int platformSyncFile(std::FILE *f) {
    if (std::fflush(f) != 0) return 0;
    int rc;
    do rc = ::fsync(::fileno(f));
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

int platformPublishFile(const char *tmp, const char *target) {
    // rename replaces atomically: a damaged cache gives way to the new one.
    if (std::rename(tmp, target) == 0) return 1;
    ::unlink(tmp);
    return 0;
}

int platformFileStamp(const char *path, unsigned long long *size, unsigned long long *mtime) {
    struct stat st {};
    if (!path || ::stat(path, &st) != 0) return 0;
    *size = static_cast<unsigned long long>(st.st_size);
    *mtime = static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
             static_cast<unsigned long long>(st.st_mtim.tv_nsec);
    return 1;
}
#endif
