// Test support: the real shared library, loaded through its exports as a
// host application loads it.
#pragma once

#include <memory>
#include <string>

#include "LunZAV43.h"

namespace hostlib {

struct Library {
    const char *(CCONV_CALL *getCharsetPath)(void) = nullptr;
    int(CCONV_CALL *setCharsetPath)(const char *) = nullptr;
    int(CCONV_CALL *loadRule)(void) = nullptr;
    int(CCONV_CALL *initConvert)(CconvContext *, const ConvertOptions *, const char *) = nullptr;
    int(CCONV_CALL *termConvert)(CconvContext *) = nullptr;
    int(CCONV_CALL *chgCharset)(CconvContext *, const SourceOptions *, const char *) = nullptr;
    int(CCONV_CALL *convert)(CconvContext *) = nullptr;
    int(CCONV_CALL *chkEncode)(CconvCheck *) = nullptr;

    std::string path;      // the file that was loaded
    void *handle = nullptr;

    Library() = default;
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
};

// Folder of the running test program; the build puts the library beside it.
std::string programDirectory();
// File name of the library on this platform ("libLunZAV43.so", "LunZAV43.dll").
std::string libraryFileName();
// The library that the build made.
std::string builtLibraryPath();

// Loads the library at path; null (and a message in *error) when it cannot.
std::unique_ptr<Library> load(const std::string &path, std::string *error = nullptr);

// Copies the built library into dir and loads the copy: a fresh instance with
// its own state, whose default charset directory is dir/base2.
std::unique_ptr<Library> loadCopy(const std::string &dir, std::string *error = nullptr);

}  // namespace hostlib
