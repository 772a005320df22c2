// The charset directory: set once per process by the host, else the default
// found from the environment or the library's own file.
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

namespace {

// folder + sub + separator into out when it fits; false otherwise.
bool joinDirectory(char *out, std::size_t size, const char *folder, const char *sub) {
    std::size_t a = std::strlen(folder), b = std::strlen(sub);
    if (a + b + 2 > size) return false;
    std::memcpy(out, folder, a);
    std::memcpy(out + a, sub, b);
    out[a + b] = kPathSeparator;
    out[a + b + 1] = '\0';
    return true;
}

// The default, first found: LUNZAV43_CHARSET_DIR; base2 beside the library's
// real file (the build tree and the DLL layout); the installed charset
// directory relative to the library's folder. Neither found: base2 beside
// the library, so that messages name where it was looked for.
void defaultDirectory(char *def, std::size_t size) {
    const char *fromEnvironment = platformEnvironment("LUNZAV43_CHARSET_DIR");
    if (fromEnvironment && *fromEnvironment && std::strlen(fromEnvironment) < size) {
        std::memcpy(def, fromEnvironment, std::strlen(fromEnvironment) + 1);
        return;
    }
    char library[kNameSize] = {};
    // The default stays relative when the library's own path is unknown.
    platformModuleDirectory(library, sizeof library);
    char beside[kNameSize] = {};
    if (!joinDirectory(beside, sizeof beside, library, kDefaultSubdirectory)) beside[0] = '\0';
#if defined(ZAV_CHARSET_FROM_LIBRARY)
    char installed[kNameSize] = {};
    if (!platformIsDirectory(beside) && joinDirectory(installed, sizeof installed, library, ZAV_CHARSET_FROM_LIBRARY) &&
        platformIsDirectory(installed)) {
        copyName(def, installed);
        return;
    }
#endif
    copyName(def, beside);
}

}  // namespace

void applyDefaultCharsetDirectory() {
    if (gDirectorySet.load(std::memory_order_acquire)) return;
    char def[kNameSize] = {};
    defaultDirectory(def, sizeof def);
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
