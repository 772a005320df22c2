// cconv end to end: the real program, run with arguments and standard input,
// checked on its output bytes, standard error and exit status.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cconv_run.h"
#include "fixture.h"
#include "unicode_text.h"

namespace {

namespace fs = std::filesystem;
using cconvtest::Result;
using cconvtest::run;
using cconvtest::sample;
using cconvtest::samples;

// from must not be empty, since find would then match at every position. An empty to deletes each
// occurrence.
std::string replaceAll(std::string s, const std::string &from, const std::string &to) {
    // The search goes on behind the inserted text, so a replacement that itself contains from is
    // not replaced again.
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
    return s;
}

// Files the cases name as @T/...; samples as @S/...
class Cconv : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests share these files and must leave
    // them as they are; those that need more add files under other names or use a directory of
    // their own.
    static void SetUpTestSuite() {
        dir_ = new fixture::TempDir;
        // 82 A0 is あ and, in b.sjis, 8A BF is 漢. The literals are split because a hex escape takes
        // every hex digit that follows: "\xa0A" would be read as one number.
        fixture::writeBytes(dir_->file("a.sjis"), "\x82\xa0" "A\n");
        fixture::writeBytes(dir_->file("b.sjis"), "\x8a\xbf" "B\n");
        // Three good bytes stand before the bad pair, so the error is expected at offset 3 with
        // "ok\n" already written.
        fixture::writeBytes(dir_->file("bad.sjis"), "ok\n\x82\xff");
        fixture::writeBytes(dir_->file("empty"), "");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Puts the real directories into arguments and expected texts. The temporary path is known
    // only at run time, so the table of cases can't hold it. Works only between SetUpTestSuite and
    // TearDownTestSuite, as it follows dir_.
    static std::string expand(const std::string &s) {
        return replaceAll(replaceAll(s, "@T", dir_->path()), "@S", samples());
    }
    static fixture::TempDir *dir_;
};
// Null outside the life of the suite; static, because gtest makes a new Cconv object for each
// test.
fixture::TempDir *Cconv::dir_ = nullptr;

// One invocation with everything that can be seen of it from outside. args, out and err may hold
// @T and @S; in is handed over as it is.
struct Case {
    // Shown with each failure, as all the cases run inside a single test.
    const char *what;
    std::vector<std::string> args;
    std::string in;
    // Exact bytes, not a pattern. After an error this is the part converted before it: "A", あ, "B"
    // and then 82 FF must still give "AあB".
    std::string out;
    // Also compared as a whole, so a case with an empty string here demands that cconv stays
    // silent.
    std::string err;
    // 0 also covers warnings and bytes dropped by -c; 1 means that a file, a charset name or a
    // conversion failed; 2 means that the command line was refused.
    int status;
};

// Ends the message of every case with status 2. An unknown charset name has status 1 and comes
// without it.
const char kTryHelp[] = "Try 'cconv --help' for more information.\n";

// Without -t the output is UTF-8, and without -f the source is detected. Offsets in messages count
// bytes of the input, not characters: in "漢é字😀" the emoji comes after 3 + 2 + 3 bytes, so it is
// reported at offset 8. Expected bytes that contain a zero need the std::string constructor with a
// length, because a plain literal would end at the zero: D8 3D DE 00 for 😀 in UTF-16BE is given
// with length 4.
std::vector<Case> cases() {
    // The samples hold one text in several encodings, so this single file is the expected output
    // for each of them.
    const std::string jaUtf8 = sample("ja-utf-8.txt");
    return {
        // Standard input and files.
        {"stdin", {"-f", "shift_jis"}, "\x82\xa0" "A", "あA", "", 0},
        {"a file", {"-f", "shift_jis", "@T/a.sjis"}, "", "あA\n", "", 0},
        {"files in order, - is stdin", {"-f", "sjis", "@T/a.sjis", "-", "@T/b.sjis"}, "x", "あA\nx漢B\n", "", 0},
        {"a sample file", {"-f", "euc-jp", "-t", "utf-8", "@S/ja-euc-jp.txt"}, "", jaUtf8, "", 0},
        {"missing file", {"-f", "sjis", "@T/missing"}, "", "", "cconv: @T/missing: No such file or directory\n", 1},
        {"empty file", {"-f", "sjis", "@T/empty"}, "", "", "", 0},

        // Detection without -f: each sample names itself; a mark is skipped and its order used.
        {"detect shift_jis", {"@S/ja-shift_jis.txt"}, "", jaUtf8, "", 0},
        {"detect euc-jp", {"@S/ja-euc-jp.txt"}, "", jaUtf8, "", 0},
        {"detect iso-2022-jp", {"@S/ja-iso-2022-jp.txt"}, "", jaUtf8, "", 0},
        {"detect utf-16 with a mark", {"@S/ja-utf-16.txt"}, "", jaUtf8, "", 0},
        {"detect each of several files", {"@S/ja-euc-jp.txt", "@S/ja-utf-16.txt"}, "", jaUtf8 + jaUtf8, "", 0},
        {"detect utf-8 mark", {}, "\xEF\xBB\xBF" "あ", "あ", "", 0},
        {"detect utf-16be mark", {"-t", "utf-8"}, "\xFE\xFF\x30\x42", "あ", "", 0},
        {"detect empty input", {}, "", "", "", 0},

        // --detect and --json.
        {"--detect samples",
         {"--detect", "@S/ja-shift_jis.txt", "@S/ja-euc-jp.txt", "@S/ja-iso-2022-jp.txt", "@S/ja-utf-16.txt",
          "@S/ja-utf-8.txt"},
         "",
         "@S/ja-shift_jis.txt: WINDOWS31J  newline: lf  mark: no  declaration: no\n"
         "@S/ja-euc-jp.txt: EUC-JP  newline: lf  mark: no  declaration: no\n"
         "@S/ja-iso-2022-jp.txt: ISO-2022-JP  newline: lf  mark: no  declaration: no\n"
         "@S/ja-utf-16.txt: UTF-16  byte order: le  newline: lf  mark: yes  declaration: no\n"
         "@S/ja-utf-8.txt: UTF-8  newline: lf  mark: no  declaration: no\n",
         "", 0},
        {"--detect --json",
         {"--detect", "--json", "@S/ja-utf-16.txt", "-"},
         "<?xml version=\"1.0\" encoding='Shift_JIS'?>\r\n<a/>\r\n",
         "{\"file\":\"@S/ja-utf-16.txt\",\"encoding\":\"UTF-16\",\"byteOrder\":\"le\",\"newline\":\"lf\","
         "\"mark\":true,\"declaration\":false}\n"
         "{\"file\":\"<stdin>\",\"encoding\":\"Shift_JIS\",\"byteOrder\":null,\"newline\":\"crlf\","
         "\"mark\":false,\"declaration\":true}\n",
         "", 0},
        {"--detect empty", {"--detect"}, "", "<stdin>: unknown  newline: none  mark: no  declaration: no\n",
         "", 0},
        {"--detect missing file", {"--detect", "@T/missing", "@T/a.sjis"}, "",
         "@T/a.sjis: WINDOWS31J  newline: none  mark: no  declaration: no\n",
         "cconv: @T/missing: No such file or directory\n", 1},

        // Errors say what and where, and keep what was converted.
        {"bad bytes first", {"-f", "sjis"}, "\x82\xff" "ab", "",
         "cconv: <stdin>: cannot decode bytes 82 FF at offset 0 (shift_jis)\n", 1},
        {"bad bytes in the middle", {"-f", "sjis"}, "A\x82\xa0" "B\x82\xff" "C", "AあB",
         "cconv: <stdin>: cannot decode bytes 82 FF at offset 4 (shift_jis)\n", 1},
        {"bad bytes in a file", {"-f", "sjis", "@T/bad.sjis"}, "", "ok\n",
         "cconv: @T/bad.sjis: cannot decode bytes 82 FF at offset 3 (shift_jis)\n", 1},
        {"incomplete at the end", {"-f", "sjis"}, "A\x82", "A",
         "cconv: <stdin>: incomplete character at offset 1 at the end of the input (shift_jis)\n", 1},
        {"incomplete utf-8 at the end", {"-f", "utf-8", "-t", "sjis"}, "A\xE3\x81", "A",
         "cconv: <stdin>: incomplete character at offset 1 at the end of the input (utf-8)\n", 1},
        {"odd utf-16 byte at the end", {"-f", "utf-16be"}, std::string("\x30\x42\x00", 3), "あ",
         "cconv: <stdin>: incomplete character at offset 2 at the end of the input (utf-16)\n", 1},
        {"unmappable", {"-f", "utf-8", "-t", "sjis"}, "A😀B", "A",
         "cconv: <stdin>: U+1F600 at offset 1 has no code in shift_jis\n", 1},
        {"unmappable after kanji", {"-t", "euc-jp", "-f", "utf8"}, "漢é字😀", "\xb4\xc1\x8f\xab\xb1\xbb\xfa",
         "cconv: <stdin>: U+1F600 at offset 8 has no code in euc-jp\n", 1},
        {"a code without a character is undecodable", {"-f", "euc-jp"}, "a\xa9\xa1" "b", "a",
         "cconv: <stdin>: cannot decode bytes A9 A1 at offset 1 (euc-jp)\n", 1},
        {"the offset counts from the start of the file", {"-f", "sjis", "@T/a.sjis", "-"}, "x\x82", "あA\nx",
         "cconv: <stdin>: incomplete character at offset 1 at the end of the input (shift_jis)\n", 1},
        {"unknown escape sequence", {"-f", "iso-2022-jp"}, "a\x1b(Zb", "a",
         "cconv: <stdin>: cannot decode bytes 1B 28 5A at offset 1 (iso-2022-jp)\n", 1},
        {"iso-2022-jp output ends in ascii after an error", {"-f", "utf-8", "-t", "jis"}, "あ😀",
         "\x1b$B$\"\x1b(B", "cconv: <stdin>: U+1F600 at offset 3 has no code in iso-2022-jp\n", 1},

        // iconv's options: -c drops what cannot be converted either way and says how much; --subst
        // replaces what the destination lacks; -o - is standard output; a missing file does not stop
        // the others.
        {"-c drops both kinds", {"-c", "-f", "euc-jp", "-t", "sjis"}, "A\x8f\xb0\xa1\xff" "B\xa1", "AB",
         "cconv: -c dropped 2 undecodable byte sequences and 1 character without a code in shift_jis\n", 0},
        {"-c in the middle", {"-c", "-f", "sjis"}, "A\x82\xff" "B", "AB", "cconv: -c dropped 1 undecodable byte sequence\n", 0},
        {"-c at the end", {"-f", "sjis", "--skip-invalid"}, "A\x82", "A", "cconv: -c dropped 1 undecodable byte sequence\n", 0},
        {"-c unknown escape", {"-c", "-f", "jis"}, "a\x1b(Zb", "a(Zb", "cconv: -c dropped 1 undecodable byte sequence\n", 0},
        {"-c a code without a character", {"-c", "-f", "euc-jp"}, "a\xa9\xa1" "b", "ab",
         "cconv: -c dropped 1 undecodable byte sequence\n", 0},
        {"-c nothing dropped", {"-c", "-f", "sjis"}, "\x82\xa0", "あ", "", 0},
        {"-c with --subst substitutes", {"-c", "--subst", "-f", "utf-8", "-t", "sjis"}, "A€\xe3\x81", "A\x81\xac",
         "cconv: -c dropped 1 undecodable byte sequence\n", 0},
        {"--subst defaults", {"-f", "utf-8", "-t", "sjis", "--subst"}, "Aé😀B", "A?\x81\xac" "B", "", 0},
        {"--subst narrow and wide", {"-f", "utf-8", "-t", "sjis", "--subst=*,U+FF03"}, "Aé😀B", "A*\x81\x94" "B", "", 0},
        {"--subst narrow only", {"-f", "utf-8", "-t", "sjis", "--subst=*"}, "Aé😀B", "A*\x81\xac" "B", "", 0},
        {"--subst still stops on undecodable input", {"-f", "utf-8", "-t", "sjis", "--subst"}, "A\xe3\x81" "B", "A",
         "cconv: <stdin>: cannot decode bytes E3 81 42 at offset 1 (utf-8)\n", 1},
        {"--subst bad value", {"--subst=abc"}, "", "",
         std::string("cconv: invalid value 'abc' for --subst: expected a character or U+XXXX up to U+FFFF\n") +
             kTryHelp,
         2},
        {"-o - is standard output", {"-f", "sjis", "-o", "-"}, "\x82\xa0", "あ", "", 0},
        {"a missing file among several", {"-f", "sjis", "@T/a.sjis", "@T/missing", "@T/b.sjis"}, "", "あA\n漢B\n",
         "cconv: @T/missing: No such file or directory\n", 1},
        {"a directory among several", {"@T/a.sjis", "@T", "@T/b.sjis"}, "", "あA\n漢B\n", "cconv: @T: is a directory\n", 1},
        {"--to-endian to a charset without units", {"-f", "utf-8", "-t", "sjis", "--to-endian", "le"}, "あ",
         "\x82\xa0", "cconv: warning: --to-endian does not apply: sjis has no 16- or 32-bit units\n", 0},
        {"--from-endian from a charset without units", {"-f", "sjis", "--from-endian", "le"}, "\x82\xa0", "あ",
         "cconv: warning: --from-endian does not apply: sjis has no 16- or 32-bit units\n", 0},
        {"--ncr to other than UCS-2", {"-f", "utf-8", "-t", "utf-16le", "--ncr=hex"}, "a", std::string("a\0", 2),
         "cconv: warning: --ncr applies to UCS-2 output only, not to utf-16le\n", 0},
        {"--bom to a charset without a mark", {"-f", "utf-8", "-t", "euc-jp", "--bom"}, "あ", "\xa4\xa2",
         "cconv: warning: --bom does not apply: euc-jp has no byte-order mark\n", 0},

        // Line ends.
        {"--newline=lf", {"-f", "utf-8", "--newline=lf"}, "a\r\nb\rc\nd\r\n", "a\nb\nc\nd\n", "", 0},
        {"--newline=crlf", {"-f", "utf-8", "--newline", "crlf"}, "a\nb\r\n", "a\r\nb\r\n", "", 0},
        {"--newline=ls", {"-f", "utf-8", "--newline=ls"}, "a\nb", "a\u2028b", "", 0},
        {"--newline into utf-16be", {"-f", "utf-8", "-t", "utf-16be", "--newline=cr"}, "a\r\n",
         std::string("\x00" "a" "\x00\r", 4), "", 0},
        {"--newline bad", {"--newline=nl"}, "", "",
         std::string("cconv: invalid value 'nl' for --newline: expected crlf, lf, cr, ls or ps\n") + kTryHelp, 2},

        // UTF-16 and UTF-32 as iconv writes and reads them: utf-16 and utf-32 write a mark and then
        // little-endian, read a mark and big-endian without one; the names with LE or BE have no mark.
        {"-t utf-16", {"-f", "utf-8", "-t", "utf-16"}, "あ😀", std::string("\xff\xfe\x42\x30\x3d\xd8\x00\xde", 8), "", 0},
        {"-t utf-16le", {"-f", "utf-8", "-t", "UTF-16LE"}, "あ", "\x42\x30", "", 0},
        {"-t utf-16be", {"-f", "utf-8", "-t", "utf-16be"}, "😀", std::string("\xd8\x3d\xde\x00", 4), "", 0},
        {"-t utf-32", {"-f", "utf-8", "-t", "utf-32"}, "あ", std::string("\xff\xfe\x00\x00\x42\x30\x00\x00", 8), "", 0},
        {"-t utf-32le", {"-f", "utf-8", "-t", "UTF-32LE"}, "😀", std::string("\x00\xf6\x01\x00", 4), "", 0},
        {"-t utf-32be", {"-f", "utf-8", "-t", "utf-32be"}, "あ", std::string("\x00\x00\x30\x42", 4), "", 0},
        {"-t ucs-4", {"-f", "utf-8", "-t", "ucs-4"}, "あ", std::string("\x00\x00\x30\x42", 4), "", 0},
        {"-t ucs-2", {"-f", "utf-8", "-t", "ucs-2"}, "あ", "\x42\x30", "", 0},
        {"-t ucs-2be", {"-f", "utf-8", "-t", "ucs-2be"}, "あ", "\x30\x42", "", 0},
        {"-t utf-16 --to-endian be", {"-f", "utf-8", "-t", "utf-16", "--to-endian", "be"}, "あ", "\xfe\xff\x30\x42",
         "", 0},
        {"-t utf-16 --bom writes one mark", {"-f", "utf-8", "-t", "utf-16", "--bom"}, "あ", "\xff\xfe\x42\x30", "", 0},
        {"seed name: big-endian, no mark", {"-f", "utf-8", "-t", "iso-10646-ucs-2"}, "あ", "\x30\x42", "", 0},
        {"seed name --bom --to-endian le", {"-f", "utf-8", "-t", "iso-10646-ucs-2", "--bom", "--to-endian", "le"}, "あ",
         "\xff\xfe\x42\x30", "", 0},
        {"--bom utf-8", {"-f", "sjis", "--bom"}, "\x82\xa0", "\xef\xbb\xbf" "あ", "", 0},
        {"-f utf-16 without a mark is big-endian", {"-f", "utf-16"}, "\x30\x42", "あ", "", 0},
        {"-f utf-16 little-endian mark", {"-f", "utf-16"}, "\xff\xfe\x42\x30", "あ", "", 0},
        {"-f utf-16 big-endian mark", {"-f", "utf-16"}, "\xfe\xff\x30\x42", "あ", "", 0},
        {"-f utf-16le", {"-f", "UTF-16LE"}, "\x42\x30", "あ", "", 0},
        {"-f utf-16le keeps a leading U+FEFF", {"-f", "utf-16le"}, "\xff\xfe\x42\x30", "\xef\xbb\xbfあ", "", 0},
        {"-f utf-16 --from-endian le", {"-f", "utf-16", "--from-endian=le"}, "\x42\x30", "あ", "", 0},
        {"-f utf-32 without a mark is big-endian", {"-f", "UTF-32"}, std::string("\x00\x00\x30\x42", 4), "あ", "", 0},
        {"-f utf-32 little-endian mark", {"-f", "utf-32"}, std::string("\xff\xfe\x00\x00\x42\x30\x00\x00", 8), "あ", "", 0},
        {"-f utf-32le", {"-f", "utf-32le"}, std::string("\x42\x30\x00\x00", 4), "あ", "", 0},
        {"-f ucs-2", {"-f", "UCS-2"}, "\x42\x30", "あ", "", 0},
        {"-f ucs-2be", {"-f", "UCS-2BE"}, "\x30\x42", "あ", "", 0},
        {"--ncr=hex", {"-f", "utf-8", "-t", "ucs-2be", "--ncr=hex"}, "😀",
         std::string("\0&\0#\0x\0" "1\0F\0" "6\0" "0\0" "0\0;", 18), "", 0},
        {"--ncr=dec", {"-f", "utf-8", "-t", "ucs-2be", "--ncr=dec"}, "😀",
         std::string("\0&\0#\0" "1\0" "2\0" "8\0" "5\0" "1\0" "2\0;", 18), "", 0},

        // Names; GlibcNames below checks every name of the table against iconv.
        {"CP932", {"-f", "CP932"}, "\x87\x40", "①", "", 0},
        {"JIS", {"-f", "utf-8", "-t", "JIS"}, "あa", "\x1b$B$\"\x1b(Ba", "", 0},
        {"ISO-2022-JP-3", {"-f", "ISO-2022-JP-3"}, "\x1b$(Q$\"\x1b(B", "あ", "", 0},
        {"case does not matter", {"-f", "SHIFT_JIS", "-t", "UTF-8"}, "\x82\xa0", "あ", "", 0},
        {"unknown destination", {"-t", "sjiss"}, "", "",
         "cconv: unknown destination charset \"sjiss\" (cconv --list shows them)\ncconv: did you mean: SJIS, JIS?\n", 1},
        {"unknown source", {"-f", "utf16"}, "", "",
         "cconv: unknown source charset \"utf16\" (cconv --list shows them)\n"
         "cconv: did you mean: utf-16, UTF-16LE, UTF-16BE?\n",
         1},
        {"unknown, nothing near", {"-f", "klingon"}, "", "",
         "cconv: unknown source charset \"klingon\" (cconv --list shows them)\n", 1},

        // Usage.
        {"unknown option", {"--frm", "sjis"}, "", "", std::string("cconv: unknown option '--frm'\n") + kTryHelp, 2},
        {"missing value", {"-f"}, "", "", std::string("cconv: option '-f' needs a value\n") + kTryHelp, 2},
        {"bad byte order", {"--to-endian", "middle"}, "", "",
         std::string("cconv: invalid value 'middle' for --to-endian: expected be or le\n") + kTryHelp, 2},
        {"empty output name", {"-o", ""}, "", "", std::string("cconv: option '--output' needs a non-empty value\n") + kTryHelp,
         2},
        {"--json alone", {"--json"}, "", "", std::string("cconv: --json goes with --detect\n") + kTryHelp, 2},
        {"--buffer-size 0", {"--buffer-size", "0"}, "", "",
         std::string("cconv: invalid value '0' for --buffer-size: expected a number of bytes from 1\n") + kTryHelp, 2},
        {"--version", {"--version"}, "", "cconv (LunZAV43) 1.0.0\n", "", 0},
        {"--progress, not a terminal", {"--progress", "-f", "sjis"}, "\x82\xa0", "あ", "", 0},
        {"grouped short options", {"-cfsjis"}, "\x82\xff" "A", "A", "cconv: -c dropped 1 undecodable byte sequence\n", 0},
        {"-v without -l", {"-v"}, "", "", std::string("cconv: -v goes with -l\n") + kTryHelp, 2},
    };
}

TEST_F(Cconv, Invocations) {
    // EXPECT rather than ASSERT below lets the remaining checks and cases run after a failure.
    for (const Case &c : cases()) {
        std::vector<std::string> args;
        for (const auto &a : c.args) args.push_back(expand(a));
        SCOPED_TRACE(c.what);
        // Standard error goes to a file here, not to a terminal, which is what the case of
        // --progress without a terminal relies on.
        Result r = run(args, c.in);
        EXPECT_EQ(r.out, expand(c.out));
        EXPECT_EQ(r.err, expand(c.err));
        EXPECT_EQ(r.status, c.status);
    }
}

// The long options that a text names, as in "--to-endian" or "`--json`".
std::set<std::string> longOptions(const std::string &text) {
    // A set, so that neither the order nor the number of mentions counts when two texts are
    // compared.
    std::set<std::string> out;
    // After a match the search resumes just behind the two dashes, not behind the name.
    for (std::size_t p = 0; (p = text.find("--", p)) != std::string::npos; p += 2) {
        std::size_t e = p + 2;
        // Passes over dashes that begin no name, such as the "---" under a table heading. The cast
        // is needed because islower is undefined for negative values, and bytes of UTF-8 text can
        // be negative as char. A name ends at the first character that is neither a lower-case
        // letter nor a dash, so "--subst=*" counts as "--subst".
        if (e >= text.size() || !std::islower((unsigned char)text[e])) continue;
        while (e < text.size() && (std::islower((unsigned char)text[e]) || text[e] == '-')) ++e;
        if (e > p + 2) out.insert(text.substr(p, e - p));
    }
    return out;
}

// --help and the README's options table name the same options.
TEST_F(Cconv, Help) {
    Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can only match at the very start, so this asks whether the text begins
    // with the usage line, and nothing may be printed before it.
    EXPECT_EQ(r.out.rfind("Usage: cconv [OPTIONS] [FILE...]\n", 0), 0u) << r.out;
    std::string readme = fixture::readBytes(std::string(ZAV_SOURCE_DIR) + "/README.md");
    std::size_t table = readme.find("| Option | Meaning |");
    // Must stop the test here: substr would throw if it were given npos as its start.
    ASSERT_NE(table, std::string::npos);
    // The table ends at the first blank line. If none follows, the length becomes very large and
    // substr takes the rest of the text.
    std::string rows = readme.substr(table, readme.find("\n\n", table) - table);
    // Equality works in both directions: an option missing from the README fails as well as one
    // that is missing from --help.
    EXPECT_EQ(longOptions(rows), longOptions(r.out));
    // Two empty sets would also be equal, so one known name proves that options were found at all.
    EXPECT_TRUE(longOptions(r.out).count("--skip-invalid"));
}

// Every buffer size from one byte gives the result of one large buffer: tails
// carried over (12), output flushed (22), the final call at the end, and an
// error reported at the same offset with the same output before it.
TEST_F(Cconv, EveryBufferSize) {
    // Mixes characters of one, three and four bytes in UTF-8, with half-width and full-width forms
    // and both kinds of line end, so that small buffers cut the text in many different places.
    const std::string mixed = "ASCII ｶﾀｶﾅ かな 漢字 ①② ０１\r\n語😀 end\n";
    fixture::writeBytes(dir_->file("mixed.utf8"), mixed);
    // ①, ② and 😀 have no code in euc-jp. They are removed here so that the whole text converts;
    // the last stream keeps them and expects -c to count exactly these 3.
    fixture::writeBytes(dir_->file("mixed-euc.utf8"), replaceAll(replaceAll(mixed, "😀", ""), "①②", ""));
    // Has neither half-width katakana nor circled digits nor the emoji, because its stream expects
    // ISO-2022-JP output without any error.
    fixture::writeBytes(dir_->file("mixed-jis.utf8"), "ASCII かな 漢字 ０１\r\n¥100 語 end\n");
    // The sample is 288 bytes long and あ takes two more, which puts the bad pair 82 FF at offset
    // 290, the number in the expected message. A change to the length of the sample changes that
    // number too. The "after" shows whether conversion stops there or, with -c, goes on.
    fixture::writeBytes(dir_->file("mixed-bad.sjis"), sample("ja-shift_jis.txt") + "\x82\xa0\x82\xff" "after");
    // The input file must be the last argument, as the trace below prints that one.
    struct Stream {
        std::vector<std::string> args;
        std::string expected;  // empty: only the same for every size
        // Checked even if expected is empty, so such a stream must still convert without a message
        // unless one is given here.
        std::string err = "";
    };
    const std::string jaUtf8 = sample("ja-utf-8.txt");
    const std::vector<Stream> streams = {
        {{"@S/ja-shift_jis.txt"}, jaUtf8},
        {{"@S/ja-euc-jp.txt"}, jaUtf8},
        {{"@S/ja-iso-2022-jp.txt"}, jaUtf8},
        {{"@S/ja-utf-16.txt"}, jaUtf8},
        {{"-f", "utf-8", "-t", "utf-16", "--bom", "@T/mixed.utf8"}, ""},
        {{"-f", "utf-8", "-t", "cp932", "--newline=crlf", "--subst", "@T/mixed.utf8"}, ""},
        {{"-f", "utf-8", "-t", "ucs-2", "--ncr=hex", "@T/mixed.utf8"}, ""},
        {{"-f", "utf-8", "-t", "euc-jp", "@T/mixed-euc.utf8"}, ""},
        {{"-f", "utf-8", "-t", "jis", "@T/mixed-jis.utf8"}, ""},
        {{"-f", "sjis", "@T/mixed-bad.sjis"}, jaUtf8 + "あ",
         "cconv: @T/mixed-bad.sjis: cannot decode bytes 82 FF at offset 290 (shift_jis)\n"},
        {{"-c", "-f", "sjis", "@T/mixed-bad.sjis"}, jaUtf8 + "あafter", "cconv: -c dropped 1 undecodable byte sequence\n"},
        {{"-c", "-f", "utf-8", "-t", "euc-jp", "@T/mixed.utf8"}, "",
         "cconv: -c dropped 3 characters without a code in euc-jp\n"},
    };
    // Each size from 1 to 24, so that the limits of 12 and 22 are met from below, exactly and from
    // above, then a few larger ones. 31 and 127 are odd and cannot hold a whole number of two-byte
    // characters.
    std::vector<int> sizes;
    for (int n = 1; n <= 24; ++n) sizes.push_back(n);
    for (int n : {31, 64, 127}) sizes.push_back(n);
    for (const Stream &s : streams) {
        std::vector<std::string> args;
        for (const auto &a : s.args) args.push_back(expand(a));
        SCOPED_TRACE(args.back());
        std::vector<std::string> big = args;
        // Put in front, so that the input file stays last.
        big.insert(big.begin(), {"--buffer-size", "65536"});
        // The reference run. It is checked against the fixed expectation first; the small buffers
        // are then compared with it, so a failure there points to the buffer size and not to the
        // conversion as such.
        Result whole = run(big);
        if (!s.expected.empty()) {
            EXPECT_EQ(whole.out, s.expected);
        }
        EXPECT_EQ(whole.err, expand(s.err));
        // One process per size and stream: 12 streams with 27 sizes and the reference run make 336
        // runs.
        for (int n : sizes) {
            std::vector<std::string> small = args;
            small.insert(small.begin(), {"--buffer-size", std::to_string(n)});
            Result r = run(small);
            EXPECT_EQ(r.out, whole.out) << "buffer size " << n;
            EXPECT_EQ(r.err, whole.err) << "buffer size " << n;
            // Needed besides the output and the message: a stream with a bad byte must fail at
            // every size, and the same stream with -c must succeed at every size.
            EXPECT_EQ(r.status, whole.status) << "buffer size " << n;
        }
    }
}

// Standard input is read into a buffer and a named file is mapped: the two
// give the same text, errors and offsets at every buffer size, with the
// bytes read for detection handed on first.
TEST_F(Cconv, StandardInputAsTheFile) {
    // Again 288 + 2 good bytes before the bad pair, so the error comes long after the first read
    // when the buffer is small.
    fixture::writeBytes(dir_->file("late-bad.sjis"), sample("ja-shift_jis.txt") + "\x82\xa0\x82\xff" "after");
    // The file stands last in each entry, because its place is later taken by "-". The entries
    // without -f go through detection, the others do not.
    const std::vector<std::vector<std::string>> cases = {
        {"@S/ja-shift_jis.txt"},
        {"@S/ja-utf-16.txt"},
        {"-f", "iso-2022-jp", "-t", "utf-16le", "@S/ja-iso-2022-jp.txt"},
        {"-f", "sjis", "@T/late-bad.sjis"},
        {"-c", "-f", "sjis", "@T/late-bad.sjis"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args;
        for (const auto &a : c) args.push_back(expand(a));
        SCOPED_TRACE(args.back());
        // The same bytes serve both runs: cconv opens the file by name in one and gets its
        // contents on standard input in the other.
        const std::string file = args.back(), text = fixture::readBytes(file);
        // 1, 3 and 5 split two-byte characters, 2 and 8 fit them as long as no single byte comes
        // between, and 4096 and 65536 take the whole Shift_JIS sample at once.
        for (const char *size : {"1", "2", "3", "5", "8", "4096", "65536"}) {
            std::vector<std::string> named = args;
            named.insert(named.begin(), {"--buffer-size", size});
            std::vector<std::string> piped = named;
            // named and piped now differ in this argument alone, so any difference in the results
            // comes from the way the input is read.
            piped.back() = "-";
            Result a = run(named), b = run(piped, text);
            EXPECT_EQ(b.out, a.out) << "buffer size " << size;
            // The messages may differ only in the name of the input; the offset and the bytes
            // shown must agree.
            EXPECT_EQ(b.err, replaceAll(a.err, file, "<stdin>")) << "buffer size " << size;
            EXPECT_EQ(b.status, a.status) << "buffer size " << size;
        }
    }
}

// か゚ (U+304B U+309A) is one JIS X 0213 character however the reads split
// it: here か ends exactly at the end of a read (4 KiB, 64 KiB, 1 MiB), and
// a か that ends the file is written alone.
TEST_F(Cconv, CombiningPairAtAReadBoundary) {
    // from is the name given to cconv and form the one given to unitext::encode. The sizes must be
    // right for the encoding, or か no longer ends on the boundary and the test passes without
    // testing the split.
    struct Form {
        const char *from, *form;
        std::size_t unit;  // bytes of a, and of か after it
        std::size_t base;
    } forms[] = {{"utf-8", "utf-8", 1, 3}, {"utf-16be", "utf-16", 2, 2}, {"ucs-4", "ucs-4", 4, 4}};
    // Builds pad times the letter a followed by tail, encoded in the form of f.
    auto text = [](const Form &f, std::size_t pad, unitext::Cps tail) {
        unitext::Cps cps(pad, 'a');
        cps.insert(cps.end(), tail.begin(), tail.end());
        return unitext::encode(f.form, cps, true);
    };
    for (const Form &f : forms) {
        // Files of just over 4 KiB, 64 KiB and 1 MiB, with the combining mark as the first
        // character behind the boundary.
        for (std::size_t boundary : {std::size_t(4096), std::size_t(65536), std::size_t(1) << 20}) {
            // Fills up to the boundary minus か. For 4096 this gives 4093 letters in UTF-8 (4093 +
            // 3), 2047 in UTF-16 (2047 * 2 + 2) and 1023 in UCS-4 (1023 * 4 + 4). The division
            // must leave no remainder.
            const std::size_t pad = (boundary - f.base) / f.unit;
            const std::string path = dir_->file("pair-" + std::to_string(boundary) + "." + f.form);
            // The x after the pair shows that conversion goes on normally once the pair is
            // complete.
            fixture::writeBytes(path, text(f, pad, {0x304B, 0x309A, 'x'}));
            for (const char *buffer : {"4096", "65536"}) {
                SCOPED_TRACE(std::string(f.from) + " boundary " + std::to_string(boundary) + " buffer " + buffer);
                Result r = run({"--buffer-size", buffer, "-f", f.from, "-t", "shift_jis-2004", path});
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.status, 0);
                // 82 F5 is the single code for the pair. か written too early would show as 82 A9,
                // with the mark left over without its base.
                EXPECT_EQ(r.out, std::string(pad, 'a') + "\x82\xF5x");
            }
        }
        // The file is exactly 4096 bytes long and か is its last character, so no later read can
        // tell that no mark follows; the end of the input has to release it.
        const std::size_t pad = (4096 - f.base) / f.unit;
        const std::string path = dir_->file(std::string("ends-with-base.") + f.form);
        fixture::writeBytes(path, text(f, pad, {0x304B}));
        Result r = run({"--buffer-size", "4096", "-f", f.from, "-t", "euc-jis-2004", path});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        // A4 AB is か alone. If it were held back for a mark and never written, the output would
        // end with the last a.
        EXPECT_EQ(r.out, std::string(pad, 'a') + "\xA4\xAB");
    }
}

// -o replaces its target only when the conversion succeeded, and never an input.
TEST_F(Cconv, OutputFileSafety) {
    // A directory of its own, because the test compares the complete list of its files.
    fixture::TempDir d;
    std::string target = d.file("target.txt");
    std::string input = d.file("in.sjis");
    fixture::writeBytes(input, "\x82\xa0\n");
    // Sorted, as directory_iterator gives the names in no particular order.
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(d.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    fixture::writeBytes(target, "precious");

    // The first input converts and the second fails at its first byte, so there is already output
    // to write when the error occurs. The target must keep its old text all the same.
    Result failed = run({"-f", "sjis", "-o", target, input, "-"}, "\x82\xff");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "cconv: <stdin>: cannot decode bytes 82 FF at offset 0 (shift_jis)\n");
    EXPECT_EQ(fixture::readBytes(target), "precious");
    // Looks at the whole directory, since the name of a temporary file is not known here.
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.sjis", "target.txt"})) << "temporary file left behind";

    // With an unknown charset the output file must not even be created.
    Result unknown = run({"-f", "nosuch", "-o", d.file("new.txt"), input});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_FALSE(fixture::fileExists(d.file("new.txt")));

    // Opening the output for writing would empty the input before it was read, so cconv has to
    // refuse first. This counts as a usage error, with status 2.
    Result over = run({"-f", "sjis", "-o", input, input});
    EXPECT_EQ(over.status, 2);
    EXPECT_EQ(over.err, "cconv: " + input + ": is also an input; refusing to write over it\n");
    EXPECT_EQ(fixture::readBytes(input), "\x82\xa0\n");

    std::string hardLink = d.file("link.sjis");
    // Two names for one file: comparing the paths as text would not notice it.
    fs::create_hard_link(input, hardLink);
    EXPECT_EQ(run({"-f", "sjis", "-o", hardLink, input}).status, 2) << "a hard link is the same file";
    // Has to go before the next run, or the later list of files would contain it.
    fs::remove(hardLink);

    Result ok = run({"-f", "sjis", "-o", target, input});
    EXPECT_EQ(ok.status, 0) << ok.err;
    // With -o nothing goes to standard output.
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(fixture::readBytes(target), "あ\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.sjis", "target.txt"}));

    std::string link = d.file("link.txt");
    fs::create_symlink(target, link);
    // Without a file name the input is standard input. The two checks below belong together:
    // renaming a new file over the link would give the right text under that name but would
    // replace the link and leave target.txt with its old content.
    Result through = run({"-f", "sjis", "-o", link}, "\x8a\xbf");
    EXPECT_EQ(through.status, 0) << through.err;
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(fixture::readBytes(target), "漢");
    fs::remove(link);

    // The long form with "=", and a target that does not exist yet.
    Result fresh = run({"-f", "sjis", "--output=" + d.file("fresh.txt")}, "\x8a\xbf");
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fixture::readBytes(d.file("fresh.txt")), "漢");

    // The directory is missing, so the failure comes from creating the temporary file, which is
    // made next to the target. Only that part of the message is fixed here.
    Result noDir = run({"-f", "sjis", "-o", d.file("no/such/dir.txt")}, "a");
    EXPECT_EQ(noDir.status, 1);
    EXPECT_NE(noDir.err.find("cannot create a temporary file beside it"), std::string::npos) << noDir.err;
}

TEST_F(Cconv, ProgressOnATerminal) {
    // The last argument puts standard error on a pseudo terminal. The converted text still goes to
    // a file, so progress cannot mix with it.
    Result r = run({"--progress", "-f", "sjis", expand("@T/a.sjis")}, "", true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "あA\n");
    // The file has 4 bytes, which round to 0.0 MiB, yet the end must show 100%. The text is
    // searched for and not compared as a whole, because a terminal can change line ends and
    // progress may be written more than once.
    EXPECT_NE(r.err.find("cconv: " + expand("@T/a.sjis") + ": 0.0 of 0.0 MiB (100%)"), std::string::npos) << r.err;
}

// The listing shows what the library loaded from the directory it was given:
// -l one line per charset with its aliases, -l -v the rules and code sets and
// names whose identifiers collide (mini-ag and mini-ha both compute 6597).
TEST_F(Cconv, ListCharsets) {
    fixture::TempDir d;
    // Sets the name and the number of bytes; the other fields keep their defaults.
    auto set = [](const char *name, int byteNum) {
        fixture::CodeSetDef s;
        s.name = name;
        s.byteNum = byteNum;
        return s;
    };
    // Written in another order than the expected listing, which therefore shows that the names are
    // sorted. The second value appears later in the encode column and the third in the decode
    // column.
    fixture::writeCharset(d.path(), {"mini-a", "constSAME", "destSAME", {set("mini-ascii", 1)}});
    fixture::writeCharset(d.path(), {"mini-b", "constUTF-8", "destUTF-8", {set("mini-ascii", 1), set("mini-wide", 4)}});
    fixture::writeCharset(d.path(), {"mini-ag", "constSAME", "destSAME", {set("mini-ascii", 1)}});
    fixture::writeCharset(d.path(), {"mini-ha", "constSAME", "destSAME", {set("mini-ascii", 1)}});
    // A name that cconv knows aliases for. They appear in the listing although this charset has
    // only a tiny code set, while the mini names have none.
    fixture::writeCharset(d.path(), {"euc-jp", "constEUC-JP", "destEUC-JP", {set("mini-ascii", 1)}});
    Result r = run({"--charset-dir", d.path(), "--list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "euc-jp EUC_JP eucJP UJIS csEUCPkdFmtJapanese Extended_UNIX_Code_Packed_Format_for_Japanese\n"
                     "mini-a\nmini-ag\nmini-b\nmini-ha\n");
    // Without -v the collision of mini-ag and mini-ha is not mentioned at all; with -v the warning
    // is part of the listing on standard output.
    EXPECT_EQ(r.err, "");

    Result v = run({"--charset-dir", d.path(), "-l", "-v"});
    EXPECT_EQ(v.status, 0) << v.err;
    // Each column is as wide as its longest entry plus two spaces: mini-ag has 7 letters, so
    // decode starts after 9.
    EXPECT_EQ(v.out, "charset directory: " + d.path() + "\n"
                     "name     decode      encode       code sets\n"
                     "euc-jp   destEUC-JP  constEUC-JP  mini-ascii\n"
                     "mini-a   destSAME    constSAME    mini-ascii\n"
                     "mini-ag  destSAME    constSAME    mini-ascii\n"
                     "mini-b   destUTF-8   constUTF-8   mini-ascii mini-wide\n"
                     "mini-ha  destSAME    constSAME    mini-ascii\n"
                     "warning: mini-ag and mini-ha have the same identifier 6597; both names find one charset\n");

    // The destination exists, so the message must be about the source. The suggestions name the
    // four that begin with mini and leave out euc-jp.
    Result near = run({"--charset-dir", d.path(), "-f", "mini", "-t", "mini-a"});
    EXPECT_EQ(near.status, 1);
    EXPECT_EQ(near.err, "cconv: unknown source charset \"mini\" (cconv --list shows them)\n"
                        "cconv: did you mean: mini-a, mini-ag, mini-b, mini-ha?\n");

    // This path is never created. A listing without any charset counts as a failure.
    Result empty = run({"--charset-dir", d.file("nothing"), "--list"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "cconv: no charsets in " + d.file("nothing") + "\n");
    // Only the source is given, so the name in the message is the default destination, utf-8, and
    // not sjis.
    Result none = run({"--charset-dir", d.file("nothing"), "-f", "sjis"}, "a");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "cconv: no charsets were loaded from " + d.file("nothing") +
                            "; cannot convert to or from \"utf-8\"\n");
    // --list takes no file names.
    EXPECT_EQ(run({"--list", "x"}).status, 2);
}

// The shipped directory: every charset on a line of its own, the names of the table with it.
TEST_F(Cconv, ListShipped) {
    // No --charset-dir, so cconv uses its default directory.
    Result r = run({"-l"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The line breaks at both ends pin the complete line: the charset name stands first and
    // nothing follows the last alias.
    EXPECT_NE(r.out.find("\nshift_jis SJIS Shift-JIS MS_Kanji csShiftJIS\n"), std::string::npos) << r.out;
    // CP932 belongs to windows31j and not to shift_jis, so the two must stay separate lines.
    EXPECT_NE(r.out.find("\nwindows31j CP932 Windows-31J MS932 csWindows31J\n"), std::string::npos) << r.out;
    Result v = run({"-l", "-v"});
    EXPECT_EQ(v.status, 0) << v.err;
    // The collision line starts with "warning", as ListCharsets shows, so its absence means that
    // no two shipped names share an identifier.
    EXPECT_EQ(v.out.find("warning"), std::string::npos) << "shipped names collide: " << v.out;
}

}  // namespace
