#include "charset/store.h"

#include <mutex>

#include "platform/platform.h"
#include "table/code_table.h"

namespace {

RuleStore gStore;
PlatformLock gLock;
// Keeps threads of this process apart when the process-wide lock is missing.
std::mutex gUnguardedLoad;

}  // namespace

RuleStore &ruleStore() { return gStore; }

int ruleStoreOpen() {
    gLock = platformLockCreate();
    gStore.charsets = ptrListNew();
    gStore.codeSets = ptrListNew();
    if (gStore.charsets && gStore.codeSets) return 1;
    ruleStoreClose();
    return 0;
}

void ruleStoreClose() {
    platformLockClose(gLock);
    gLock = nullptr;
    ruleStoreClear();
}

StoreLock::StoreLock() : held_(platformLockAcquire(gLock) != 0) {}

StoreLock::~StoreLock() {
    if (held_) platformLockRelease(gLock);
}

int codeTableEnsureLoaded(CodeTable *table) {
    if (!table) return 0;
    if (table->loaded.load(std::memory_order_acquire)) return 1;
    if (!table->fileName[0]) return 0;
    // Applying the default takes the lock itself: never inside the load.
    char directory[kNameSize];
    const char *known = copyCharsetDirectory(directory, sizeof directory);
    StoreLock lock;
    std::unique_lock<std::mutex> local(gUnguardedLoad, std::defer_lock);
    if (!lock.held()) local.lock();
    if (!table->loaded.load(std::memory_order_acquire) && table->fileName[0]) {
        // A repeated attempt reads nothing: the table counts as loaded with
        // whatever the first attempt stored.
        if (++table->loadAttempts == 0) codeTableLoad(table, known, lock.held());
        else if (!table->broken) table->loaded.store(1, std::memory_order_release);
    }
    return table->loaded.load(std::memory_order_acquire) != 0;
}

int codeTableListLookup(const PtrList *tables, std::uint32_t key, std::uint32_t *value,
                        std::uint16_t *entryWidth) {
    if (!tables) return 0;
    for (std::size_t i = 0; i < tables->count; ++i) {
        CodeTable *table = ptrListAt<CodeTable>(tables, i);
        if (!table || !codeTableEnsureLoaded(table)) continue;
        // The first covering page decides for this table, even a zero entry.
        std::uint32_t v = 0;
        if (codeTableEntry(table, key, &v) && v != 0) {
            if (value) *value = v;
            if (entryWidth) *entryWidth = table->entryWidth;
            return 1;
        }
    }
    return 0;
}
