// Whole conversions through the conversion calls: each Japanese encoding to
// UTF-16 and back, split anywhere, through outputs of any size.
#include <gtest/gtest.h>

#include "japanese_fixture.h"

namespace {

using jpfix::bytes;
using jpfix::convert;
using jpfix::hex;
using jpfix::kUtf16;
using jpfix::utf16;

const std::string kEsc = "\x1B";

class JapaneseConvert : public jpfix::Model {};

struct Text {
    const char *charset;
    std::string bytes;  // every fixture character of the charset that has one form
};

const std::vector<Text> &texts() {
    static const std::vector<Text> all = {
        {"shift_jis", bytes({0x41, 0x5C, 0x7E, 0x0A, 0xB1, 0xA1, 0xDF, 0x82, 0xA0, 0x82, 0xA9, 0x81, 0x40, 0x88,
                             0x9F, 0xEA, 0xA4, 0x0D, 0x0A})},
        {"shift_jis-2004", bytes({0x41, 0xB1, 0x82, 0xF5, 0x82, 0xA0, 0x86, 0x71, 0x82, 0xA9, 0x81, 0x40, 0x87, 0x40, 0x88,
                                  0x9F, 0xF0, 0x40, 0xFC, 0xF7})},
        {"windows31j", bytes({0x41, 0xB1, 0x82, 0xA0, 0x87, 0x40, 0x87, 0x41, 0xFA, 0x40, 0xFC, 0xFC, 0xF0,
                              0x40, 0xF0, 0x9E, 0xEA, 0xA4})},
        {"euc-jp", bytes({0x41, 0x0A, 0x8E, 0xB1, 0x8E, 0xA1, 0xB0, 0xA1, 0xA4, 0xA2, 0xA1, 0xA1, 0xF4, 0xA6,
                          0x8F, 0xB0, 0xA1, 0x8F, 0xED, 0xE3})},
        {"euc-jis-2004", bytes({0x41, 0x8E, 0xB1, 0xA4, 0xF7, 0xA4, 0xA2, 0xA4, 0xAB, 0xA1, 0xA1, 0xAB, 0xD2, 0xAD, 0xA1,
                                0x8F, 0xA1, 0xA1, 0x8F, 0xFE, 0xF9})},
        {"euc-jp-fix", bytes({0x00, 0x41, 0x00, 0xB1, 0xB0, 0xA1, 0xA4, 0xA2, 0xB0, 0x21, 0xED, 0x63, 0x00, 0x0A})},
        {"iso-2022-jp", kEsc + "(BAB" + kEsc + "$B$\"0!" + kEsc + "(J\\~" + kEsc + "$@0\"" + kEsc + "(BC\n"},
        {"iso-2022-jp-2004", kEsc + "$(Q$\"!!0!$w" + kEsc + "$(P!!~y" + kEsc + "(BA\r\n"},
        {"oasys_win", bytes({0x41, 0xB1, 0x82, 0xA0, 0x87, 0x40, 0xEA, 0xA4})},
        // Its encode row is SAME: only the two-byte JIS C 6226 codes keep their form.
        {"oasys_online", bytes({0x30, 0x22, 0x30, 0x22})},
    };
    return all;
}

TEST_F(JapaneseConvert, ToUnicodeAndBackByteIdentical) {
    for (const Text &t : texts()) {
        SCOPED_TRACE(t.charset);
        const jpfix::Conversion there = convert(t.charset, kUtf16, t.bytes);
        ASSERT_EQ(there.failure, "");
        const jpfix::Conversion back = convert(kUtf16, t.charset, there.output);
        ASSERT_EQ(back.failure, "");
        EXPECT_EQ(hex(back.output), hex(t.bytes));
    }
}

// The input arriving in two parts at any point, and outputs of every size
// from the smallest that takes an escape sequence: always the same bytes.
TEST_F(JapaneseConvert, EverySplitAndRoom) {
    for (const Text &t : texts()) {
        SCOPED_TRACE(t.charset);
        const jpfix::Conversion whole = convert(t.charset, kUtf16, t.bytes);
        ASSERT_EQ(whole.failure, "");
        for (std::size_t split = 0; split <= t.bytes.size(); ++split) {
            const jpfix::Conversion part = convert(t.charset, kUtf16, t.bytes, split);
            EXPECT_EQ(part.failure, "") << "split " << split;
            EXPECT_EQ(hex(part.output), hex(whole.output)) << "split " << split;
            EXPECT_EQ(part.decoded, whole.decoded) << "split " << split;
        }
        for (std::size_t room = 5; room <= t.bytes.size() + 1; ++room) {
            const jpfix::Conversion back = convert(kUtf16, t.charset, whole.output, std::string::npos, room);
            EXPECT_EQ(back.failure, "") << "room " << room;
            EXPECT_EQ(hex(back.output), hex(t.bytes)) << "room " << room;
            const jpfix::Conversion there = convert(t.charset, kUtf16, t.bytes, std::string::npos, room);
            EXPECT_EQ(hex(there.output), hex(whole.output)) << "room " << room;
        }
    }
}

// Between Japanese encodings a code of a shared set is taken over as it is;
// JIS X 0213 pairs of base and mark stay one character.
TEST_F(JapaneseConvert, BetweenJapaneseEncodings) {
    struct Case {
        const char *from, *to;
        std::string in, out;
        const char *failure;
    } cases[] = {
        {"shift_jis", "euc-jp", bytes({0x82, 0xA0, 0xB1, 0x88, 0x9F}), bytes({0xA4, 0xA2, 0x8E, 0xB1, 0xB0, 0xA1}), ""},
        {"euc-jp", "windows31j", bytes({0xA4, 0xA2, 0x8E, 0xB1}), bytes({0x82, 0xA0, 0xB1}), ""},
        {"euc-jp", "iso-2022-jp", bytes({0x41, 0xA4, 0xA2, 0x42}), kEsc + "(BA" + kEsc + "$B$\"" + kEsc + "(BB", ""},
        {"euc-jp", "euc-jp-fix", bytes({0x41, 0xA4, 0xA2, 0x8F, 0xB0, 0xA1}), bytes({0x00, 0x41, 0xA4, 0xA2, 0xB0, 0x21}), ""},
        {"shift_jis-2004", "shift_jis-2004", bytes({0x82, 0xF5, 0x41}), bytes({0x82, 0xF5, 0x41}), ""},
        {"shift_jis-2004", "euc-jis-2004", bytes({0x82, 0xF5, 0xF0, 0x40}), bytes({0xA4, 0xF7, 0x8F, 0xA1, 0xA1}), ""},
        {"euc-jis-2004", "shift_jis-2004", bytes({0xA4, 0xF7}), bytes({0x82, 0xF5}), ""},
        {"euc-jis-2004", "iso-2022-jp-2004", bytes({0xA4, 0xF7, 0x8F, 0xA1, 0xA1}),
         kEsc + "$(Q$w" + kEsc + "$(P!!" + kEsc + "(B", ""},
        {"shift_jis-2004", kUtf16, bytes({0x82, 0xF5}), utf16({0x304B, 0x309A}), ""},
        {"euc-jis-2004", kUtf16, bytes({0xA4, 0xF7}), utf16({0x304B, 0x309A}), ""},
        {"iso-2022-jp-2004", kUtf16, kEsc + "$(Q$w", utf16({0x304B, 0x309A}), ""},
        // No single code and no code for the mark: the pair is unmappable.
        {"shift_jis-2004", "shift_jis", bytes({0x82, 0xF5}), "", "status 23 at 2"},
        // A user-defined character keeps its place in the private use area.
        {"windows31j", "oasys_win", bytes({0xF0, 0x40}), "", "status 23 at 2"},
        {"windows31j", "windows31j", bytes({0xF0, 0x40, 0xF0, 0x9E}), bytes({0xF0, 0x40, 0xF0, 0x9E}), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to + ": " + hex(c.in));
        const jpfix::Conversion r = convert(c.from, c.to, c.in);
        EXPECT_EQ(r.failure, c.failure);
        if (!*c.failure) {
            EXPECT_EQ(hex(r.output), hex(c.out));
        }
    }
}

// With substitution on, an unmappable pair is replaced whole.
TEST_F(JapaneseConvert, SubstituteReplacesAWholePair) {
    CconvContext ctx{};
    ConvertOptions opts{};
    opts.dstBigEndian = 1;
    opts.substitute = 1;
    opts.narrowSubstitute = 0x3F;
    opts.wideSubstitute = 0x3000;
    ASSERT_EQ(cconvInitConvert(&ctx, &opts, "shift_jis"), 0);
    SourceOptions src{1, 0, 0};
    ASSERT_EQ(cconvChgCharset(&ctx, &src, "shift_jis-2004"), 0);
    const std::string in = bytes({0x82, 0xF5, 0x41});
    unsigned char out[8];
    ctx.input = reinterpret_cast<const unsigned char *>(in.data());
    ctx.inputSize = std::int32_t(in.size());
    ctx.output = out;
    ctx.outputSize = sizeof out;
    EXPECT_EQ(cconvConvert(&ctx), CCONV_DONE);
    EXPECT_EQ(hex(std::string(reinterpret_cast<char *>(out), std::size_t(ctx.outputPos))),
              hex(bytes({0x81, 0x40, 0x41})));
}

// With skipping on, a rejected lead byte goes and the byte after it is read.
TEST_F(JapaneseConvert, SkipInvalidMovesOneByte) {
    struct Case {
        const char *charset;
        std::string in;
        std::string out;
    } cases[] = {
        {"shift_jis", bytes({0x81, 0x7F, 0x41}), utf16({0x7F, 0x41})},
        {"euc-jp", bytes({0x8E, 0x41, 0xB0, 0xA1}), utf16({0x41, 0x4E9C})},
        {"iso-2022-jp", kEsc + "(IA", utf16({0x28, 0x49, 0x41})},
        {"oasys_online", bytes({0x0D, 0x0A, 0x30, 0x22}), utf16({0x5516})},
    };
    for (const auto &c : cases) {
        CconvContext ctx{};
        ConvertOptions opts{};
        opts.dstBigEndian = 1;
        ASSERT_EQ(cconvInitConvert(&ctx, &opts, kUtf16), 0);
        SourceOptions src{1, 0, 1};
        ASSERT_EQ(cconvChgCharset(&ctx, &src, c.charset), 0);
        unsigned char out[64];
        ctx.input = reinterpret_cast<const unsigned char *>(c.in.data());
        ctx.inputSize = std::int32_t(c.in.size());
        ctx.output = out;
        ctx.outputSize = sizeof out;
        EXPECT_EQ(cconvConvert(&ctx), CCONV_DONE) << c.charset;
        EXPECT_EQ(hex(std::string(reinterpret_cast<char *>(out), std::size_t(ctx.outputPos))), hex(c.out))
            << c.charset;
    }
}

}  // namespace
