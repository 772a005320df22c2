// What went wrong while loading the charset directory: each broken rule
// file, code-set file or table file leaves a message naming the file and
// the line. The C interface has no call that hands these out (its results
// stay as they were: a charset that failed to load is not found, status 1);
// they are kept for the library's own tests and a future export.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/names.h"

struct LoadMessage {
    char file[kNameSize];  // the path as opened
    std::int32_t line;     // 1-based; 0 when the whole file is meant
    char text[kNameSize];
};

// Keeps the first 64 messages of the process; later ones are counted only.
void loadMessageAdd(const char *file, std::int32_t line, const char *text);
// The same with a printf-style text.
void loadMessageAddf(const char *file, std::int32_t line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
std::size_t loadMessageCount();  // all, kept or not
// Copies message i (i < the kept count) into *out; 0 when there is none.
int loadMessageAt(std::size_t i, LoadMessage *out);
void loadMessagesClear();
