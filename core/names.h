// Names and paths of the model: fixed fields of 259 characters and a NUL.
#pragma once

#include <cstddef>
#include <cstring>

#include "LunZAV43.h"

constexpr std::size_t kNameSize = CCONV_NAME_SIZE;  // 259 characters and a NUL

// Copies at most kNameSize-1 bytes of src and always terminates: every name
// and path field of the model is cut to 259 characters this way.
inline void copyName(char *dst, const char *src) {
    std::size_t n = src ? std::strlen(src) : 0;
    if (n > kNameSize - 1) n = kNameSize - 1;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}
