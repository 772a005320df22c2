// Placeholder until detection lands.
#include <cstring>

#include "LunZAV43.h"

extern "C" CCONV_EXPORT int CCONV_CALL cconvChkEncode(CconvCheck *check) {
    std::strcpy(check->encodingName, "unknown");
    return 0;
}
