/*
 * Checks two name lookups: charsetIdOf, which turns a charset name into a number, and
 * codecEntryOf, which finds a row in the array returned by codecTable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/rules.h"
#include "core/ids.h"
#include "frame/registry.h"

namespace {

struct IdCase {
    const char *name;
    std::int32_t id;
};

TEST(CharsetIdOf, FixedAndComputedNames) {
    // A name without a fixed id gets 4000 plus each byte times its one-based position, after
    // lower-casing: abc is 4000 + 97 + 2 * 98 + 3 * 99 = 4590, and the empty name stays at 4000.
    const IdCase cases[] = {
        {"shift_jis", 1001},
        {"Shift_JIS", 1001},
        {"SHIFT_JIS", 1001},
        {"iso-2022-jp-2004", 1012},
        {"iso-646irv", 2001},
        {"jis_x0213", 2011},
        {"windows31j-usr", 3001},
        {"oasys2_extset", 3004},
        {"chinesegbk", 5000},
        {"gb18030", 5003},
        {"UTF-8", 1006},
        {"utf8", 4000 + 117 + 232 + 306 + 224},
        {"abc", 4590},
        {"ABC", 4590},
        {"", 4000},
    };
    for (const IdCase &c : cases) {
        char buf[260];
        // charsetIdOf writes into its argument, so the literal has to be copied first.
        std::strcpy(buf, c.name);
        EXPECT_EQ(charsetIdOf(buf), c.id) << c.name;
    }
    char hyphen[] = "Shift-JIS";
    EXPECT_GT(charsetIdOf(hyphen), 4000);
}

TEST(CharsetIdOf, LowerCasesInPlaceAsciiOnly) {
    char name[] = "EUC-JP\xC4";
    // 0xC4 counts as 196 here; taken as a signed char it would lower the sum.
    EXPECT_EQ(charsetIdOf(name), 4000 + 'e' * 1 + 'u' * 2 + 'c' * 3 + '-' * 4 + 'j' * 5 + 'p' * 6 + 0xC4 * 7);
    EXPECT_STREQ(name, "euc-jp\xC4");
}

TEST(CodecEntryOf, RowsAndMisses) {
    std::size_t count = 0;
    const CodecEntry *table = codecTable(&count);
    ASSERT_EQ(count, 30u);
    EXPECT_STREQ(table[0].name, "destSAME");
    EXPECT_STREQ(table[29].name, "constOASYS_ONLINE");
    for (std::size_t i = 0; i < count; ++i) {
        // This also proves the names unique, since a repeated name could lead back to just one of
        // its rows.
        EXPECT_EQ(codecEntryOf(table[i].name), &table[i]) << table[i].name;
        EXPECT_NE(table[i].handler, nullptr) << table[i].name;
    }
    const CodecEntry *oasysWin = codecEntryOf("constOASYS_WIN");
    ASSERT_NE(oasysWin, nullptr);
    EXPECT_EQ(oasysWin - table, 27);
    EXPECT_EQ(oasysWin->handler, table[7].handler);
    EXPECT_EQ(codecEntryOf("constOASYS_ONLINE")->handler, table[1].handler);
    // Unlike charsetIdOf, this lookup minds letter case.
    EXPECT_EQ(codecEntryOf("destsame"), nullptr);
    EXPECT_EQ(codecEntryOf(""), nullptr);
    EXPECT_EQ(codecEntryOf(nullptr), nullptr);
}

}  // namespace
