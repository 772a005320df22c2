/*
 * Drives the XML reader, its number readers and the path splitter with small documents built in
 * memory, and at the end with files written to the fixture's directory. The usual path is to
 * encode a text to bytes, open it into a Doc, then compare the normalised units or a search result
 * with what is expected. Positions are unit indexes into the normalised text, not byte offsets
 * into the input. The document's cursor is shared state from which name and text searches start,
 * so tests set it before a lookup that depends on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LunZAV43.h"
#include "charset_dir_test.h"
#include "platform/path.h"
#include "charset/xml.h"
#include "fixture.h"
#include "frame/frame.h"

namespace {

using fixture::Form;

// Ends in CR LF on purpose: normalising removes the declaration but turns the line end into one
// space, so texts built on this prefix come out starting with " ".
const std::string kDecl16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n";

// Owns one open document and closes it at the end of the scope, also when a test leaves early
// through an ASSERT or when the open was refused. The helpers take it by reference so that it has
// a single owner.
struct Doc {
    XmlDocument d{};
    ~Doc() { xmlClose(&d); }
    XmlDocument *operator->() { return &d; }
};

// Text without a mark, read with the UTF-16 little-endian default.
bool openText(Doc &doc, const std::string &text) {
    // These bytes die on return while the document lives on, so the tests rely on the document
    // keeping its own decoded units.
    std::string bytes = fixture::utf16le(text, false);
    return xmlOpenBytes(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                        kEncodingUtf16, 0, &doc.d) != 0;
}

// The normalised text, one character per unit; units above FF as "{hex}".
std::string textOf(const XmlDocument &d) {
    // Control characters below 100 go through unchanged; the brace form makes a mark or a
    // character beyond FF visible, such as "{FEFF}".
    std::string s;
    for (std::int32_t i = 0; i < d.unitCount; ++i) {
        if (d.text[i] < 0x100) {
            s += char(d.text[i]);
        } else {
            // Large enough for a whole 32-bit unit: two braces, eight digits and the terminator
            // take 11 characters.
            char buf[16];
            std::snprintf(buf, sizeof buf, "{%X}", unsigned(d.text[i]));
            s += buf;
        }
    }
    return s;
}

// Content of the first element of that name at or after the cursor, cut to the size of a name
// field. It leaves the cursor at the given value, so a call with the default restarts later
// searches at the beginning.
std::string element(Doc &doc, const char *name, std::int32_t cursor = 0) {
    doc->cursor = cursor;
    std::int32_t start = 0, end = 0;
    if (!xmlFindElement(&doc.d, name, &start, &end)) return "<none>";
    EXPECT_EQ(doc->cursor, cursor);  // searches never move the cursor
    char out[kNameSize];
    xmlText(&doc.d, start, end, out, sizeof out);
    return out;
}

// One input with the defaults handed to xmlOpenBytes. The last two fields are compared only when
// the open is expected to succeed, so refused rows hold zeros there.
struct DetectCase {
    const char *name;
    std::string bytes;
    std::int32_t defaultEncoding, defaultBigEndian;
    bool opens;
    std::int32_t encoding, bigEndian;
};

// Where the bytes decide, the defaults differ from the expected result, so a silent fallback would
// show: the first row passes UCS-2 big-endian and must get UTF-16 little-endian. Where the
// defaults decide, the row "first line names neither" holds little-endian bytes and still reports
// big-endian, since the default order is taken along with the default encoding.
TEST(XmlOpen, DetectsEncodingOrFallsBackToDefaults) {
    const std::string body = "<a>x</a>";
    const std::vector<DetectCase> cases = {
        {"UTF-16 LE, mark and declaration", fixture::encodeText(kDecl16 + body, Form::Utf16, false, true),
         kEncodingUcs2, 1, true, kEncodingUtf16, 0},
        {"UTF-16 BE, mark and declaration", fixture::encodeText(kDecl16 + body, Form::Utf16, true, true),
         kEncodingUcs2, 0, true, kEncodingUtf16, 1},
        {"UCS-2 named on the first line",
         fixture::utf16le("<?xml version=\"1.0\" encoding=\"ISO-10646-UCS-2\"?>\r\n" + body), kEncodingUtf16,
         1, true, kEncodingUcs2, 0},
        {"mark, first line names neither: defaults, byte order too",
         fixture::utf16le("<?xml version=\"1.0\"?>\r\n<!-- UTF-16 -->" + body), kEncodingUcs2, 1, true,
         kEncodingUcs2, 1},
        {"mark, the form named only on the second line",
         fixture::utf16le("<?xml version=\"1.0\"?>\r\n<?x encoding=\"UTF-16\"?>" + body), kEncodingUcs4, 0,
         true, kEncodingUcs4, 0},
        {"UCS-4 mark pattern", std::string("\xFF\x00\x00\xFE", 4) + fixture::encodeText(body, Form::Ucs4, false, false),
         kEncodingUtf16, 1, true, kEncodingUcs4, 0},
        {"no mark, utf-8 anywhere: refused", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body,
         kEncodingUtf16, 0, false, 0, 0},
        {"no mark, shift_jis: refused", "<?xml encoding=\"shift_jis\"?>" + body, kEncodingUtf16, 0, false, 0, 0},
        {"no mark, UTF-8 in capitals: defaults", fixture::utf16le("<?xml encoding=\"UTF-8\"?>" + body, false),
         kEncodingUtf16, 0, true, kEncodingUtf16, 0},
        {"unreadable default", fixture::utf16le(body, false), kEncodingUtf8, 0, false, 0, 0},
        {"one byte", "<", kEncodingUtf16, 0, true, kEncodingUtf16, 0},
    };
    for (const DetectCase &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc;
        // The size is passed explicitly because encoded text holds zero bytes, at which a C string
        // would end.
        int ok = xmlOpenBytes(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size(),
                              c.defaultEncoding, c.defaultBigEndian, &doc.d);
        EXPECT_EQ(ok != 0, c.opens);
        // A refused open must leave no buffers behind; the encoding fields are not looked at.
        if (!ok) {
            EXPECT_EQ(doc->text, nullptr);
            EXPECT_EQ(doc->tagIndex, nullptr);
            continue;
        }
        EXPECT_EQ(doc->encoding, c.encoding);
        EXPECT_EQ(doc->bigEndian, c.bigEndian);
    }
}

// Shows how bytes become units once the form is known. The last row passes UCS-4 defaults, yet its
// mark and declaration make it UTF-16 big-endian; the mark is kept as the first unit, and the
// space after it is the declaration's line end.
TEST(XmlOpen, DecodesUnitsOfEachForm) {
    struct Case {
        const char *name;
        std::string bytes;
        std::int32_t encoding, bigEndian;
        std::string text;
    };
    // As a pair this is D840 DC00: 20000 less 10000 is 10000, whose upper ten bits are 40 and
    // lower ten bits 0. UTF-16 joins the two units, UCS-2 leaves them as two.
    const std::string han = "\xF0\xA0\x80\x80";  // U+20000
    const std::vector<Case> cases = {
        {"UTF-16 pair", fixture::encodeText("a" + han + "b", Form::Utf16, false, false), kEncodingUtf16, 0,
         "a{20000}b"},
        {"UTF-16 pair, low surrogate first", std::string("\x00\xDC\x40\xD8", 4), kEncodingUtf16, 0, "{20000}"},
        {"UTF-16 surrogate ending the file is dropped", std::string("a\0\x40\xD8", 4), kEncodingUtf16, 0, "a"},
        {"UCS-2 keeps surrogates apart", fixture::encodeText(han, Form::Utf16, true, false), kEncodingUcs2, 1,
         "{D840}{DC00}"},
        {"UCS-4 big-endian, trailing bytes ignored",
         fixture::encodeText("x" + han, Form::Ucs4, true, false) + "\x00\x00", kEncodingUcs4, 1, "x{20000}"},
        {"the mark stays as a unit", fixture::encodeText(kDecl16 + "<z>0123456789</z>", Form::Utf16, true, true),
         kEncodingUcs4, 0, "{FEFF} <z>0123456789</z>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc;
        // Without an open document there is no text to compare, so a failure here ends the whole
        // test and the remaining rows do not run.
        ASSERT_TRUE(xmlOpenBytes(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size(),
                                 c.encoding, c.bigEndian, &doc.d));
        EXPECT_EQ(textOf(doc.d), c.text);
    }
}

// Comments get no treatment of their own: the text from one "--" to the next is removed wherever
// it stands. In the last row "-- a --" goes, then the dashes of "-->" find no partner and lose
// just the first, which leaves "<! b ->". CR LF counts as one line end, while CR CR gives two
// spaces, and a tab becomes a space as well.
TEST(XmlOpen, NormalisesDeclarationsCommentsAndLineEnds) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {kDecl16 + "<a/>", " <a/>"},  // the declaration goes whole, its line end stays a space
        {"<?>x", "x"},
        {"<!-- note -->x", "<!>x"},
        {"a\r\nb", "a b"},
        {"a\r\rb", "a  b"},
        {"a\n\tb", "a  b"},
        {"x--gone--y", "xy"},                 // "--" in content removes up to the next "--"
        {"a<?b", "a?b"},                      // unclosed declaration: only "<" goes
        {"a--b", "a-b"},                      // unclosed dashes: only the first goes
        {"<!-- a -- b -->", "<! b ->"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        Doc doc;
        ASSERT_TRUE(openText(doc, c.in));
        EXPECT_EQ(textOf(doc.d), c.out);
    }
}

// The index holds positions in the normalised text, so the text is checked first and the offsets
// are counted in it.
TEST(XmlOpen, IndexesEveryTagStart) {
    Doc doc;
    ASSERT_TRUE(openText(doc, "<!-- c --><a x=\"/\"/>b/ >/-- z -->"));
    ASSERT_EQ(textOf(doc.d), "<!><a x=\"/\"/>b/ >/>");
    // Every "<" and every "/" right before ">", even one joined by a removed comment.
    std::vector<std::int32_t> index(doc->tagIndex, doc->tagIndex + doc->tagCount);
    // The "/" at 9 stands before a quote and the one at 14 before a space, so neither is listed.
    // The one at 17 meets its ">" only after "-- z --" is gone.
    EXPECT_EQ(index, (std::vector<std::int32_t>{0, 3, 11, 17}));
}

// Names must match whole: "<names>" comes first but is passed over for "name", and "nam" finds
// nothing.
TEST(XmlFind, ElementsByName) {
    Doc doc;
    ASSERT_TRUE(openText(doc, "<names>n</names><name>plain</name><name id=\"2\">attr</name>"
                              "<x a=\"1\"/><y/><x>later</x><e/><e />"));
    EXPECT_EQ(element(doc, "name"), "plain");
    std::int32_t start = 0, end = 0;
    doc->cursor = 0;
    // Fetches the end of the first element's content, from which the next lookup goes on to the
    // second element of the same name.
    ASSERT_TRUE(xmlFindElement(&doc.d, "name", &start, &end));
    EXPECT_EQ(element(doc, "name", end), "id=\"2\">attr");  // attributes open the content
    // An empty-element tag ends at the first end tag of its name anywhere after.
    EXPECT_EQ(element(doc, "x"), "a=\"1\"/><y/><x>later");
    EXPECT_EQ(element(doc, "e"), "");  // "<e/>" is no start tag; "<e " is, and ends at "/>"
    EXPECT_EQ(element(doc, "nam"), "<none>");
    const std::string text = textOf(doc.d);
    // xmlFind returns the position just after the match, so the expected value is where the
    // pattern starts plus its length.
    auto past = [&](const std::string &p) { return std::int32_t(text.find(p) + p.size()); };
    doc->cursor = 0;
    EXPECT_EQ(xmlFind(&doc.d, "</name>"), past("</name>"));
    EXPECT_EQ(xmlFind(&doc.d, "later</x>"), past("later</x>"));
    EXPECT_EQ(xmlFind(&doc.d, "<e />"), doc->unitCount);  // a match that ends on the last unit
    // The first "</name>" ends at 34; searching from there must reach the second, which ends at
    // 58.
    doc->cursor = past("</name>");
    EXPECT_EQ(xmlFind(&doc.d, "</name>"), std::int32_t(text.rfind("</name>") + 7));
    // Zero can stand for "not found" because a match of a non-empty text ends at 1 or later.
    EXPECT_EQ(xmlFind(&doc.d, "absent"), 0);
}

// No "</code>" follows, so the element "code" ends at its own "/>", and the "domain" attribute
// lies outside its range.
TEST(XmlFind, QuotedValuesAndAttributes) {
    Doc doc;
    ASSERT_TRUE(openText(doc, "<code bytenum=\"2\"/><lang domain=\"ja\"/><open v=\"unclosed/>"));
    char out[kNameSize];
    std::int32_t s = 0, e = 0;
    doc->cursor = 0;
    ASSERT_TRUE(xmlFindElement(&doc.d, "code", &s, &e));
    EXPECT_TRUE(xmlAttrValue(&doc.d, s, e, "bytenum=", out, sizeof out));
    EXPECT_STREQ(out, "2");
    EXPECT_FALSE(xmlAttrValue(&doc.d, s, e, "domain=", out, sizeof out));  // only inside the range
    EXPECT_TRUE(xmlQuotedAfter(&doc.d, e, out, sizeof out));              // the next pair anywhere
    EXPECT_STREQ(out, "ja");
    // Just one quote follows "v=", so no pair can be formed. The buffer still holds "ja" from the
    // call before and must be emptied by the failure.
    std::int32_t open = xmlFind(&doc.d, "v=");
    EXPECT_FALSE(xmlQuotedAfter(&doc.d, open, out, sizeof out));
    EXPECT_STREQ(out, "");
}

// Covers both halves of following an entity: reading the name between "&" and ";" inside an
// element, then looking that name up in the declarations for its file name.
TEST(XmlFind, EntityReferencesAndDeclarations) {
    const std::string decls =
        "<!DOCTYPE c [<!ENTITY t-kana SYSTEM \"kana.txt\"><!ENTITY kana SYSTEM \"kana.xml\">"
        "<!ENTITY kanjix SYSTEM \"no.xml\"><!ENTITY kanji SYSTEM \"kanji.xml\">"
        "<!ENTITY bad SYSTEM noquote><!ENTITY long SYSTEM \"" + std::string(300, 'f') + "\">]>";
    Doc doc;
    ASSERT_TRUE(openText(doc, decls + "<s>& kana ;</s><t>&no semicolon</t><u>x&kanji;</u>"));
    char out[kNameSize];
    // Returns a copy, since all lookups of this test write into the same buffer.
    auto ref = [&](const char *el) {
        std::int32_t s = 0, e = 0;
        doc->cursor = 0;
        if (!xmlFindElement(&doc.d, el, &s, &e) || !xmlEntityRef(&doc.d, s, e, out, sizeof out))
            return std::string("<none>");
        return std::string(out);
    };
    EXPECT_EQ(ref("s"), "kana ");  // spaces after "&" skipped, those before ";" kept
    EXPECT_EQ(ref("t"), "<none>");
    EXPECT_EQ(ref("u"), "kanji");

    // The declarations fill the first 499 units, so this cursor lies behind them. Resolving must
    // look from the beginning regardless and leave the cursor alone.
    doc->cursor = 500;
    auto resolve = [&](const char *name) {
        return xmlResolveEntity(&doc.d, name, out, sizeof out) ? std::string(out) : std::string("<none>");
    };
    // Plain text match: "kana " first occurs inside "t-kana ".
    EXPECT_EQ(resolve("kana"), "kana.txt");
    EXPECT_EQ(resolve("kanji"), "kanji.xml");  // "kanjix" is not followed by a space
    EXPECT_EQ(resolve("bad"), "<none>");
    EXPECT_EQ(resolve("missing"), "<none>");
    // A file name too long for a path field is refused, not cut into another name.
    EXPECT_EQ(resolve("long"), "<none>");
    EXPECT_EQ(doc->cursor, 500);
}

// The range is half-open, and a token counts only if a unit that is no hex digit follows it inside
// the range; the text therefore ends in a space.
TEST(XmlFind, HexTokens) {
    Doc doc;
    ASSERT_TRUE(openText(doc, "2121-7E7E|x12 00000000000000000001234 |ABCDEF0123 "));
    std::uint32_t v = 0;
    std::int32_t next = 0;
    // "next" is the position of the unit that ended the token, here the "-" at 4, and serves as
    // the start of the next call.
    ASSERT_TRUE(xmlNextHexToken(&doc.d, 0, 9, &v, &next));
    EXPECT_EQ(v, 0x2121u);
    EXPECT_EQ(next, 4);
    EXPECT_FALSE(xmlNextHexToken(&doc.d, next, 9, &v, &next));  // 7E7E reaches the end of the range
    // Starts at the "|" and passes over it and the "x", neither being a hex digit, to reach "12".
    ASSERT_TRUE(xmlNextHexToken(&doc.d, 9, doc->unitCount, &v, &next));
    EXPECT_EQ(v, 0x12u);
    // 23 digits stay one token; the value keeps its low 32 bits.
    ASSERT_TRUE(xmlNextHexToken(&doc.d, next, doc->unitCount, &v, &next));
    EXPECT_EQ(v, 0x1234u);
    ASSERT_TRUE(xmlNextHexToken(&doc.d, next, doc->unitCount, &v, &next));
    // ABCDEF0123 has ten digits; the low 32 bits are CDEF0123.
    EXPECT_EQ(v, 0xEF0123u | 0xCD000000u);
}

TEST(XmlText, LongTextsAreCutAndNumberTextsReadFromFifteen) {
    Doc doc;
    ASSERT_TRUE(openText(doc, "<name>" + std::string(300, 'n') + "</name>"));
    char out[kNameSize];
    // Spoils the last byte beforehand, so the length check below holds only if xmlText itself
    // writes the terminator there.
    out[kNameSize - 1] = 'x';
    xmlText(&doc.d, 0, doc->unitCount, out, sizeof out);
    EXPECT_EQ(std::string(out).size(), kNameSize - 1);

    struct Case {
        const char *text;
        std::int32_t decimal;
        std::uint16_t hex;
    };
    const std::vector<Case> cases = {
        {" 12", 12, 0x12},
        {"\t-2", -2, 0},
        {"+7x", 7, 0},
        {"abc", 0, 0xABC},
        {"", 0, 0},
        {"12345", 12345, 0x2345},           // hexadecimal keeps the low 16 bits
        {"\n  A000", 0, 0},                 // hexadecimal skips only spaces and tabs
        {"0000000000000001", 0, 0},         // 16 characters: the 16th is not read
        {"999999999999999999", 0, 0x9999},  // no overflow: read from the first 15
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The decimal field of the two longer rows is not compared; the long run of nines gets its
        // own decimal check after the loop.
        if (std::string(c.text).size() < 16) {
            EXPECT_EQ(xmlDecimalNumber(c.text), c.decimal);
        }
        EXPECT_EQ(xmlHexNumber(c.text), c.hex);
    }
    // Fifteen nines are 38D7EA4C67FFF in hexadecimal; the low 32 bits, A4C67FFF, read as a signed
    // number give -1530494977.
    EXPECT_EQ(xmlDecimalNumber("999999999999999999"), std::int32_t(999999999999999LL & 0xFFFFFFFF));
}

// Separators, the colon and the dot stay inside the parts, so joining is plain concatenation and
// must give back the path exactly. A dot counts only in the last component: "a.d/c" has none
// there, so "c" becomes the extension.
TEST(Path, SplitAndJoin) {
    struct Case {
        const char *path, *drive, *dir, *fname, *ext;
    };
    const std::vector<Case> cases = {
        {"Maps\\Name.TXT", "", "Maps\\", "Name", ".TXT"},
        {"name", "", "", "", "name"},  // no dot: all of it is the extension
        {"\\\\server\\share\\a.b", "\\\\server", "\\share\\", "a", ".b"},
        {"C:x.y.z", "C:", "", "x.y", ".z"},
        {"/abs/dir/f.txt", "/", "abs/dir/", "f", ".txt"},
        {"a.d/c", "", "a.d/", "", "c"},
        {"", "", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        PathParts p;
        ASSERT_TRUE(pathSplit(c.path, &p));
        EXPECT_STREQ(p.drive, c.drive);
        EXPECT_STREQ(p.dir, c.dir);
        EXPECT_STREQ(p.fname, c.fname);
        EXPECT_STREQ(p.ext, c.ext);
        char joined[kNameSize];
        ASSERT_TRUE(pathJoin(&p, joined, sizeof joined));
        EXPECT_STREQ(joined, c.path);
    }
    EXPECT_EQ(pathLastChar("a.b.c", '.'), 3);
    EXPECT_EQ(pathLastChar("abc", '.'), -1);
}

// The limit includes the terminator, so a path of exactly kNameSize characters is already too
// long.
TEST(Path, LongPathsAreRefused) {
    PathParts p;
    std::string long260(kNameSize, 'a');
    EXPECT_FALSE(pathSplit(long260.c_str(), &p));
    // With no dot in it the name would have gone to the extension, so an empty one shows that
    // nothing was stored.
    EXPECT_STREQ(p.ext, "");
    ASSERT_TRUE(pathSplit(std::string(200, 'd').append("\\x.txt").c_str(), &p));
    // Each part fits its own field, but 200 + 1 + 100 + 4 characters together do not fit the
    // output, which must then be left empty.
    copyName(p.fname, std::string(100, 'f').c_str());
    char out[kNameSize];
    EXPECT_FALSE(pathJoin(&p, out, sizeof out));
    EXPECT_STREQ(out, "");
}

class XmlFile : public FreshCharsetDir {};

TEST_F(XmlFile, OpensByLowercasedNameInTheCharsetDirectory) {
    fixture::writeUtf16(dir.file("rule.xml"), kDecl16 + "<a>1</a>");
    fixture::writeUtf16(dir.file("readme"), kDecl16 + "<a>2</a>");
    fixture::writeBytes(dir.file("empty.xml"), "");
    // The directory part of the name is ignored, whichever separator it uses, and a name without a
    // dot opens too.
    for (const char *name : {"Sub\\Rule.XML", "elsewhere/rule.xml", "README"}) {
        SCOPED_TRACE(name);
        Doc doc;
        EXPECT_TRUE(xmlOpen(name, kEncodingUtf16, 0, &doc.d));
    }
    // A file of no bytes is refused like a missing one, although a single byte is enough for
    // xmlOpenBytes.
    for (const char *name : {"missing.xml", "empty.xml"}) {
        SCOPED_TRACE(name);
        Doc doc;
        EXPECT_FALSE(xmlOpen(name, kEncodingUtf16, 0, &doc.d));
    }
    Doc doc;
    EXPECT_FALSE(xmlOpen((std::string(kNameSize, 'r') + ".xml").c_str(), kEncodingUtf16, 0, &doc.d));
}

// Where the lowercased name is absent, a name in other case is found, also
// one that appeared after the directory was first read for such a name.
TEST_F(XmlFile, FindsTheFileInAnyCase) {
    fixture::writeUtf16(dir.file("Rule.XML"), kDecl16 + "<a>1</a>");
    Doc first, absent, later;
    EXPECT_TRUE(xmlOpen("rule.xml", kEncodingUtf16, 0, &first.d));
    // This miss has to come before RULE2.xml is written: it makes the directory known without that
    // file, so the last open succeeds only if the directory is looked at again.
    EXPECT_FALSE(xmlOpen("rule2.xml", kEncodingUtf16, 0, &absent.d));
    fixture::writeUtf16(dir.file("RULE2.xml"), kDecl16 + "<a>2</a>");
    EXPECT_TRUE(xmlOpen("Rule2.xml", kEncodingUtf16, 0, &later.d));
}

}  // namespace
