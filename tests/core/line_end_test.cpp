// Line-end folding: CR, LF, CR LF, U+2028 and U+2029 each become one line
// end of the chosen form, in one-byte and two-byte destinations.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model_builder.h"

namespace {

class LineEnds : public model::FreshStore {
protected:
    void SetUp() override {
        FreshStore::SetUp();
        ASSERT_TRUE(model::addCharset("one", {model::plain("one-byte")}));
        ASSERT_TRUE(model::addCharset("two", {model::plain("two-byte", 2)}));
    }

    // Converts code points given one unit each in the source's width, into
    // exactly the room of `want`; gives the destination's units back as
    // numbers (big-endian on both sides).
    std::vector<std::uint32_t> convert(const char *src, const char *dst, int fold, int form,
                                       const std::vector<std::uint32_t> &text,
                                       const std::vector<std::uint32_t> &want) {
        unsigned inWidth = std::string(src) == "one" ? 1 : 2;
        unsigned outWidth = std::string(dst) == "one" ? 1 : 2;
        ConvertOptions opts{};
        opts.dstBigEndian = 1;
        opts.foldNewlines = fold;
        opts.newlineForm = form;
        CconvContext ctx{};
        EXPECT_EQ(cconvInitConvert(&ctx, &opts, dst), 0);
        SourceOptions srcOpts{1, 0, 0};
        EXPECT_EQ(cconvChgCharset(&ctx, &srcOpts, src), 0);
        std::vector<unsigned char> in;
        for (std::uint32_t u : text) {
            if (inWidth == 2) in.push_back(static_cast<unsigned char>(u >> 8));
            in.push_back(static_cast<unsigned char>(u));
        }
        std::vector<unsigned char> out(want.size() * outWidth);
        ctx.input = in.data();
        ctx.inputSize = std::int32_t(in.size());
        ctx.output = out.data();
        ctx.outputSize = std::int32_t(out.size());
        EXPECT_EQ(cconvConvert(&ctx), 0);
        std::vector<std::uint32_t> units;
        for (std::int32_t i = 0; i + std::int32_t(outWidth) <= ctx.outputPos; i += std::int32_t(outWidth))
            units.push_back(outWidth == 1 ? out[std::size_t(i)] : (out[std::size_t(i)] << 8) | out[std::size_t(i) + 1]);
        EXPECT_EQ(ctx.writtenCount, std::int32_t(units.size())) << "one count per unit";
        return units;
    }
};

using Units = std::vector<std::uint32_t>;
constexpr std::uint32_t CR = 13, LF = 10, LS = 0x2028, PS = 0x2029;

TEST_F(LineEnds, EveryFormInBothWidths) {
    // Each line end of the input, and a CR LF pair, becomes one line end.
    const Units twoByteText = {'a', CR, LF, 'b', CR, 'c', LF, 'd', LS, 'e', PS, 'f', CR, CR, LF, LF};
    const Units oneByteText = {'a', CR, LF, 'b', CR, 'c', LF, 'd', CR, CR, LF, LF};
    struct Case {
        int form;
        Units oneByteEnd, twoByteEnd;
    } cases[] = {
        {0, {CR, LF}, {CR, LF}},
        {1, {CR, LF}, {CR, LF}},
        {2, {CR}, {CR}},
        {3, {LF}, {LF}},
        {4, {CR, LF}, {LS}},
        {5, {CR, LF}, {PS}},
        {6, {CR, LF}, {CR, LF}},
        {-1, {CR, LF}, {CR, LF}},
    };
    for (const Case &c : cases) {
        for (const char *src : {"one", "two"}) {
            for (const char *dst : {"one", "two"}) {
                SCOPED_TRACE(std::string("form ") + std::to_string(c.form) + ", " + src + " to " + dst);
                const Units &text = std::string(src) == "one" ? oneByteText : twoByteText;
                const Units &end = std::string(dst) == "one" ? c.oneByteEnd : c.twoByteEnd;
                Units want;
                // Everything but letters is a line end; a CR LF pair is one.
                for (std::size_t i = 0; i < text.size(); ++i) {
                    if (text[i] >= 'a' && text[i] <= 'z') {
                        want.push_back(text[i]);
                    } else if (!(text[i] == LF && i > 0 && text[i - 1] == CR)) {
                        want.insert(want.end(), end.begin(), end.end());
                    }
                }
                EXPECT_EQ(convert(src, dst, 1, c.form, text, want), want);
            }
        }
    }
}

TEST_F(LineEnds, WithoutFoldingTheyPassUnchanged) {
    const Units text = {'a', CR, LF, 'b', LS, CR, CR};
    EXPECT_EQ(convert("two", "two", 0, 3, text, text), text);
}

// Two units of a line end go out whole or not at all.
TEST_F(LineEnds, HalfWrittenLineEndIsTakenBack) {
    for (const char *dst : {"one", "two"}) {
        SCOPED_TRACE(dst);
        unsigned width = std::string(dst) == "one" ? 1 : 2;
        ConvertOptions opts{};
        opts.dstBigEndian = 1;
        opts.foldNewlines = 1;
        opts.newlineForm = 0;
        CconvContext ctx{};
        ASSERT_EQ(cconvInitConvert(&ctx, &opts, dst), 0);
        ASSERT_EQ(cconvChgCharset(&ctx, nullptr, "one"), 0);
        const unsigned char in[] = {'a', LF};
        ctx.input = in;
        ctx.inputSize = 2;
        // Room for 'a' and the CR, not for the LF.
        auto room = std::make_unique<unsigned char[]>(2 * width);
        ctx.output = room.get();
        ctx.outputSize = std::int32_t(2 * width);
        EXPECT_EQ(cconvConvert(&ctx), 22);
        EXPECT_EQ(ctx.outputPos, std::int32_t(width));
        EXPECT_EQ(ctx.writtenCount, 1);
        EXPECT_EQ(ctx.inputPos, 2);
        // The host takes the output away and gives exactly the room the line end needs.
        auto next = std::make_unique<unsigned char[]>(2 * width);
        ctx.output = next.get();
        ctx.outputPos = 0;
        EXPECT_EQ(cconvConvert(&ctx), 0);
        ASSERT_EQ(ctx.outputPos, std::int32_t(2 * width));
        EXPECT_EQ(next[width - 1], CR);
        EXPECT_EQ(next[2 * width - 1], LF);
        EXPECT_EQ(ctx.writtenCount, 3);
    }
}

}  // namespace
