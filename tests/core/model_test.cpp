/*
 * Checks the in-memory charset model directly: pointer lists, code sets, paged code tables and
 * charsets, with no conversion run. Each test builds its own objects and frees them itself, so no
 * state passes between tests. Lists only refer to code sets, which several lists may share, and
 * this decides what each test must free.
 */
#include <gtest/gtest.h>

#include "charset/model.h"
#include "table/code_table.h"

namespace {

TEST(PtrList, AppendAndFind) {
    PtrList *list = ptrListNew();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ptrListAppend(list, nullptr), 0u);
    EXPECT_EQ(list->count, 0);
    CodeSet *a = codeSetNew("Jis_X0208-1990", 1, 2);
    CodeSet *b = codeSetNew("jis_x0208-1990", 2, 2);
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a->name, "Jis_X0208-1990");  // case kept, id folded
    EXPECT_EQ(a->id, 2006);
    EXPECT_EQ(ptrListAppend(list, a), 1u);
    EXPECT_EQ(ptrListAppend(list, b), 2u);
    // Both sets have id 2006, since names differing only in case share an id; the search returns
    // the one appended first.
    EXPECT_EQ(findById<CodeSet>(list, 2006), a);
    EXPECT_EQ(findById<CodeSet>(list, 2007), nullptr);
    EXPECT_EQ(findById<CodeSet>(nullptr, 2006), nullptr);
    codeSetFree(a);
    codeSetFree(b);
    ptrListFree(list);
}

TEST(CodeSet, TablesAndDefaults) {
    CodeSet *s = codeSetNew("jis_x0201kana", 1, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->toUnicode->direction, kToUnicode);
    EXPECT_EQ(s->toUnicode->entryWidth, 4);
    EXPECT_EQ(s->fromUnicode->direction, kFromUnicode);
    // Entries towards Unicode are four bytes wide to hold a code point, while entries back take
    // the set's own byte width, here 1.
    EXPECT_EQ(s->fromUnicode->entryWidth, 1);
    EXPECT_EQ(s->toUnicode->loadAttempts, -1);
    EXPECT_EQ(s->toUnicode->loaded.load(), 0);
    codeSetFree(s);
    codeSetFree(nullptr);
}

TEST(CodeTable, PagesCoverFourThousandNinetySixKeys) {
    CodeTable *t = codeTableNew(2, kFromUnicode);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(codeTableStore(t, 0x1000, 0x12345));  // keeps the low two bytes
    ASSERT_TRUE(codeTableStore(t, 0x1FFF, 0x0102));
    EXPECT_EQ(t->pages->count, 1);
    ASSERT_TRUE(codeTableStore(t, 0x2000, 0x0304));  // equal to endCode: a new page
    EXPECT_EQ(t->pages->count, 2);
    const CodeTablePage *first = ptrListAt<CodeTablePage>(t->pages, 0);
    EXPECT_EQ(first->endCode, 0x2000u);
    // Entries are stored high byte first: 0x12345 is cut to 0x2345 and lies as 0x23, 0x45.
    EXPECT_EQ(first->entries[0], 0x23);
    EXPECT_EQ(first->entries[1], 0x45);
    std::uint32_t v = 0;
    EXPECT_EQ(codeTableMap(t, 0x1000), 0x1000u);  // not loaded yet: identity
    t->loaded = 1;
    EXPECT_EQ(codeTableMap(t, 0x1000), 0x2345u);
    EXPECT_EQ(codeTableMap(t, 0x1FFF), 0x0102u);
    EXPECT_EQ(codeTableMap(t, 0x2000), 0x0304u);
    // Once the table is loaded, a key outside its pages gives 0 and no longer itself.
    EXPECT_EQ(codeTableMap(t, 0x0FFF), 0u);
    EXPECT_FALSE(codeTableEntry(t, 0x2001 + 0x1000, &v));
    EXPECT_EQ(t->lowCode, 0x1000u);
    EXPECT_EQ(t->highCode, 0x2000u);
    codeTableFree(t);
}

TEST(CodeTable, PageNearTopOfKeySpace) {
    CodeTable *t = codeTableNew(4, kToUnicode);
    ASSERT_TRUE(codeTableStore(t, 0xFFFFFFF0u, 7));
    // The wrapped endCode is smaller than the page's keys, so a bare key < endCode test would miss
    // the page and this store would add a second one.
    ASSERT_TRUE(codeTableStore(t, 0xFFFFFFF1u, 8));
    EXPECT_EQ(t->pages->count, 1);  // the page's endCode wraps; it still covers its keys
    t->loaded = 1;
    EXPECT_EQ(codeTableMap(t, 0xFFFFFFF1u), 8u);
    codeTableFree(t);
}

TEST(Charset, FreeLeavesSharedCodeSets) {
    Charset *c = charsetNew("SHIFT_JIS", "constShift_JIS", "destShift_JIS");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->id, 1001);
    CodeSet *set = codeSetNew("jis_x0201latin", 1, 1);
    ASSERT_TRUE(set);
    PtrList *store = ptrListNew();
    ptrListAppend(store, set);
    ptrListAppend(c->codeSets, set);
    PtrList *ds = ptrListNew();
    ptrListAppend(ds, codeTableNew(2, kFromUnicode));
    ptrListAppend(c->dsTables, ds);
    // Frees the charset with its extra tables, so ds needs no call of its own; the set stays valid
    // for the store.
    charsetFree(c);
    EXPECT_EQ(findById<CodeSet>(store, 2002), set);
    EXPECT_EQ(set->byteNum, 1);
    codeSetFree(set);
    ptrListFree(store);
}

}  // namespace
