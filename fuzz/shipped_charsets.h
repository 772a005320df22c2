// The fuzz targets' charsets: the shipped directory, copied so that caches
// are written outside the tree (and removed at exit).
#pragma once

#include <string>

#include "LunZAV43.h"
#include "fuzz_support.h"

inline void useShippedCharsetsCopy(const char *tag) {
    static std::string path = fuzz::shippedCopy(tag);
    ZAV_setCharsetPath(path.c_str());
}
