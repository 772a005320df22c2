/*
 * Starts child programs for the tests through posix_spawn and collects their output in files of a
 * temporary directory that lasts for one call. run gives the child its descriptors 0, 1 and 2,
 * waits for it to end and only then reads back what it wrote, so a Result describes a finished
 * process. runTool takes the same path for other programs but keeps standard output alone.
 * glibcConvert starts no process and converts in memory.
 */
#include "cconv_run.h"

#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "fixture.h"
#include "hostlib.h"

extern char **environ;

namespace cconvtest {

std::string cconvPath() { return hostlib::programDirectory() + "/cconv"; }
std::string samples() { return std::string(ZAV_SOURCE_DIR) + "/data/samples"; }
std::string sample(const std::string &name) { return fixture::readBytes(samples() + "/" + name); }

Result run(const std::vector<std::string> &args, const std::string &in, bool errTerminal) {
    fixture::TempDir io;
    fixture::writeBytes(io.file("in"), in);
    std::string program = cconvPath();
    std::vector<char *> argv{program.data()};
    // argv needs writable char pointers, so they point into program and copy; neither may change
    // before posix_spawn returns.
    std::vector<std::string> copy = args;
    for (auto &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    int master = -1;
    std::string errPath = io.file("err");
    if (errTerminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) || unlockpt(master)) throw std::runtime_error("no pseudo terminal");
        errPath = ptsname(master);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, io.file("in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // O_NOCTTY keeps the pseudo terminal from becoming the child's controlling terminal.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot run " + program);
    int status = 0;
    waitpid(pid, &status, 0);
    Result r;
    // A child killed by a signal gets a status as in the shell: signal 11 gives 139.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = fixture::readBytes(io.file("out"));
    if (errTerminal) {
        char buf[4096];
        // The child has closed its side by now, so after the buffered bytes read returns 0 or -1
        // and the loop ends.
        ssize_t n;
        while ((n = read(master, buf, sizeof buf)) > 0) r.err.append(buf, std::size_t(n));
        close(master);
    } else {
        r.err = fixture::readBytes(io.file("err"));
    }
    return r;
}

bool glibcConvert(const std::string &to, const std::string &from, const std::string &text, std::string *out) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == iconv_t(-1)) return false;
    // Room for four bytes per input byte, plus 64 for a mark or escape sequences. If it were too
    // small, iconv would fail and the result be false.
    std::string buf(text.size() * 4 + 64, '\0');
    char *src = const_cast<char *>(text.data());
    char *dst = buf.data();
    std::size_t srcLeft = text.size(), dstLeft = buf.size();
    bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != std::size_t(-1) && srcLeft == 0 &&
              iconv(cd, nullptr, nullptr, &dst, &dstLeft) != std::size_t(-1);
    iconv_close(cd);
    if (!ok) return false;
    buf.resize(buf.size() - dstLeft);
    *out = buf;
    return true;
}

// args[0] is the program to run, so args must not be empty. *out is also filled when the program
// ran but failed.
bool runTool(const std::vector<std::string> &args, std::string *out) {
    fixture::TempDir io;
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    for (auto &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    *out = fixture::readBytes(io.file("out"));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Checks this very path; unlike runTool it does not search PATH.
bool toolInstalled(const std::string &path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace cconvtest
