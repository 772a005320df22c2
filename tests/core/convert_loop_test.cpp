// The conversion loop driven by a pair of scripted rules: what cconvConvert
// does after each status a rule leaves, and where a call starts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "model_builder.h"

namespace {

// Each rule call takes the next status of its script; past the end a decode
// gives 11 and an encode 21.
struct Script {
    // An empty script therefore means the ordinary path. With decode {13}, the first call leaves
    // 13 and each later one 11.
    std::vector<int> decode, encode;
    std::size_t d = 0, e = 0;
    std::string log;  // "D" per decode ("D!" when the loop left stale fields), "E<status>" per encode
};
// Global because a rule receives nothing but the record. It must be reset before each case, or
// cursors and log carry over.
Script gScript;

int nextOf(const std::vector<int> &list, std::size_t &i, int otherwise) {
    return i < list.size() ? list[i++] : otherwise;
}

void scriptedDecode(CconvContext *ctx) {
    // The loop has to zero these seven fields before it calls a decode rule. One leftover value
    // logs "D! ", which matches none of the expected logs.
    bool stale = ctx->rawValue || ctx->srcCode || ctx->codePoint || ctx->dstCode || ctx->dstWidth ||
                 ctx->dstSequenceSize || ctx->secondCodePoint;
    gScript.log += stale ? "D! " : "D ";
    int s = nextOf(gScript.decode, gScript.d, CCONV_DECODED);
    if (s == CCONV_DECODED) {
        // Reads without checking inputSize, so the loop itself must stop once the input is used
        // up. The expected "D E11 D E11 " for two bytes holds it to that: there is no third
        // decode.
        ctx->rawValue = ctx->srcCode = ctx->codePoint = ctx->input[ctx->inputPos];
        ctx->inputPos += 1;
        ctx->decodedCount += 1;
    } else if (s == CCONV_INVALID_INPUT && ctx->srcSkipInvalid) {
        // Skipping consumes the bad byte, so the next decode sees the one after it: "ab" with {13}
        // gives "b" and position 2. Without skipping the position stays on the bad byte.
        ctx->inputPos += 1;
    }
    ctx->status = s;
}

// Writes the code point, or with status 22 the chosen code, as one byte.
void scriptedEncode(CconvContext *ctx) {
    // Logged before the status is overwritten, because the incoming status tells the two kinds of
    // call apart: 11 for a freshly decoded character, 22 for a code already chosen in dstCode.
    gScript.log += "E" + std::to_string(ctx->status) + " ";
    int s = nextOf(gScript.encode, gScript.e, CCONV_WRITTEN);
    // Any other status writes nothing and leaves outputPos alone, so the expected output shows
    // exactly which calls succeeded.
    if (s == CCONV_WRITTEN) {
        ctx->output[ctx->outputPos++] =
            static_cast<unsigned char>(ctx->status == CCONV_OUTPUT_FULL ? ctx->dstCode : ctx->codePoint);
        ctx->writtenCount += 1;
    }
    ctx->status = s;
}

const CodecEntry kScriptedDecode{"destScripted", scriptedDecode};
const CodecEntry kScriptedEncode{"constScripted", scriptedEncode};

class ConvertLoop : public model::FreshStore {
protected:
    void SetUp() override {
        // The base class goes first, so that the charset is added to the store it has set up. If
        // the assertion below fails, the test body does not run.
        FreshStore::SetUp();
        ASSERT_TRUE(model::addCharset("bytes", {model::plain("byte-set")}));
    }
};

struct LoopCase {
    const char *what;
    int entryStatus;  // status left in the record before the call
    int skipInvalid;
    int substitute;
    std::vector<int> decode, encode;
    // Compared with both the return value and the status left in the record, which must agree.
    int result;
    const char *log;
    const char *output;
    int inputPos;
};

TEST_F(ConvertLoop, StatusAfterEachRuleCall) {
    // The substitute rows trace as follows. 'a' is decoded and refused with 23; the loop then puts
    // '?' in dstCode and calls the encode rule again with status 22. Success writes '?' and goes
    // on to 'b', giving "?b". A second 23 is returned at once, so a character gets one substitute
    // attempt. In the entry rows, 11 writes the leftover 'x' and 22 the leftover 'y' before any
    // decode; other entry statuses drop both.
    const LoopCase cases[] = {
        {"decode 0: done", 0, 0, 0, {0}, {}, 0, "D ", "", 0},
        {"decode 11 encodes, encode 21 decodes the next", 0, 0, 0, {}, {}, 0, "D E11 D E11 ", "ab", 2},
        {"decode 12 returns", 0, 0, 0, {12}, {}, 12, "D ", "", 0},
        {"decode 13 returns", 0, 0, 0, {13}, {}, 13, "D ", "", 0},
        {"decode 13 with skipping decodes again", 0, 1, 0, {13}, {}, 0, "D D E11 ", "b", 2},
        {"encode 22 returns", 0, 0, 0, {}, {22}, 22, "D E11 ", "", 1},
        {"encode 23 returns", 0, 0, 0, {}, {23}, 23, "D E11 ", "", 1},
        {"encode 23 with substitute writes it", 0, 0, 1, {}, {23}, 0, "D E11 E22 D E11 ", "?b", 2},
        {"a substitute refused again is given up", 0, 0, 1, {}, {23, 23}, 23, "D E11 E22 ", "", 1},
        {"encode 1 returns", 0, 0, 0, {}, {1}, 1, "D E11 ", "", 1},
        // Where a call starts.
        {"entry 11 encodes first", 11, 0, 0, {}, {}, 0, "E11 D E11 D E11 ", "xab", 2},
        {"entry 22 writes the pending code first", 22, 0, 0, {}, {}, 0, "E22 D E11 D E11 ", "yab", 2},
        {"entry 12 decodes", 12, 0, 0, {}, {}, 0, "D E11 D E11 ", "ab", 2},
        {"entry 21 decodes", 21, 0, 0, {}, {}, 0, "D E11 D E11 ", "ab", 2},
        {"entry 13 decodes", 13, 0, 0, {}, {}, 0, "D E11 D E11 ", "ab", 2},
        {"entry 23 decodes", 23, 0, 0, {}, {}, 0, "D E11 D E11 ", "ab", 2},
        {"entry 1 decodes", 1, 0, 0, {}, {}, 0, "D E11 D E11 ", "ab", 2},
        {"entry 31 decodes", 31, 0, 0, {}, {}, 0, "D E11 D E11 ", "ab", 2},
    };
    for (const LoopCase &c : cases) {
        SCOPED_TRACE(c.what);
        CconvContext ctx{};
        ConvertOptions opts{};
        opts.substitute = c.substitute;
        ASSERT_EQ(cconvInitConvert(&ctx, &opts, "bytes"), 0);
        SourceOptions src{0, 0, c.skipInvalid};
        ASSERT_EQ(cconvChgCharset(&ctx, &src, "bytes"), 0);
        // Replaces the rules that the two calls above bound by name, so it has to come after them.
        ctx.decodeRule = &kScriptedDecode;
        ctx.encodeRule = &kScriptedEncode;
        // Narrow and wide get the same one-byte code, so the expected '?' does not depend on which
        // of them the loop picks.
        ctx.narrowSubstCode = ctx.wideSubstCode = '?';
        ctx.narrowSubstWidth = ctx.wideSubstWidth = 1;
        // What the previous call left: a decoded 'x', or the chosen code 'y'.
        ctx.status = c.entryStatus;
        // Set after cconvChgCharset, which zeroes these fields. Being nonzero, they also show
        // whether the loop clears the record before its first decode.
        ctx.codePoint = ctx.rawValue = ctx.srcCode = 'x';
        ctx.dstCode = 'y';
        ctx.dstWidth = 1;
        gScript = Script();
        gScript.decode = c.decode;
        gScript.encode = c.encode;
        const std::string in = "ab";
        std::vector<unsigned char> out(8);
        ctx.input = reinterpret_cast<const unsigned char *>(in.data());
        ctx.inputSize = 2;
        ctx.output = out.data();
        ctx.outputSize = 8;
        EXPECT_EQ(cconvConvert(&ctx), c.result);
        EXPECT_EQ(ctx.status, c.result);
        EXPECT_EQ(gScript.log, c.log);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out.data()), std::size_t(ctx.outputPos)), c.output);
        EXPECT_EQ(ctx.inputPos, c.inputPos);
    }
}

TEST_F(ConvertLoop, UnboundRulesAndEmptyInput) {
    const unsigned char in[1] = {'a'};
    // A marker value: if it is still there at the end, nothing was written.
    unsigned char out[1] = {0xEE};
    CconvContext ctx{};
    ctx.input = in;
    ctx.inputSize = 1;
    ctx.output = out;
    ctx.outputSize = 1;
    // The buffers are valid here, so the result 1 comes from the missing rules alone.
    EXPECT_EQ(cconvConvert(&ctx), 1) << "nothing bound";
    EXPECT_EQ(cconvTermConvert(&ctx), 0) << "no destination: nothing to finish";
    // Null options are accepted, and the buffers set above stay in the record for the calls that
    // follow.
    ASSERT_EQ(cconvInitConvert(&ctx, nullptr, "bytes"), 0);
    EXPECT_EQ(cconvConvert(&ctx), 1) << "no source bound";
    ASSERT_EQ(cconvChgCharset(&ctx, nullptr, "bytes"), 0);
    // Position equal to size means no input is left, which is success and not an error.
    ctx.inputPos = 1;
    EXPECT_EQ(cconvConvert(&ctx), 0) << "input already used up";
    EXPECT_EQ(ctx.outputPos, 0);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(cconvTermConvert(&ctx), 0);
    EXPECT_EQ(ctx.outputPos, 0);
}

TEST_F(ConvertLoop, RuleNamesOutsideTheCodecTableBindNull) {
    // An unknown rule name does not fail the binding calls. They return 0 with a null rule, and
    // the error appears when cconvConvert is called.
    ASSERT_TRUE(model::addCharset("unruled", {model::plain("byte-set")}, "constNothing", "destNothing"));
    CconvContext ctx{};
    EXPECT_EQ(cconvInitConvert(&ctx, nullptr, "unruled"), 0);
    EXPECT_EQ(ctx.encodeRule, nullptr);
    EXPECT_EQ(cconvChgCharset(&ctx, nullptr, "unruled"), 0);
    EXPECT_EQ(ctx.decodeRule, nullptr);
    EXPECT_EQ(cconvConvert(&ctx), 1);
    EXPECT_EQ(cconvTermConvert(&ctx), 0);
}

// Positions that do not describe the host's buffers are refused before any
// rule reads or writes through them.
TEST_F(ConvertLoop, BuffersThatDoNotFitTheirPositionsAreRefused) {
    unsigned char in[2] = {'a', 'b'};
    unsigned char out[2] = {};
    struct Bad {
        const char *what;
        void (*spoil)(CconvContext &);
    } cases[] = {
        {"negative input position", [](CconvContext &c) { c.inputPos = -1; }},
        {"no input buffer", [](CconvContext &c) { c.input = nullptr; }},
        {"negative output position", [](CconvContext &c) { c.outputPos = -1; }},
        {"output position past its size", [](CconvContext &c) { c.outputPos = 3; }},
        {"no output buffer", [](CconvContext &c) { c.output = nullptr; }},
    };
    for (const Bad &b : cases) {
        SCOPED_TRACE(b.what);
        CconvContext ctx{};
        ASSERT_EQ(cconvInitConvert(&ctx, nullptr, "bytes"), 0);
        ASSERT_EQ(cconvChgCharset(&ctx, nullptr, "bytes"), 0);
        ctx.input = in;
        ctx.inputSize = 2;
        ctx.output = out;
        ctx.outputSize = 2;
        // Applied last, so each case differs from a working setup in one field.
        b.spoil(ctx);
        EXPECT_EQ(cconvConvert(&ctx), 1);
        EXPECT_EQ(ctx.decodedCount, 0);
        // The final call checks just the output side: input position -1 still gives 0, while
        // output position 3 in a buffer of 2 gives 1.
        bool inputOnly = ctx.inputPos < 0 || !ctx.input;
        EXPECT_EQ(cconvTermConvert(&ctx), inputOnly ? 0 : 1) << "the final call reads no input";
    }
}

TEST_F(ConvertLoop, InitConvertClearsTheRecordButNotTheHostFields) {
    ConvertOptions opts{};
    opts.dstBigEndian = 1;
    opts.foldNewlines = 1;
    std::strcpy(opts.language, "ja");
    // The upper-case name must find "bytes", so lookup ignores case. The second name takes the
    // failure path.
    for (const char *name : {"BYTES", "missing"}) {
        SCOPED_TRACE(name);
        CconvContext ctx;
        // Every byte starts nonzero, so a cleared field can be told from one that was left
        // untouched.
        std::memset(&ctx, 0x5A, sizeof ctx);
        CconvContext before = ctx;
        int found = std::strcmp(name, "missing") != 0;
        EXPECT_EQ(cconvInitConvert(&ctx, &opts, name), found ? 0 : 1);
        EXPECT_EQ(ctx.status, found ? 0 : 1);
        const auto *now = reinterpret_cast<const unsigned char *>(&ctx);
        const auto *was = reinterpret_cast<const unsigned char *>(&before);
        // Compares everything declared before status, so moving a field across status changes what
        // this check covers.
        EXPECT_EQ(std::memcmp(now, was, offsetof(CconvContext, status)), 0) << "host buffers";
        EXPECT_EQ(std::memcmp(now + offsetof(CconvContext, srcBigEndian),
                              was + offsetof(CconvContext, srcBigEndian), 12),
                  0)
            << "source options";
        // These hold for both names: the record is cleared even when the charset is not found.
        EXPECT_EQ(ctx.srcCharset, nullptr);
        EXPECT_EQ(ctx.decodeRule, nullptr);
        EXPECT_EQ(ctx.narrowSubstCode, 0u);
        EXPECT_EQ(ctx.wideSubstWidth, 0u);
        if (found) {
            EXPECT_EQ(ctx.dstCharsetId, charsetIdOfCopy("bytes"));
            EXPECT_NE(ctx.encodeRule, nullptr);
            EXPECT_EQ(ctx.options.foldNewlines, 1);
            EXPECT_STREQ(ctx.defaultLanguage, "ja");
            EXPECT_STREQ(ctx.writtenLanguage, "ja");
            EXPECT_STREQ(ctx.currentLanguage, "ja");
        } else {
            EXPECT_EQ(ctx.dstCharset, nullptr);
            // On failure the options still hold the fill bytes, although the fields around them
            // were cleared.
            EXPECT_EQ(std::memcmp(&ctx.options, &before.options, sizeof ctx.options), 0)
                << "options are not copied";
            EXPECT_EQ(ctx.defaultLanguage[0], '\0');
        }
    }
}

TEST_F(ConvertLoop, ChgCharsetBindsTheSourceOrChangesNothing) {
    CconvContext ctx{};
    ASSERT_EQ(cconvInitConvert(&ctx, nullptr, "bytes"), 0);
    // Nonzero values serve both halves of the test: the failed call must keep them and the
    // successful one must clear them.
    ctx.srcSetId = 7;
    ctx.rawValue = ctx.srcCode = ctx.codePoint = ctx.dstCode = 9;
    CconvContext before = ctx;
    EXPECT_EQ(cconvChgCharset(&ctx, nullptr, "missing"), 1);
    EXPECT_EQ(ctx.status, 1);
    // Status is the one field a failed call may change. Putting it back lets the comparison cover
    // the whole record.
    ctx.status = before.status;
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof ctx), 0);

    SourceOptions src{1, 1, 1};
    EXPECT_EQ(cconvChgCharset(&ctx, &src, "bytes"), 0);
    EXPECT_EQ(ctx.srcCharsetId, charsetIdOfCopy("bytes"));
    EXPECT_NE(ctx.decodeRule, nullptr);
    EXPECT_EQ(ctx.srcSetId, 0);
    EXPECT_EQ(ctx.inputDesignation, 2001);
    // The OR is zero only if all four fields are.
    EXPECT_EQ(ctx.rawValue | ctx.srcCode | ctx.codePoint | ctx.dstCode, 0u);
    EXPECT_EQ(ctx.srcBigEndian + ctx.srcCheckMark + ctx.srcSkipInvalid, 3);
    // Null source options reset the three flags to 0 instead of keeping the 1s from the previous
    // call.
    EXPECT_EQ(cconvChgCharset(&ctx, nullptr, "bytes"), 0);
    EXPECT_EQ(ctx.srcBigEndian + ctx.srcCheckMark + ctx.srcSkipInvalid, 0);
}

}  // namespace
