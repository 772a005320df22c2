/*
 * Checks how the charset directory is set, cut, defaulted and copied out, and that library
 * attaches are counted. The frame is global state, so the fixture resets it before and after each
 * test. Paths go in through ZAV_setCharsetPath and come back as stored, or from
 * copyCharsetDirectory with a separator appended.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LunZAV43.h"
#include "charset/model.h"
#include "charset/store.h"
#include "frame/frame.h"
#include "platform/platform.h"

namespace {

class Frame : public ::testing::Test {
protected:
    void SetUp() override { frameResetForTesting(); }
    void TearDown() override { frameResetForTesting(); }
};

TEST_F(Frame, SetCharsetPathOnce) {
    EXPECT_STREQ(ZAV_getCharsetPath(), "");
    // Null and empty return 1 yet leave the path unset, so the first real path below is still
    // accepted; a second one gets 0.
    EXPECT_EQ(ZAV_setCharsetPath(nullptr), 1);
    EXPECT_EQ(ZAV_setCharsetPath(""), 1);
    EXPECT_STREQ(ZAV_getCharsetPath(), "");
    EXPECT_EQ(ZAV_setCharsetPath("D:\\rules"), 1);
    EXPECT_EQ(ZAV_setCharsetPath("E:\\other"), 0);
    EXPECT_STREQ(ZAV_getCharsetPath(), "D:\\rules");
    char buf[260];
    ASSERT_EQ(copyCharsetDirectory(buf, sizeof buf), buf);
    EXPECT_EQ(std::string(buf), std::string("D:\\rules") + kPathSeparator);
}

TEST_F(Frame, SeparatorAppended) {
    ZAV_setCharsetPath("rules");
    char buf[260];
    ASSERT_EQ(copyCharsetDirectory(buf, sizeof buf), buf);
    EXPECT_EQ(std::string(buf), std::string("rules") + kPathSeparator);
}

TEST_F(Frame, LongPathCutTo259) {
    std::string path(300, 'a');
    // Cutting is not a failure: 300 characters still return 1.
    EXPECT_EQ(ZAV_setCharsetPath(path.c_str()), 1);
    EXPECT_EQ(std::strlen(ZAV_getCharsetPath()), 259u);
}

TEST_F(Frame, DirectoryMustFitBuffer) {
    ZAV_setCharsetPath("0123456789");
    char buf[12];
    // Preset so that the check below proves the failing call emptied the buffer.
    buf[0] = 'x';
    EXPECT_EQ(copyCharsetDirectory(buf, 12), nullptr);  // 10 is not less than 12 - 2
    EXPECT_EQ(buf[0], '\0');
    char fits[13];
    // 10 is less than 13 - 2, so this is the smallest size that works.
    EXPECT_EQ(copyCharsetDirectory(fits, 13), fits);
    char tiny[1] = {'x'};
    EXPECT_EQ(copyCharsetDirectory(tiny, 1), nullptr);  // no wrap-around into an overrun
    EXPECT_EQ(tiny[0], '\0');
}

TEST_F(Frame, DefaultBesideTheModule) {
    applyDefaultCharsetDirectory();
    std::string dir = ZAV_getCharsetPath();
    std::string suffix = std::string("base2") + kPathSeparator;
    // Without this, a shorter dir would wrap the subtraction below and substr would throw.
    ASSERT_GE(dir.size(), suffix.size());
    EXPECT_EQ(dir.substr(dir.size() - suffix.size()), suffix);
}

TEST_F(Frame, AttachCountsNest) {
    ZAV_setCharsetPath("kept");
    EXPECT_EQ(libraryAttach(), 1);  // a second load of the library
    libraryDetach();
    EXPECT_NE(ruleStore().charsets, nullptr);  // still attached once
    EXPECT_EQ(ruleStore().attachCount, 1);
}

}  // namespace
