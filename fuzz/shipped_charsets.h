// The fuzz targets' charsets: the shipped directory, copied so that caches
// are written outside the tree.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "LunZAV43.h"

inline void useShippedCharsetsCopy(const char *prefix) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(std::rand()));
    fs::create_directories(dir);
    fs::copy(fs::path(ZAV_SOURCE_DIR) / "data" / "base2", dir / "base2",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    static std::string path = (dir / "base2").string();
    ZAV_setCharsetPath(path.c_str());
}
