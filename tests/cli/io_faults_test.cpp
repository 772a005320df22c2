// cconv when the system says no: a full device, a reader that goes away, an
// input that cannot be read, a file-size limit under -o, an input file that
// shrinks while it is read. The failure is reported and the exit status is 1;
// a closed pipe ends quietly; -o never leaves a partial file or a temporary
// behind. Long inputs keep peak memory flat.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "hostlib.h"

namespace {

struct Outcome {
    int status = -1;  // exit status, or 128 + the signal
    std::string err;
};

struct Spawn {
    std::vector<std::string> args;
    std::string in = "/dev/null", out;  // in empty: stdin is inFd; out empty: stdout is outFd
    int inFd = -1, outFd = -1;
    long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored
};

pid_t start(const Spawn &s, const std::string &errPath) {
    const std::string program = hostlib::programDirectory() + "/cconv";
    std::vector<std::string> args = s.args;
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    // Child: only calls that are safe after fork.
    int in = s.in.empty() ? s.inFd : open(s.in.c_str(), O_RDONLY);
    int out = s.out.empty() ? s.outFd : open(s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    signal(SIGPIPE, SIG_DFL);
    if (s.fileSizeLimit >= 0) {
        signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        rlimit limit{rlim_t(s.fileSizeLimit), rlim_t(s.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(program.c_str(), argv.data());
    _exit(126);
}

// peakKiB: the child's peak resident set, when asked for.
int finish(pid_t pid, long *peakKiB = nullptr) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (peakKiB) *peakKiB = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Outcome run(const Spawn &s) {
    fixture::TempDir io;
    Outcome r;
    r.status = finish(start(s, io.file("err")));
    r.err = fixture::readBytes(io.file("err"));
    return r;
}

std::size_t lines(const std::string &text) { return std::size_t(std::count(text.begin(), text.end(), '\n')); }

class CconvIoFaults : public ::testing::Test {
protected:
    void SetUp() override {
        // Two megabytes of Shift_JIS text: more than any pipe or buffer holds.
        std::string line = "ABC \x82\xA0\x82\xA2\x82\xA4 \x88\x9F\r\n";
        std::string text;
        while (text.size() < 2u << 20) text += line;
        fixture::writeBytes(dir.file("big.txt"), text);
    }
    std::vector<std::string> leftovers(const std::string &keep) {
        std::vector<std::string> out;
        for (const std::string &name : fixture::listDir(dir.path()))
            if (name != "big.txt" && name != keep) out.push_back(name);
        return out;
    }
    fixture::TempDir dir;
};

TEST_F(CconvIoFaults, FullDeviceIsReportedWithStatusOne) {
    Spawn s;
    s.args = {"-f", "sjis", "-t", "utf-8", dir.file("big.txt")};
    s.out = "/dev/full";
    Outcome r = run(s);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("write error"), std::string::npos) << r.err;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
}

TEST_F(CconvIoFaults, ClosedPipeEndsQuietly) {
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);  // the child must not hold the read end
    fixture::TempDir io;
    Spawn s;
    s.args = {"-f", "sjis", "-t", "utf-8", dir.file("big.txt")};
    s.outFd = pipeFds[1];
    pid_t pid = start(s, io.file("err"));
    close(pipeFds[1]);
    char c;
    ASSERT_EQ(read(pipeFds[0], &c, 1), 1);  // like head -c 1
    close(pipeFds[0]);
    const int status = finish(pid);
    EXPECT_TRUE(status == 0 || status == 128 + SIGPIPE) << status;
    EXPECT_LE(lines(fixture::readBytes(io.file("err"))), 1u) << fixture::readBytes(io.file("err"));
}

TEST_F(CconvIoFaults, UnreadableInputIsNamed) {
    fixture::makeDir(dir.file("folder"));
    for (const std::string &input : {dir.file("missing.txt"), dir.file("folder"), std::string("/proc/self/mem")}) {
        SCOPED_TRACE(input);
        Spawn s;
        s.args = {"-f", "sjis", "-t", "utf-8", input};
        s.out = "/dev/null";
        Outcome r = run(s);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(input), std::string::npos) << r.err;
    }
}

// -o replaces its target only when the conversion went through: after a
// failed write or a conversion error the old target is there unchanged (or
// there is none), and no temporary. An input that cannot be opened among
// several is skipped, as iconv skips it: the target then holds the whole
// conversion of the others, never a part of it.
TEST_F(CconvIoFaults, OutputFileIsNeverLeftPartial) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        long fileSizeLimit;
    };
    const std::string target = dir.file("out.txt");
    const std::vector<Case> cases = {
        {"a write fails (file size limit)", {"-f", "sjis", "-t", "utf-8", "-o", target, dir.file("big.txt")}, 4096},
        {"the input is invalid", {"-f", "utf-8", "-t", "sjis", "-o", target, dir.file("big.txt")}, -1},
    };
    for (const Case &c : cases) {
        for (bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (existing ? ", over an existing file" : ""));
            if (existing) fixture::writeBytes(target, "old");
            else fixture::removeFile(target);
            Spawn s;
            s.args = c.args;
            s.out = "/dev/null";
            s.fileSizeLimit = c.fileSizeLimit;
            Outcome r = run(s);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_FALSE(r.err.empty());
            if (existing) EXPECT_TRUE(fixture::readBytes(target) == "old");
            else EXPECT_FALSE(fixture::fileExists(target));
            EXPECT_EQ(leftovers("out.txt"), std::vector<std::string>{}) << "a temporary stayed";
        }
    }

    Spawn whole;
    whole.args = {"-f", "sjis", "-t", "utf-8", "-o", dir.file("whole.txt"), dir.file("big.txt")};
    whole.out = "/dev/null";
    ASSERT_EQ(run(whole).status, 0);
    Spawn missing = whole;
    missing.args = {"-f", "sjis", "-t", "utf-8", "-o", target, dir.file("big.txt"), dir.file("gone")};
    Outcome r = run(missing);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(dir.file("gone")), std::string::npos) << r.err;
    EXPECT_TRUE(fixture::readBytes(target) == fixture::readBytes(dir.file("whole.txt")));
    EXPECT_EQ(leftovers("out.txt").size(), 1u) << "only whole.txt beside it";
}

// Peak memory does not grow with the input: 100 MB through a pipe (read in
// blocks) and as a file (mapped, handed back as it is done) stay within a
// few MB of what 1 MB takes, and under 32 MB. Sanitizers change what memory
// a process holds, so only the plain build measures it.
TEST_F(CconvIoFaults, PeakMemoryStaysFlat) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "peak memory is not meaningful under AddressSanitizer";
#endif
    const std::string line = "ABC \x82\xA0\x82\xA2\x82\xA4 \x88\x9F\r\n";
    std::string chunk;
    while (chunk.size() < 1u << 20) chunk += line;
    // Through a pipe, fed as the child reads.
    auto piped = [&](std::size_t megabytes) {
        int pipeFds[2];
        EXPECT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        fixture::TempDir io;
        Spawn s;
        s.args = {"-f", "sjis", "-t", "utf-16le", "-"};
        s.in = "";
        s.inFd = pipeFds[0];
        s.out = "/dev/null";
        pid_t pid = start(s, io.file("err"));
        close(pipeFds[0]);
        for (std::size_t i = 0; i < megabytes; ++i)
            EXPECT_EQ(write(pipeFds[1], chunk.data(), chunk.size()), ssize_t(chunk.size()));
        close(pipeFds[1]);
        long peak = 0;
        EXPECT_EQ(finish(pid, &peak), 0) << fixture::readBytes(io.file("err"));
        return peak;
    };
    // As a file: a sparse one costs no disk, and its pages are mapped like any.
    auto mapped = [&](std::size_t megabytes) {
        const std::string path = dir.file("long.txt");
        fixture::writeBytes(path, chunk);
        EXPECT_EQ(truncate(path.c_str(), off_t(megabytes) << 20), 0);
        Spawn s;
        s.args = {"-f", "sjis", "-t", "utf-16le", path};
        s.out = "/dev/null";
        fixture::TempDir io;
        long peak = 0;
        EXPECT_EQ(finish(start(s, io.file("err")), &peak), 0) << fixture::readBytes(io.file("err"));
        return peak;
    };
    for (auto &[how, measure] : {std::pair<const char *, std::function<long(std::size_t)>>{"piped", piped},
                                 {"mapped", mapped}}) {
        SCOPED_TRACE(how);
        const long small = measure(1), large = measure(100);
        EXPECT_LT(large, 32 * 1024) << "KiB at 100 MB";
        EXPECT_LT(large, small + 4 * 1024) << "KiB at 100 MB against " << small << " at 1 MB";
    }
}

// A mapped input that shrinks under the conversion fails like a read error:
// status 1 and a message, and -o leaves no temporary behind.
TEST_F(CconvIoFaults, InputThatShrinksFails) {
    const std::string path = dir.file("shrinking.txt");
    fixture::writeBytes(path, "x");
    ASSERT_EQ(truncate(path.c_str(), off_t(64) << 20), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    fixture::TempDir io;
    Spawn s;
    s.args = {"-f", "sjis", "-t", "utf-16le", path};
    s.outFd = pipeFds[1];
    pid_t pid = start(s, io.file("err"));
    close(pipeFds[1]);
    // The child waits on the full pipe well before the end: cut the file then.
    char buf[65536];
    ASSERT_GT(read(pipeFds[0], buf, 1), 0);
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    while (read(pipeFds[0], buf, sizeof buf) > 0) {
    }
    close(pipeFds[0]);
    EXPECT_EQ(finish(pid), 1);
    const std::string err = fixture::readBytes(io.file("err"));
    EXPECT_NE(err.find("shrank"), std::string::npos) << err;
}

}  // namespace
