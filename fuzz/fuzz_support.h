// Shared pieces of the fuzz targets: a reader of the fuzzer's bytes, a
// scratch folder, the shipped charsets copied outside the tree, and a failure
// that stops the run with a message (under libFuzzer an abort is a find).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fuzz {

// Takes values off the front of the input; zeros once it is used up.
struct Input {
    const std::uint8_t *data;
    std::size_t size;
    std::uint8_t byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    std::uint32_t u16() { return std::uint32_t(byte()) << 8 | byte(); }
    std::string_view rest() const { return {reinterpret_cast<const char *>(data), size}; }
};

[[noreturn]] inline void fail(const char *what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

// A fresh folder under the system's temporary directory, removed at exit.
inline std::string scratchDir(const char *tag) {
    namespace fs = std::filesystem;
    static std::string made;
    for (unsigned n = 0;; ++n) {
        fs::path p = fs::temp_directory_path() /
                     (std::string("zavfuzz-") + tag + "-" + std::to_string(std::rand()) + "-" + std::to_string(n));
        std::error_code ec;
        if (!fs::create_directories(p, ec)) continue;
        made = p.string();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(made, ignored);
        });
        return made;
    }
}

// The shipped charsets in a scratch folder, so that caches are written there.
inline std::string shippedCopy(const char *tag) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(scratchDir(tag)) / "base2";
    fs::create_directories(dir);
    for (const auto &e : fs::directory_iterator(fs::path(ZAV_SOURCE_DIR) / "data" / "base2"))
        if (e.path().extension() != ".cmp") fs::copy_file(e.path(), dir / e.path().filename());
    return dir.string();
}

inline void writeFile(const std::string &path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzz
