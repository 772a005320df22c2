// Resumption: a SAME conversion given its input in pieces of every size and
// its output room in every size gives what one call gives.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "model_builder.h"
#include "resume.h"

namespace {

const resume::Host kCore{cconvConvert, cconvTermConvert};
const resume::Host kCoreLastPieceFinal{cconvConvert, cconvTermConvert, 1, false, true};

class Resume : public model::FreshStore {
protected:
    void SetUp() override {
        FreshStore::SetUp();
        using model::mapped;
        model::SetDef dbcs = mapped("dbcs", 2, {{0x8140, 0x3000}, {0x8260, 0xFF21}});
        model::SetDef sbcs = mapped("sbcs", 1, {{0x41, 'A'}, {0x42, 'B'}, {0x0D, 13}, {0x0A, 10}, {0x3F, '?'}});
        ASSERT_TRUE(model::addCharset("mixed", {dbcs, sbcs, mapped("src-extra", 2, {{0x9000, 0x4E9C}}),
                                                model::userDefined("udc", 2, 0xF040, 0xBC)}));
        // The destination shares dbcs, has its user area elsewhere and lacks U+4E9C.
        ASSERT_TRUE(model::addCharset(
            "dst", {mapped("dst-narrow", 1, {{0x41, 'A'}, {0x42, 'B'}, {0x0D, 13}, {0x0A, 10}, {0x3F, '?'}}), dbcs,
                    mapped("dst-wide", 2, {{0x2121, 0x3000}, {0x222E, 0x3013}}),
                    model::userDefined("dst-udc", 2, 0x7521, 0xBC)}));
        ASSERT_TRUE(model::addCharset("units", {model::plain("units16", 2)}));
        ASSERT_TRUE(model::addCharset("bytes", {model::plain("bytes8")}));
    }

    CconvContext bind(const char *src, const char *dst, ConvertOptions opts = {},
                      SourceOptions srcOpts = {1, 0, 0}) {
        CconvContext ctx{};
        opts.dstBigEndian = 1;
        EXPECT_EQ(cconvInitConvert(&ctx, &opts, dst), 0);
        EXPECT_EQ(cconvChgCharset(&ctx, &srcOpts, src), 0);
        return ctx;
    }
};

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// One-byte, two-byte, user-defined and control characters, a CR LF and the
// unmappable 0x9000; 0x81, 0x90 and 0xF0 start two-byte codes.
const std::string kMixed =
    bytes({'A', 0x81, 0x40, 'B', 0xF0, 0x41, 0x1B, '\r', '\n', 0x82, 0x60, 0x90, 0x00, 'A', 0x81, 0x40});

TEST_F(Resume, MixedWidthsGiveUpUnmappable) {
    resume::Run one = resume::expectResumable(bind("mixed", "dst"), kCore, kMixed);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.termStatus, 0);
    EXPECT_EQ(one.output, bytes({'A', 0x81, 0x40, 'B', 0x75, 0x22, 0x1B, '\r', '\n', 0x82, 0x60, 'A', 0x81, 0x40}));
    EXPECT_EQ(one.events, (std::vector<resume::Event>{{23, 13}}));
}

TEST_F(Resume, SubstitutesAndFoldedLineEnds) {
    ConvertOptions opts{};
    opts.substitute = 1;
    opts.wideSubstitute = 0x3013;
    opts.narrowSubstitute = '?';
    opts.foldNewlines = 1;
    opts.newlineForm = 0;
    resume::Run one = resume::expectResumable(bind("mixed", "dst", opts), kCore, kMixed + "\r\rA\n");
    EXPECT_EQ(one.output, bytes({'A', 0x81, 0x40, 'B', 0x75, 0x22, 0x1B, '\r', '\n', 0x82, 0x60, 0x22, 0x2E,
                                 'A', 0x81, 0x40, '\r', '\n', '\r', '\n', 'A', '\r', '\n'}));
    EXPECT_TRUE(one.events.empty());
}

TEST_F(Resume, InvalidBytes) {
    const std::string text = bytes({'A', 0xF0, 0xFC, 'B'});
    // The host moves on one byte at a time; 0xFC does not start a character either.
    resume::Run one = resume::expectResumable(bind("mixed", "dst"), kCore, text);
    EXPECT_EQ(one.output, "AB");
    EXPECT_EQ(one.events, (std::vector<resume::Event>{{13, 1}, {13, 2}}));
    // Or the library skips both bytes.
    one = resume::expectResumable(bind("mixed", "dst", {}, {1, 0, 1}), kCore, text);
    EXPECT_EQ(one.output, "AB");
    EXPECT_TRUE(one.events.empty());
}

// Two-byte units: a piece that ends inside the LF of a CR LF must not turn the
// pair into two line ends, also when the host gives the LF's piece as the
// final one, and a CR LF written as two units must not count a unit that was
// taken back.
TEST_F(Resume, LineEndsOfTwoByteUnits) {
    const std::string text = bytes({0, 'A', 0, '\r', 0, '\n', 0, 'B', 0, '\r', 0, '\r', 0, '\n', 0x20, 0x28, 0, '\n'});
    for (int form : {0, 2, 3, 4}) {
        SCOPED_TRACE(form);
        ConvertOptions opts{};
        opts.foldNewlines = 1;
        opts.newlineForm = form;
        for (const char *dst : {"units", "bytes"}) {
            SCOPED_TRACE(dst);
            for (const resume::Host &host : {kCore, kCoreLastPieceFinal}) {
                resume::Run one = resume::expectResumable(bind("units", dst, opts), host, text);
                EXPECT_EQ(one.decodedCount, 9);
            }
        }
    }
}

TEST_F(Resume, InputEndingInsideACharacter) {
    const std::string text = bytes({'A', 0x81, 0x40, 0x81});
    resume::Run one = resume::expectResumable(bind("mixed", "dst"), kCore, text);
    EXPECT_EQ(one.status, 12);
    EXPECT_EQ(one.output, "A\x81\x40");
}

}  // namespace
