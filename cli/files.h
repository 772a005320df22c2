// Files and processes for cconv: inputs, the output that replaces its target
// only on success, and the few platform calls a command-line tool needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cli {

// Puts standard input and output into binary mode where the platform has text mode.
void useBinaryStdio();

// One input: a named file or standard input ("-").
class Input {
public:
    ~Input();
    // False with a reason in *error when the file cannot be opened.
    bool open(const std::string &path, std::string *error);
    // Up to size bytes; 0 at the end. False on a read error.
    bool read(unsigned char *buf, std::size_t size, std::size_t *got, std::string *error);
    // Maps a named regular file whole where the system can (POSIX), so that
    // conversion reads the page cache without a copy; mapped() is null when
    // it cannot. The bytes are those of the file's size now, even if it grows.
    void map();
    const unsigned char *mapped() const { return map_; }
    // Mapped bytes [0, upTo) are given to the conversion: counted as read
    // for the progress line.
    void mappedSeen(std::uint64_t upTo) {
        if (upTo > consumed_) consumed_ = upTo;
    }
    // Mapped bytes [0, upTo) are converted: handed back to the system (in
    // large steps) so that memory stays flat however long the file.
    void mappedDone(std::uint64_t upTo);
    const std::string &name() const { return name_; }   // as shown in messages
    std::int64_t size() const { return size_; }         // -1 when not known
    std::uint64_t consumed() const { return consumed_; }

private:
    std::FILE *file_ = nullptr;
    bool owned_ = false;
    std::string name_;
    std::int64_t size_ = -1;
    std::uint64_t consumed_ = 0;
    const unsigned char *map_ = nullptr;
    std::uint64_t released_ = 0;  // mapped bytes before this are handed back
};

// Where the converted text goes. To a file, it is written beside the target
// under a temporary name and renamed over it only by commit().
class Output {
public:
    ~Output();
    bool openStdout();
    bool openFile(const std::string &target, std::string *error);
    bool write(const unsigned char *data, std::size_t size);
    // Flushes and, for a file, renames the temporary file into place.
    bool commit(std::string *error);
    // Drops the temporary file; an existing target stays untouched.
    void abandon();
    const std::string &name() const { return name_; }
    const std::string &error() const { return error_; }

private:
    std::FILE *file_ = nullptr;
    std::string target_, temp_, name_, error_;
};

// The whole file, or nothing when it cannot be read.
std::string readWholeFile(const std::string &path);

// True when both paths exist and are the same file (hard links included).
bool sameFile(const std::string &a, const std::string &b);

bool stderrIsTerminal();

// A progress line on standard error, redrawn a few times a second.
class Progress {
public:
    explicit Progress(bool enabled) : enabled_(enabled) {}
    void update(const Input &input, bool force = false);
    void finish();

private:
    bool enabled_;
    bool shown_ = false;
    std::int64_t lastDraw_ = -1;  // milliseconds
};

}  // namespace cli
