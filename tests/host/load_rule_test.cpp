/*
 * Exercises the rule-loading export with a charset written into base2 and again with a path that
 * holds no charset files. Each test loads the library through its own temporary directory, so what
 * one test loads or sets is meant to stay out of the other.
 */
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "hostlib.h"

namespace {

// The export reads the default directory beside the library, once.
TEST(HostLibrary, LoadRuleReadsBase2BesideTheLibrary) {
    fixture::TempDir dir;
    std::string error;
    auto lib = hostlib::loadCopy(dir.path(), &error);
    ASSERT_TRUE(lib) << error;
    std::string base2 = dir.file("base2");
    fixture::makeDir(base2);
    fixture::CharsetDef wanted{"shift_jis", "constShift_JIS", "destShift_JIS", {}};
    wanted.sets.push_back({"jis_x0201latin", 1, 1, "latin.txt", {{0x41, 0x41}}, "", 0, 0, {}});
    fixture::writeCharset(base2, wanted);
    EXPECT_EQ(lib->loadRule(), 1);
    EXPECT_EQ(lib->loadRule(), 1);
}

TEST(HostLibrary, LoadRuleWithoutRuleFiles) {
    fixture::TempDir dir;
    std::string error;
    auto lib = hostlib::loadCopy(dir.path(), &error);
    ASSERT_TRUE(lib) << error;
    // Setting the path succeeds because the directory exists; it is the load after it that must
    // report 0.
    EXPECT_EQ(lib->setCharsetPath(dir.path().c_str()), 1);
    EXPECT_EQ(lib->loadRule(), 0);
}

}  // namespace
