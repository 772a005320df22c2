// JIS X 0213 combining pairs (a base and a combining mark in Unicode, one
// code in the JIS X 0213 forms) through the exports on the shipped base2/:
// the result must not depend on where the host splits its input or how much
// output room it gives, and a base at the very end is written alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base2_env.h"
#include "resume.h"
#include "unicode_text.h"

namespace {

using unitext::Cps;

const std::string kEsc = "\x1B";

struct Source {
    const char *charset;
    const char *form;  // for unitext::encode
};
const Source kSources[] = {{"utf-8", "utf-8"}, {"utf-16", "utf-16"}, {"iso-10646-ucs-4", "ucs-4"}};

struct Destination {
    const char *charset;
    std::string pairAlone;  // か゚ and nothing else, final call included
    std::string baseAlone;  // か
};
const Destination kDestinations[] = {
    {"shift_jis-2004", "\x82\xF5", "\x82\xA9"},
    {"euc-jis-2004", "\xA4\xF7", "\xA4\xAB"},
    {"iso-2022-jp-2004", kEsc + "$(Q$w" + kEsc + "(B", kEsc + "$(Q$+" + kEsc + "(B"},
};

// Bases that combine (か゚, ɔ́, æ̀, ˩˥ and ˥˩ back to back), bases that do
// not (か before あ, き before か), a mark alone after a character that is no
// base (unmappable: the host goes on), and a base at the very end.
const Cps kTexts[] = {
    {0x304B, 0x309A},
    {0x304B},
    {'a', 0x304B, 0x309A, 0x304B, 0x3042, 0x304D, 0x304B, 0x309A, 'z'},
    {0x0254, 0x0301, 0x00E6, 0x0300, 0x02E9, 0x02E5, 0x02E5, 0x02E9, 0x30C8},
    {0x3042, 0x309A, 0x30AB, 0x309A, 0x31F7},
};

class Pairs : public base2::ShippedSuite {
protected:
    CconvContext bind(const Source &src, const Destination &dst) {
        CconvContext ctx{};
        ConvertOptions opts{};
        opts.dstBigEndian = 1;
        EXPECT_EQ(lib().initConvert(&ctx, &opts, dst.charset), 0);
        SourceOptions so{1, 0, 0};
        EXPECT_EQ(lib().chgCharset(&ctx, &so, src.charset), 0);
        return ctx;
    }
};

// Both ways to give the final piece: after the last 12, or with the last piece.
TEST_F(Pairs, SameAtEverySplitAndRoom) {
    for (bool lastPieceFinal : {false, true}) {
        const resume::Host host{lib().convert, lib().termConvert, 1, false, lastPieceFinal};
        for (const Source &src : kSources) {
            for (const Destination &dst : kDestinations) {
                for (const Cps &cps : kTexts) {
                    SCOPED_TRACE(std::string(src.charset) + " -> " + dst.charset + ", text " +
                                 std::to_string(&cps - kTexts) + (lastPieceFinal ? ", 31 with the last piece" : ""));
                    const resume::Run one =
                        resume::expectResumable(bind(src, dst), host, unitext::encode(src.form, cps, true));
                    EXPECT_EQ(one.status, 0);  // a 12 from the final piece would be a text cut short
                    EXPECT_EQ(one.termStatus, 0);
                    if (&cps == kTexts) {
                        EXPECT_EQ(one.output, dst.pairAlone);
                    } else if (&cps == kTexts + 1) {
                        EXPECT_EQ(one.output, dst.baseAlone);
                    }
                    // The only unmappable character is the mark alone.
                    EXPECT_EQ(one.events.size(), &cps == kTexts + 4 ? 1u : 0u) << resume::hexBytes(one.output);
                }
            }
        }
    }
}

// The split that the fault showed: か ends one piece and ゚ begins the next.
TEST_F(Pairs, BaseEndsAPieceMarkBeginsTheNext) {
    for (const Source &src : kSources) {
        SCOPED_TRACE(src.charset);
        const std::string ka = unitext::encode(src.form, {0x304B}, true);
        const std::string mark = unitext::encode(src.form, {0x309A}, true);
        CconvContext ctx = bind(src, kDestinations[0]);
        unsigned char out[16];
        ctx.output = out;
        ctx.outputSize = sizeof out;
        ctx.input = reinterpret_cast<const unsigned char *>(ka.data());
        ctx.inputSize = std::int32_t(ka.size());
        EXPECT_EQ(lib().convert(&ctx), CCONV_NEED_INPUT);
        EXPECT_EQ(ctx.inputPos, 0);
        EXPECT_EQ(ctx.codePoint, 0x304Bu);  // the hint: a whole character waits
        EXPECT_EQ(ctx.outputPos, 0);
        const std::string both = ka + mark;
        ctx.input = reinterpret_cast<const unsigned char *>(both.data());
        ctx.inputSize = std::int32_t(both.size());
        EXPECT_EQ(lib().convert(&ctx), CCONV_DONE);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(out), std::size_t(ctx.outputPos)), "\x82\xF5");
    }
}

// A pair where the destination has no single code for it: the mark goes as a
// code of the base's set or the pair is unmappable, never as a truncated
// code point (U+0300 once came out of iso-8859-1 as a NUL byte).
TEST_F(Pairs, DestinationsWithoutThePairWriteNoHalfOfIt) {
    struct Case {
        const char *charset;
        int substitute;
        int status;          // of the first call
        std::string output;  // after it
    };
    const Case cases[] = {
        {"iso-8859-1", 0, CCONV_UNMAPPABLE, "a"},
        {"iso-8859-1", 1, CCONV_DONE, "a?z"},
        {"shift_jis", 0, CCONV_UNMAPPABLE, "a"},
    };
    const std::string text = unitext::encode("utf-8", {'a', 0x00E6, 0x0300, 'z'}, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.charset) + (c.substitute ? " with substitution" : ""));
        CconvContext ctx{};
        ConvertOptions opts{};
        opts.substitute = c.substitute;
        ASSERT_EQ(lib().initConvert(&ctx, &opts, c.charset), 0);
        ASSERT_EQ(lib().chgCharset(&ctx, nullptr, "utf-8"), 0);
        unsigned char out[16];
        ctx.output = out;
        ctx.outputSize = sizeof out;
        ctx.input = reinterpret_cast<const unsigned char *>(text.data());
        ctx.inputSize = std::int32_t(text.size());
        EXPECT_EQ(lib().convert(&ctx), c.status);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(out), std::size_t(ctx.outputPos)), c.output);
    }
}

}  // namespace
