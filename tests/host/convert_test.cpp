// A host converts between two SAME charsets of a charset directory through
// the library's exports, resuming after 12 and 22.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "hostlib.h"
#include "resume.h"

namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// The table file takes the set's name, so two sets in one directory may share a name only if, like
// fx-ascii, they have the same pairs.
fixture::CodeSetDef tableSet(const char *name, int kind, int width, fixture::Pairs pairs) {
    fixture::CodeSetDef s;
    s.name = name;
    s.kind = kind;
    s.byteNum = width;
    s.tableFile = std::string(name) + ".txt";
    s.pairs = std::move(pairs);
    return s;
}

// A user set has no table; a code keeps its offset from eudcStart. Source 0xF041 is offset 1 from
// 0xF040, so the target writes 0x7521 + 1 = 0x7522.
fixture::CodeSetDef userSet(const char *name, unsigned start, unsigned count) {
    fixture::CodeSetDef s;
    s.name = name;
    s.kind = 3;
    s.eudcStart = start;
    s.eudcCount = count;
    return s;
}

fixture::CharsetDef sameCharset(const char *name, std::vector<fixture::CodeSetDef> sets) {
    fixture::CharsetDef c;
    c.name = name;
    c.constRule = "constSAME";
    c.destRule = "destSAME";
    c.sets = std::move(sets);
    return c;
}

// fx-source: two-byte, one-byte, difference and user-defined sets.
// fx-target: shares the one-byte set; its two-byte set has an extra table of
// four-byte entries, written as two units; its user area lies elsewhere.
void writeFixture(const std::string &dir) {
    fixture::makeDir(dir);
    // 0x1B has no pair in this or another table, yet both conversions expect it in the output
    // unchanged.
    fixture::Pairs letters = {{0x0A, 0x0A}, {0x0D, 0x0D}, {0x20, 0x20}};
    for (std::uint32_t c = 'A'; c <= 'Z'; ++c) letters.push_back({c, c});
    fixture::CodeSetDef ascii = tableSet("fx-ascii", 1, 1, letters);
    fixture::CodeSetDef ext = tableSet("fx-ext", 2, 2, {{0x8740, 0x2460}});
    ext.basedOn = "fx-kanji";
    fixture::CodeSetDef jis = tableSet("fx-jis", 1, 2, {{0x2121, 0x3000}, {0x2341, 0xFF21}, {0x222E, 0x3013}});
    fixture::DsTable wide;
    wide.file = "fx-wide.txt";
    // The main pairs of fx-jis lack U+2460, so 0x8740 reaches the output through this table, as 12
    // 34 56 78.
    wide.pairs = {{0x12345678, 0x2460}};
    wide.byteNum = 4;
    jis.dsTables = {wide};
    fixture::writeCharset(
        dir, sameCharset("fx-source", {tableSet("fx-kanji", 1, 2, {{0x8140, 0x3000}, {0x8260, 0xFF21}, {0x889F, 0x4E9C}}),
                                       ascii, ext, userSet("fx-user", 0xF040, 0xBC)}));
    fixture::writeCharset(dir, sameCharset("fx-target", {ascii, jis, userSet("fx-user2", 0x7521, 0xBC)}));
}

// Letters, a two-byte character, a difference-set character that the target
// writes as a four-byte sequence, a user-defined character, CR LF, a control
// code, and U+4E9C which the target lacks.
const std::string kText = bytes({'A', 0x81, 0x40, 'B', 0x87, 0x40, 0xF0, 0x41, '\r', '\n', 0x82, 0x60,
                                 0x88, 0x9F, 0x1B, 'Z'});

class HostConvert : public ::testing::Test {
protected:
    // The charset files go into base2 beside the library copy, its default directory, so no test
    // sets a path. The fatal assertion keeps a test body from running with a null lib_.
    void SetUp() override {
        writeFixture(dir_.file("base2"));
        std::string error;
        lib_ = hostlib::loadCopy(dir_.path(), &error);
        ASSERT_TRUE(lib_) << error;
        host_ = {lib_->convert, lib_->termConvert};
    }

    // Binds the target first, then the source. The capitals in FX-Target check that names match in
    // any case. A failure here is only EXPECT, because ASSERT needs a function that returns void.
    CconvContext bind(ConvertOptions opts) {
        CconvContext ctx{};
        opts.dstBigEndian = 1;
        EXPECT_EQ(lib_->initConvert(&ctx, &opts, "FX-Target"), 0);
        SourceOptions src{1, 0, 0};
        EXPECT_EQ(lib_->chgCharset(&ctx, &src, "fx-source"), 0);
        return ctx;
    }

    // Declared before lib_ and so destroyed after it: the library is released before its directory
    // object goes.
    fixture::TempDir dir_;
    std::unique_ptr<hostlib::Library> lib_;
    resume::Host host_;
};

TEST_F(HostConvert, SameToSameResumesAfter12And22) {
    resume::Run one = resume::expectResumable(bind({}), host_, kText);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.termStatus, 0);
    EXPECT_EQ(one.output, bytes({'A', 0x21, 0x21, 'B', 0x12, 0x34, 0x56, 0x78, 0x75, 0x22, '\r', '\n',
                                 0x23, 0x41, 0x1B, 'Z'}));
    // The one stop is 23 for 0x889F, which fills bytes 12 and 13, so the position is 14, just past
    // it; the run then goes on with 0x1B.
    EXPECT_EQ(one.events, (std::vector<resume::Event>{{23, 14}}));
    EXPECT_EQ(one.decodedCount, 11);
    EXPECT_EQ(one.writtenCount, 11);
}

TEST_F(HostConvert, SubstituteAndLineEnds) {
    ConvertOptions opts{};
    opts.substitute = 1;
    opts.narrowSubstitute = ' ';
    opts.wideSubstitute = 0x3013;
    opts.foldNewlines = 1;
    opts.newlineForm = 3;
    // The added CR CR LF is a lone CR and a CR LF pair, so it folds to two newlines, each written
    // as LF. U+4E9C becomes U+3013, which fx-jis must hold (0x222E), and no 23 is reported.
    resume::Run one = resume::expectResumable(bind(opts), host_, kText + "\r\r\n");
    EXPECT_EQ(one.output, bytes({'A', 0x21, 0x21, 'B', 0x12, 0x34, 0x56, 0x78, 0x75, 0x22, '\n', 0x23, 0x41,
                                 0x22, 0x2E, 0x1B, 'Z', '\n', '\n'}));
    EXPECT_TRUE(one.events.empty());
}

TEST_F(HostConvert, UnknownNamesAndExactRoom) {
    CconvContext ctx{};
    EXPECT_EQ(lib_->initConvert(&ctx, nullptr, "no-such-charset"), 1);
    EXPECT_EQ(lib_->convert(&ctx), 1);
    ctx = bind({});
    // A failed change leaves fx-source bound: the conversion below still reads 0x8140 by its
    // table.
    EXPECT_EQ(lib_->chgCharset(&ctx, nullptr, "no-such-charset"), 1);
    // Exactly the room of "A" and one two-byte code: the third character waits.
    const std::string in = bytes({'A', 0x81, 0x40, 'B'});
    std::vector<unsigned char> input(in.begin(), in.end()), output(3);
    ctx.input = input.data();
    ctx.inputSize = 4;
    ctx.output = output.data();
    ctx.outputSize = 3;
    ctx.status = 0;
    EXPECT_EQ(lib_->convert(&ctx), 22);
    EXPECT_EQ(ctx.outputPos, 3);
    // B counts as read although it is not written, so a caller that resumes must not feed it
    // again.
    EXPECT_EQ(ctx.inputPos, 4);
    EXPECT_EQ(std::string(output.begin(), output.end()), bytes({'A', 0x21, 0x21}));
}

}  // namespace
