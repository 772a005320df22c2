// Prints the charset directory that the library applies by default.
#include <cstdio>

#include "LunZAV43.h"

int main() {
    cconvLoadRule();
    std::printf("charset directory: %s\n", ZAV_getCharsetPath());
    return 0;
}
