// Broken charset definitions: each fails to load (the charset cannot be
// bound, status 1) and leaves a message that names the file and the line,
// while a sound charset beside it keeps working. A code listed twice loads,
// its first pair counting, with a message too.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LunZAV43.h"
#include "core/messages.h"
#include "charset_dir_test.h"
#include "fixture.h"

namespace {

using Files = std::map<std::string, std::string>;

// A one-byte charset "broken" whose files the cases spoil one at a time;
// the line numbers below count from these texts.
Files soundFiles() {
    return {
        {"broken.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
         "<!DOCTYPE charset [\r\n"
         "  <!ENTITY e_set SYSTEM \"bset.xml\">\r\n"
         "  <!ENTITY e_tab SYSTEM \"btab.txt\">\r\n"
         "]>\r\n"
         "<charset>\r\n"
         "  <name>broken</name>\r\n"
         "  <rule construle=\"constSAME\" destrule=\"destSAME\"/>\r\n"
         "  <baseset>&e_set;</baseset>\r\n"
         "</charset>\r\n"},
        {"bset.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
         "<subseta>\r\n"
         "  <name>bset</name>\r\n"
         "  <lang domain=\"ja\"/>\r\n"
         "  <code bytenum=\"1\"/>\r\n"
         "  <srtable>&e_tab;</srtable>\r\n"
         "</subseta>\r\n"},
        {"btab.txt", "<t>\r\n41 0041\r\n42 0042\r\n</t>\r\n"},
    };
}

// One textual replacement: file is a key of Files, and from must occur in that file or the edit
// fails the test.
struct Edit {
    const char *file, *from;
    std::string to;
};

// The edits apply in order. A line of 0 is expected where the message points at no particular
// line, such as a missing lang element.
struct Case {
    const char *what;
    std::vector<Edit> edits;   // the spoiling: text replaced in the files
    const char *messageFile;   // the file the message names, and where
    int line;
    const char *says;          // part of the message
};

// Changes the first occurrence only, so from must be specific enough to hit the intended place.
// The assertion leaves just this helper; the caller runs on with the failure recorded.
void replace(std::string &text, const std::string &from, const std::string &to) {
    std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The size test must come first: the unsigned subtraction would wrap for a shorter s, and compare
// would throw.
bool endsWith(const std::string &s, const std::string &end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Maps 41 and 42 alone, so text sent through "good" must consist of A and B.
void writeSoundCharset(const std::string &dir) {
    fixture::CharsetDef good{"good", "constSAME", "destSAME", {}};
    good.sets.push_back({"goodset", 1, 1, "goodtab.txt", {{0x41, 0x41}, {0x42, 0x42}}, "", 0, 0, {}});
    fixture::writeCharset(dir, good);
}

// Writes UTF-16 because the XML declarations in soundFiles announce that encoding.
void write(const std::string &dir, const Files &files) {
    for (const auto &[name, text] : files) fixture::writeUtf16(dir + fixture::pathSeparator() + name, text);
}

class BrokenDefinitions : public FreshCharsetDir {
protected:
    std::vector<LoadMessage> messages() {
        std::vector<LoadMessage> out;
        LoadMessage m;
        for (std::size_t i = 0; loadMessageAt(i, &m); ++i) out.push_back(m);
        return out;
    }
    // The operator | does not short-circuit, so both calls are made, and 0 comes back only when
    // both succeeded.
    int bind(const char *name) {
        CconvContext ctx{};
        return cconvInitConvert(&ctx, nullptr, name) | cconvChgCharset(&ctx, nullptr, name);
    }
    // One-byte text from one charset to another; "!" when they do not bind.
    std::string convert(const char *from, const char *to, const std::string &in) {
        CconvContext ctx{};
        if (cconvInitConvert(&ctx, nullptr, to) != 0 || cconvChgCharset(&ctx, nullptr, from) != 0) return "!";
        // As many output bytes as input bytes are enough, since both charsets use one byte per
        // character. The result is cut to outputPos afterwards.
        std::string out(in.size(), '\0');
        ctx.input = reinterpret_cast<const unsigned char *>(in.data());
        ctx.inputSize = std::int32_t(in.size());
        ctx.output = reinterpret_cast<unsigned char *>(out.data());
        ctx.outputSize = std::int32_t(out.size());
        EXPECT_EQ(cconvConvert(&ctx), 0);
        return out.substr(0, std::size_t(ctx.outputPos));
    }
    // The sound charset beside the broken one still converts.
    void expectSoundStillWorks() { EXPECT_EQ(convert("good", "good", "AB"), "AB"); }
};

TEST_F(BrokenDefinitions, FailToLoadWithFileAndLine) {
    const std::string tenMegabytes(10 * 1024 * 1024, 'x');
    const std::vector<Case> cases = {
        {"rule without construle", {{"broken.xml", "construle=\"constSAME\" ", ""}}, "broken.xml", 8, "construle="},
        {"rule without destrule", {{"broken.xml", " destrule=\"destSAME\"", ""}}, "broken.xml", 8, "destrule="},
        {"unknown rule", {{"broken.xml", "constSAME", "constNOSUCH"}}, "broken.xml", 8, "constNOSUCH"},
        {"code set without lang", {{"bset.xml", "  <lang domain=\"ja\"/>\r\n", ""}}, "bset.xml", 0, "<lang>"},
        {"entity not declared", {{"broken.xml", "<baseset>&e_set;", "<baseset>&e_none;"}}, "broken.xml", 9, "e_none"},
        {"code-set file missing", {{"broken.xml", "\"bset.xml\"", "\"gone.xml\""}}, "broken.xml", 9, "gone.xml"},
        {"self-reference", {{"broken.xml", "\"bset.xml\"", "\"broken.xml\""}}, "broken.xml", 9, "itself"},
        {"difference set based on itself",
         {{"broken.xml", "<baseset>&e_set;</baseset>", "<diffset>&e_set;</diffset>"},
          {"bset.xml", "<subseta>", "<subsetb>"},
          {"bset.xml", "</subseta>", "</subsetb>"},
          {"bset.xml", "<code bytenum=\"1\"/>", "<codeb bytenum=\"1\" basedon=\"bset\"/>"}},
         "bset.xml", 5, "itself"},
        {"table not declared", {{"bset.xml", "&e_tab;", "&e_other;"}}, "bset.xml", 6, "not declared"},
        {"code point beyond U+10FFFF", {{"btab.txt", "42 0042", "42 110000"}}, "btab.txt", 3, "42 110000"},
        {"surrogate code point", {{"btab.txt", "41 0041", "41 D800"}}, "btab.txt", 2, "41 D800"},
        {"code wider than the set", {{"btab.txt", "42 0042", "142 0042"}}, "btab.txt", 3, "wider"},
        {"a 10 MB line in the rule file", {{"broken.xml", "<charset>", "<charset>" + tenMegabytes}}, "broken.xml",
         0, "1 MiB"},
        {"a 10 MB line in the code-set file", {{"bset.xml", "<subseta>", "<subseta>" + tenMegabytes}},
         "broken.xml", 9, "bset.xml"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir caseDir;
        // Without the reset, charsets and messages of the previous case would still be there. The
        // path is set after it, as in the fixture's SetUp.
        frameResetForTesting();
        ZAV_setCharsetPath(caseDir.path().c_str());
        writeSoundCharset(caseDir.path());
        // A fresh copy for each case keeps the edits from adding up.
        Files files = soundFiles();
        for (const Edit &e : c.edits) replace(files[e.file], e.from, e.to);
        write(caseDir.path(), files);

        EXPECT_EQ(bind("broken"), CCONV_FAILURE);
        expectSoundStillWorks();
        // One message must match in file, line and text together; further messages are tolerated.
        bool found = false;
        for (const LoadMessage &m : messages())
            found = found || (endsWith(m.file, c.messageFile) && m.line == c.line &&
                              std::string(m.text).find(c.says) != std::string::npos);
        // The lambda runs only when the expectation fails, and then lists what was reported.
        EXPECT_TRUE(found) << [&] {
            std::string all;
            for (const LoadMessage &m : messages()) all += std::string(m.file) + ":" + std::to_string(m.line) + ": " + m.text + "\n";
            return all;
        }();
    }
}

// The control for the cases above: the unedited texts load without a message, so a failure there
// comes from the edit.
TEST_F(BrokenDefinitions, SoundDirectoryLeavesNoMessage) {
    writeSoundCharset(dir.path());
    write(dir.path(), soundFiles());
    EXPECT_EQ(bind("broken"), 0);
    expectSoundStillWorks();
    EXPECT_EQ(loadMessageCount(), 0u);
}

TEST_F(BrokenDefinitions, DuplicateCodeLoadsWithAMessage) {
    writeSoundCharset(dir.path());
    Files files = soundFiles();
    files["btab.txt"] = "<t>\r\n41 0041\r\n42 0042\r\n41 0061\r\n</t>\r\n";
    write(dir.path(), files);
    EXPECT_EQ(convert("broken", "good", "A"), "A") << "the first pair of 41 counts";
    const std::vector<LoadMessage> all = messages();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(endsWith(all[0].file, "btab.txt"));
    EXPECT_EQ(all[0].line, 4);
}

}  // namespace
