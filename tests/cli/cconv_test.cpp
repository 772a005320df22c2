// cconv end to end: the real program, run with arguments and standard input,
// checked on its output bytes, standard error and exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "hostlib.h"
#include "unicode_text.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

struct Result {
    std::string out;
    std::string err;
    int status = -1;
};

std::string cconvPath() { return hostlib::programDirectory() + "/cconv"; }
std::string samples() { return std::string(ZAV_SOURCE_DIR) + "/data/samples"; }
std::string sample(const std::string &name) { return fixture::readBytes(samples() + "/" + name); }

// Runs cconv with args; standard input from in, standard error to a pseudo
// terminal when errTerminal is set (for --progress).
Result run(const std::vector<std::string> &args, const std::string &in = "", bool errTerminal = false) {
    fixture::TempDir io;
    fixture::writeBytes(io.file("in"), in);
    std::string program = cconvPath();
    std::vector<char *> argv{program.data()};
    std::vector<std::string> copy = args;
    for (auto &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    int master = -1;
    std::string errPath = io.file("err");
    if (errTerminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) || unlockpt(master)) throw std::runtime_error("no pseudo terminal");
        errPath = ptsname(master);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, io.file("in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot run " + program);
    int status = 0;
    waitpid(pid, &status, 0);
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = fixture::readBytes(io.file("out"));
    if (errTerminal) {
        char buf[4096];
        ssize_t n;
        while ((n = read(master, buf, sizeof buf)) > 0) r.err.append(buf, std::size_t(n));
        close(master);
    } else {
        r.err = fixture::readBytes(io.file("err"));
    }
    return r;
}

std::string replaceAll(std::string s, const std::string &from, const std::string &to) {
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
    return s;
}

// Files the cases name as @T/...; samples as @S/...
class Cconv : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fixture::TempDir;
        fixture::writeBytes(dir_->file("a.sjis"), "\x82\xa0" "A\n");
        fixture::writeBytes(dir_->file("b.sjis"), "\x8a\xbf" "B\n");
        fixture::writeBytes(dir_->file("bad.sjis"), "ok\n\x82\xff");
        fixture::writeBytes(dir_->file("empty"), "");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string expand(const std::string &s) {
        return replaceAll(replaceAll(s, "@T", dir_->path()), "@S", samples());
    }
    static fixture::TempDir *dir_;
};
fixture::TempDir *Cconv::dir_ = nullptr;

struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string in;
    std::string out;
    std::string err;
    int status;
};

const char kTryHelp[] = "Try 'cconv --help' for more information.\n";

std::vector<Case> cases() {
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
         "@S/ja-shift_jis.txt: WINDOWS31J  byte order: be  newline: lf  mark: no  declaration: no\n"
         "@S/ja-euc-jp.txt: EUC-JP  byte order: be  newline: lf  mark: no  declaration: no\n"
         "@S/ja-iso-2022-jp.txt: ISO-2022-JP  byte order: be  newline: lf  mark: no  declaration: no\n"
         "@S/ja-utf-16.txt: UTF-16  byte order: le  newline: lf  mark: yes  declaration: no\n"
         "@S/ja-utf-8.txt: UTF-8  byte order: be  newline: lf  mark: no  declaration: no\n",
         "", 0},
        {"--detect --json",
         {"--detect", "--json", "@S/ja-utf-16.txt", "-"},
         "<?xml version=\"1.0\" encoding='Shift_JIS'?>\r\n<a/>\r\n",
         "{\"file\":\"@S/ja-utf-16.txt\",\"encoding\":\"UTF-16\",\"byteOrder\":\"le\",\"newline\":\"lf\","
         "\"mark\":true,\"declaration\":false}\n"
         "{\"file\":\"<stdin>\",\"encoding\":\"Shift_JIS\",\"byteOrder\":\"be\",\"newline\":\"crlf\","
         "\"mark\":false,\"declaration\":true}\n",
         "", 0},
        {"--detect empty", {"--detect"}, "", "<stdin>: unknown  byte order: be  newline: none  mark: no  declaration: no\n",
         "", 0},
        {"--detect missing file", {"--detect", "@T/missing", "@T/a.sjis"}, "",
         "@T/a.sjis: WINDOWS31J  byte order: be  newline: none  mark: no  declaration: no\n",
         "cconv: @T/missing: No such file or directory\n", 1},

        // Errors say what and where, and keep what was converted.
        {"bad bytes first", {"-f", "sjis"}, "\x82\xff" "ab", "",
         "cconv: <stdin>: cannot decode bytes 82 FF at byte offset 0 (shift_jis)\n", 1},
        {"bad bytes in the middle", {"-f", "sjis"}, "A\x82\xa0" "B\x82\xff" "C", "AあB",
         "cconv: <stdin>: cannot decode bytes 82 FF at byte offset 4 (shift_jis)\n", 1},
        {"bad bytes in a file", {"-f", "sjis", "@T/bad.sjis"}, "", "ok\n",
         "cconv: @T/bad.sjis: cannot decode bytes 82 FF at byte offset 3 (shift_jis)\n", 1},
        {"incomplete at the end", {"-f", "sjis"}, "A\x82", "A", "cconv: <stdin>: incomplete character at end of input\n", 1},
        {"incomplete utf-8 at the end", {"-f", "utf-8", "-t", "sjis"}, "A\xE3\x81", "A",
         "cconv: <stdin>: incomplete character at end of input\n", 1},
        {"odd utf-16 byte at the end", {"-f", "utf-16be"}, std::string("\x30\x42\x00", 3), "あ",
         "cconv: <stdin>: incomplete character at end of input\n", 1},
        {"unmappable", {"-f", "utf-8", "-t", "sjis"}, "A😀B", "A",
         "cconv: <stdin>: U+1F600 at byte offset 1 has no code in shift_jis\n", 1},
        {"unmappable after kanji", {"-t", "euc-jp", "-f", "utf8"}, "漢é字😀", "\xb4\xc1\x8f\xab\xb1\xbb\xfa",
         "cconv: <stdin>: U+1F600 at byte offset 8 has no code in euc-jp\n", 1},
        {"unknown escape sequence", {"-f", "iso-2022-jp"}, "a\x1b(Zb", "a",
         "cconv: <stdin>: cannot decode bytes 1B 28 5A at byte offset 1 (iso-2022-jp)\n", 1},
        {"iso-2022-jp output ends in ascii after an error", {"-f", "utf-8", "-t", "jis"}, "あ😀",
         "\x1b$B$\"\x1b(B", "cconv: <stdin>: U+1F600 at byte offset 3 has no code in iso-2022-jp\n", 1},

        // -c skips what cannot be decoded; --subst replaces what cannot be encoded.
        {"-c in the middle", {"-c", "-f", "sjis"}, "A\x82\xff" "B", "AB", "", 0},
        {"-c at the end", {"-f", "sjis", "--skip-invalid"}, "A\x82", "A", "", 0},
        {"-c unknown escape", {"-c", "-f", "jis"}, "a\x1b(Zb", "a(Zb", "", 0},
        {"--subst defaults", {"-f", "utf-8", "-t", "sjis", "--subst"}, "Aé😀B", "A?\x81\xac" "B", "", 0},
        {"--subst narrow and wide", {"-f", "utf-8", "-t", "sjis", "--subst=*,U+FF03"}, "Aé😀B", "A*\x81\x94" "B", "", 0},
        {"--subst narrow only", {"-f", "utf-8", "-t", "sjis", "--subst=*"}, "Aé😀B", "A*\x81\xac" "B", "", 0},
        {"--subst bad value", {"--subst=abc"}, "", "",
         std::string("cconv: invalid value 'abc' for --subst: expected a character or U+XXXX up to U+FFFF\n") +
             kTryHelp,
         2},

        // Line ends, byte orders and marks.
        {"--newline=lf", {"-f", "utf-8", "--newline=lf"}, "a\r\nb\rc\nd\r\n", "a\nb\nc\nd\n", "", 0},
        {"--newline=crlf", {"-f", "utf-8", "--newline", "crlf"}, "a\nb\r\n", "a\r\nb\r\n", "", 0},
        {"--newline=ls", {"-f", "utf-8", "--newline=ls"}, "a\nb", "a\u2028b", "", 0},
        {"--newline into utf-16", {"-f", "utf-8", "-t", "utf-16", "--newline=cr"}, "a\r\n",
         std::string("\x00" "a" "\x00\r", 4), "", 0},
        {"--newline bad", {"--newline=nl"}, "", "",
         std::string("cconv: invalid value 'nl' for --newline: expected crlf, lf, cr, ls or ps\n") + kTryHelp, 2},
        {"utf-16 defaults to big-endian, no mark", {"-f", "utf-8", "-t", "utf-16"}, "あ", "\x30\x42", "", 0},
        {"UTF-16LE", {"-f", "utf-8", "-t", "UTF-16LE"}, "あ", "\x42\x30", "", 0},
        {"--bom big-endian", {"-f", "utf-8", "-t", "utf-16", "--bom"}, "あ", "\xfe\xff\x30\x42", "", 0},
        {"--bom --to-endian le", {"-f", "utf-8", "-t", "utf-16", "--bom", "--to-endian", "le"}, "あ",
         "\xff\xfe\x42\x30", "", 0},
        {"--bom utf-8", {"-f", "sjis", "--bom"}, "\x82\xa0", "\xef\xbb\xbf" "あ", "", 0},
        {"ucs-4", {"-f", "utf-8", "-t", "ucs-4"}, "あ", std::string("\x00\x00\x30\x42", 4), "", 0},
        {"UTF-32LE", {"-f", "utf-8", "-t", "UTF-32LE"}, "😀", std::string("\x00\xf6\x01\x00", 4), "", 0},
        {"surrogates", {"-f", "utf-8", "-t", "utf-16"}, "😀", std::string("\xd8\x3d\xde\x00", 4), "", 0},
        {"utf-16 source defaults to big-endian", {"-f", "utf-16"}, "\x30\x42", "あ", "", 0},
        {"UTF-16LE source", {"-f", "UTF-16LE"}, "\x42\x30", "あ", "", 0},
        {"--from-endian le", {"-f", "utf-16", "--from-endian=le"}, "\x42\x30", "あ", "", 0},
        {"source mark wins", {"-f", "UTF-16BE"}, "\xff\xfe\x42\x30", "あ", "", 0},
        {"legacy output ignores --to-endian", {"-f", "utf-8", "-t", "sjis", "--to-endian", "le"}, "あ", "\x82\xa0", "",
         0},
        {"legacy input ignores --from-endian", {"-f", "sjis", "--from-endian", "le"}, "\x82\xa0", "あ", "", 0},
        {"--ncr=hex", {"-f", "utf-8", "-t", "ucs-2", "--ncr=hex"}, "😀",
         std::string("\0&\0#\0x\0" "1\0F\0" "6\0" "0\0" "0\0;", 18), "", 0},
        {"--ncr=dec", {"-f", "utf-8", "-t", "ucs-2", "--ncr=dec"}, "😀",
         std::string("\0&\0#\0" "1\0" "2\0" "8\0" "5\0" "1\0" "2\0;", 18), "", 0},

        // Aliases, case, unknown names.
        {"SJIS", {"-f", "utf-8", "-t", "SJIS"}, "あ", "\x82\xa0", "", 0},
        {"Shift-JIS", {"-f", "utf-8", "-t", "Shift-JIS"}, "あ", "\x82\xa0", "", 0},
        {"CP932", {"-f", "CP932"}, "\x87\x40", "①", "", 0},
        {"MS932", {"-f", "ms932"}, "\x87\x40", "①", "", 0},
        {"Windows-31J", {"-f", "utf-8", "-t", "Windows-31J"}, "①", "\x87\x40", "", 0},
        {"EUCJP", {"-f", "utf-8", "-t", "EUCJP"}, "あ", "\xa4\xa2", "", 0},
        {"UJIS", {"-f", "ujis"}, "\xa4\xa2", "あ", "", 0},
        {"UTF8", {"-f", "UTF8", "-t", "Utf8"}, "あ", "あ", "", 0},
        {"UTF-32", {"-f", "UTF-32"}, std::string("\x00\x00\x30\x42", 4), "あ", "", 0},
        {"UCS-2", {"-f", "UCS-2"}, "\x30\x42", "あ", "", 0},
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
        {"--version", {"--version"}, "", "cconv (LunZAV43) 0.1.0\n", "", 0},
        {"--progress, not a terminal", {"--progress", "-f", "sjis"}, "\x82\xa0", "あ", "", 0},
        {"grouped short options", {"-cfsjis"}, "\x82\xff" "A", "A", "", 0},
    };
}

TEST_F(Cconv, Invocations) {
    for (const Case &c : cases()) {
        std::vector<std::string> args;
        for (const auto &a : c.args) args.push_back(expand(a));
        SCOPED_TRACE(c.what);
        Result r = run(args, c.in);
        EXPECT_EQ(r.out, expand(c.out));
        EXPECT_EQ(r.err, expand(c.err));
        EXPECT_EQ(r.status, c.status);
    }
}

TEST_F(Cconv, Help) {
    Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: cconv [OPTIONS] [FILE...]\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--charset-dir DIR"), std::string::npos);
}

// Every buffer size from one byte gives the result of one large buffer: tails
// carried over (12), output flushed (22), the final call at the end, and an
// error reported at the same offset with the same output before it.
TEST_F(Cconv, EveryBufferSize) {
    const std::string mixed = "ASCII ｶﾀｶﾅ かな 漢字 ①② ０１\r\n語😀 end\n";
    fixture::writeBytes(dir_->file("mixed.utf8"), mixed);
    fixture::writeBytes(dir_->file("mixed-euc.utf8"), replaceAll(replaceAll(mixed, "😀", ""), "①②", ""));
    fixture::writeBytes(dir_->file("mixed-jis.utf8"), "ASCII かな 漢字 ０１\r\n¥100 語 end\n");
    fixture::writeBytes(dir_->file("mixed-bad.sjis"), sample("ja-shift_jis.txt") + "\x82\xa0\x82\xff" "after");
    struct Stream {
        std::vector<std::string> args;
        std::string expected;  // empty: only the same for every size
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
         "cconv: @T/mixed-bad.sjis: cannot decode bytes 82 FF at byte offset 290 (shift_jis)\n"},
    };
    std::vector<int> sizes;
    for (int n = 1; n <= 24; ++n) sizes.push_back(n);
    for (int n : {31, 64, 127}) sizes.push_back(n);
    for (const Stream &s : streams) {
        std::vector<std::string> args;
        for (const auto &a : s.args) args.push_back(expand(a));
        SCOPED_TRACE(args.back());
        std::vector<std::string> big = args;
        big.insert(big.begin(), {"--buffer-size", "65536"});
        Result whole = run(big);
        if (!s.expected.empty()) {
            EXPECT_EQ(whole.out, s.expected);
        }
        EXPECT_EQ(whole.err, expand(s.err));
        for (int n : sizes) {
            std::vector<std::string> small = args;
            small.insert(small.begin(), {"--buffer-size", std::to_string(n)});
            Result r = run(small);
            EXPECT_EQ(r.out, whole.out) << "buffer size " << n;
            EXPECT_EQ(r.err, whole.err) << "buffer size " << n;
            EXPECT_EQ(r.status, whole.status) << "buffer size " << n;
        }
    }
}

// か゚ (U+304B U+309A) is one JIS X 0213 character however the reads split
// it: here か ends exactly at the end of a read (4 KiB, 64 KiB, 1 MiB), and
// a か that ends the file is written alone.
TEST_F(Cconv, CombiningPairAtAReadBoundary) {
    struct Form {
        const char *from, *form;
        std::size_t unit;  // bytes of a, and of か after it
        std::size_t base;
    } forms[] = {{"utf-8", "utf-8", 1, 3}, {"utf-16be", "utf-16", 2, 2}, {"ucs-4", "ucs-4", 4, 4}};
    auto text = [](const Form &f, std::size_t pad, unitext::Cps tail) {
        unitext::Cps cps(pad, 'a');
        cps.insert(cps.end(), tail.begin(), tail.end());
        return unitext::encode(f.form, cps, true);
    };
    for (const Form &f : forms) {
        for (std::size_t boundary : {std::size_t(4096), std::size_t(65536), std::size_t(1) << 20}) {
            const std::size_t pad = (boundary - f.base) / f.unit;
            const std::string path = dir_->file("pair-" + std::to_string(boundary) + "." + f.form);
            fixture::writeBytes(path, text(f, pad, {0x304B, 0x309A, 'x'}));
            for (const char *buffer : {"4096", "65536"}) {
                SCOPED_TRACE(std::string(f.from) + " boundary " + std::to_string(boundary) + " buffer " + buffer);
                Result r = run({"--buffer-size", buffer, "-f", f.from, "-t", "shift_jis-2004", path});
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.out, std::string(pad, 'a') + "\x82\xF5x");
            }
        }
        const std::size_t pad = (4096 - f.base) / f.unit;
        const std::string path = dir_->file(std::string("ends-with-base.") + f.form);
        fixture::writeBytes(path, text(f, pad, {0x304B}));
        Result r = run({"--buffer-size", "4096", "-f", f.from, "-t", "euc-jis-2004", path});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(pad, 'a') + "\xA4\xAB");
    }
}

// -o replaces its target only when the conversion succeeded, and never an input.
TEST_F(Cconv, OutputFileSafety) {
    fixture::TempDir d;
    std::string target = d.file("target.txt");
    std::string input = d.file("in.sjis");
    fixture::writeBytes(input, "\x82\xa0\n");
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(d.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    fixture::writeBytes(target, "precious");

    Result failed = run({"-f", "sjis", "-o", target, input, "-"}, "\x82\xff");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "cconv: <stdin>: cannot decode bytes 82 FF at byte offset 0 (shift_jis)\n");
    EXPECT_EQ(fixture::readBytes(target), "precious");
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.sjis", "target.txt"})) << "temporary file left behind";

    Result unknown = run({"-f", "nosuch", "-o", d.file("new.txt"), input});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_FALSE(fixture::fileExists(d.file("new.txt")));

    Result over = run({"-f", "sjis", "-o", input, input});
    EXPECT_EQ(over.status, 2);
    EXPECT_EQ(over.err, "cconv: " + input + ": is also an input; refusing to write over it\n");
    EXPECT_EQ(fixture::readBytes(input), "\x82\xa0\n");

    std::string hardLink = d.file("link.sjis");
    fs::create_hard_link(input, hardLink);
    EXPECT_EQ(run({"-f", "sjis", "-o", hardLink, input}).status, 2) << "a hard link is the same file";
    fs::remove(hardLink);

    Result ok = run({"-f", "sjis", "-o", target, input});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(fixture::readBytes(target), "あ\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.sjis", "target.txt"}));

    std::string link = d.file("link.txt");
    fs::create_symlink(target, link);
    Result through = run({"-f", "sjis", "-o", link}, "\x8a\xbf");
    EXPECT_EQ(through.status, 0) << through.err;
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(fixture::readBytes(target), "漢");
    fs::remove(link);

    Result fresh = run({"-f", "sjis", "--output=" + d.file("fresh.txt")}, "\x8a\xbf");
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fixture::readBytes(d.file("fresh.txt")), "漢");

    Result noDir = run({"-f", "sjis", "-o", d.file("no/such/dir.txt")}, "a");
    EXPECT_EQ(noDir.status, 1);
    EXPECT_NE(noDir.err.find("cannot create a temporary file beside it"), std::string::npos) << noDir.err;
}

TEST_F(Cconv, ProgressOnATerminal) {
    Result r = run({"--progress", "-f", "sjis", expand("@T/a.sjis")}, "", true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "あA\n");
    EXPECT_NE(r.err.find("cconv: " + expand("@T/a.sjis") + ": 0.0 of 0.0 MiB (100%)"), std::string::npos) << r.err;
}

// The listing shows what the library loaded from the directory it was given.
TEST_F(Cconv, ListCharsets) {
    fixture::TempDir d;
    auto set = [](const char *name, int byteNum) {
        fixture::CodeSetDef s;
        s.name = name;
        s.byteNum = byteNum;
        return s;
    };
    fixture::writeCharset(d.path(), {"mini-a", "constSAME", "destSAME", {set("mini-ascii", 1)}});
    fixture::writeCharset(d.path(), {"mini-b", "constUTF-8", "destUTF-8", {set("mini-ascii", 1), set("mini-wide", 4)}});
    Result r = run({"--charset-dir", d.path(), "--list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "charset directory: " + d.path() + "\n"
                     "name    decode     encode      code sets\n"
                     "mini-a  destSAME   constSAME   mini-ascii\n"
                     "mini-b  destUTF-8  constUTF-8  mini-ascii mini-wide\n"
                     "aliases: SJIS=shift_jis Shift-JIS=shift_jis CP932=windows31j MS932=windows31j "
                     "Windows-31J=windows31j EUCJP=euc-jp UJIS=euc-jp UTF8=utf-8 UTF-16LE=utf-16(le) "
                     "UTF-16BE=utf-16(be) UTF-32=iso-10646-ucs-4 UTF-32LE=iso-10646-ucs-4(le) "
                     "UTF-32BE=iso-10646-ucs-4(be) UCS-2=iso-10646-ucs-2 UCS-4=iso-10646-ucs-4 JIS=iso-2022-jp "
                     "ISO-2022-JP-3=iso-2022-jp-2004\n");
    EXPECT_EQ(r.err, "");

    Result near = run({"--charset-dir", d.path(), "-f", "mini", "-t", "mini-a"});
    EXPECT_EQ(near.status, 1);
    EXPECT_EQ(near.err, "cconv: unknown source charset \"mini\" (cconv --list shows them)\n"
                        "cconv: did you mean: mini-a, mini-b?\n");

    Result empty = run({"--charset-dir", d.file("nothing"), "--list"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "cconv: no charsets in " + d.file("nothing") + "\n");
    Result none = run({"--charset-dir", d.file("nothing"), "-f", "sjis"}, "a");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "cconv: no charsets were loaded from " + d.file("nothing") +
                            "; cannot convert to or from \"utf-8\"\n");
    EXPECT_EQ(run({"--list", "x"}).status, 2);
}

}  // namespace
