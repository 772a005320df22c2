// Library frame: attach and detach, the process-wide lock, the charset directory.
#pragma once

#include <cstddef>

int libraryAttach();
void libraryDetach();

// The charset directory with its default applied and a trailing separator,
// copied into dst. Null (and dst[0] = 0) when it does not fit in dstSize - 2;
// called with (nullptr, 0) it only applies the default.
char *charsetDirectory(char *dst, std::size_t dstSize);

// Holds the process-wide lock for one guarded step. When the lock does not
// exist or the wait fails, the step runs unguarded and nothing is released.
class FrameLock {
public:
    FrameLock();
    ~FrameLock();
    FrameLock(const FrameLock &) = delete;
    FrameLock &operator=(const FrameLock &) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

// Tests only: forget the charset directory and the loaded rules, as a new
// process would, so that one test binary can load several directories.
void frameResetForTesting();
// Set by the rule loader (charset/rules.cpp) so that the frame can reset it.
void rulesResetForTesting();
