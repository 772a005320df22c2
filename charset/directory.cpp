// The charset directory: set once per process by the host, else "base2"
// beside the library's own file.
#include <atomic>
#include <cstring>

#include "charset/store.h"
#include "platform/platform.h"

namespace {

char gDirectory[kNameSize];
// Set once the directory holds its final text; tested without the lock.
std::atomic<bool> gDirectorySet{false};

constexpr const char *kDefaultSubdirectory = "base2";

}  // namespace

int setCharsetDirectory(const char *path) {
    if (!path || !*path) return 1;
    StoreLock lock;
    if (gDirectorySet.load(std::memory_order_acquire)) return 0;
    copyName(gDirectory, path);
    gDirectorySet.store(true, std::memory_order_release);
    return 1;
}

const char *charsetDirectoryText() { return gDirectory; }

void applyDefaultCharsetDirectory() {
    if (gDirectorySet.load(std::memory_order_acquire)) return;
    char def[kNameSize] = {};
    platformModuleDirectory(def, sizeof def);
    std::size_t len = std::strlen(def);
    // "base2" and its separator: the default stays relative when the
    // library's own path is unknown.
    if (len + std::strlen(kDefaultSubdirectory) + 2 <= sizeof def) {
        std::strcat(def, kDefaultSubdirectory);
        def[len + std::strlen(kDefaultSubdirectory)] = kPathSeparator;
        def[len + std::strlen(kDefaultSubdirectory) + 1] = '\0';
    }
    setCharsetDirectory(def);
}

char *copyCharsetDirectory(char *dst, std::size_t dstSize) {
    applyDefaultCharsetDirectory();
    if (!dst || dstSize == 0) return nullptr;
    dst[0] = '\0';
    std::size_t len = std::strlen(gDirectory);
    // Room for the separator and the end; a buffer smaller than that would
    // make the test wrap.
    if (dstSize < 2 || len >= dstSize - 2) return nullptr;
    std::memcpy(dst, gDirectory, len + 1);
    if (len == 0 || (gDirectory[len - 1] != '\\' && gDirectory[len - 1] != '/')) {
        dst[len] = kPathSeparator;
        dst[len + 1] = '\0';
    }
    return dst;
}

void charsetDirectoryResetForTesting() {
    gDirectory[0] = '\0';
    gDirectorySet.store(false, std::memory_order_release);
}
