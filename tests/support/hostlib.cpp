/*
 * Opens the shared library at run time and binds its exports by name to the function pointers of a
 * Library, which owns the module handle. Loading a copy first places the built file in the given
 * folder and then takes the same path as a direct load. The bound pointers are usable only while
 * the Library lives, since destroying it gives the handle back.
 */
#include "hostlib.h"

#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace hostlib {

namespace {

void *symbol(void *handle, const char *name) {
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

// F is deduced from the member passed in, so the symbol is cast to exactly that member's
// signature. Nothing checks the signature against the library; only a missing name is noticed, as
// false.
template <class F>
bool bind(void *handle, F &fn, const char *name) {
    fn = reinterpret_cast<F>(symbol(handle, name));
    return fn != nullptr;
}

}  // namespace

Library::~Library() {
    // The handle is null when the open failed, and load() then destroys such an object on its way
    // out.
    if (!handle) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

std::string programDirectory() {
#if defined(_WIN32)
    char buf[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, buf, MAX_PATH);
    return fs::path(buf).parent_path().string();
#else
    // The link names the executable itself, so the result does not depend on the working
    // directory.
    return fs::read_symlink("/proc/self/exe").parent_path().string();
#endif
}

std::string libraryFileName() {
#if defined(_WIN32)
    return "LunZAV43.dll";
#else
    return "libLunZAV43.so";
#endif
}

std::string builtLibraryPath() { return (fs::path(programDirectory()) / libraryFileName()).string(); }

std::unique_ptr<Library> load(const std::string &path, std::string *error) {
    auto lib = std::make_unique<Library>();
    lib->path = path;
#if defined(_WIN32)
    lib->handle = LoadLibraryA(path.c_str());
    if (!lib->handle) {
        if (error) *error = "LoadLibrary failed for " + path;
        return nullptr;
    }
#else
    // RTLD_NOW resolves undefined functions here, so an unresolved one fails the load and not a
    // later call. RTLD_LOCAL keeps the exports out of symbol lookup for libraries loaded
    // afterwards.
    lib->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib->handle) {
        if (error) *error = dlerror();
        return nullptr;
    }
#endif
    // Stops at the first missing name, leaving the later pointers null.
    bool ok = bind(lib->handle, lib->getCharsetPath, "ZAV_getCharsetPath") &&
              bind(lib->handle, lib->setCharsetPath, "ZAV_setCharsetPath") &&
              bind(lib->handle, lib->loadRule, "cconvLoadRule") &&
              bind(lib->handle, lib->initConvert, "cconvInitConvert") &&
              bind(lib->handle, lib->termConvert, "cconvTermConvert") &&
              bind(lib->handle, lib->chgCharset, "cconvChgCharset") &&
              bind(lib->handle, lib->convert, "cconvConvert") &&
              bind(lib->handle, lib->chkEncode, "cconvChkEncode");
    if (!ok) {
        if (error) *error = "an export is missing from " + path;
        // Dropping lib runs its destructor, which closes the handle opened above.
        return nullptr;
    }
    return lib;
}

std::unique_ptr<Library> loadCopy(const std::string &dir, std::string *error) {
    fs::path target = fs::path(dir) / libraryFileName();
    std::error_code ec;
    // The error_code form reports a failed copy through ec instead of throwing, so it reaches the
    // caller as null plus a message. A file already at the target is replaced.
    fs::copy_file(builtLibraryPath(), target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        if (error) *error = "cannot copy the library: " + ec.message();
        return nullptr;
    }
    return load(target.string(), error);
}

}  // namespace hostlib
