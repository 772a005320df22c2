// The exported detection call.
#include "LunZAV43.h"
#include "charset/rules.h"
#include "detect/detect.h"

extern "C" CCONV_EXPORT int CCONV_CALL cconvChkEncode(CconvCheck *check) {
    loadRules();  // as every entry point does; detection needs no rule
    return checkEncoding(check);
}
