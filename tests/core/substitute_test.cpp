// Substitution: the search of cconvInitConvert with its fallbacks, and the
// narrow or wide substitute that the loop fills in for an unmappable character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_builder.h"

namespace {

constexpr std::uint32_t kGeta = 0x3013, kFullEqual = 0xFF1D;

// Destinations of one narrow and one wide set that differ in which of the
// fallback characters they hold.
class Substitute : public model::FreshStore {
protected:
    void SetUp() override {
        FreshStore::SetUp();
        model::SetDef narrow = model::mapped("narrow", 1, {{0x41, 'A'}, {0x3F, '?'}});
        auto wide = [](const char *name, model::Pairs pairs) {
            pairs.push_back({0x8140, 0x3000});
            return model::mapped(name, 2, pairs);
        };
        ASSERT_TRUE(model::addCharset("all", {narrow, wide("wide-all", {{0x81AC, kGeta}, {0x8181, kFullEqual}})}));
        ASSERT_TRUE(model::addCharset("no-geta", {narrow, wide("wide-no-geta", {{0x8181, kFullEqual}})}));
        ASSERT_TRUE(model::addCharset("neither", {narrow, wide("wide-neither", {})}));
        ASSERT_TRUE(model::addCharset("tableless", {model::plain("plain", 2)}));
        // Sources: one byte per character, or two; 0xA5 and 0x0100 are the
        // cases where the code's width and the code point's disagree.
        ASSERT_TRUE(model::addCharset(
            "src", {model::mapped("src-wide", 2, {{0x0100, 0xE9}, {0x3042, 0x3042}}),
                    model::mapped("src-narrow", 1, {{0x41, 'A'}, {0xA5, 0x4E00}, {0xE9, 0xE9}})}));
    }
};

TEST_F(Substitute, SearchAndFallbacks) {
    struct Case {
        const char *dst;
        std::uint16_t narrow, wide;             // given in the options
        std::uint16_t narrowAfter, wideAfter;   // the options after the search
        std::uint32_t narrowCode, wideCode;
        const char *narrowSet, *wideSet;        // null: none found
    } cases[] = {
        {"all", 'A', 0x3000, 'A', 0x3000, 0x41, 0x8140, "narrow", "wide-all"},
        // The first search cannot find a wide 0: U+3013 follows, and the narrow
        // code already found stays although the option now names '?'.
        {"all", 'A', 0, '?', kGeta, 0x41, 0x81AC, "narrow", "wide-all"},
        {"no-geta", 'A', 0, '?', kFullEqual, 0x41, 0x8181, "narrow", "wide-no-geta"},
        // Last U+003F for both, stored only: the '?' of the narrow set is not looked up.
        {"neither", 0, 0, '?', '?', 0x3F, 0, "narrow", nullptr},
        // A wide code found early stays while the search goes on for the narrow one.
        {"neither", 'B', 'A', '?', kGeta, 0x3F, 0x41, "narrow", "narrow"},
        // Tables that are not loaded map every code point to itself.
        {"tableless", 'A', 0, '?', kGeta, 'A', kGeta, "plain", "plain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dst) + " narrow " + std::to_string(c.narrow) + " wide " +
                     std::to_string(c.wide));
        CconvContext ctx{};
        ConvertOptions opts{};
        opts.substitute = 1;
        opts.narrowSubstitute = c.narrow;
        opts.wideSubstitute = c.wide;
        ASSERT_EQ(cconvInitConvert(&ctx, &opts, c.dst), 0);
        EXPECT_EQ(ctx.options.narrowSubstitute, c.narrowAfter);
        EXPECT_EQ(ctx.options.wideSubstitute, c.wideAfter);
        EXPECT_EQ(ctx.narrowSubstCode, c.narrowCode);
        EXPECT_EQ(ctx.wideSubstCode, c.wideCode);
        auto expectSet = [](const char *name, std::int32_t id, std::uint16_t kind, std::uint16_t width) {
            const CodeSet *set = name ? findById<CodeSet>(ruleStore().codeSets, charsetIdOfCopy(name)) : nullptr;
            EXPECT_EQ(id, set ? set->id : 0);
            EXPECT_EQ(kind, set ? set->kind : 0);
            EXPECT_EQ(width, set ? set->byteNum : 0);
        };
        expectSet(c.narrowSet, ctx.narrowSubstSetId, ctx.narrowSubstSetKind, ctx.narrowSubstWidth);
        expectSet(c.wideSet, ctx.wideSubstSetId, ctx.wideSubstSetKind, ctx.wideSubstWidth);
    }
}

TEST_F(Substitute, NoSearchWithoutTheOption) {
    CconvContext ctx{};
    ConvertOptions opts{};
    opts.narrowSubstitute = 'A';
    opts.wideSubstitute = 0;
    ASSERT_EQ(cconvInitConvert(&ctx, &opts, "all"), 0);
    EXPECT_EQ(ctx.narrowSubstCode, 0u);
    EXPECT_EQ(ctx.wideSubstCode, 0u);
    EXPECT_EQ(ctx.options.wideSubstitute, 0);
}

TEST_F(Substitute, NarrowOrWideBySourceCode) {
    struct Case {
        const char *what;
        const char *dst;
        std::string in;      // big-endian source bytes
        std::uint16_t wideSubstitute;
        std::string out;     // big-endian destination bytes
        int written;
    } cases[] = {
        {"wide code", "all", std::string("\x30\x42", 2), 0x3000, "\x81\x40", 1},
        {"narrow code", "all", "\xE9", 0x3000, "?", 1},
        // The code's width decides, not the code point's.
        {"narrow code, wide code point", "all", "\xA5", 0x3000, "?", 1},
        {"wide code, narrow code point", "all", std::string("\x01\x00", 2), 0x3000, "\x81\x40", 1},
        // No wide substitute found: written with width 0, the conversion goes on.
        {"wide substitute of code 0", "neither", std::string("\x30\x42" "A", 3), 0x4E00, "A", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CconvContext ctx{};
        ConvertOptions opts{};
        opts.substitute = 1;
        opts.dstBigEndian = 1;
        opts.narrowSubstitute = '?';
        opts.wideSubstitute = c.wideSubstitute;
        ASSERT_EQ(cconvInitConvert(&ctx, &opts, c.dst), 0);
        SourceOptions src{1, 0, 0};
        ASSERT_EQ(cconvChgCharset(&ctx, &src, "src"), 0);
        std::vector<unsigned char> in(c.in.begin(), c.in.end());
        std::vector<unsigned char> out(c.out.size());
        ctx.input = in.data();
        ctx.inputSize = std::int32_t(in.size());
        ctx.output = out.empty() ? nullptr : out.data();
        ctx.outputSize = std::int32_t(out.size());
        EXPECT_EQ(cconvConvert(&ctx), 0);
        EXPECT_EQ(std::string(out.begin(), out.begin() + ctx.outputPos), c.out);
        EXPECT_EQ(ctx.writtenCount, c.written);
    }
}

TEST_F(Substitute, WithoutTheOptionTheCharacterIsGivenUp) {
    CconvContext ctx{};
    ASSERT_EQ(cconvInitConvert(&ctx, nullptr, "all"), 0);
    ASSERT_EQ(cconvChgCharset(&ctx, nullptr, "src"), 0);
    const unsigned char in[] = {0xA5, 'A'};
    unsigned char out[1];
    ctx.input = in;
    ctx.inputSize = 2;
    ctx.output = out;
    ctx.outputSize = 1;
    EXPECT_EQ(cconvConvert(&ctx), 23);
    EXPECT_EQ(ctx.inputPos, 1);
    EXPECT_EQ(ctx.outputPos, 0);
    EXPECT_EQ(cconvConvert(&ctx), 0) << "the next call goes on with the next character";
    EXPECT_EQ(out[0], 'A');
}

}  // namespace
