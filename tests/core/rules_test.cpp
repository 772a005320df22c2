/*
 * Writes small charset directories, loads them with cconvLoadRule and checks the charsets and code
 * sets that end up in ruleStore(). Most tests start from workedExample, a complete valid directory
 * held as text, edit a copy, write it out with writeFiles and then load it. The store and the scan
 * are shared by the whole process, and a second load does not scan again, so a test that loads
 * several directories has to call frameResetForTesting and set the charset path before each one.
 * The parser for defined code ranges is also tested alone, on a document opened from memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LunZAV43.h"
#include "charset_dir_test.h"
#include "charset/model.h"
#include "charset/rules.h"
#include "charset/store.h"
#include "fixture.h"
#include "frame/frame.h"
#include "table/code_table.h"

namespace {

const std::string kDecl16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n";

// Files of a charset directory, as text; written as UTF-16LE with a mark
// unless given raw.
struct Files {
    std::map<std::string, std::string> text;
    // A name held in both maps would be written twice, so an edit that moves a file here also
    // erases it from text.
    std::map<std::string, std::string> raw;

    // Changes the first match only. The assertion makes an edit that no longer fits the example
    // fail loudly; otherwise its test would run on the unedited file.
    void replace(const std::string &file, const std::string &from, const std::string &to) {
        std::string &t = text.at(file);
        std::size_t at = t.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        t.replace(at, from.size(), to);
    }
};

// Builds a code-set file with top as its root element. The code and defined arguments are inserted
// as ready markup, and defined has to bring its own line end. The table argument is an entity name
// that this file does not declare: it is looked up among the entities of the rule file that refers
// to this one.
std::string subset(const char *top, const std::string &name, const std::string &code, const std::string &defined,
                   const std::string &table) {
    return kDecl16 + "<" + top + ">\r\n  <name>" + name + "</name>\r\n  <lang domain=\"ja\"/>\r\n  " + code +
           "\r\n" + defined + "  <srtable>&" + table + ";</srtable>\r\n</" + top + ">\r\n";
}

// The windows31j charset: three base sets (the last with one extra
// Unicode-to-code table), a difference set and a user-defined set.
Files workedExample() {
    Files f;
    f.text["w31j.xml"] = kDecl16 +
        "<!DOCTYPE charset [\r\n"
        "  <!ENTITY latin SYSTEM \"latin.xml\">\r\n"
        "  <!ENTITY kana SYSTEM \"kana.xml\">\r\n"
        "  <!ENTITY kanji SYSTEM \"kanji.xml\">\r\n"
        "  <!ENTITY nec SYSTEM \"nec.xml\">\r\n"
        "  <!ENTITY usr SYSTEM \"usr.xml\">\r\n"
        "  <!ENTITY t-latin SYSTEM \"latin.txt\">\r\n"
        "  <!ENTITY t-kana SYSTEM \"kana.txt\">\r\n"
        "  <!ENTITY t-kanji SYSTEM \"kanji.txt\">\r\n"
        "  <!ENTITY t-nec SYSTEM \"nec.txt\">\r\n"
        "  <!ENTITY t-extra SYSTEM \"extra.txt\">\r\n"
        "]>\r\n"
        "<!-- the charset -->\r\n"
        "<charset>\r\n"
        "  <name>windows31j</name>\r\n"
        "  <rule construle=\"constWINDOWS31J\" destrule=\"destWINDOWS31J\"/>\r\n"
        "  <baseset>&latin;</baseset>\r\n"
        "  <baseset>&kana;</baseset>\r\n"
        "  <baseset>&kanji;\r\n    <dstable bytenum=\"2\">&t-extra;</dstable>\r\n  </baseset>\r\n"
        "  <diffset>&nec;</diffset>\r\n"
        "  <eudcset>&usr;</eudcset>\r\n"
        "</charset>\r\n";
    f.text["latin.xml"] = subset("subseta", "jis_x0201latin", "<code bytenum=\"1\"/>", "", "t-latin");
    f.text["kana.xml"] = subset("subseta", "jis_x0201kana", "<code bytenum=\"1\"/>", "", "t-kana");
    // The blank after 7E7E is needed: a code counts only when something follows to end it.
    f.text["kanji.xml"] = subset("subseta", "jis_x0208-1990", "<code bytenum=\"2\"/>\r\n  <range>2121</range>",
                                 "  <defined>2121-7E7E </defined>\r\n", "t-kanji");
    f.text["nec.xml"] = subset("subsetb", "nec_extset", "<codeb bytenum=\"2\" basedon=\"jis_x0208-1990\"/>",
                               "  <defined>2D21-2D7E 2D80 2D81</defined>\r\n", "t-nec");
    // This file has no enclosing element and no srtable. The start and number values are
    // hexadecimal, so 0100 stands for 256 codes from A000 on.
    f.text["usr.xml"] = kDecl16 +
        "<name>windows31j-usr</name>\r\n<codec bytenum=\"2\"/>\r\n<range/>\r\n"
        "<defrange start=\"A000\" number=\"0100\"/>\r\n";
    // One row is enough for every table, because loading the rules records just the file names.
    for (const char *t : {"latin.txt", "kana.txt", "kanji.txt", "nec.txt", "extra.txt"})
        f.text[t] = "<table>\r\n21 21\r\n</table>\r\n";
    return f;
}

void writeFiles(const fixture::TempDir &dir, const Files &f) {
    for (const auto &[name, text] : f.text) fixture::writeUtf16(dir.file(name), text);
    for (const auto &[name, bytes] : f.raw) fixture::writeBytes(dir.file(name), bytes);
}

std::vector<std::int32_t> ids(const PtrList *sets) {
    std::vector<std::int32_t> out;
    // A null list gives an empty vector, so callers can compare without checking first.
    for (std::size_t i = 0; sets && i < sets->count; ++i) out.push_back(ptrListAt<CodeSet>(sets, i)->id);
    return out;
}

std::vector<std::int32_t> registeredSets() { return ids(ruleStore().codeSets); }

// Gives null when no charset has this id, which the tests take as the sign that its rule file was
// refused.
Charset *charsetWithId(std::int32_t id) { return findById<Charset>(ruleStore().charsets, id); }

class RuleLoading : public FreshCharsetDir {};

TEST_F(RuleLoading, WorkedExample) {
    writeFiles(dir, workedExample());
    EXPECT_EQ(cconvLoadRule(), 1);
    EXPECT_EQ(ruleFileCount(), 1);
    ASSERT_EQ(ruleStore().charsets->count, 1);
    // 1002 is the id that belongs to the name windows31j; the rule file itself states no number.
    Charset *c = charsetWithId(1002);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "windows31j");
    EXPECT_STREQ(c->encodeRuleName, "constWINDOWS31J");
    EXPECT_STREQ(c->decodeRuleName, "destWINDOWS31J");
    EXPECT_EQ(ids(c->codeSets), (std::vector<std::int32_t>{2002, 2003, 2006, 2008, 3001}));

    // There are five code sets but four lists: each base or difference set has one, at the same
    // index as in codeSets, and the user-defined set has none. The single extra table belongs to
    // index 2, the kanji set.
    ASSERT_EQ(c->dsTables->count, 4);
    std::vector<int> shape;
    for (std::size_t i = 0; i < 4; ++i) shape.push_back(ptrListAt<PtrList>(c->dsTables, i)->count);
    EXPECT_EQ(shape, (std::vector<int>{0, 0, 1, 0}));
    const CodeTable *extra = ptrListAt<CodeTable>(ptrListAt<PtrList>(c->dsTables, 2), 0);
    EXPECT_EQ(extra->direction, kFromUnicode);
    EXPECT_EQ(extra->entryWidth, 2);
    EXPECT_STREQ(extra->fileName, "extra.txt");

    const CodeSet *kanji = ptrListAt<CodeSet>(c->codeSets, 2);
    EXPECT_STREQ(kanji->name, "jis_x0208-1990");
    EXPECT_EQ(kanji->kind, kKindBase);
    EXPECT_EQ(kanji->byteNum, 2);
    EXPECT_STREQ(kanji->lang, "ja");
    // The one srtable reference serves both directions, so both tables name the same file. Their
    // encoding and byte order come from the rule file, here little-endian UTF-16.
    for (const CodeTable *t : {kanji->toUnicode, kanji->fromUnicode}) {
        EXPECT_STREQ(t->fileName, "kanji.txt");
        EXPECT_EQ(t->textEncoding, 1);
        EXPECT_EQ(t->bigEndian, 0);
        EXPECT_EQ(t->loaded.load(), 0);  // tables are only named, not read
    }
    ASSERT_EQ(kanji->defined->ranges->count, 1);
    const CodeRange *r = ptrListAt<CodeRange>(kanji->defined->ranges, 0);
    EXPECT_EQ(r->first, 0x2121u);
    EXPECT_EQ(r->last, 0x7E7Eu);
    EXPECT_EQ(ptrListAt<CodeSet>(c->codeSets, 0)->byteNum, 1);

    const CodeSet *nec = ptrListAt<CodeSet>(c->codeSets, 3);
    EXPECT_EQ(nec->kind, kKindDiff);
    EXPECT_STREQ(nec->basedOn, "jis_x0208-1990");
    EXPECT_STREQ(nec->fromUnicode->fileName, "nec.txt");
    ASSERT_EQ(nec->defined->ranges->count, 2);  // 2D81 runs into the end of the content: no code
    // A single code is stored as a range whose two ends are equal.
    EXPECT_EQ(ptrListAt<CodeRange>(nec->defined->ranges, 1)->first, 0x2D80u);
    EXPECT_EQ(ptrListAt<CodeRange>(nec->defined->ranges, 1)->last, 0x2D80u);

    const CodeSet *usr = ptrListAt<CodeSet>(c->codeSets, 4);
    EXPECT_EQ(usr->kind, kKindUser);
    EXPECT_EQ(usr->eudcStart, 0xA000);
    EXPECT_EQ(usr->eudcCount, 0x0100);
    // A user-defined set still has both table objects, with empty file names, so code that walks
    // the sets can follow these pointers without a special case.
    EXPECT_STREQ(usr->toUnicode->fileName, "");
    EXPECT_STREQ(usr->fromUnicode->fileName, "");
}

// One row of the failure table: edit changes a fresh copy of the worked example, and the other
// members say what loading the result must give.
struct FailureCase {
    const char *name;
    std::function<void(Files &)> edit;
    int result;                   // cconvLoadRule
    int fileCount;                // rule files that counted
    bool charsetLoads;            // windows31j is in the store
    std::vector<std::int32_t> registered;  // code sets in the store
    // Compared only when windows31j loads. The default is the shape of the unedited example, so
    // rows that fail or leave the dstable alone can omit it.
    std::vector<int> dsShape = {0, 0, 1, 0};
};

// Sets are registered in the order in which the rule file refers to them, and they stay when a
// later one fails. A load that breaks off therefore leaves the front part of this list: without
// nec.xml it is 2002, 2003, 2006.
const std::vector<std::int32_t> kAllSets = {2002, 2003, 2006, 2008, 3001};

TEST_F(RuleLoading, FailureTable) {
    const std::vector<FailureCase> cases = {
        {"directory without rule files", [](Files &f) { f.text.clear(); }, 0, 0, false, {}},
        {"rule file in UTF-8; the scan goes on",
         [](Files &f) { f.raw["a.xml"] = "<?xml version=\"1.0\" encoding=\"utf-8\"?><charset><name>x</name></charset>"; },
         1, 1, true, kAllSets},
        {"rule file is empty", [](Files &f) { f.raw["w31j.xml"] = ""; f.text.erase("w31j.xml"); }, 0, 0, false, {}},
        {"no charset element",
         [](Files &f) { f.replace("w31j.xml", "<charset>", "<charsets>"); }, 0, 0, false, {}},
        {"no name element",
         [](Files &f) { f.replace("w31j.xml", "<name>windows31j</name>", "<title>windows31j</title>"); }, 0, 0,
         false, {}},
        {"charset name loaded from an earlier file",
         [](Files &f) {
             // The name differs from the loaded one only in letter case and so has the same id.
             // The file adds nothing to the store but still counts, giving 2, and its undeclared
             // reference does no harm. This needs w31j.xml to be read first.
             f.text["x-dup.xml"] = kDecl16 + "<charset><name>WINDOWS31J</name><rule construle=\"a\" destrule=\"b\"/>"
                                             "<baseset>&nothing;</baseset></charset>";
         },
         1, 2, true, kAllSets},
        {"rule without construle=",
         [](Files &f) { f.replace("w31j.xml", "construle=", "encoderule="); }, 0, 0, false, {}},
        {"destrule= before construle=",
         [](Files &f) {
             // The values are the same and only their order changes, yet the charset is refused
             // before any of its sets is registered.
             f.replace("w31j.xml", "construle=\"constWINDOWS31J\" destrule=\"destWINDOWS31J\"",
                       "destrule=\"destWINDOWS31J\" construle=\"constWINDOWS31J\"");
         },
         0, 0, false, {}},
        {"code-set file missing: sets registered before stay", [](Files &f) { f.text.erase("nec.xml"); }, 0, 0,
         false, {2002, 2003, 2006}},
        {"code-set file lacks lang", [](Files &f) { f.replace("kana.xml", "<lang domain=\"ja\"/>", ""); }, 0, 0,
         false, {2002}},
        {"srtable reference not declared in the rule file",
         [](Files &f) { f.replace("w31j.xml", "<!ENTITY t-kanji SYSTEM \"kanji.txt\">", ""); }, 0, 0, false,
         {2002, 2003}},
        {"dstable that cannot be built is left out",
         [](Files &f) { f.replace("w31j.xml", "<!ENTITY t-extra SYSTEM \"extra.txt\">", ""); }, 1, 1, true,
         kAllSets, {0, 0, 0, 0}},
        {"dstable bytenum= without a quoted value",
         [](Files &f) { f.replace("w31j.xml", "bytenum=\"2\">&t-extra;</dstable>", "bytenum=2>&t-extra;</dstable>"); },
         1, 1, true, kAllSets, {0, 0, 0, 0}},
        {"defrange with start= but no number=", [](Files &f) { f.replace("usr.xml", " number=\"0100\"", ""); }, 0, 0,
         false, {2002, 2003, 2006, 2008}},
        {"eudcset before the first baseset is not found",
         [](Files &f) {
             // Takes the element out and puts it back ahead of the first baseset. The charset
             // still loads, but without 3001, and dsShape keeps its default because a user-defined
             // set has no list there.
             f.replace("w31j.xml", "  <eudcset>&usr;</eudcset>\r\n", "");
             f.replace("w31j.xml", "  <baseset>&latin;", "  <eudcset>&usr;</eudcset><baseset>&latin;");
         },
         1, 1, true, {2002, 2003, 2006, 2008}},
        {"dstable after the closing tag of its set is not attached",
         [](Files &f) {
             // Only the closing tag moves, to the front of the dstable. The charset loads with all
             // its sets, and the list of the kanji set stays empty.
             f.replace("w31j.xml", "\r\n    <dstable bytenum=\"2\">&t-extra;</dstable>\r\n  </baseset>",
                       "</baseset><dstable bytenum=\"2\">&t-extra;</dstable>");
         },
         1, 1, true, kAllSets, {0, 0, 0, 0}},
        {"dstable reference before the code-set reference",
         [](Files &f) {
             // With the table reference first in the element, the kanji set is not registered and
             // loading stops after 2003.
             f.replace("w31j.xml", "<baseset>&kanji;\r\n    <dstable bytenum=\"2\">&t-extra;</dstable>",
                       "<baseset><dstable bytenum=\"2\">&t-extra;</dstable>&kanji;");
         },
         0, 0, false, {2002, 2003}},
        {"charset without sets",
         [](Files &f) {
             // Keeps everything before the first baseset and closes the element there. A charset
             // with no sets is accepted, and both its lists are empty.
             std::string &t = f.text["w31j.xml"];
             t = t.substr(0, t.find("  <baseset>")) + "</charset>\r\n";
         },
         1, 1, true, {}, {}},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The scan runs once per process, so without this reset every row after the first would
        // see the store of the first.
        frameResetForTesting();
        // A directory for each row keeps a file that one row erases from surviving out of an
        // earlier row.
        fixture::TempDir caseDir;
        ZAV_setCharsetPath(caseDir.path().c_str());
        Files files = workedExample();
        c.edit(files);
        writeFiles(caseDir, files);

        EXPECT_EQ(cconvLoadRule(), c.result);
        // The count can be higher than the number of charsets in the store, as the row with the
        // repeated name shows with 2 files and 1 charset.
        EXPECT_EQ(ruleFileCount(), c.fileCount);
        Charset *w31j = charsetWithId(1002);
        EXPECT_EQ(w31j != nullptr, c.charsetLoads);
        EXPECT_EQ(ruleStore().charsets->count, c.charsetLoads ? 1 : 0);
        EXPECT_EQ(registeredSets(), c.registered);
        // A refused charset has no lists to look at, so the shape is read only after a successful
        // load.
        if (w31j) {
            std::vector<int> shape;
            for (std::size_t i = 0; i < w31j->dsTables->count; ++i)
                shape.push_back(ptrListAt<PtrList>(w31j->dsTables, i)->count);
            EXPECT_EQ(shape, c.dsShape);
        }
    }
}

TEST(ReadDefined, CodesAndRanges) {
    struct Case {
        const char *text;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    };
    // In the row "A B-C D " the blank ends A as a range of its own, the dash directly after B
    // opens a range that C closes, and the last blank ends D.
    const std::vector<Case> cases = {
        {"2121-7E7E ", {{0x2121, 0x7E7E}}},
        {"2121 - 7E7E ", {{0x2121, 0x2121}, {0x7E7E, 0x7E7E}}},  // a dash must follow the code directly
        {"A B-C D ", {{0xA, 0xA}, {0xB, 0xC}, {0xD, 0xD}}},
        {"7E7E-2121 21 ", {{0x7E7E, 0x2121}, {0x21, 0x21}}},      // order is not checked
        {"2121- ", {}},                                          // a range without its last code
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The text carries no XML declaration, so the encoding is named in the call that opens it.
        std::string bytes = fixture::utf16le(c.text, false);
        XmlDocument doc{};
        ASSERT_TRUE(xmlOpenBytes(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                                 kEncodingUtf16, 0, &doc));
        DefinedRanges *ranges = definedRangesNew();
        // Success does not mean that a range was found: the row "2121- " also returns true and
        // adds none.
        ASSERT_TRUE(readDefined(&doc, 0, doc.unitCount, ranges));
        std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
        for (std::size_t i = 0; i < ranges->ranges->count; ++i) {
            const CodeRange *r = ptrListAt<CodeRange>(ranges->ranges, i);
            got.emplace_back(r->first, r->last);
        }
        EXPECT_EQ(got, c.ranges);
        // The caller owns both the ranges and the document and has to release them for each row.
        definedRangesFree(ranges);
        xmlClose(&doc);
    }
}

// A scan that finds nothing still uses up the one scan, so files written afterwards stay unseen
// until the frame is reset.
TEST_F(RuleLoading, ScanRunsOncePerProcess) {
    EXPECT_EQ(cconvLoadRule(), 0);  // nothing there yet
    writeFiles(dir, workedExample());
    EXPECT_EQ(cconvLoadRule(), 0);  // not scanned again
    EXPECT_EQ(ruleStore().charsets->count, 0);
}

TEST_F(RuleLoading, SharedCodeSetComesFromTheFirstFile) {
    Files f = workedExample();
    // A second charset naming jis_x0208-1990 through its own code-set file and table file.
    f.text["x-second.xml"] = kDecl16 +
        "<!DOCTYPE charset [<!ENTITY k SYSTEM \"kanji2.xml\"><!ENTITY t-kanji SYSTEM \"other.txt\">]>"
        "<charset><name>euc-jp</name><baseset>&k;</baseset></charset>";
    // The upper-case name leads to the same id, 2006. The width of 3 and the table other.txt are
    // there to be noticed: if this file replaced the first definition, the checks on byteNum and
    // fileName below would fail.
    f.text["kanji2.xml"] = subset("subseta", "JIS_X0208-1990", "<code bytenum=\"3\"/>", "", "t-kanji");
    // A third whose code-set file refers to a table entity it does not declare.
    f.text["y-third.xml"] = kDecl16 +
        "<!DOCTYPE charset [<!ENTITY k SYSTEM \"kanji.xml\">]>"
        "<charset><name>shift_jis</name><baseset>&k;</baseset></charset>";
    writeFiles(dir, f);
    // One charset that loads is enough for a result of 1, even though the third file is refused.
    EXPECT_EQ(cconvLoadRule(), 1);
    EXPECT_EQ(ruleFileCount(), 2);
    // euc-jp loads although its file has no rule element at all, whereas a rule element that lacks
    // construle= gets a charset refused.
    ASSERT_NE(charsetWithId(1007), nullptr);
    // The kanji set is already registered by now, yet the third file is still refused: the table
    // reference has to resolve through the entities of each rule file that names the set.
    EXPECT_EQ(charsetWithId(1001), nullptr);
    const CodeSet *shared = ptrListAt<CodeSet>(charsetWithId(1007)->codeSets, 0);
    // Both charsets point at the same object, so a change made through one of them shows in the
    // other.
    EXPECT_EQ(shared, ptrListAt<CodeSet>(charsetWithId(1002)->codeSets, 2));
    EXPECT_STREQ(shared->fromUnicode->fileName, "kanji.txt");
    EXPECT_EQ(shared->byteNum, 2);
    EXPECT_EQ(registeredSets(), kAllSets);
}

TEST_F(RuleLoading, TablesTakeTheEncodingOfTheRuleFile) {
    Files f = workedExample();
    // The rule file in UTF-16 big-endian; kanji.xml stays little-endian with
    // its mark, and kana.xml, without a mark, is read with the rule file's.
    for (const char *name : {"w31j.xml", "kana.xml"}) {
        // The last argument gives the mark to w31j.xml alone.
        f.raw[name] = fixture::encodeText(f.text[name], fixture::Form::Utf16, true, name[0] == 'w');
        f.text.erase(name);
    }
    writeFiles(dir, f);
    EXPECT_EQ(cconvLoadRule(), 1);
    EXPECT_EQ(registeredSets(), kAllSets);
    const CodeSet *kanji = findById<CodeSet>(ruleStore().codeSets, 2006);
    ASSERT_NE(kanji, nullptr);
    EXPECT_EQ(kanji->toUnicode->textEncoding, kEncodingUtf16);
    // kanji.xml is little-endian, but its tables are marked big-endian: the rule file decides, not
    // the code-set file that holds the reference.
    EXPECT_EQ(kanji->toUnicode->bigEndian, 1);
}

// Every file of the example cut short at many lengths, and garbage in each
// readable encoding: loading must stay inside its buffers (the sanitizer
// build checks) and give a consistent store.
TEST_F(RuleLoading, TruncatedAndGarbageFilesAreReadSafely) {
    const Files example = workedExample();
    // The complete directory is written once. Each variant then spoils a single file and puts it
    // back, so the damage never adds up.
    writeFiles(dir, example);
    struct Variant {
        std::string file, bytes;
    };
    std::vector<Variant> variants;
    for (const auto &[name, text] : example.text) {
        std::string bytes = fixture::utf16le(text);
        // Gives about 60 cuts for each file. The lower bound of 1 matters for the table files:
        // their 26 characters make 52 bytes before any mark, the division gives 0, and the loop
        // would not advance.
        std::size_t step = std::max<std::size_t>(1, bytes.size() / 60);
        for (std::size_t cut = 0; cut < bytes.size(); cut += step) variants.push_back({name, bytes.substr(0, cut)});
        // One byte short of the full size leaves half a UTF-16 unit at the end.
        variants.push_back({name, bytes.substr(0, bytes.size() - 1)});
    }
    std::uint32_t seed = 12345;
    // The fixed seed makes the garbage the same in every run, so a failure can be repeated. The
    // product wraps as unsigned arithmetic does.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    // Markup characters and the letters of real tag names make it likely that the noise comes
    // close to tags, references and attributes.
    const std::string alphabet = "<>/?-&;\"= \r\n\tabcdefnamecharsetSYSTEM0123456789";
    const char *victims[] = {"w31j.xml", "kanji.xml", "kanji.txt"};
    for (int g = 0; g < 150; ++g) {
        std::string text;
        for (int k = 0; k < 300; ++k) text += alphabet[next() % alphabet.size()];
        // The remainder of g picks both the encoding here and the file below. The rule file gets a
        // proper declaration followed by noise, kanji.xml gets UCS-4, and kanji.txt gets UTF-16
        // without a mark.
        std::string bytes = g % 3 == 0 ? fixture::utf16le(kDecl16 + text)
                            : g % 3 == 1 ? fixture::encodeText(text, fixture::Form::Ucs4, true, true)
                                         : fixture::utf16le(text, false);
        if (g % 2) bytes.pop_back();  // an odd size too
        variants.push_back({victims[g % 3], bytes});
    }
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.file + " variant of " + std::to_string(v.bytes.size()) + " bytes");
        frameResetForTesting();
        ZAV_setCharsetPath(dir.path().c_str());
        fixture::writeBytes(dir.file(v.file), v.bytes);
        int loaded = cconvLoadRule();
        // Whatever the damage, the result has to agree with the store: 1 exactly when a charset
        // was loaded.
        EXPECT_EQ(loaded, ruleStore().charsets->count > 0 ? 1 : 0);
        // Loading the rules leaves the tables unread, so they are loaded here by hand; otherwise
        // the damaged table files would not be parsed at all.
        for (std::size_t i = 0; i < ruleStore().codeSets->count; ++i) {
            CodeSet *set = ptrListAt<CodeSet>(ruleStore().codeSets, i);
            codeTableEnsureLoaded(set->toUnicode);
            codeTableEnsureLoaded(set->fromUnicode);
        }
        // Restores the spoiled file before the next variant.
        fixture::writeUtf16(dir.file(v.file), example.text.at(v.file));
        // No file of the example has .cmp in its name. Removing those that do brings the directory
        // back to the example alone, so one variant cannot affect the next through a file left
        // behind.
        for (const std::string &name : fixture::listDir(dir.path()))
            if (name.find(".cmp") != std::string::npos) fixture::removeFile(dir.file(name));
    }
}

TEST_F(RuleLoading, LongNamesAreCut) {
    Files f = workedExample();
    const std::string longName(300, 'q');
    f.replace("w31j.xml", "<name>windows31j</name>", "<name>" + longName + "</name>");
    writeFiles(dir, f);
    EXPECT_EQ(cconvLoadRule(), 1);
    ASSERT_EQ(ruleStore().charsets->count, 1);
    // Of the 300 characters 259 remain, which together with the terminator fill 260 bytes. The
    // charset is fetched by position because the long name has no fixed id to look up.
    EXPECT_EQ(std::string(ptrListAt<Charset>(ruleStore().charsets, 0)->name), longName.substr(0, 259));
}

}  // namespace
