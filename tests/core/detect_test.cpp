/*
 * Feeds byte strings to cconvChkEncode and to the functions it is built on, and compares the
 * results with tables of expected values. The whole-call tests go through check(), which copies
 * the input to a heap block, fills a record with junk, makes the call and folds the results into
 * one Outcome. The later tests call the scorers, pickCandidate and the range tables directly, so a
 * wrong verdict can be traced to the layer that caused it. Rows are filled by position and must
 * follow the field order of their struct.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "LunZAV43.h"
#include "detect/detect.h"

namespace {

using namespace std::string_literals;

// The bytes in a heap block of exactly their size, so that AddressSanitizer
// sees a read one byte past the end.
struct ExactBuffer {
    // An empty string gives an empty vector, whose data() may be null, so the empty rows can
    // arrive as a null pointer with size 0.
    explicit ExactBuffer(const std::string &bytes) : data(bytes.begin(), bytes.end()) {}
    Bytes bytes() const { return Bytes(data.data(), data.size()); }
    std::vector<unsigned char> data;
};

// ASCII text in units of `width` bytes in the given byte order.
std::string spread(const std::string &ascii, int width, bool bigEndian) {
    std::string out;
    for (char c : ascii) {
        // The unit starts as zeros and takes the character at its low-order end: 'A' at width 4
        // becomes 00 00 00 41 in big-endian order and 41 00 00 00 in little-endian order. At width
        // 1 both indexes are 0.
        std::string unit(width, '\0');
        unit[bigEndian ? width - 1 : 0] = c;
        out += unit;
    }
    return out;
}

// What one call reported, plus its return value. {"UTF-16", 0, 1, 0, 1, kWide, 1} reads as
// little-endian, mark found, no declaration, newline kind 1, wide, returned 1. The tables expect
// newline kind 1 for CR LF pairs, 2 for CR, 3 for LF, 4 for U+2028, 5 for U+2029, and 0 for none
// or a draw.
struct Outcome {
    std::string name;
    int bigEndian;
    int markFound;
    int declFound;
    int newlineKind;
    int resultCode;
    int returned;
};

// EXPECT_EQ on two Outcomes needs this. A field added to Outcome must be added here too, or a
// mismatch in it passes unnoticed.
bool operator==(const Outcome &a, const Outcome &b) {
    return a.name == b.name && a.bigEndian == b.bigEndian && a.markFound == b.markFound &&
           a.declFound == b.declFound && a.newlineKind == b.newlineKind && a.resultCode == b.resultCode &&
           a.returned == b.returned;
}

std::ostream &operator<<(std::ostream &o, const Outcome &r) {
    return o << "{\"" << r.name << "\", be " << r.bigEndian << ", mark " << r.markFound << ", decl "
             << r.declFound << ", newline " << r.newlineKind << ", result " << r.resultCode << ", return "
             << r.returned << "}";
}

// Runs the call on an exact-size copy of bytes; position and size default to
// the whole buffer. Checks that both come back unchanged.
Outcome check(const std::string &bytes, int position = 0, std::optional<int> size = std::nullopt,
              bool nullInput = false) {
    ExactBuffer buffer(bytes);
    CconvCheck rec;
    // The fill comes before the inputs are set, or it would wipe them. It holds no zero byte, so
    // the terminator looked for in encodingName below can only come from the call.
    std::memset(&rec, 0xA5, sizeof rec);  // the call must set every output
    rec.input = nullInput ? nullptr : buffer.data.data();
    rec.position = position;
    rec.size = size.value_or(static_cast<int>(bytes.size()));
    const int returned = cconvChkEncode(&rec);
    EXPECT_EQ(rec.position, position);
    EXPECT_EQ(rec.size, size.value_or(static_cast<int>(bytes.size())));
    EXPECT_EQ(rec.input, nullInput ? nullptr : buffer.data.data());
    // The std::string built in the return statement reads up to this terminator. The table's
    // 258-byte name needs an array of at least 259 bytes.
    EXPECT_NE(std::memchr(rec.encodingName, 0, sizeof rec.encodingName), nullptr);
    return {rec.encodingName, rec.bigEndian,  rec.markFound, rec.declFound,
            rec.newlineKind,  rec.resultCode, returned};
}

constexpr int kNamed = CCONV_RESULT_NAMED;
constexpr int kWide = CCONV_RESULT_WIDE_UNICODE;
// The outcome when nothing could be named: byte order is still reported as 1 and the rest is 0.
// Input that cannot be read gives the same outcome as bytes that score too low.
const Outcome kUnknown{"unknown", 1, 0, 0, 0, 0, 0};

// The last three members have defaults, so most rows stop after expected. A row that sets
// nullInput must also spell out position and size, with std::nullopt standing for the full length.
struct CallCase {
    const char *what;
    std::string bytes;
    Outcome expected;
    int position = 0;
    std::optional<int> size = std::nullopt;
    bool nullInput = false;
};

const std::string kDeclUtf16 = "\xFF\xFE"s + spread("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", 2, false);
// Three kana with lead byte A4, then three kanji. The kanji matter: the row with kana alone comes
// out as ISO-8859-1.
const std::string kEucKanji = "\xA4\xB3\xA4\xEC\xA4\xCF\xC6\xFC\xCB\xDC\xB8\xEC";
const std::string kIso2022 = "\x1B$B\x46\x7C\x4B\x5C\x1B(B abc";

// A mark or a declaration settles the name even if later bytes suggest another encoding; the
// heuristics serve input that has neither. A declared name replaces the mark's name but not its
// byte order: FF FE followed by a declaration of EUC-JP-FIX gives that name with byte order 0.
// Without a usable encoding value the name falls back to the mark's, or to the default for the
// unit width.
TEST(ChkEncode, Cases) {
    // Literals with an embedded NUL carry the s suffix, since a plain one would be cut there when
    // turned into a std::string. Some are split because a hex escape takes in all hex digits that
    // follow, so an 'a' after FE would join it. Several edges have a row on each side: 71 accepted
    // bytes of 100 score 7100 and are named, 70 score exactly 7000 and stay unknown. An LF at
    // offset 2046 still has a byte after it in the 2048-byte window and counts; at offset 2047 it
    // does not.
    const CallCase cases[] = {
        // Marks
        {"UTF-8 mark, heuristics not run", "\xEF\xBB\xBF\x93\xFA text", {"UTF-8", 1, 1, 0, 0, kNamed, 1}},
        {"UTF-16 BE mark alone", "\xFE\xFF", {"UTF-16", 1, 1, 0, 0, kWide, 1}},
        {"UTF-16 LE mark", "\xFF\xFE" "a\0\r\0\n\0b\0"s, {"UTF-16", 0, 1, 0, 1, kWide, 1}},
        {"UCS-4 BE mark", "\0\0\xFE\xFF"s, {"ISO-10646-UCS-4", 1, 1, 0, 0, kWide, 1}},
        {"FF FE 00 00 is the UCS-4 mark", "\xFF\xFE\0\0a\0"s, {"ISO-10646-UCS-4", 0, 1, 0, 0, kWide, 1}},
        {"FF FE 00 without a fourth byte", "\xFF\xFE\0"s, {"UTF-16", 0, 1, 0, 0, kWide, 1}},
        {"half a UTF-8 mark", "\xEF\xBB", kUnknown},
        {"half a UTF-16 mark", "\xFE", kUnknown},
        {"mark at the position", "\x93\xFA\xEF\xBB\xBF" "abc", {"UTF-8", 1, 1, 0, 0, kNamed, 1}, 2},

        // Declarations
        {"LE declaration after a mark", kDeclUtf16, {"UTF-16", 0, 1, 1, 0, kWide, 1}},
        {"single quotes", "<?xml version=\"1.0\" encoding='Shift_JIS'?>", {"Shift_JIS", 1, 0, 1, 0, kNamed, 1}},
        {"upper-case spellings", "<?XML ENCODING=\"EUC-JP\"?>", {"EUC-JP", 1, 0, 1, 0, kNamed, 1}},
        {"mixed quotes close", "<?xml encoding=\"EUC-JP'?>", {"EUC-JP", 1, 0, 1, 0, kNamed, 1}},
        {"no keyword", "<?xml version=\"1.0\"?>\r\n", {"UTF-8", 1, 0, 1, 1, kNamed, 1}},
        {"keyword on the second line", "<?xml version=\"1.0\"\nencoding=\"EUC-JP\"?>", {"UTF-8", 1, 0, 1, 3, kNamed, 1}},
        {"keyword in mixed case", "<?xml Encoding=\"EUC-JP\"?>", {"UTF-8", 1, 0, 1, 0, kNamed, 1}},
        {"empty value", "<?xml encoding=\"\"?>", {"UTF-8", 1, 0, 1, 0, kNamed, 1}},
        {"unterminated value", "<?xml encoding=\"EUC-JP?>", {"UTF-8", 1, 0, 1, 0, kNamed, 1}},
        {"unquoted value keeps the mark's name", "\xFF\xFE<?xml encoding=EUC-JP?>", {"UTF-16", 0, 1, 1, 0, kWide, 1}},
        {"closing quote must not be the last byte", "<?xml encoding=\"EUC-JP\"", {"UTF-8", 1, 0, 1, 0, kNamed, 1}},
        {"closing quote before the last byte", "<?xml encoding=\"EUC-JP\" ", {"EUC-JP", 1, 0, 1, 0, kNamed, 1}},
        {"258-byte value", "<?xml encoding=\"" + std::string(258, 'A') + "\"?>", {std::string(258, 'A'), 1, 0, 1, 0, kNamed, 1}},
        {"259-byte value", "<?xml encoding=\"" + std::string(259, 'A') + "\"?>", {"UTF-8", 1, 0, 1, 0, kNamed, 1}},
        {"value naming UCS-2", "<?xml encoding=\"ISO-10646-UCS-2\"?>", {"ISO-10646-UCS-2", 1, 0, 1, 0, kWide, 1}},
        {"pattern needs a byte after it", "<?xml", {"ISO-646IRV", 1, 0, 0, 0, kNamed, 1}},
        {"shortest declaration", "<?xml ", {"UTF-8", 1, 0, 1, 0, kNamed, 1}},
        {"16-bit pattern needs a byte after it", spread("<?xml", 2, false).substr(0, 9), {"UTF-16", 0, 0, 0, 0, kWide, 1}},
        {"shortest 16-bit declaration", spread("<?xml", 2, false), {"UTF-16", 0, 0, 1, 0, kWide, 1}},
        {"mixed-case pattern is no declaration", "<?Xml version=\"1.0\"?>", {"ISO-646IRV", 1, 0, 0, 0, kNamed, 1}},
        {"two bytes on after a mark", "\xEF\xBB\xBF  <?xml encoding='EUC-JP'?>", {"EUC-JP", 1, 1, 1, 0, kNamed, 1}},
        {"two bytes on without a mark", "  <?xml encoding='EUC-JP'?>", {"ISO-646IRV", 1, 0, 0, 0, kNamed, 1}},
        // The keyword is looked for from the buffer's first byte on.
        {"keyword scan before the position", "abcde<?xml encoding='EUC-JP'?>", {"EUC-JP", 1, 0, 1, 0, kNamed, 1}, 5},
        {"keyword at offset 0", "encoding='EUC-JP'<?xml ?>", {"UTF-8", 1, 0, 1, 0, kNamed, 1}, 17},
        {"line end before the position", "abcd\n<?xml encoding='EUC-JP'?>", {"UTF-8", 1, 0, 1, 0, kNamed, 1}, 5},

        // Newline kinds
        {"CR LF", "abc\r\ndef\r\nghi", {"ISO-646IRV", 1, 0, 0, 1, kNamed, 1}},
        {"mostly LF", "a\nb\nc\r\nd\ne", {"ISO-646IRV", 1, 0, 0, 3, kNamed, 1}},
        {"as many CR as LF", "a\rb\nc", {"ISO-646IRV", 1, 0, 0, 0, kNamed, 1}},
        {"CR alone", "a\rb\rc", {"ISO-646IRV", 1, 0, 0, 2, kNamed, 1}},
        {"LF CR is a pair", "a\n\rb", {"ISO-646IRV", 1, 0, 0, 1, kNamed, 1}},
        {"line end in the last byte", "abc\n", {"ISO-646IRV", 1, 0, 0, 0, kNamed, 1}},
        {"U+2028 in UTF-8", "\xE6\x97\xA5\xE2\x80\xA8\xE6\x9C\xAC\xE2\x80\xA8x", {"UTF-8", 1, 0, 0, 4, kNamed, 1}},
        {"U+2029 in UTF-8", "\xE6\x97\xA5\xE2\x80\xA9x", {"UTF-8", 1, 0, 0, 5, kNamed, 1}},
        {"E2 80 at the end", "\xE6\x97\xA5\xE2\x80", {"WINDOWS31J", 1, 0, 0, 0, kNamed, 1}},
        {"U+2028 in UTF-16", "\xFF\xFE" "a\0\x28\x20" "b\0"s, {"UTF-16", 0, 1, 0, 4, kWide, 1}},
        {"U+2029 in UTF-16 BE", "\xFE\xFF\0a\x20\x29\0b"s, {"UTF-16", 1, 1, 0, 5, kWide, 1}},
        // EUC-JP-FIX is read in big-endian 16-bit units whatever the mark said.
        {"EUC-JP-FIX declared after a LE mark", "\xFF\xFE<?xml encoding='EUC-JP-FIX'?> \0\r\0\n\0x"s,
         {"EUC-JP-FIX", 0, 1, 1, 1, kNamed, 1}},
        {"ISO-2022-JP counts CR apart", kIso2022 + "\r\nx\ry", {"ISO-2022-JP", 1, 0, 0, 2, kNamed, 1}},
        {"the same line ends elsewhere", "abc\r\nx\ry", {"ISO-646IRV", 1, 0, 0, 1, kNamed, 1}},
        {"newline pass sees 2048 bytes", std::string(2046, 'a') + "\nb", {"ISO-646IRV", 1, 0, 0, 3, kNamed, 1}},
        {"LF in the window's last byte", std::string(2047, 'a') + "\nb", {"ISO-646IRV", 1, 0, 0, 0, kNamed, 1}},

        // Heuristic verdicts
        {"plain ASCII", "Hello, world.", {"ISO-646IRV", 1, 0, 0, 0, kNamed, 1}},
        {"Latin-1 degree sign", "It is 20\xB0 today", {"ISO-8859-1", 1, 0, 0, 0, kNamed, 1}},
        {"Latin-1 passing for UTF-8", "caf\xE9 cr\xE8me", {"UTF-8", 1, 0, 0, 0, kNamed, 1}},
        {"Shift_JIS in ASCII", "ab \x93\xFA\x96\x7B cd", {"WINDOWS31J", 1, 0, 0, 0, kNamed, 1}},
        {"Shift_JIS alone", "\x93\xFA\x96\x7B\x8C\xEA", {"WINDOWS31J", 1, 0, 0, 0, kNamed, 1}},
        {"EUC-JP kana and kanji", kEucKanji, {"EUC-JP", 1, 0, 0, 0, kNamed, 1}},
        {"EUC-JP kana only", "\xA4\xA2\xA4\xA4\xA4\xA6", {"ISO-8859-1", 1, 0, 0, 0, kNamed, 1}},
        {"UTF-8 kanji", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", {"UTF-8", 1, 0, 0, 0, kNamed, 1}},
        {"ISO-2022-JP", kIso2022, {"ISO-2022-JP", 1, 0, 0, 0, kNamed, 1}},
        {"EUC-JP-FIX", "\0a\0\r\0\n\xA4\xA2\0b"s, {"EUC-JP-FIX", 1, 0, 0, 1, kNamed, 1}},
        {"UTF-16 LE with ASCII", "\xE5\x65\x2C\x67" "a\0\r\0\n\0"s, {"UTF-16", 0, 0, 0, 1, kWide, 1}},
        {"UTF-16 LE without ASCII", "\xE5\x65\x2C\x67\x9E\x8A", {"WINDOWS31J", 1, 0, 0, 0, kNamed, 1}},
        {"UCS-4 BE", "\0\0\x65\xE5\0\0\x67\x2C\0\0\0a\0\0\0\n\0\0\0b"s, {"ISO-10646-UCS-4", 1, 0, 0, 3, kWide, 1}},
        {"NUL in ASCII", "abc\0def"s, {"UTF-16", 0, 0, 0, 0, kWide, 1}},
        {"UTF-16 orders tie", "a\0\0a"s, {"UTF-16", 0, 0, 0, 0, kWide, 1}},
        {"UCS-4 orders tie", "\0\x0F\x0F\0"s, {"ISO-10646-UCS-4", 0, 0, 0, 0, kWide, 1}},
        // 89 00 is a Shift_JIS pair, 00 41 a 16-bit "A": the tie goes to Shift_JIS.
        {"Shift_JIS ties UTF-16", "a\x89\0A"s, {"WINDOWS31J", 1, 0, 0, 0, kNamed, 1}},
        {"below 9900", "abcdefghi\x80", {"ISO-646IRV", 1, 0, 0, 0, kNamed, 1}},
        {"just above 7000", std::string(71, 'a') + std::string(29, '\x80'), {"ISO-646IRV", 1, 0, 0, 0, kNamed, 1}},
        {"7000 is not above 7000", std::string(70, 'a') + std::string(30, '\x80'), kUnknown},

        // Nothing to read
        {"empty", "", kUnknown},
        {"position at size", "abc", kUnknown, 3},
        {"position past size", "abc", kUnknown, 4},
        {"negative position", "abc", kUnknown, -1},
        {"negative size", "abc", kUnknown, 0, -2},
        {"size shorter than the buffer", "abc\x93\xFA", {"ISO-646IRV", 1, 0, 0, 0, kNamed, 1}, 0, 3},
        {"null input", "abc", kUnknown, 0, 3, true},
        {"null input with a declaration", "<?xml encoding='EUC-JP'?>", kUnknown, 0, std::nullopt, true},
    };
    for (const CallCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(c.bytes, c.position, c.size, c.nullInput), c.expected);
    }
}

// check() always passes a real record, so the null one is tried directly. The result 0 is also
// what unknown input returns.
TEST(ChkEncode, NullRecord) { EXPECT_EQ(cconvChkEncode(nullptr), 0); }

// The same declaration in every unit width and byte order, with and without
// a mark: the name, the byte order and the line end read in that width.
TEST(ChkEncode, DeclarationsInEveryForm) {
    // bigEndian is both the order used to spread the text and the value expected back; it is true
    // at width 1 because byte-sized text reports 1. defaultName is expected when the declaration
    // names no encoding.
    struct Form {
        int width;
        bool bigEndian;
        std::string mark;
        const char *defaultName;
    };
    const Form forms[] = {
        {1, true, "\xEF\xBB\xBF", "UTF-8"},
        {2, false, "\xFF\xFE", "UTF-16"},
        {2, true, "\xFE\xFF", "UTF-16"},
        {4, false, "\xFF\xFE\0\0"s, "ISO-10646-UCS-4"},
        {4, true, "\0\0\xFE\xFF"s, "ISO-10646-UCS-4"},
    };
    for (const Form &f : forms) {
        for (bool withMark : {false, true}) {
            for (bool upper : {false, true}) {
                SCOPED_TRACE(testing::Message() << "width " << f.width << (f.bigEndian ? " BE" : " LE")
                                                << (withMark ? " with mark" : "") << (upper ? " upper" : ""));
                // Without the mark, width and byte order can only be learned from the zero bytes
                // around the declaration's own characters.
                const std::string prefix = withMark ? f.mark : "";
                const std::string named = upper ? "<?XML VERSION='1.0' ENCODING='Shift_JIS'?>\r\n<a/>"
                                                : "<?xml version='1.0' encoding='Shift_JIS'?>\r\n<a/>";
                const int mark = withMark ? 1 : 0;
                // The declared name decides the result code, not the unit width: Shift_JIS gives
                // kNamed even in 32-bit units. The CR LF after the declaration gives newline kind
                // 1.
                EXPECT_EQ(check(prefix + spread(named, f.width, f.bigEndian)),
                          (Outcome{"Shift_JIS", f.bigEndian, mark, 1, 1, kNamed, 1}));
                const std::string bare = upper ? "<?XML VERSION='1.0'?>\n<a/>" : "<?xml version='1.0'?>\n<a/>";
                // With no name declared the form's default applies, and that is a wide encoding at
                // widths 2 and 4.
                const int code = f.width == 1 ? kNamed : kWide;
                EXPECT_EQ(check(prefix + spread(bare, f.width, f.bigEndian)),
                          (Outcome{f.defaultName, f.bigEndian, mark, 1, 3, code, 1}));
            }
        }
    }
}

// Only the first 2048 bytes from the position count for the scorers.
TEST(ChkEncode, HeuristicWindow) {
    const std::string sjis = "\x93\xFA\x96\x7B\x8C\xEA";
    struct WindowCase {
        std::string bytes;
        int position;
        const char *name;
    };
    // 2042 letters and the six bytes of sjis fill the window exactly; after 2048 letters they lie
    // outside it. With 3000 letters, position 952 ends the window at 3000, just before them, and
    // position 958 ends it at 3006, just behind them. In the last row position 6 steps over them.
    const WindowCase cases[] = {
        {std::string(2042, 'a') + sjis, 0, "WINDOWS31J"},
        {std::string(2048, 'a') + sjis, 0, "ISO-646IRV"},
        {std::string(3000, 'a') + sjis, 952, "ISO-646IRV"},
        {std::string(3000, 'a') + sjis, 958, "WINDOWS31J"},
        {sjis + std::string(100, 'a'), 6, "ISO-646IRV"},
    };
    for (const WindowCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes from " << c.position);
        EXPECT_EQ(check(c.bytes, c.position).name, c.name);
    }
}

// The score is the share of accepted units among those counted, times 10000 and rounded down, so 2
// of 3 gives 6666.
struct ScoreCase {
    std::string bytes;
    int score;
};

void expectScores(int (*scorer)(Bytes), const std::vector<ScoreCase> &cases) {
    for (const ScoreCase &c : cases) {
        ExactBuffer b(c.bytes);
        EXPECT_EQ(scorer(b.bytes()), c.score) << testing::PrintToString(c.bytes);
    }
}

TEST(Scorers, Iso2022Jp) {
    expectScores(scoreIso2022Jp, {
        {"abc \t\r\n", 10000},
        {"ab\x01\x80", 5000},
        {"\x1B$B\x30\x21\x30", 10000},             // a pair cut by the end adds nothing
        {"\x1B$B\x30\x21\x01", 5000},
        {"\x1B$B \x30\x21", 5000},                 // white space is no first byte of a pair
        {"\x1B$B\x30\x01", 0},
        {"\x1B$@\x30\x21", 10000},
        {"\x1B$(D\x30\x21", 10000},
        {"\x1B(I\xB1 a", 6666},
        {"\x1B(I\x1B$(Z\xB1\xB2", 10000},          // an unknown ESC $ ( keeps the set
        {"\x1B(Xab", 0},
        {"\x1B$Xab", 0},
        {"\x1BXYab", 0},
        {"ab\x1B(Jcd\x1B(Bef", 10000},             // escapes count neither way
        {"ab\x1B(", 10000},
        {"ab\x1B$(", 10000},
        {"\x1B(B\x1B$Bab\x1B(B", 10000},
        {"", 0},
    });
}

TEST(Scorers, Utf8) {
    // multi counts multi-byte characters. It tells them from plain ASCII, which scores 10000 as
    // well: the first row has multi 0, C3 A9 has 1.
    struct Utf8Case {
        std::string bytes;
        int score;
        int multi;
    };
    // Loose continuation bytes explain the Latin-1 row in ChkEncode that passes for UTF-8: in
    // "caf\xE9 cr\xE8me" the E9 swallows the space and the c, and the E8 swallows the m and the e.
    // ESC or NUL clears the score but not multi, so multi must be read together with the score.
    const Utf8Case cases[] = {
        {"ab\t\r\n ", 10000, 0},
        {"\xC3\xA9", 10000, 1},
        {"\xC0\x80", 0, 0},                          // overlong
        {"\xC2\x80\xDF\xBF", 10000, 2},
        {"\xE0\x9F\xBF", 0, 0},
        {"a\xE9 c", 10000, 1},                       // continuation bytes are not checked
        {"\xF0\x9F\x98\x80", 10000, 1},
        {"\xF8\x88\x80\x80\x80", 10000, 1},
        {"\xFC\x84\x80\x80\x80\x80", 10000, 1},
        {"\xFE\xFF" "ab", 10000, 0},
        {"ab\xE6\x97", 6666, 0},                     // cut by the end
        {"a\x80", 5000, 0},
        {"a\x7F\x01", 3333, 0},
        {"\xC3\xA9\x1B", 0, 1},                      // multi counted so far is kept
        {"ab\0\xC3\xA9"s, 0, 0},
        {"", 0, 0},
    };
    for (const Utf8Case &c : cases) {
        ExactBuffer b(c.bytes);
        const Utf8Score s = scoreUtf8(b.bytes());
        EXPECT_EQ(s.score, c.score) << testing::PrintToString(c.bytes);
        EXPECT_EQ(s.multi, c.multi) << testing::PrintToString(c.bytes);
    }
}

TEST(Scorers, EucJpFix) {
    // Units are two bytes, but a rejected lead costs only one: in 00 61 20 62 the first unit is
    // accepted, then 20 and 62 are rejected one by one, giving 1 of 3. A lone A4 at the end is
    // left out of the count, while ESC there brings the score to 0.
    expectScores(scoreEucJpFix, {
        {"\0a\0\xB1\0 "s, 10000},
        {"\xA4\xA2\xB0\x21", 10000},
        {"\xA4\x20", 0},
        {"\0a b"s, 3333},
        {"\0\x01"s, 0},
        {"\0a\xA4"s, 10000},
        {"\0a\x1B"s, 0},
        {"\xE0\xA1", 0},
    });
}

TEST(Scorers, EucJp) {
    // NUL and ESC do more than count as rejected: "ab" and a NUL would be 2 of 3, yet the score is
    // 0. 7F only counts against the text, so "a" and 7F give 5000.
    expectScores(scoreEucJp, {
        {"a\xA4\xA2", 10000},
        {"\xA4\x41", 0},
        {"\x8E\xB1", 10000},
        {"\x8E\xA0", 0},
        {"\x8F\xB0\xA1", 10000},
        {"\x8F\xB0\x41", 0},
        {"\x8F\x41" "a", 5000},
        {"\xF0" "ab", 6666},                         // E0h-FEh take no trail byte
        {"ab\xA4", 10000},
        {"ab\x8F\xB0", 10000},
        {"ab\0"s, 0},
        {"ab\x1B", 0},
        {"a\x7F", 5000},
    });
}

TEST(Scorers, ShiftJis) {
    // pairs counts accepted two-byte characters. high counts single bytes such as B1, A0 and FD,
    // even where they are rejected, as A0 and FD are.
    struct SjisCase {
        std::string bytes;
        int score;
        int pairs;
        int high;
    };
    // 81 AD is no valid pair, so 81 is rejected by itself and AD is then accepted as a single
    // byte: 1 of 2, no pair, one high byte. In 93 FA B1 00 the NUL clears the score after one pair
    // and one high byte.
    const SjisCase cases[] = {
        {"ab\t\r\n ", 10000, 0, 0},
        {"\x93\xFA", 10000, 1, 0},
        {"\xB1\xB2", 10000, 0, 2},
        {"\x88\xFF", 10000, 1, 0},                   // the trail byte is not judged alone
        {"\x81\xAD", 5000, 0, 1},                     // a gap in the lead row
        {"\x80", 0, 0, 0},
        {"a\xA0", 5000, 0, 1},
        {"\xFD", 0, 0, 1},
        {"a\x93", 5000, 0, 0},
        {"\x93\xFA\xB1\0"s, 0, 1, 1},                // counts so far are kept
        {"a\x7F", 0, 0, 0},
        {"a\x1B", 0, 0, 0},
    };
    for (const SjisCase &c : cases) {
        ExactBuffer b(c.bytes);
        const SjisScore s = scoreShiftJis(b.bytes());
        EXPECT_EQ(s.score, c.score) << testing::PrintToString(c.bytes);
        EXPECT_EQ(s.pairs, c.pairs) << testing::PrintToString(c.bytes);
        EXPECT_EQ(s.high, c.high) << testing::PrintToString(c.bytes);
    }
}

TEST(Scorers, Utf16AndUcs4BothOrders) {
    struct WideCase {
        std::string bytes;
        int (*scorer)(Bytes, bool);
        int little;
        int big;
    };
    // A UTF-16 score needs at least one ASCII unit: E5 65 is accepted as a kanji yet scores 0, and
    // so the UTF-16 row without ASCII in ChkEncode ends up as WINDOWS31J. UCS-4 has no such
    // condition: 00 10 4E 00 scores 10000 in big-endian order.
    const WideCase cases[] = {
        {"a\0b\0"s, scoreUtf16, 10000, 0},               // 6100h and 6200h are kanji, not ASCII
        {"\0a"s, scoreUtf16, 0, 10000},
        {"a\0\0\xD8"s, scoreUtf16, 5000, 0},             // a surrogate
        {"a\0\xB5\x4D\x4D"s, scoreUtf16, 5000, 0},        // 4DB5h rejected, odd byte ignored
        {"\xE5\x65", scoreUtf16, 0, 0},                  // accepted, but no ASCII
        {"a\0\x01\xFF"s, scoreUtf16, 5000, 0},           // full-width forms rejected
        {"\0\0\0a"s, scoreUcs4, 0, 10000},
        {"a\0\0\0"s, scoreUcs4, 10000, 0},
        {"\0\x10\x4E\0"s, scoreUcs4, 0, 10000},
        {"\0\0\0a\0\x11\0a"s, scoreUcs4, 0, 0},          // 11h-7Fh in the high half: not UCS-4
        {"\0\0\0a\0\x7F\0a"s, scoreUcs4, 0, 0},
        {"\0\0\0a\0\0\xD8\0"s, scoreUcs4, 0, 5000},
        {"\0\0\0a\0\0"s, scoreUcs4, 0, 10000},           // trailing bytes ignored
        {"\0\x80\0a"s, scoreUcs4, 0, 0},
    };
    for (const WideCase &c : cases) {
        ExactBuffer b(c.bytes);
        EXPECT_EQ(c.scorer(b.bytes(), false), c.little) << testing::PrintToString(c.bytes);
        EXPECT_EQ(c.scorer(b.bytes(), true), c.big) << testing::PrintToString(c.bytes);
    }
}

// The rule order and every tie, on scores that need no buffer to reach them.
TEST(Verdict, PrecedenceAndTies) {
    constexpr int H = 10000;
    // If the field order of Scores changed, the rows would still compile but mean something else.
    // kCandidates as the winner stands for no verdict.
    struct VerdictCase {
        const char *what;
        Scores scores;  // F, U8, E, U16, U32, S, J
        Candidate winner;
    };
    // Rules are tried at a high threshold first, then lower ones down to 7000, which must be
    // exceeded. With E at 9500 and J at 9990, J wins at the higher threshold. With U8 at 9950 and
    // J at 9990 both pass it, and U8 wins because its rule comes earlier. Some rules also demand
    // that a rival be beaten outright, so a tie can leave no winner: E and U16 both at 10000 give
    // kCandidates, or ISO-2022-JP if J has 9950.
    const VerdictCase cases[] = {
        {"nothing", {0, 0, 0, 0, 0, 0, 0}, kCandidates},
        {"all at 7000", {7000, 7000, 7000, 7000, 7000, 7000, 7000}, kCandidates},
        {"ISO-2022-JP just above 7000", {0, 0, 0, 0, 0, 0, 7001}, kIso2022Jp},
        {"F alone", {H, 0, 0, 0, 0, 0, 0}, kEucJpFix},
        {"F ties U8", {H, H, 0, 0, 0, 0, 0}, kUtf8},
        {"F ties E", {H, 0, H, 0, 0, 0, 0}, kEucJp},
        {"F ties U16", {H, 0, 0, H, 0, 0, 0}, kUtf16},
        {"F ties U32", {H, 0, 0, 0, H, 0, 0}, kUcs4},
        {"F ties S", {H, 0, 0, 0, 0, H, 0}, kShiftJis},
        {"E ties U8", {0, H, H, 0, 0, 0, 0}, kUtf8},
        {"E ties U16", {0, 0, H, H, 0, 0, 0}, kCandidates},
        {"E ties U32", {0, 0, H, 0, H, 0, 0}, kCandidates},
        {"E ties S", {0, 0, H, 0, 0, H, 0}, kShiftJis},
        {"U16 ties U8", {0, H, 0, H, 0, 0, 0}, kUtf8},
        {"U16 ties U32", {0, 0, 0, H, H, 0, 0}, kCandidates},
        {"U16 ties S", {0, 0, 0, H, 0, H, 0}, kShiftJis},
        {"U32 ties U8", {0, H, 0, 0, H, 0, 0}, kUtf8},
        {"U32 ties S", {0, 0, 0, 0, H, H, 0}, kCandidates},
        {"S ties U8", {0, H, 0, 0, 0, H, 0}, kUtf8},
        {"ASCII", {0, H, H, 0, 0, H, H}, kUtf8},
        {"a tie leaves ISO-2022-JP", {0, 0, H, H, 0, 0, 9950}, kIso2022Jp},
        {"higher threshold first", {0, 0, 9500, 0, 0, 0, 9990}, kIso2022Jp},
        {"rule order within a threshold", {0, 9950, 0, 0, 0, 0, 9990}, kUtf8},
        {"E above F, both near the top", {9950, 0, 9960, 0, 0, 0, 0}, kEucJp},
        {"F above E", {9960, 0, 9950, 0, 0, 0, 0}, kEucJpFix},
        {"found on the way down", {8000, 0, 0, 0, 0, 7500, 0}, kEucJpFix},
        {"S above U32 on the way down", {0, 0, 0, 0, 7200, 7300, 0}, kShiftJis},
    };
    for (const VerdictCase &c : cases) EXPECT_EQ(pickCandidate(c.scores), c.winner) << c.what;
}

TEST(RangeTables, Edges) {
    struct CodeCase {
        std::uint32_t code;
        bool accepted;
    };
    // Codes on both sides of a range limit: 81AC is in, 81AD is out. 81FC is accepted with both
    // neighbours refused, so it forms a range of its own.
    const CodeCase pairs[] = {
        {0x8140, true}, {0x813F, false}, {0x81AC, true},  {0x81AD, false}, {0x81FC, true},
        {0x81FB, false}, {0x81FD, false}, {0x877E, true}, {0x877D, false}, {0x9872, true},
        {0x9873, false}, {0x989F, true},  {0xEEED, false}, {0xEEEF, true}, {0xFC4B, true},
        {0xFC4C, false}, {0x0041, false}, {0xFFFF, false},
    };
    for (const CodeCase &c : pairs) EXPECT_EQ(isWindows31jDoubleByte(c.code), c.accepted) << std::hex << c.code;
    // TAB and CR are accepted, but controls such as 0008 and 000B are not. A surrogate (D800), a
    // private-use code (E000) and a value beyond 16 bits (10000) must be refused too.
    const CodeCase units[] = {
        {0x0008, false}, {0x0009, true},  {0x000B, false}, {0x000D, true},  {0x0020, true},
        {0x007F, false}, {0x00A0, true},  {0x4EA5, true},  {0x4EA6, false}, {0x4EFF, false},
        {0x4F00, true},  {0x9FA5, true},  {0x9FA6, false}, {0x3400, false}, {0xD800, false},
        {0xE000, false}, {0xFF01, false}, {0xFFCA, true},  {0xFFEE, true},  {0xFFEF, false},
        {0xFFFF, false}, {0x10000, false},
    };
    for (const CodeCase &c : units) EXPECT_EQ(isPlausibleUnit16(c.code), c.accepted) << std::hex << c.code;
}

}  // namespace
