/*
 * Starts the running executable again as a child limited by a gtest filter, and waits for it or
 * ends it. A Child carries the process identity from start() to wait(), which collects the exit
 * code and sets the handle back to -1. That value marks a child that never started or was already
 * collected, and wait() and kill() check for it first.
 */
#include "self_process.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace selfproc {

namespace {

std::string selfPath() {
#if defined(_WIN32)
    char buf[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, buf, MAX_PATH);
    return buf;
#else
    return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

}  // namespace

std::string env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

#if defined(_WIN32)

Child start(const std::string &filter, const Env &vars) {
    // The child inherits the environment block as it is at creation.
    for (const auto &[k, v] : vars) SetEnvironmentVariableA(k.c_str(), v.c_str());
    std::string exe = selfPath();
    // The quotes keep a program path with spaces together as the first argument.
    std::string cmd = "\"" + exe + "\" --gtest_brief=1 --gtest_filter=" + filter;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    // Unset again in this process, so that a child started later does not inherit them.
    for (const auto &[k, v] : vars) SetEnvironmentVariableA(k.c_str(), nullptr);
    Child c;
    if (!ok) return c;
    // Only the process handle is kept; wait() closes it.
    CloseHandle(pi.hThread);
    c.handle = reinterpret_cast<long long>(pi.hProcess);
    return c;
}

int wait(Child &child) {
    if (child.handle == -1) return -1;
    HANDLE h = reinterpret_cast<HANDLE>(child.handle);
    WaitForSingleObject(h, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    CloseHandle(h);
    child.handle = -1;
    return int(code);
}

void kill(Child &child) {
    // The exit code 137 is 128 + 9, what wait() gives on POSIX for a child ended by SIGKILL.
    if (child.handle != -1) TerminateProcess(reinterpret_cast<HANDLE>(child.handle), 137);
}

void killSelf() {
    TerminateProcess(GetCurrentProcess(), 137);
    for (;;) {
    }
}

#else

Child start(const std::string &filter, const Env &vars) {
    std::vector<std::string> envText;
    for (char **e = environ; *e; ++e) envText.emplace_back(*e);
    for (const auto &[k, v] : vars) envText.push_back(k + "=" + v);
    // Pointers are taken only once envText is complete, because growing the vector could move the
    // strings. The list must end with a null pointer.
    std::vector<char *> envp;
    for (auto &s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = selfPath();
    std::string filterArg = "--gtest_filter=" + filter;
    char brief[] = "--gtest_brief=1";
    char *argv[] = {exe.data(), brief, filterArg.data(), nullptr};
    pid_t pid = -1;
    Child c;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) == 0) c.handle = pid;
    return c;
}

int wait(Child &child) {
    if (child.handle == -1) return -1;
    int status = 0;
    pid_t pid = pid_t(child.handle);
    // A signal handled in this process can interrupt the wait, which is then simply repeated.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // Once collected, the pid may be given to another process, so it is forgotten here and a later
    // kill() does nothing.
    child.handle = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void kill(Child &child) {
    // The leading :: selects the system call; a plain kill would find this namespace's function.
    if (child.handle != -1) ::kill(pid_t(child.handle), SIGKILL);
}

void killSelf() {
    raise(SIGKILL);
    _exit(137);
}

#endif

}  // namespace selfproc
