#include <atomic>
#include <cstring>

#include "LunZAV43.h"
#include "bulk/bulk.h"
#include "charset/model.h"
#include "frame/frame.h"
#include "platform/platform.h"

namespace {

RuleStore gStore;
PlatformLock gLock;
char gDirectory[kNameSize];
// Set once the directory holds its final text; tested without the lock.
std::atomic<bool> gDirectorySet{false};

constexpr const char *kDefaultSubdirectory = "base2";

}  // namespace

RuleStore &ruleStore() { return gStore; }

int libraryAttach() {
    if (gStore.attachCount == 0) {
        bulkAttach();
        gLock = platformLockCreate();
        gStore.charsets = ptrListNew();
        gStore.codeSets = ptrListNew();
        if (!gStore.charsets || !gStore.codeSets) {
            ruleStoreClear();
            platformLockClose(gLock);
            gLock = nullptr;
            return 0;
        }
    }
    ++gStore.attachCount;
    return 1;
}

void libraryDetach() {
    if (gStore.attachCount <= 0) return;
    if (--gStore.attachCount == 0) {
        platformLockClose(gLock);
        gLock = nullptr;
        bulkForget();  // its tables point into the charsets
        ruleStoreClear();
    }
}

FrameLock::FrameLock() : held_(platformLockAcquire(gLock) != 0) {}

FrameLock::~FrameLock() {
    if (held_) platformLockRelease(gLock);
}

extern "C" CCONV_EXPORT int CCONV_CALL ZAV_setCharsetPath(const char *path) {
    if (!path || !*path) return 1;
    FrameLock lock;
    if (gDirectorySet.load(std::memory_order_acquire)) return 0;
    copyName(gDirectory, path);
    gDirectorySet.store(true, std::memory_order_release);
    return 1;
}

extern "C" CCONV_EXPORT const char *CCONV_CALL ZAV_getCharsetPath(void) { return gDirectory; }

char *charsetDirectory(char *dst, std::size_t dstSize) {
    if (!gDirectorySet.load(std::memory_order_acquire)) {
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
        ZAV_setCharsetPath(def);
    }
    std::size_t len = std::strlen(gDirectory);
    // A buffer too small for even the separator would make the test below wrap.
    if (dst && dstSize < 2) {
        if (dstSize) dst[0] = '\0';
        return nullptr;
    }
    // Unsigned on purpose: (nullptr, 0) wraps and only applies the default.
    if (len >= dstSize - 2) {
        if (dst) dst[0] = '\0';
        return nullptr;
    }
    if (!dst) return nullptr;
    std::memcpy(dst, gDirectory, len + 1);
    if (len == 0 || (gDirectory[len - 1] != '\\' && gDirectory[len - 1] != '/')) {
        dst[len] = kPathSeparator;
        dst[len + 1] = '\0';
    }
    return dst;
}

void frameResetForTesting() {
    gDirectory[0] = '\0';
    gDirectorySet.store(false, std::memory_order_release);
    rulesResetForTesting();
    while (gStore.attachCount > 0) libraryDetach();
    libraryAttach();
}

#if !defined(ZAV_USE_DLLMAIN)
// Shared object and static core: attach at load, detach at unload.
__attribute__((constructor)) static void libraryLoad() { libraryAttach(); }
__attribute__((destructor)) static void libraryUnload() { libraryDetach(); }
#endif
