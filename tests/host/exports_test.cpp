/*
 * Checks how a fresh library copy settles its charset directory: the path is empty until loadRule
 * applies the default, or until setCharsetPath accepts one.
 */
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "hostlib.h"

namespace {

TEST(HostLibrary, DefaultDirectoryBesideTheLibrary) {
    fixture::TempDir dir;
    std::string error;
    auto lib = hostlib::loadCopy(dir.path(), &error);
    ASSERT_TRUE(lib) << error;
    EXPECT_STREQ(lib->getCharsetPath(), "");
    lib->loadRule();  // applies the default directory
    EXPECT_EQ(std::string(lib->getCharsetPath()),
              dir.path() + fixture::pathSeparator() + "base2" + fixture::pathSeparator());
}

TEST(HostLibrary, SetCharsetPathThroughExports) {
    fixture::TempDir dir;
    std::string error;
    auto lib = hostlib::loadCopy(dir.path(), &error);
    ASSERT_TRUE(lib) << error;
    EXPECT_EQ(lib->setCharsetPath(dir.path().c_str()), 1);
    // The second call is refused and the first path stays, returned as given, with no separator
    // added.
    EXPECT_EQ(lib->setCharsetPath("elsewhere"), 0);
    EXPECT_EQ(std::string(lib->getCharsetPath()), dir.path());
}

}  // namespace
