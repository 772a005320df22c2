// Test support: runs the test program itself again as another process, for
// tests that need several processes at once (the lock and the cache files
// are shared between processes). The child runs one test, selected by a
// gtest filter, and learns what to do from environment variables.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace selfproc {

using Env = std::vector<std::pair<std::string, std::string>>;

struct Child {
    long long handle = -1;  // pid, or the process handle on Windows
};

// Starts this program with --gtest_filter=filter and env added to its
// environment. handle stays -1 when it cannot be started.
Child start(const std::string &filter, const Env &env);

// Waits for the child; its exit code, or 128 + the signal that ended it.
int wait(Child &child);

// Ends the child at once from outside (SIGKILL, TerminateProcess); wait()
// must still be called.
void kill(Child &child);

// The value of an environment variable, empty when unset.
std::string env(const char *name);

// Ends the calling process at once, as a kill from outside would: no
// destructors, no flushing, no exit handlers.
[[noreturn]] void killSelf();

}  // namespace selfproc
