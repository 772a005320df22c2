#include "files.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace cli {

namespace {

std::string systemError(int code) { return std::strerror(code); }

// The temporary file of the output in flight, removed if we are interrupted.
char gTempPath[4096];

extern "C" void removeTempAndExit(int sig) {
    if (gTempPath[0]) std::remove(gTempPath);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

#if defined(F_SETPIPE_SZ)
constexpr int kPipeSize = 1 << 20;  // what Linux lets any user ask for by default
#endif

#if !defined(_WIN32)
// Mapped bytes back the conversion: hand back what is done in steps this
// large, so that a long input never stays resident as a whole.
constexpr std::uint64_t kReleaseStep = 1u << 20;

// A mapped input that shrinks under us faults on the lost pages: say so and
// fail like any read error, instead of dying without a word.
extern "C" void inputShrank(int) {
    static const char kMessage[] = "cconv: an input file shrank while it was being read\n";
    ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)ignored;
    if (gTempPath[0]) ::unlink(gTempPath);
    _exit(1);
}
#endif

}  // namespace

void useBinaryStdio() {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

Input::~Input() {
#if !defined(_WIN32)
    if (map_) ::munmap(const_cast<unsigned char *>(map_), std::size_t(size_));
#endif
    if (owned_ && file_) std::fclose(file_);
}

void Input::map() {
#if !defined(_WIN32)
    if (map_ || !owned_) return;
    struct stat st{};
    int fd = fileno(file_);
    // Empty files and anything but a regular file (a pipe, a device) are read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
    if (std::uint64_t(st.st_size) > std::uint64_t(SIZE_MAX)) return;
    void *p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return;
    ::madvise(p, std::size_t(st.st_size), MADV_SEQUENTIAL);
    map_ = static_cast<const unsigned char *>(p);
    size_ = std::int64_t(st.st_size);
    static bool handled = false;
    if (!handled) {
        std::signal(SIGBUS, inputShrank);
        handled = true;
    }
#endif
}

void Input::mappedDone(std::uint64_t upTo) {
    mappedSeen(upTo);
#if !defined(_WIN32)
    static const std::uint64_t page = std::uint64_t(::sysconf(_SC_PAGESIZE));
    if (!map_ || upTo < released_ + kReleaseStep) return;
    std::uint64_t end = upTo / page * page;
    ::madvise(const_cast<unsigned char *>(map_) + released_, std::size_t(end - released_), MADV_DONTNEED);
    released_ = end;
#else
    (void)upTo;
#endif
}

bool Input::open(const std::string &path, std::string *error) {
    if (path == "-") {
        file_ = stdin;
        name_ = "<stdin>";
        return true;
    }
    name_ = path;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        *error = "is a directory";
        return false;
    }
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        *error = systemError(errno);
        return false;
    }
    owned_ = true;
    auto size = fs::file_size(path, ec);
    if (!ec) size_ = std::int64_t(size);
    return true;
}

bool Input::read(unsigned char *buf, std::size_t size, std::size_t *got, std::string *error) {
    *got = std::fread(buf, 1, size, file_);
    consumed_ += *got;
    if (*got < size && std::ferror(file_)) {
        *error = std::string("read error: ") + systemError(errno);
        return false;
    }
    return true;
}

Output::~Output() { abandon(); }

bool Output::openStdout() {
    std::fflush(stdout);  // writes below bypass its buffer
    file_ = stdout;
#if defined(F_SETPIPE_SZ)
    // Into a pipe, a block's output (up to twice the block) fits at once when
    // the pipe holds more than the default 64 KiB: cconv converts the next
    // block while the reader takes this one, instead of taking turns. Where
    // the system refuses, the pipe stays as it is.
    struct stat st{};
    if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kPipeSize);
#endif
    name_ = "<stdout>";
    return true;
}

bool Output::openFile(const std::string &target, std::string *error) {
    name_ = target;
    fs::path t(target);
    std::error_code ec;
    // Through a symbolic link: replace the file it names and keep the link.
    if (fs::is_symlink(fs::symlink_status(t, ec))) {
        fs::path resolved = fs::canonical(t, ec);
        if (!ec) t = resolved;
        ec.clear();
    }
    target_ = t.string();
    fs::path dir = t.parent_path();
    std::string stem = "." + t.filename().string() + ".cconv-";
    auto status = fs::status(t, ec);
    if (!ec && fs::is_directory(status)) {
        *error = "is a directory";
        return false;
    }
    // Unique name beside the target, so that the rename stays on one file system.
    unsigned long seed = (unsigned long)std::chrono::steady_clock::now().time_since_epoch().count();
#if defined(_WIN32)
    seed ^= (unsigned long)_getpid() << 16;
#else
    seed ^= (unsigned long)getpid() << 16;
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 1103515245u + 12345u;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06lx", (seed >> 8) & 0xFFFFFF);
        std::string temp = (dir / (stem + suffix)).string();
#if defined(_WIN32)
        int fd = _open(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
        if (fd < 0) {
            if (errno == EEXIST) continue;
            *error = "cannot create a temporary file beside it: " + systemError(errno);
            return false;
        }
#if defined(_WIN32)
        file_ = _fdopen(fd, "wb");
#else
        // An existing target keeps its permission bits.
        struct stat st{};
        if (::stat(target_.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
        file_ = ::fdopen(fd, "wb");
#endif
        if (!file_) {
            *error = systemError(errno);
            std::remove(temp.c_str());
            return false;
        }
        temp_ = temp;
        std::snprintf(gTempPath, sizeof gTempPath, "%s", temp_.c_str());
        std::signal(SIGINT, removeTempAndExit);
        std::signal(SIGTERM, removeTempAndExit);
        return true;
    }
    *error = "cannot create a temporary file beside it";
    return false;
}

bool Output::write(const unsigned char *data, std::size_t size) {
    if (!size) return true;
#if defined(_WIN32)
    if (std::fwrite(data, 1, size, file_) != size) {
        if (error_.empty()) error_ = std::string("write error: ") + systemError(errno);
        return false;
    }
#else
    // Straight from the conversion buffer: a stdio buffer would only copy
    // blocks this large once more. Nothing goes through file_'s own buffer.
    const int fd = fileno(file_);
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error_.empty()) error_ = std::string("write error: ") + systemError(n < 0 ? errno : EIO);
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
#endif
    return true;
}

bool Output::commit(std::string *error) {
    if (!file_) return true;
    bool ok = std::fflush(file_) == 0;
    if (!ok && error_.empty()) error_ = std::string("write error: ") + systemError(errno);
    if (file_ == stdout) {
        file_ = nullptr;
        if (!ok) *error = error_;
        return ok;
    }
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        error_ = std::string("write error: ") + systemError(errno);
    }
    file_ = nullptr;
    if (ok) {
#if defined(_WIN32)
        ok = MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        if (!ok) error_ = "cannot rename the temporary file into place";
#else
        ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
        if (!ok) error_ = "cannot rename the temporary file into place: " + systemError(errno);
#endif
    }
    if (!ok) {
        std::remove(temp_.c_str());
        *error = error_;
    }
    temp_.clear();
    gTempPath[0] = '\0';
    return ok;
}

void Output::abandon() {
    if (file_ && file_ != stdout) std::fclose(file_);
    if (file_ == stdout) std::fflush(stdout);
    file_ = nullptr;
    if (!temp_.empty()) std::remove(temp_.c_str());
    temp_.clear();
    gTempPath[0] = '\0';
}

std::string readWholeFile(const std::string &path) {
    std::string out;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

bool sameFile(const std::string &a, const std::string &b) {
    std::error_code ec;
    bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

bool stderrIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

void Progress::update(const Input &input, bool force) {
    if (!enabled_) return;
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
    if (!force && lastDraw_ >= 0 && now - lastDraw_ < 200) return;
    lastDraw_ = now;
    constexpr double kMiB = 1024.0 * 1024.0;
    double done = double(input.consumed()) / kMiB;
    if (input.size() > 0) {
        double total = double(input.size()) / kMiB;
        int percent = int(double(input.consumed()) * 100.0 / double(input.size()));
        std::fprintf(stderr, "\rcconv: %s: %.1f of %.1f MiB (%d%%)   ", input.name().c_str(), done, total,
                     percent > 100 ? 100 : percent);
    } else {
        std::fprintf(stderr, "\rcconv: %s: %.1f MiB   ", input.name().c_str(), done);
    }
    std::fflush(stderr);
    shown_ = true;
}

void Progress::finish() {
    if (!shown_) return;
    // Leave the terminal line clean for what follows.
    std::fprintf(stderr, "\r%*s\r", 72, "");
    std::fflush(stderr);
    shown_ = false;
    lastDraw_ = -1;
}

}  // namespace cli
