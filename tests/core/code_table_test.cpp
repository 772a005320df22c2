/*
 * Loads code tables from small text files and checks the entries they give, the binary cache
 * written beside each file, and lookups over the pages in memory. Most tests write a .txt into the
 * fresh charset directory, build an unloaded table with makeTable, call codeTableEnsureLoaded and
 * then compare entries and cache bytes. Tables are keyed by code or by code point depending on
 * direction, while the cache keeps pairs in file order for both. The page tests store entries
 * directly and compare them with a plain model or a walk. One test is the child process of another
 * and skips itself in a normal run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "LunZAV43.h"
#include "charset_dir_test.h"
#include "charset/model.h"
#include "charset/store.h"
#include "charset/xml.h"
#include "fixture.h"
#include "frame/frame.h"
#include "self_process.h"
#include "table/code_table.h"

namespace {

using fixture::Pairs;

// Lets unique_ptr release a table through the library's own function. Tables put into a PtrList
// below stay owned by their Table.
struct TableDeleter {
    void operator()(CodeTable *t) const { codeTableFree(t); }
};
using Table = std::unique_ptr<CodeTable, TableDeleter>;

// Prepares a table without loading it. The width argument counts only for tables keyed by code
// point; towards Unicode the entries are 4 bytes wide, so that a value such as 0x40000 fits.
Table makeTable(const std::string &file, std::uint32_t direction, std::uint16_t width = 2,
                std::int32_t encoding = kEncodingUtf16, std::int32_t bigEndian = 0) {
    Table t(codeTableNew(direction == kToUnicode ? 4 : width, direction));
    copyName(t->fileName, file.c_str());
    t->textEncoding = encoding;
    t->bigEndian = bigEndian;
    return t;
}

// The damage cases below rely on this layout: the magic at 0, the version at 4, the table file's
// size at 8 and time at 16, the record count at 24 and the CRC at 28. Records start at 32.
constexpr std::size_t kCacheHeader = 32;

// The records of a cache file (after its header).
Pairs recordsOf(const std::string &file) {
    EXPECT_EQ(file.substr(0, 4), "ZCMP");
    // A file shorter than the header gives no records; substr would throw if asked to start past
    // the end.
    std::string bytes = file.size() >= kCacheHeader ? file.substr(kCacheHeader) : "";
    Pairs out;
    // Reads four bytes, lowest first: 21 21 00 00 gives 0x2121 and 00 30 00 00 gives 0x3000. The
    // cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the higher
    // bits.
    auto le = [&](std::size_t i) {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[i + std::size_t(k)]);
        return v;
    };
    // Steps by whole 8-byte records and ignores a cut one at the end.
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) out.emplace_back(le(i), le(i + 4));
    return out;
}

// The reverse of recordsOf, without a header: 8 bytes per pair, each number lowest byte first.
std::string recordBytes(const Pairs &pairs) {
    std::string out;
    for (auto [a, b] : pairs)
        for (std::uint32_t v : {a, b})
            for (int k = 0; k < 4; ++k) out += char((v >> (8 * k)) & 0xFF);
    return out;
}

// Returns 0 both for a key that is not found and for one whose entry is 0, so a test that must
// tell them apart has to call codeTableEntry itself.
std::uint32_t entry(const CodeTable *t, std::uint32_t key) {
    std::uint32_t v = 0;
    return codeTableEntry(t, key, &v) ? v : 0;
}

// Consecutive codes mapped to consecutive code points, without duplicates. With n = 300 the last
// pair is 0x224C to 0x4F2B.
Pairs manyPairs(std::uint32_t n) {
    Pairs p;
    for (std::uint32_t i = 0; i < n; ++i) p.emplace_back(0x2121 + i, 0x4E00 + i);
    return p;
}

class CodeTables : public FreshCharsetDir {};

TEST_F(CodeTables, SixteenByteCacheSharedByBothDirections) {
    fixture::writeUtf16(dir.file("kanji.txt"), "<table>\r\n2121 3000\r\n2122 3001\r\n</table>");
    Table to = makeTable("kanji.txt", kToUnicode);
    ASSERT_EQ(codeTableEnsureLoaded(to.get()), 1);
    EXPECT_EQ(entry(to.get(), 0x2121), 0x3000u);
    EXPECT_EQ(entry(to.get(), 0x2122), 0x3001u);
    const std::string cache = fixture::readBytes(dir.file("kanji.cmp"));
    // The length is passed explicitly because the literal contains zero bytes and would otherwise
    // end at the first of them. The version number is 2.
    EXPECT_EQ(cache.substr(0, 8), std::string("ZCMP\2\0\0\0", 8));
    EXPECT_EQ(cache.substr(kCacheHeader), std::string("\x21\x21\0\0\0\x30\0\0\x22\x21\0\0\x01\x30\0\0", 16));

    // The other direction reads the cache alone and keys by the second column.
    fixture::removeFile(dir.file("kanji.txt"));
    Table from = makeTable("kanji.txt", kFromUnicode);
    ASSERT_EQ(codeTableEnsureLoaded(from.get()), 1);
    EXPECT_EQ(entry(from.get(), 0x3000), 0x2121u);
    EXPECT_EQ(entry(from.get(), 0x3001), 0x2122u);
    // Still 0 after this load; a table that was never tried has -1, as ListLookup checks.
    EXPECT_EQ(from->loadAttempts, 0);
    EXPECT_EQ(fixture::listDir(dir.path()), (std::vector<std::string>{"kanji.cmp"}));
}

// An empty pairs list means that the table must not load and must leave no cache.
struct ReaderCase {
    const char *name;
    std::string bytes;
    std::int32_t encoding, bigEndian;
    Pairs pairs;  // as read, in order: the records of the cache
};

TEST_F(CodeTables, TableFileReading) {
    const std::string han = "\xF0\xA0\x80\x80";  // U+20000, a surrogate pair in UTF-16
    const Pairs big = manyPairs(5000);
    // A number ends at the first character that is not a hex digit. In 0x2121 the x ends the
    // number 0, so the four numbers 0, 2121, 0, 3000 form two pairs with key 0. A number that the
    // file's end cuts off is dropped: 3001 is lost, and 2122 is left without a partner. Of
    // 1200023042 the last eight digits remain, 00023042.
    const std::vector<ReaderCase> cases = {
        {"prefix 0x is a number 0", fixture::utf16le("0x2121 0x3000\r\n"), 1, 0, {{0, 0x2121}, {0, 0x3000}}},
        {"numbers in markup are skipped", fixture::utf16le("<!-- 1234 5678 -->2121 3000\r\n"), 1, 0,
         {{0x2121, 0x3000}}},
        {"a word of hex letters is a number", fixture::utf16le("ABC xyz 3000\r\n"), 1, 0, {{0xABC, 0x3000}}},
        {"digits that end the file are lost", fixture::utf16le("2121 3000\r\n2122 3001"), 1, 0,
         {{0x2121, 0x3000}}},
        {"a line end keeps the last pair", fixture::utf16le("2121 3000\r\n2122 3001\r\n"), 1, 0,
         {{0x2121, 0x3000}, {0x2122, 0x3001}}},
        {"a number without partner", fixture::utf16le("2121 3000 2122\r\n"), 1, 0, {{0x2121, 0x3000}}},
        {"unclosed markup ends the reading", fixture::utf16le("2121 3000 <x 2122 3001\r\n"), 1, 0,
         {{0x2121, 0x3000}}},
        // Ten digits shift the first two out; twenty stay one number.
        {"long runs", fixture::utf16le("00000000000000002121 1200023042\r\n"), 1, 0, {{0x2121, 0x23042}}},
        {"a surrogate pair ends a number and is read again whole", fixture::utf16le("2121" + han + "3000\r\n"), 1,
         0, {{0x2121, 0x3000}}},
        {"UTF-16 big-endian", fixture::encodeText("2121 3000\r\n", fixture::Form::Utf16, true, true), 1, 1,
         {{0x2121, 0x3000}}},
        {"UCS-2 little-endian", fixture::utf16le("2121 3000\r\n"), 4, 0, {{0x2121, 0x3000}}},
        {"UCS-4 big-endian", fixture::encodeText("2121 3000\r\n", fixture::Form::Ucs4, true, false), 3, 1,
         {{0x2121, 0x3000}}},
        {"UTF-8 cannot be read", "2121 3000\r\n", 2, 0, {}},
        {"empty file", "", 1, 0, {}},
        {"UTF-16 across buffer refills", fixture::utf16le(fixture::tableText(big)), 1, 0, big},
        {"UCS-4 across buffer refills", fixture::encodeText(fixture::tableText(big), fixture::Form::Ucs4, false, true),
         3, 0, big},
    };
    for (const ReaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        fixture::TempDir caseDir;
        frameResetForTesting();
        ZAV_setCharsetPath(caseDir.path().c_str());
        fixture::writeBytes(caseDir.file("t.txt"), c.bytes);
        Table t = makeTable("t.txt", kToUnicode, 4, c.encoding, c.bigEndian);
        // The result is not checked here, because the case whose keys are all 0 writes its cache
        // without counting as loaded.
        codeTableEnsureLoaded(t.get());
        if (c.pairs.empty()) {
            EXPECT_EQ(t->loaded.load(), 0);
            EXPECT_EQ(fixture::listDir(caseDir.path()), (std::vector<std::string>{"t.txt"}));
            continue;
        }
        EXPECT_EQ(recordsOf(fixture::readBytes(caseDir.file("t.cmp"))), c.pairs);
        // Leaves out the 0x case: with nothing but key 0 there is no entry to look up, though its
        // records were compared above.
        if (c.pairs.front().first != 0) {
            EXPECT_EQ(t->loaded.load(), 1);
            EXPECT_EQ(entry(t.get(), c.pairs.back().first), c.pairs.back().second);
        }
    }
}

// A cache that fails any check is rebuilt from the table file, with no
// error; the cache then equals the one an undisturbed load writes.
TEST_F(CodeTables, DamagedCachesAreRebuilt) {
    fixture::writeUtf16(dir.file("a.txt"), fixture::tableText(manyPairs(300)));
    Table first = makeTable("a.txt", kToUnicode);
    ASSERT_EQ(codeTableEnsureLoaded(first.get()), 1);
    const std::string pristine = fixture::readBytes(dir.file("a.cmp"));
    // 32 bytes of header and 300 records of 8 bytes make 2432.
    ASSERT_EQ(pristine.size(), kCacheHeader + 300 * 8);
    // Changes a single bit and keeps the length, so each flip tests one check rather than the file
    // size.
    auto flip = [&](std::size_t at) {
        std::string s = pristine;
        s[at] = char(s[at] ^ 0x10);
        return s;
    };
    // The flip at record byte 123 hits the top byte of the code in record 15 and turns 0x2130 into
    // 0x10002130. Count and length stay right there, which leaves the CRC to notice it. The size
    // and time cases make an intact cache look as if it belonged to another state of a.txt.
    const std::vector<std::pair<const char *, std::string>> damages = {
        {"empty", ""},
        {"header only, cut", pristine.substr(0, 20)},
        {"one record short", pristine.substr(0, pristine.size() - 8)},
        {"a byte short", pristine.substr(0, pristine.size() - 1)},
        {"a byte more", pristine + "x"},
        {"random", std::string(pristine.size(), '\x5A')},
        {"a record bit flipped", flip(kCacheHeader + 123)},
        {"the count changed", flip(24)},
        {"the CRC changed", flip(28)},
        {"another version", flip(4)},
        {"the table's size differs", flip(8)},
        {"the table's time differs", flip(16)},
        {"the headerless records of the first format", recordBytes(manyPairs(300))},
    };
    for (const auto &[what, bytes] : damages) {
        SCOPED_TRACE(what);
        fixture::writeBytes(dir.file("a.cmp"), bytes);
        // Each round needs a new table, since one that is already loaded would not look at the
        // damaged file.
        Table t = makeTable("a.txt", kToUnicode);
        ASSERT_EQ(codeTableEnsureLoaded(t.get()), 1);
        EXPECT_EQ(entry(t.get(), 0x2121), 0x4E00u);
        EXPECT_EQ(entry(t.get(), 0x2121 + 299), 0x4E00u + 299);
        // Byte equality includes the size and time in the header, so a.txt must not be rewritten
        // inside this loop.
        EXPECT_EQ(fixture::readBytes(dir.file("a.cmp")), pristine);
        EXPECT_EQ(fixture::listDir(dir.path()), (std::vector<std::string>{"a.cmp", "a.txt"}));
    }
}

TEST_F(CodeTables, EditedTableFileReplacesItsCache) {
    fixture::writeUtf16(dir.file("b.txt"), "2121 3000\r\n");
    Table b1 = makeTable("b.txt", kToUnicode);
    ASSERT_EQ(codeTableEnsureLoaded(b1.get()), 1);
    // One more digit makes the file two bytes longer in UTF-16, so the change shows even if both
    // writes carry the same time.
    fixture::writeUtf16(dir.file("b.txt"), "2121 40000\r\n");  // another size
    Table b2 = makeTable("b.txt", kToUnicode);
    ASSERT_EQ(codeTableEnsureLoaded(b2.get()), 1);
    EXPECT_EQ(entry(b2.get(), 0x2121), 0x40000u);
    EXPECT_EQ(recordsOf(fixture::readBytes(dir.file("b.cmp"))), (Pairs{{0x2121, 0x40000}}));
}

TEST_F(CodeTables, DuplicateCodeKeepsItsFirstPair) {
    // 2121 twice: the first pair counts. 3000 from two codes: encoded to the last.
    fixture::writeUtf16(dir.file("d.txt"), "2121 3000\r\n2121 3001\r\n2122 3000\r\n");
    // In the first round no cache exists until the first table has loaded; in the second both
    // tables find one. The cache has to keep the duplicate pairs for the results to agree.
    for (bool fromCache : {false, true}) {
        SCOPED_TRACE(fromCache ? "from the cache" : "from the table file");
        Table to = makeTable("d.txt", kToUnicode), from = makeTable("d.txt", kFromUnicode);
        ASSERT_EQ(codeTableEnsureLoaded(to.get()), 1);
        ASSERT_EQ(codeTableEnsureLoaded(from.get()), 1);
        EXPECT_EQ(entry(to.get(), 0x2121), 0x3000u);
        EXPECT_EQ(entry(to.get(), 0x2122), 0x3000u);
        // Code point 3000 comes from 2121 and then 2122, and the later code replaces the earlier
        // one. The pair 2121 3001 is passed over when decoding, yet it still gives 3001 its code
        // here.
        EXPECT_EQ(entry(from.get(), 0x3000), 0x2122u);
        EXPECT_EQ(entry(from.get(), 0x3001), 0x2121u);
    }
}

TEST_F(CodeTables, UnreadableTableLeavesNoCache) {
    Table t = makeTable("missing.txt", kToUnicode);
    EXPECT_EQ(codeTableEnsureLoaded(t.get()), 0);
    EXPECT_TRUE(fixture::listDir(dir.path()).empty());
    // So a table file put in place later is read by the next process.
    fixture::writeUtf16(dir.file("missing.txt"), "2121 3000\r\n");
    Table later = makeTable("missing.txt", kToUnicode);
    EXPECT_EQ(codeTableEnsureLoaded(later.get()), 1);
    EXPECT_TRUE(fixture::fileExists(dir.file("missing.cmp")));
}

TEST_F(CodeTables, RepeatedAttemptCountsAsLoadedWithoutReading) {
    fixture::writeUtf16(dir.file("zero.txt"), "0 3000\r\n");  // the only key is 0
    Table t = makeTable("zero.txt", kToUnicode);
    EXPECT_EQ(codeTableEnsureLoaded(t.get()), 0);
    EXPECT_EQ(t->loadAttempts, 0);
    // With the cache gone and a usable pair in the text file, a second read would show up as an
    // entry for 2121 or as a new zero.cmp. Neither may appear.
    fixture::removeFile(dir.file("zero.cmp"));
    fixture::writeUtf16(dir.file("zero.txt"), "2121 3000\r\n");
    EXPECT_EQ(codeTableEnsureLoaded(t.get()), 1);
    EXPECT_EQ(entry(t.get(), 0x2121), 0u);
    EXPECT_FALSE(fixture::fileExists(dir.file("zero.cmp")));
    EXPECT_EQ(codeTableMap(t.get(), 0x2121), 0u);  // loaded and empty: no longer identity
}

TEST_F(CodeTables, PathsKeepTheDirectoryPartAndLowercaseTheName) {
    fixture::makeDir(dir.file("Maps"));
    fixture::writeUtf16(dir.file("Maps") + fixture::pathSeparator() + "kanji.txt", "2121 3000\r\n");
    // Only the last part is lowercased: "Maps" keeps its capital, which matters on a
    // case-sensitive file system, and the cache lands in the same folder as the table.
    Table t = makeTable("Maps\\KANJI.TXT", kToUnicode);
    EXPECT_EQ(codeTableEnsureLoaded(t.get()), 1);
    EXPECT_TRUE(fixture::fileExists(dir.file("Maps") + fixture::pathSeparator() + "kanji.cmp"));

    // A path longer than 259 characters is refused: nothing read, nothing written.
    std::string longName = std::string(kNameSize - dir.path().size() - 5, 'k') + ".txt";
    // Directory, separator and name add up to exactly kNameSize characters, one more than fits
    // beside a terminating zero.
    fixture::writeUtf16(dir.file(longName), "2121 3000\r\n");
    Table tooLong = makeTable(longName, kToUnicode);
    EXPECT_EQ(codeTableEnsureLoaded(tooLong.get()), 0);
    EXPECT_EQ(fixture::listDir(dir.path()).size(), 2u);  // Maps and the long table file
}

TEST_F(CodeTables, LoadedLookupsMatchTheWalkOverPages) {
    // Keys in file order make overlapping pages: [1000, 2000), then [0F00, 1F00);
    // 1500 and 0F10 land in the page that covers them first.
    // Pairs are (code, code point): a Unicode-to-code table is keyed by the second.
    const std::string narrow = "2121 1000\r\n2122 0F00\r\n2123 1500\r\n2124 0F10\r\n0 2400\r\n";
    // A range too wide for the direct index: lookups keep walking the pages.
    const std::string wide = "0041 0041\r\n2125 50000\r\n";
    // Two pages far apart: walked too, the index would be mostly empty.
    const std::string sparse = "2126 2225\r\n2127 FFE2\r\n";
    for (const auto &[file, text, lastKey, indexed] :
         {std::tuple{"narrow.txt", narrow, 0x2400u, true}, std::tuple{"wide.txt", wide, 0x50000u, false},
          std::tuple{"sparse.txt", sparse, 0xFFE2u, false}}) {
        SCOPED_TRACE(file);
        fixture::writeUtf16(dir.file(file), text);
        Table t = makeTable(file, kFromUnicode);
        ASSERT_EQ(codeTableEnsureLoaded(t.get()), 1);
        // Says whether the direct index was built; the comparison below has to hold either way.
        EXPECT_EQ(t->index != nullptr, indexed);
        auto agrees = [&](const char *when) {
            SCOPED_TRACE(when);
            // Runs 0x1100 keys beyond the last one, past the end of the 0x1000-key page that
            // starts there, so keys that no page covers are compared too.
            for (std::uint32_t key = 0; key <= lastKey + 0x1100; ++key) {
                std::uint32_t viaLookup = 0xDEAD, viaWalk = 0xDEAD;
                const int found = codeTableEntry(t.get(), key, &viaLookup);
                // A page reaches beyond the highest key stored in it, and codeTableEntry answers
                // only between lowCode and highCode. The walk needs the same limit for a fair
                // comparison.
                const bool inRange = key >= t->lowCode && key <= t->highCode;
                const int walked = inRange ? codeTablePageEntry(t.get(), key, &viaWalk) : 0;
                ASSERT_EQ(found, walked) << std::hex << key;
                if (found) {
                    ASSERT_EQ(viaLookup, viaWalk) << std::hex << key;
                }
            }
        };
        agrees("as loaded");
        if (indexed) {
            EXPECT_EQ(entry(t.get(), 0x1500), 0x2123u);
            EXPECT_EQ(entry(t.get(), 0x0F10), 0x2124u);
        }
        // A pair stored later changes the pages: lookups follow them.
        ASSERT_TRUE(codeTableStore(t.get(), 0x1600, 0x2126));
        // The index describes the pages as they were at loading, so a store has to discard it. In
        // the narrow table 0x1600 falls into the existing page at 0x1000; in the other two it
        // needs a page of its own.
        EXPECT_EQ(t->index, nullptr);
        EXPECT_EQ(entry(t.get(), 0x1600), 0x2126u);
        agrees("after a store");
    }
}

// Many pages, scattered keys (as a Unicode-to-code table gets them in code
// order), pages that overlap, keys past the buckets, and pages appended by
// hand: every store must land in the first page in list order that covers
// its key, as a walk over the pages finds it.
TEST(CodeTablePages, StoresFindTheFirstCoveringPage) {
    Table t(codeTableNew(2, kToUnicode));
    struct ModelPage {
        std::uint32_t first;
        std::vector<std::uint32_t> values;
    };
    // Pages in creation order, searched from the front. This slow model defines the right answer
    // for the table under test.
    std::vector<ModelPage> model;
    auto modelStore = [&](std::uint32_t key, std::uint32_t value, bool keepKnown) {
        for (ModelPage &p : model)
            if (key >= p.first && key - p.first < kPageKeys) {
                // A zero entry counts as free, so a key is known only with a nonzero value. That
                // is why the values stored below start at 1.
                if (keepKnown && p.values[key - p.first] != 0) return true;
                p.values[key - p.first] = value;
                return false;
            }
        // A new page begins at the key itself, not at a rounded address, which is how pages come
        // to overlap.
        model.push_back({key, std::vector<std::uint32_t>(kPageKeys, 0)});
        model.back().values[0] = value;
        return false;
    };
    auto handPage = [&](std::uint32_t first) {
        CodeTablePage *page = codeTablePageNew(first, 2);
        ASSERT_NE(page, nullptr);
        // Entries of width 2 hold the high byte first, so setting byte 1 gives the value 0x0077.
        page->entries[1] = 0x77;  // the entry of key `first`
        ASSERT_TRUE(ptrListAppend(t->pages, page));
        model.push_back({first, std::vector<std::uint32_t>(kPageKeys, 0)});
        model.back().values[0] = 0x77;
    };
    std::uint32_t seed = 7;
    // A fixed seed repeats the same keys on every run. The low 8 bits are dropped because they are
    // the least random ones of such a generator.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int i = 0; i < 6000; ++i) {
        // The pages go in halfway, behind the back of the store functions, so later stores must
        // notice pages they did not create.
        if (i == 3000) {
            handPage(0x4E10);  // overlaps pages made by stores
            handPage(0x4E20);  // a third page in one bucket
            handPage(0x4E30);
        }
        std::uint32_t key;
        switch (i % 4) {
        case 0: key = 0x4E00 + next() % 0x5200; break;             // kanji, scattered
        case 1: key = 0x0FFFF00 + next() % 0x300; break;           // across the last bucket
        case 2: key = 0x0F00 + (next() % 8) * 0x1000 + 0xFF8 + next() % 16; break;  // page edges
        default: key = next() % 0x20000; break;
        }
        const std::uint32_t value = 1 + next() % 0xFFFF;
        // Since 3 and 4 have no common factor, each of the four key ranges gets both kinds of
        // store.
        const bool keepKnown = i % 3 == 0;
        bool known = false;
        const bool expectKnown = modelStore(key, value, keepKnown);
        ASSERT_TRUE(keepKnown ? codeTableStoreUnlessKnown(t.get(), key, value, &known)
                              : codeTableStore(t.get(), key, value));
        // An already known key still reports success; only the flag tells that the old value was
        // kept.
        ASSERT_EQ(known, keepKnown && expectKnown) << std::hex << key;
    }
    ASSERT_EQ(t->pages->count, model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        const CodeTablePage *page = ptrListAt<CodeTablePage>(t->pages, i);
        ASSERT_EQ(page->firstCode, model[i].first) << i;
        // Compares every slot, zeros included, so a value stored in a later overlapping page by
        // mistake is found as well.
        for (std::uint32_t k = 0; k < kPageKeys; ++k)
            ASSERT_EQ(pageEntry(page, page->firstCode + k), model[i].values[k]) << std::hex << page->firstCode + k;
    }
    codeTableDropFinder(t.get());  // made again by the next store, from all pages
    ASSERT_TRUE(codeTableStore(t.get(), 0x4E30, 0x1234));
    modelStore(0x4E30, 0x1234, false);
    std::uint32_t v = 0;
    // The walk stops at the first covering page, so it returns 0x1234 only if the store after the
    // rebuild chose that same page.
    ASSERT_TRUE(codeTablePageEntry(t.get(), 0x4E30, &v));
    EXPECT_EQ(v, 0x1234u);
}

TEST_F(CodeTables, ListLookup) {
    // a: pages [1000, 2000) and, created later, [0F00, 1F00); a zero entry
    // of the first page hides the second page's entry.
    Table a = makeTable("a.txt", kFromUnicode, 2);
    ASSERT_TRUE(codeTableStore(a.get(), 0x1000, 0x2121));
    ASSERT_TRUE(codeTableStore(a.get(), 0x0F00, 0x2122));
    CodeTablePage *second = ptrListAt<CodeTablePage>(a->pages, 1);
    // Writes key 0x1500 into the second page by hand, low byte at offset 0x600 * 2 + 1.
    // codeTableStore would have chosen the first page, which also covers this key.
    second->entries[(0x1500 - 0x0F00) * 2 + 1] = 0x55;
    // Marks the table as loaded, because a.txt does not exist and the lookup would otherwise try
    // to read it.
    a->loaded = 1;
    Table b = makeTable("b.txt", kFromUnicode, 1);
    ASSERT_TRUE(codeTableStore(b.get(), 0x1500, 0x7A));
    b->loaded = 1;
    PtrList *list = ptrListNew();
    ptrListAppend(list, a.get());
    ptrListAppend(list, b.get());
    std::uint32_t v = 0;
    std::uint16_t width = 0;
    ASSERT_EQ(codeTableListLookup(list, 0x1000, &v, &width), 1);
    EXPECT_EQ(v, 0x2121u);
    EXPECT_EQ(width, 2);
    // In a the first page covers 0x1500 with a zero, so 0x55 behind it stays hidden and the search
    // moves on to b. The width reported is that of the table that answered.
    ASSERT_EQ(codeTableListLookup(list, 0x1500, &v, &width), 1);
    EXPECT_EQ(v, 0x7Au);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(codeTableListLookup(list, 0x3000, &v, &width), 0);
    ptrListFree(list);

    // Tables without file names: nothing found, nothing loaded.
    Table n1(codeTableNew(2, kFromUnicode)), n2(codeTableNew(2, kFromUnicode));
    PtrList *unnamed = ptrListNew();
    ptrListAppend(unnamed, n1.get());
    ptrListAppend(unnamed, n2.get());
    EXPECT_EQ(codeTableListLookup(unnamed, 0x20, &v, &width), 0);
    EXPECT_EQ(n1->loadAttempts, -1);
    EXPECT_EQ(codeTableListLookup(nullptr, 0x20, &v, &width), 0);
    ptrListFree(unnamed);

    // A table of the list loads on first use.
    fixture::writeUtf16(dir.file("ds.txt"), "817F 00F7\r\n");
    Table ds = makeTable("ds.txt", kFromUnicode, 2);
    PtrList *lazy = ptrListNew();
    ptrListAppend(lazy, ds.get());
    ASSERT_EQ(codeTableListLookup(lazy, 0xF7, &v, &width), 1);
    EXPECT_EQ(v, 0x817Fu);
    ptrListFree(lazy);
}

// Child side of the kill test: loads a large table and dies after writing
// some of its cache records.
TEST(CacheChild, DiesWhileWriting) {
    std::string dirPath = selfproc::env("ZAV_KILL_DIR");
    if (dirPath.empty()) GTEST_SKIP() << "runs as a child of CodeTables.KilledWriterLeavesNoCache";
    frameResetForTesting();
    ZAV_setCharsetPath(dirPath.c_str());
    // Kills the process at record 1000 of the 3000 in the parent's table, so the cache is
    // certainly incomplete at that moment.
    codeTableCacheRecordHookForTesting = [](long records) {
        if (records == 1000) selfproc::killSelf();
    };
    Table t = makeTable("big.txt", kToUnicode);
    codeTableEnsureLoaded(t.get());
    FAIL() << "still alive after the load";
}

TEST_F(CodeTables, KilledWriterLeavesNoCache) {
    const Pairs pairs = manyPairs(3000);
    fixture::writeUtf16(dir.file("big.txt"), fixture::tableText(pairs));
    // The name must match the child test exactly. The variable both passes the directory and keeps
    // that test from skipping itself.
    selfproc::Child child = selfproc::start("CacheChild.DiesWhileWriting", {{"ZAV_KILL_DIR", dir.path()}});
    ASSERT_NE(child.handle, -1);
    // 128 + 9, the status of a process ended by SIGKILL. A child that survived the load would
    // reach FAIL and exit differently.
    EXPECT_EQ(selfproc::wait(child), 137);
    EXPECT_FALSE(fixture::fileExists(dir.file("big.cmp")));

    // The next load builds the whole cache; the dead writer's file is ignored.
    Table t = makeTable("big.txt", kToUnicode);
    ASSERT_EQ(codeTableEnsureLoaded(t.get()), 1);
    EXPECT_EQ(recordsOf(fixture::readBytes(dir.file("big.cmp"))), pairs);
}

}  // namespace
