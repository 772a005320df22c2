// Where an installed library looks: the charset directory's default order,
// and the user cache path of a table whose folder cannot be written.
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "LunZAV43.h"
#include "charset/store.h"
#include "fixture.h"
#include "frame/frame.h"
#include "table/user_cache.h"

namespace fs = std::filesystem;

namespace {

// Sets or unsets an environment variable for one test, and puts it back.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old, had_ = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char *name_;
    std::string old_;
    bool had_ = false;
};

std::string defaultDirectory() {
    frameResetForTesting();
    applyDefaultCharsetDirectory();
    std::string d = charsetDirectoryText();
    frameResetForTesting();
    return d;
}

std::string userCachePath(const std::string &tablePath) {
    char out[kNameSize];
    return codeTableUserCachePath(tablePath.c_str(), out) ? out : "";
}

}  // namespace

TEST(CharsetDirectoryDefault, EnvironmentThenBesideTheProgramsRealFile) {
    {
        ScopedEnv env("LUNZAV43_CHARSET_DIR", "/opt/charsets");
        EXPECT_EQ(defaultDirectory(), "/opt/charsets");
        // The host's own directory comes first.
        frameResetForTesting();
        ZAV_setCharsetPath("/host/dir");
        applyDefaultCharsetDirectory();
        EXPECT_STREQ(charsetDirectoryText(), "/host/dir");
        frameResetForTesting();
    }
    ScopedEnv empty("LUNZAV43_CHARSET_DIR", "");
    // These tests link the library's objects: base2/ beside the program's real file.
    const fs::path program = fs::canonical("/proc/self/exe");
    EXPECT_EQ(defaultDirectory(), (program.parent_path() / "base2").string() + "/");
}

TEST(UserCachePath, KeyedByTheRealFolderOfTheTable) {
    fixture::TempDir cache, a, b;
    ScopedEnv xdg("XDG_CACHE_HOME", cache.path().c_str());
    fs::create_directory_symlink(a.path(), b.file("link"));
    const std::string inA = userCachePath(a.file("jisx0208.txt"));
    const std::string prefix = cache.path() + "/LunZAV43/jisx0208-";
    ASSERT_EQ(inA.rfind(prefix, 0), 0u) << inA;
    EXPECT_EQ(inA.size(), prefix.size() + 16 + 4) << inA;  // 16 hex digits and ".cmp"
    EXPECT_NE(userCachePath(b.file("jisx0208.txt")), inA) << "another folder, another cache";
    EXPECT_EQ(userCachePath(b.file("link/jisx0208.txt")), inA) << "one folder through a link, one cache";
    EXPECT_EQ(userCachePath(a.file("missing/jisx0208.txt")), "") << "no folder, no cache";
}

TEST(UserCachePath, HomeWhenXdgCacheHomeIsNotAbsolute) {
    fixture::TempDir home, a;
    ScopedEnv xdg("XDG_CACHE_HOME", "relative/cache");
    ScopedEnv homeEnv("HOME", home.path().c_str());
    EXPECT_EQ(userCachePath(a.file("t.txt")).rfind(home.path() + "/.cache/LunZAV43/t-", 0), 0u);
    ScopedEnv noHome("HOME", nullptr);
    EXPECT_EQ(userCachePath(a.file("t.txt")), "");
}
#endif
