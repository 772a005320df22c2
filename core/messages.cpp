/*
 * Keeps load messages in a fixed process-wide array under one mutex; additions fill the slots in
 * order, and readers get copies made under the lock.
 */
#include "core/messages.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

constexpr std::size_t kKept = 64;

std::mutex gMessagesLock;
std::array<LoadMessage, kKept> gMessages;
std::size_t gCount;

}  // namespace

void loadMessageAdd(const char *file, std::int32_t line, const char *text) {
    std::lock_guard<std::mutex> guard(gMessagesLock);
    if (gCount < kKept) {
        LoadMessage &m = gMessages[gCount];
        copyName(m.file, file ? file : "");
        m.line = line;
        copyName(m.text, text ? text : "");
    }
    ++gCount;
}

void loadMessageAddf(const char *file, std::int32_t line, const char *format, ...) {
    char text[kNameSize];
    va_list args;
    va_start(args, format);
    // Formatted with no lock held: loadMessageAdd takes gMessagesLock itself, and std::mutex is
    // not recursive.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    loadMessageAdd(file, line, text);
}

std::size_t loadMessageCount() {
    std::lock_guard<std::mutex> guard(gMessagesLock);
    return gCount;
}

int loadMessageAt(std::size_t i, LoadMessage *out) {
    std::lock_guard<std::mutex> guard(gMessagesLock);
    // Both limits are needed: after 70 additions gCount is 70, yet index 64 has no slot.
    if (i >= gCount || i >= kKept || !out) return 0;
    *out = gMessages[i];
    return 1;
}

void loadMessagesClear() {
    std::lock_guard<std::mutex> guard(gMessagesLock);
    // The slots keep their old text, out of reach until overwritten.
    gCount = 0;
}
