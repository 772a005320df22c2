// Placeholder until the rule loader lands.
#include "LunZAV43.h"
#include "frame/frame.h"

void rulesResetForTesting() {}

extern "C" CCONV_EXPORT int CCONV_CALL cconvLoadRule(void) {
    charsetDirectory(nullptr, 0);
    return 0;
}
