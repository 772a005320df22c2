/* The public header compiles as C99; on 32-bit targets its layout checks run here too. */
#include "LunZAV43.h"

int zavCHeaderCompiles(void) { return (int)sizeof(CconvContext) + (int)sizeof(CconvCheck); }
