// Watchdog: random buffers for every shipped source charset, biased towards
// what makes decoders branch (escape sequences, lead bytes, CR and LF,
// byte-order marks, combining marks, language tags, references), converted
// with skipping and with substitution. The rules are wrapped so that every
// call of them is counted: a conversion must end within a bound of its
// length, so a loop that makes no progress fails instead of hanging.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "LunZAV43.h"
#include "core/messages.h"
#include "codec/codec.h"
#include "fixture.h"
#include "charset_list.h"
#include "frame/frame.h"
#include "frame/registry.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBuffersPerCharset = 200;

// The pieces random buffers are made of.
const std::vector<std::string> kPieces = {
    "\x1B$B", "\x1B$@", "\x1B(B", "\x1B(J", "\x1B(I", "\x1B$(Q", "\x1B$(P", "\x1B$(D", "\x1B", "\x1B$", "\x1B(",
    "\x81", "\x9F", "\xE0", "\xEF", "\xF0", "\xFC", "\xFD", "\x8E", "\x8F", "\xA1", "\xFE", "\x80", "\xFF",
    "\x81\x40", "\x88\x9F", "\xA4\xA2", "\x8E\xB1", "\x8F\xB0\xA1", "\x30\x42",
    "\r", "\n", "\r\n", "\xEF\xBB\xBF", "\xFE\xFF", "\xFF\xFE", std::string("\0\0\xFE\xFF", 4),
    "\xE3\x82\x9A", "\xCC\x80", "\xE3\x81\x8B", "\xD8\x00", "\xDC\x00", "\xF3\xA0\x80\x81", "\xF3\xA0\x81\xAA",
    "&#x3042;", "&#", "A", "z", "0", std::string("\0", 1), "\x7F", "\x20\x28",
};

// Counts every rule call of the conversion it watches.
struct Watch {
    const CodecEntry *decode = nullptr, *encode = nullptr;
    long calls = 0;
};
Watch gWatch;

void countedDecode(CconvContext *ctx) {
    ++gWatch.calls;
    gWatch.decode->handler(ctx);
}
void countedEncode(CconvContext *ctx) {
    ++gWatch.calls;
    gWatch.encode->handler(ctx);
}
const CodecEntry kCountedDecode{"counted", countedDecode};
const CodecEntry kCountedEncode{"counted", countedEncode};

class Hangs : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(fs::path(ZAV_SOURCE_DIR) / "data" / "base2", dir.path(), fs::copy_options::recursive);
        frameResetForTesting();
        ZAV_setCharsetPath(dir.path().c_str());
    }
    void TearDown() override { frameResetForTesting(); }
    fixture::TempDir dir;
};

// Converts with the rules counted; false when the bound was passed.
bool convertWatched(const char *from, const char *to, const std::string &in, bool skip, bool substitute) {
    CconvContext ctx{};
    ConvertOptions opts{};
    opts.substitute = substitute;
    opts.referenceMode = 1;
    opts.foldNewlines = 1;
    opts.newlineForm = CCONV_NEWLINE_CRLF;
    SourceOptions src{1, 1, skip ? 1 : 0};
    EXPECT_EQ(cconvInitConvert(&ctx, &opts, to), CCONV_DONE);
    EXPECT_EQ(cconvChgCharset(&ctx, &src, from), CCONV_DONE);
    gWatch = {ctx.decodeRule, ctx.encodeRule, 0};
    ctx.decodeRule = &kCountedDecode;
    ctx.encodeRule = &kCountedEncode;
    // Every call of a rule consumes input, writes output, or ends the call;
    // a character takes at most a few (substitution retries, a full output).
    const long bound = 16 + 8 * long(in.size());
    unsigned char out[48];
    ctx.input = reinterpret_cast<const unsigned char *>(in.data());
    ctx.inputSize = std::int32_t(in.size());
    std::int32_t rejectedAt = -1;  // a 13 again at the same place is skipped
    std::int32_t finalAt = -1;
    for (long calls = 0; gWatch.calls <= bound && calls <= bound; ++calls) {
        ctx.output = out;
        ctx.outputPos = 0;
        ctx.outputSize = sizeof out;
        const int s = cconvConvert(&ctx);
        // All the input is given: a 12 is answered once with the final piece (31).
        if (s == CCONV_NEED_INPUT && ctx.inputPos != finalAt) {
            finalAt = ctx.inputPos;
            ctx.status = CCONV_FINAL;
            continue;
        }
        if (s == CCONV_DONE || s == CCONV_NEED_INPUT) {
            cconvTermConvert(&ctx);
            return gWatch.calls <= bound;
        }
        if (s == CCONV_INVALID_INPUT) {
            if (ctx.inputPos == rejectedAt) ++ctx.inputPos;
            rejectedAt = ctx.inputPos;
        } else if (s != CCONV_OUTPUT_FULL && s != CCONV_UNMAPPABLE) return ADD_FAILURE() << "status " << s, false;
    }
    return false;
}

TEST_F(Hangs, EveryConversionEndsWithinABoundOfItsLength) {
    std::mt19937 random(17);
    for (std::size_t c = 0; c < std::size(kShippedCharsets); ++c) {
        const char *from = kShippedCharsets[c];
        SCOPED_TRACE(from);
        for (int n = 0; n < kBuffersPerCharset; ++n) {
            std::string in;
            const std::size_t pieces = 1 + random() % 24;
            for (std::size_t p = 0; p < pieces; ++p) in += kPieces[random() % kPieces.size()];
            const char *to = kShippedCharsets[(c + 1 + std::size_t(n)) % std::size(kShippedCharsets)];
            for (auto [skip, substitute] : {std::pair{true, false}, std::pair{false, true}}) {
                std::string hex;
                for (unsigned char b : in) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
                ASSERT_TRUE(convertWatched(from, to, in, skip, substitute))
                    << "-> " << to << (skip ? " skipping" : " substituting") << ", " << gWatch.calls
                    << " rule calls for " << in.size() << " bytes: " << hex;
            }
        }
    }
    EXPECT_EQ(loadMessageCount(), 0u) << "the shipped directory loads without a complaint";
}

}  // namespace
