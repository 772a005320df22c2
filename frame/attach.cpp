// Attach and detach, and the exported calls of the charset directory and the
// rule scan.
#include "LunZAV43.h"
#include "bulk/bulk.h"
#include "charset/rules.h"
#include "charset/store.h"
#include "frame/frame.h"
#include "frame/registry.h"

namespace {

// Tests only that an entry exists; cconvConvert separately refuses one whose handler is null.
int ruleKnown(const char *name) { return codecEntryOf(name) != nullptr; }

}  // namespace

int libraryAttach() {
    rulesSetRuleCheck(ruleKnown);
    RuleStore &store = ruleStore();
    if (store.attachCount == 0) {
        // A failed open returns before the count rises, so the next attach tries again.
        if (!ruleStoreOpen()) return 0;
        bulkAttach();
    }
    ++store.attachCount;
    return 1;
}

void libraryDetach() {
    RuleStore &store = ruleStore();
    // A detach without a matching attach is ignored, which keeps the count from going below zero.
    if (store.attachCount <= 0) return;
    if (--store.attachCount == 0) {
        bulkForget();  // its tables point into the charsets
        ruleStoreClose();
    }
}

extern "C" CCONV_EXPORT int CCONV_CALL ZAV_setCharsetPath(const char *path) { return setCharsetDirectory(path); }

extern "C" CCONV_EXPORT const char *CCONV_CALL ZAV_getCharsetPath(void) { return charsetDirectoryText(); }

extern "C" CCONV_EXPORT int CCONV_CALL cconvLoadRule(void) { return loadRules(); }

void frameResetForTesting() {
    charsetDirectoryResetForTesting();
    rulesResetForTesting();
    while (ruleStore().attachCount > 0) libraryDetach();
    // From a count of 3, the loop detaches three times, the last closing the store; this attach
    // then reopens it and, on success, leaves the count at 1.
    libraryAttach();
}
