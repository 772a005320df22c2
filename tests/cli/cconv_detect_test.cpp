// Detection through the cconv program on whole files: fixtures made with
// glibc's iconv, every name of the table against glibc, and two real corpora:
// Debian's Japanese manual pages and dictionary lines, when installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cconv_run.h"
#include "fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace cconvtest;

std::string encoded(const std::string &to, const std::string &utf8) {
    std::string out;
    if (!glibcConvert(to, "UTF-8", utf8, &out)) ADD_FAILURE() << "glibc cannot write " << to;
    return out;
}

std::vector<std::string> splitLines(const std::string &s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// More than the 2 KB that the library's scorers read, all ASCII.
const std::string kAsciiPage = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "The quick brown fox jumps over the lazy dog, line " + std::to_string(i) + ".\n";
    return s;
}();
const std::string kJapanese = "日本語のテキスト、かなカナ漢字。\n";

// Characters whose EUC-JP codes are also well-formed two-byte UTF-8 (D0 A1,
// D1 B0, ...): a window of them reads as UTF-8 until kana follow.
std::string eucAlsoUtf8() {
    std::string euc;
    for (int i = 0; i < 1100; ++i) euc += i % 2 ? "\xd1\xb0" : "\xd0\xa1";
    return euc + "\xa4\xa2\xa4\xa4\n";
}

struct DetectCase {
    const char *what;
    std::string bytes;
    std::string verdict;  // the --detect line after the file name
    std::string out;      // the conversion to UTF-8 without -f
    std::string err;
    int status;
};

// Each input is converted from standard input and named by --detect from a
// file: the two read the same way and agree.
TEST(CconvDetect, WholeFiles) {
    const std::string late = kAsciiPage + kJapanese;
    std::string eucUtf8;
    ASSERT_TRUE(glibcConvert("UTF-8", "EUC-JP", eucAlsoUtf8(), &eucUtf8));
    const char *refusal =
        "cconv: <stdin>: cannot tell the encoding: it does not decode as UTF-8, EUC-JP or WINDOWS31J; name it with -f\n";
    const std::vector<DetectCase> cases = {
        {"ISO-2022-JP whose first escape is past 2 KB", encoded("ISO-2022-JP", late),
         "ISO-2022-JP  newline: lf  mark: no  declaration: no", late, "", 0},
        {"UTF-8 past 2 KB of ASCII", late, "UTF-8  newline: lf  mark: no  declaration: no", late, "", 0},
        {"Shift_JIS past 2 KB of ASCII", encoded("CP932", late), "WINDOWS31J  newline: lf  mark: no  declaration: no",
         late, "", 0},
        {"EUC-JP past 2 KB of ASCII", encoded("EUC-JP", late), "EUC-JP  newline: lf  mark: no  declaration: no", late,
         "", 0},
        {"UTF-16 with a mark", encoded("UTF-16", late), "UTF-16  byte order: le  newline: lf  mark: yes  declaration: no",
         late, "", 0},
        {"UTF-16BE without a mark", encoded("UTF-16BE", late),
         "UTF-16  byte order: be  newline: lf  mark: no  declaration: no", late, "", 0},
        {"UTF-8 with a mark", "\xef\xbb\xbf" + late, "UTF-8  newline: lf  mark: yes  declaration: no", late, "", 0},
        {"pure ASCII", kAsciiPage, "ASCII (ISO-646IRV)  newline: lf  mark: no  declaration: no", kAsciiPage, "", 0},
        {"EUC-JP kana only", encoded("EUC-JP", "あいう\n"), "EUC-JP  newline: none  mark: no  declaration: no",
         "あいう\n", "", 0},
        {"Latin-1 degree sign", "20\xb0" "C\n", "ISO-8859-1  newline: none  mark: no  declaration: no", "20°C\n", "", 0},
        {"the guess fails later in the window", eucAlsoUtf8(), "EUC-JP  newline: none  mark: no  declaration: no",
         eucUtf8, "", 0},
        {"nothing decodes", "\x80\x80\xff\xfe\xfd\n", "unknown  newline: none  mark: no  declaration: no", "", refusal, 1},
    };
    fixture::TempDir d;
    for (const DetectCase &c : cases) {
        SCOPED_TRACE(c.what);
        Result r = run({}, c.bytes);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        std::string file = d.file("in");
        fixture::writeBytes(file, c.bytes);
        Result v = run({"--detect", file});
        EXPECT_EQ(v.out, file + ": " + c.verdict + "\n");
        EXPECT_EQ(v.status, c.status);
    }
}

// One JSON object per file, also for a file that cannot be read or named.
TEST(CconvDetect, JsonPerFile) {
    fixture::TempDir d;
    fixture::writeBytes(d.file("ascii"), "plain\n");
    fixture::writeBytes(d.file("junk"), "\x80\x80\xff\n");
    Result r = run({"--detect", "--json", d.file("ascii"), d.file("missing"), d.file("junk")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "{\"file\":\"" + d.file("ascii") +
                         "\",\"encoding\":\"ASCII\",\"identifier\":\"ISO-646IRV\",\"byteOrder\":null,"
                         "\"newline\":\"none\",\"mark\":false,\"declaration\":false}\n"
                         "{\"file\":\"" + d.file("missing") + "\",\"error\":\"No such file or directory\"}\n"
                         "{\"file\":\"" + d.file("junk") +
                         "\",\"encoding\":\"unknown\",\"byteOrder\":null,\"newline\":\"none\",\"mark\":false,"
                         "\"declaration\":false,\"tried\":[\"UTF-8\",\"EUC-JP\",\"WINDOWS31J\"]}\n");
}

// A sample for each shipped charset, without the characters whose mappings
// differ from glibc's on purpose.
std::string sampleFor(const std::string &charset) {
    if (charset == "windows31j") return "abc あ漢①";
    if (charset == "iso-646irv") return "abc";
    if (charset == "iso-8859-1") return "café";
    if (charset == "chinesegbk" || charset == "chinesebig5") return "abc 中文";
    if (charset == "koreanksc") return "abc 한국어";
    if (charset == "iso-10646-ucs-2") return "aあ漢";
    if (charset == "utf-8" || charset == "utf-16" || charset == "iso-10646-ucs-4") return "aあ漢😀";
    // Japanese text starts with kana: the library's ISO-2022-JP writer
    // designates ASCII at the start of the output, glibc's does not.
    return "あア漢字 abc";
}

// Where the library's writer differs from glibc's on purpose: glibc writes
// JIS X 0208 characters under ESC $ B in ISO-2022-JP-3, the library under the
// JIS X 0213 plane 1 designation, which reads back the same.
bool writesLikeGlibc(const std::string &charset) { return charset != "iso-2022-jp-2004"; }

// Every name that cconv -l shows converts its sample as glibc's iconv does
// with the same name, both ways. A name that glibc lacks (JIS, EUC_JP) is
// held to the first name of its line that glibc knows.
TEST(CconvNames, AsGlibc) {
    Result list = run({"-l"});
    ASSERT_EQ(list.status, 0) << list.err;
    int tested = 0;
    for (const std::string &line : splitLines(list.out)) {
        std::istringstream words(line);
        std::vector<std::string> names;
        for (std::string name; words >> name;) names.push_back(name);
        const std::string &charset = names[0];
        const std::string text = sampleFor(charset);
        std::string reference;
        for (const std::string &n : names) {
            if (glibcConvert(n, "UTF-8", "a", &reference)) {
                reference = n;
                break;
            }
            reference.clear();
        }
        if (reference.empty()) continue;  // a charset of the library's own (euc-jp-fix, oasys_win)
        for (std::size_t i = 1; i < names.size(); ++i) {
            std::string peer = names[i], expected;
            if (!glibcConvert(peer, "UTF-8", "a", &expected)) peer = reference;
            ASSERT_TRUE(glibcConvert(peer, "UTF-8", text, &expected)) << peer;
            SCOPED_TRACE(names[i] + " against glibc's " + peer);
            Result from = run({"-f", names[i], "-t", "utf-8"}, expected);
            EXPECT_EQ(from.out, text);
            EXPECT_EQ(from.status, 0) << from.err;
            Result to = run({"-f", "utf-8", "-t", names[i]}, text);
            if (writesLikeGlibc(charset)) {
                EXPECT_EQ(to.out, expected);
            }
            EXPECT_EQ(to.status, 0) << to.err;
            ++tested;
        }
    }
    EXPECT_GT(tested, 40);
}

struct Form {
    const char *glibc;  // writes the corpus
    const char *cconv;  // names it for the conversion that detection must match
    const char *label;  // what --detect must say
};
const Form kForms[] = {{"UTF-8", "utf-8", "UTF-8"},
                       {"EUC-JP", "euc-jp", "EUC-JP"},
                       {"CP932", "windows31j", "WINDOWS31J"},
                       {"ISO-2022-JP", "iso-2022-jp", "ISO-2022-JP"},
                       {"UTF-16", "utf-16", "UTF-16"}};

// Writes each text in each form that glibc can write it in, one file per
// text; returns the files per form.
std::vector<std::vector<std::string>> writeCorpus(const fixture::TempDir &d, const std::vector<std::string> &texts,
                                                  const std::vector<const Form *> &forms) {
    std::vector<std::vector<std::string>> files(forms.size());
    for (std::size_t f = 0; f < forms.size(); ++f) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            std::string bytes;
            if (!glibcConvert(forms[f]->glibc, "UTF-8", texts[i], &bytes)) continue;
            std::string path = d.file(std::to_string(f) + "-" + std::to_string(i));
            fixture::writeBytes(path, bytes);
            files[f].push_back(path);
        }
    }
    return files;
}

std::vector<std::string> labels(const std::string &detectOut) {
    std::vector<std::string> out;
    for (const std::string &line : splitLines(detectOut)) {
        std::size_t colon = line.rfind(": ", line.find("  "));
        std::string rest = colon == std::string::npos ? line : line.substr(colon + 2);
        out.push_back(rest.substr(0, rest.find("  ")));
    }
    return out;
}

// Every page of manpages-ja in UTF-8, EUC-JP, Shift_JIS, ISO-2022-JP and UTF-16
// with a mark converts without -f exactly as with the right -f.
TEST(CconvCorpus, ManualPages) {
    const fs::path root = "/usr/share/man/ja";
    if (!fs::is_directory(root)) GTEST_SKIP() << "manpages-ja is not installed (apt-get install manpages-ja)";
    std::vector<std::string> pages;
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.is_symlink() || e.path().extension() != ".gz") continue;
        std::string text;
        if (runTool({"gzip", "-dc", e.path().string()}, &text) && !text.empty()) pages.push_back(text);
    }
    ASSERT_GT(pages.size(), 100u);
    fixture::TempDir d;
    std::vector<const Form *> forms;
    for (const Form &f : kForms) forms.push_back(&f);
    auto files = writeCorpus(d, pages, forms);
    for (std::size_t f = 0; f < forms.size(); ++f) {
        SCOPED_TRACE(forms[f]->label);
        ASSERT_GT(files[f].size(), pages.size() / 2);
        std::vector<std::string> detectArgs{"--detect"}, named{"-f", forms[f]->cconv};
        for (const std::string &p : files[f]) detectArgs.push_back(p), named.push_back(p);
        Result verdicts = run(detectArgs);
        std::vector<std::string> got = labels(verdicts.out);
        ASSERT_EQ(got.size(), files[f].size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // A page without a byte that decides is ASCII in every form but UTF-16.
            const std::string bytes = fixture::readBytes(files[f][i]);
            bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > 0 && c != 0x1B; });
            std::string want = ascii ? "ASCII (ISO-646IRV)" : forms[f]->label;
            if (got[i] != want && wrong++ < 5) ADD_FAILURE() << files[f][i] << ": " << got[i];
        }
        EXPECT_EQ(wrong, 0u) << "of " << got.size();
        Result withF = run(named);
        std::vector<std::string> plain(named.begin() + 2, named.end());
        Result without = run(plain);
        EXPECT_EQ(without.status, withF.status) << without.err;
        EXPECT_TRUE(without.out == withF.out) << "the detected conversion differs";
    }
}

// Single dictionary lines of 6 to 60 bytes: the small corpus kept here always,
// more lines from SKK-JISYO.L when skkdic is installed. cconv must name every
// line of the small corpus right, and be at least as right as nkf.
TEST(CconvCorpus, DictionaryLines) {
    std::vector<std::string> lines =
        splitLines(fixture::readBytes(std::string(ZAV_SOURCE_DIR) + "/tests/cli/data/dictionary-lines.txt"));
    const std::size_t kept = lines.size();
    const std::string skk = "/usr/share/skk/SKK-JISYO.L";
    std::string jisyo;
    if (fs::exists(skk) && glibcConvert("UTF-8", "EUC-JP", fixture::readBytes(skk), &jisyo)) {
        std::vector<std::string> all = splitLines(jisyo);
        for (std::size_t i = 0; i < all.size(); i += 97) {
            const std::string &l = all[i];
            if (l.empty() || l[0] == ';') continue;
            if (std::all_of(l.begin(), l.end(), [](char c) { return (unsigned char)c < 0x80; })) continue;
            std::string e, s;
            if (!glibcConvert("EUC-JP", "UTF-8", l, &e) || !glibcConvert("SHIFT_JIS", "UTF-8", l, &s)) continue;
            auto fits = [](const std::string &b) { return b.size() >= 6 && b.size() <= 60; };
            if (fits(l) && fits(e) && fits(s)) lines.push_back(l);
        }
    } else {
        std::printf("skkdic is not installed: only the %zu kept lines (apt-get install skkdic)\n", kept);
    }
    const bool nkf = toolInstalled("/usr/bin/nkf");
    if (!nkf) std::printf("nkf is not installed: no comparison with it (apt-get install nkf)\n");
    fixture::TempDir d;
    const Form forms[] = {{"EUC-JP", "euc-jp", "EUC-JP"}, {"SHIFT_JIS", "shift_jis", "WINDOWS31J"},
                          {"UTF-8", "utf-8", "UTF-8"}};
    const char *nkfNames[] = {"EUC-JP", "Shift_JIS", "UTF-8"};
    std::vector<const Form *> formList{&forms[0], &forms[1], &forms[2]};
    auto files = writeCorpus(d, lines, formList);
    for (std::size_t f = 0; f < 3; ++f) {
        SCOPED_TRACE(forms[f].label);
        ASSERT_EQ(files[f].size(), lines.size());
        std::vector<std::string> args{"--detect"};
        args.insert(args.end(), files[f].begin(), files[f].end());
        std::vector<std::string> got = labels(run(args).out);
        ASSERT_EQ(got.size(), lines.size());
        std::size_t right = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i] == forms[f].label) ++right;
            else if (i < kept) ADD_FAILURE() << "kept line " << i << " \"" << lines[i] << "\": " << got[i];
        }
        std::printf("%s: cconv names %zu of %zu lines right\n", forms[f].label, right, lines.size());
        if (!nkf) continue;
        std::vector<std::string> guess{"nkf", "-g"};
        guess.insert(guess.end(), files[f].begin(), files[f].end());
        std::string nkfOut;
        ASSERT_TRUE(runTool(guess, &nkfOut));
        std::size_t nkfRight = 0;
        for (const std::string &label : labels(nkfOut))
            if (label == nkfNames[f] || (f == 1 && label == "CP932")) ++nkfRight;
        std::printf("%s: nkf names %zu of %zu lines right\n", forms[f].label, nkfRight, lines.size());
        EXPECT_GE(right, nkfRight);
    }
}

}  // namespace
