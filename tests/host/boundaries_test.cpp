// Buffer boundaries through the real library: every input and output buffer
// ends at a protected page, so a read or write past its end crashes. Inputs
// end inside every multi-byte form of every charset; outputs have an exact
// room of 0 to 8 bytes per call (an ISO-2022-JP escape sequence at the end
// of the output included), and what they give together must equal the
// result with ample room.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base2_env.h"
#include "guarded.h"
#include "charset_list.h"

namespace {

using Text = std::vector<std::uint32_t>;


// One character of each kind the charsets have: ASCII and line ends, kana,
// half-width kana, JIS X 0208 and 0212 kanji, a JIS X 0213 pair and a plane-2
// character, NEC and IBM extensions, Hangul, Chinese, Latin-1, a supplementary
// character, with ASCII between them (so that escape sequences switch back).
const Text kText = {'A', 0x0D, 0x0A, 0x3042, 0x30A2, 0xFF71, 'b', 0x6F22, 0x5B57, 0x4E02, 'c',
                    0x304B, 0x309A, 0x2000B, 0x2460, 0x2170, 0xD55C, 0x4EEC, 0x5011, 0x00E9,
                    0x20AC, 0x1F600, 'z', 0x3000};

struct Options {
    bool skip = false, substitute = true, mark = false;
    std::int32_t references = 0;
};

struct Outcome {
    std::string out;
    int status = 0;
};

// Converts bytes as a host does, giving each call exactly `room` bytes of
// output in a fresh guarded buffer; a call that could write nothing gets one
// call with room to spare. A 13 that comes back at the same place is skipped
// by the host (the Japanese rules step over a rejected byte themselves, the
// others leave inputPos at it).
Outcome convert(hostlib::Library &lib, const char *from, const char *to, const std::string &bytes,
                std::size_t room, const Options &o) {
    CconvContext ctx{};
    ConvertOptions opts{};
    opts.dstBigEndian = 1;
    opts.substitute = o.substitute;
    opts.dstWriteMark = o.mark;
    opts.referenceMode = o.references;
    SourceOptions src{1, 0, o.skip ? 1 : 0};
    Outcome r;
    if (lib.initConvert(&ctx, &opts, to) != 0 || lib.chgCharset(&ctx, &src, from) != 0) {
        ADD_FAILURE() << from << " -> " << to << " does not bind";
        return r;
    }
    guarded::Buffer in(bytes);
    ctx.input = in.data();
    ctx.inputSize = std::int32_t(in.size());
    std::size_t give = room;
    auto call = [&](decltype(lib.convert) fn) {
        guarded::Buffer out(give, 0xA5);
        ctx.output = out.data();
        ctx.outputPos = 0;
        ctx.outputSize = std::int32_t(out.size());
        int s = fn(&ctx);
        r.out.append(reinterpret_cast<const char *>(out.data()), std::size_t(ctx.outputPos));
        // A numeric reference of a supplementary character takes 20 bytes.
        give = (s == CCONV_OUTPUT_FULL && ctx.outputPos == 0) ? room + 32 : room;
        return s;
    };
    const std::size_t limit = 64 + 32 * bytes.size();
    std::size_t calls = 0;
    std::int32_t rejectedAt = -1, finalAt = -1;
    for (;; ++calls) {
        if (calls > limit) {
            ADD_FAILURE() << from << " -> " << to << ": no end after " << calls << " calls";
            return r;
        }
        int s = call(lib.convert);
        // All the input is given: a 12 is answered once with the final piece (31).
        if (s == CCONV_NEED_INPUT && ctx.inputPos != finalAt) {
            finalAt = ctx.inputPos;
            ctx.status = CCONV_FINAL;
            continue;
        }
        if (s == CCONV_DONE || s == CCONV_NEED_INPUT) {
            r.status = s;
            break;
        }
        if (s == CCONV_INVALID_INPUT) {
            if (ctx.inputPos == rejectedAt) ++ctx.inputPos;
            rejectedAt = ctx.inputPos;
        } else if (s != CCONV_OUTPUT_FULL && s != CCONV_UNMAPPABLE) {
            ADD_FAILURE() << from << " -> " << to << ": status " << s;
            return r;
        }
    }
    for (int s = call(lib.termConvert); s == CCONV_OUTPUT_FULL; s = call(lib.termConvert))
        if (++calls > limit) {
            ADD_FAILURE() << "the final call does not end";
            break;
        }
    return r;
}

class Boundaries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shipped = new base2::Shipped;
        ASSERT_TRUE(shipped->lib) << shipped->error;
    }
    static void TearDownTestSuite() {
        delete shipped;
        shipped = nullptr;
    }
    hostlib::Library &lib() { return *shipped->lib; }
    // kText in a charset, converted with ample room.
    std::string encoded(const char *charset) {
        return convert(lib(), "utf-16", charset, base2::utf16be(kText), 4096, {}).out;
    }
    static base2::Shipped *shipped;
};

base2::Shipped *Boundaries::shipped = nullptr;

TEST_F(Boundaries, InputsEndingInsideEveryForm) {
    for (const char *charset : kShippedCharsets) {
        SCOPED_TRACE(charset);
        const std::string whole = encoded(charset);
        ASSERT_FALSE(whole.empty());
        for (std::size_t k = 0; k <= whole.size(); ++k) {
            const std::string prefix = whole.substr(0, k);
            for (bool skip : {false, true}) {
                Options o;
                o.skip = skip;
                Outcome r = convert(lib(), charset, "utf-16", prefix, 4096, o);
                EXPECT_TRUE(r.status == CCONV_DONE || r.status == CCONV_NEED_INPUT) << k;
            }
            guarded::Buffer in(prefix);
            CconvCheck check{};
            check.input = in.data();
            check.size = std::int32_t(in.size());
            lib().chkEncode(&check);
        }
    }
}

TEST_F(Boundaries, ExactOutputRoomZeroToEight) {
    const std::string text = base2::utf16be(kText);
    const std::vector<std::pair<const char *, Options>> variants = {
        {"plain", {}}, {"byte-order mark", {false, true, true, 0}}, {"references", {false, true, false, 1}}};
    for (const char *charset : kShippedCharsets)
        for (const auto &[name, options] : variants) {
            SCOPED_TRACE(std::string(charset) + ", " + name);
            const Outcome ample = convert(lib(), "utf-16", charset, text, 4096, options);
            for (std::size_t room = 0; room <= 8; ++room) {
                const Outcome tight = convert(lib(), "utf-16", charset, text, room, options);
                EXPECT_TRUE(tight.out == ample.out) << "room " << room << ": " << base2::hex(tight.out) << " against "
                                                    << base2::hex(ample.out);
            }
        }
}

// A base and mark pair that the destination lacks is one substitute; the
// mark used to follow it as a unit of its own (a NUL byte in a 1-byte charset).
TEST_F(Boundaries, SubstitutedPairIsOneCharacter) {
    const std::string pair = base2::utf16be({0x00E6, 0x0300});
    EXPECT_EQ(base2::hex(convert(lib(), "utf-16", "iso-646irv", pair, 64, {}).out), "3F");
}

// A supplementary character from a decoder that leaves the code point to the
// encode step: UCS-2 writes a reference, or (without references) substitutes
// it, and never cuts it to 16 bits (found by fuzzing: U+20B9F came out as 0B9F).
TEST_F(Boundaries, SupplementaryCharacterFromEucIntoUcs2) {
    const std::string in = "A\xCF\xD4";  // JIS X 0213 1-47-52, U+20B9F
    Options references;
    references.references = 1;
    EXPECT_EQ(convert(lib(), "euc-jis-2004", "iso-10646-ucs-2", in, 64, references).out,
              base2::utf16be({'A', '&', '#', 'x', '2', '0', 'B', '9', 'F', ';'}));
    EXPECT_EQ(convert(lib(), "euc-jis-2004", "iso-10646-ucs-2", in, 64, {}).out, base2::utf16be({'A', 0x3013}));
}

#if !defined(_WIN32)
// The guard itself: one byte past the end is fatal.
TEST(GuardedBuffer, OneBytePastTheEndCrashes) {
    guarded::Buffer b("abcde");
    EXPECT_EQ(b.data()[4], 'e');
    EXPECT_DEATH(
        {
            volatile unsigned char c = b.data()[5];
            (void)c;
        },
        "");
}
#endif

}  // namespace
