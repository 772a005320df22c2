/*
 * Converts "AB" from a one-byte to a two-byte charset, both registered in memory, to show that the
 * engine runs from set-up to shutdown without rule files. The store is reset before and after, so
 * that nothing registered here reaches another test.
 */
#include <gtest/gtest.h>

#include <string>

#include "charset/model.h"
#include "frame/frame.h"

namespace {

// Registers a SAME charset with one table-less code set, built in memory.
void addSameCharset(const char *name, const char *setName, std::uint16_t width) {
    CodeSet *set = codeSetNew(setName, kKindBase, width);
    ASSERT_TRUE(set && ruleStoreAddCodeSet(set));
    Charset *c = charsetNew(name, "constSAME", "destSAME");
    ASSERT_TRUE(c);
    ASSERT_TRUE(charsetAddCodeSet(c->codeSets, set->id));
    ASSERT_TRUE(ptrListAppend(c->dsTables, ptrListNew()));
    ASSERT_TRUE(ruleStoreAddCharset(c));
}

TEST(EngineSmoke, SameToSameWidensUnits) {
    frameResetForTesting();
    addSameCharset("narrow", "set-one", 1);
    addSameCharset("wide", "set-two", 2);
    CconvContext ctx{};
    ConvertOptions opts{};
    opts.dstBigEndian = 1;
    ASSERT_EQ(cconvInitConvert(&ctx, &opts, "wide"), 0);
    // The charset was registered as "narrow", so the lookup has to ignore case.
    ASSERT_EQ(cconvChgCharset(&ctx, nullptr, "NARROW"), 0);
    const std::string in = "AB";
    unsigned char out[4];
    ctx.input = reinterpret_cast<const unsigned char *>(in.data());
    ctx.inputSize = 2;
    ctx.output = out;
    ctx.outputSize = 4;
    EXPECT_EQ(cconvConvert(&ctx), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), std::size_t(ctx.outputPos)),
              std::string("\0A\0B", 4));
    // The counts are in characters: two are written although the output holds four bytes.
    EXPECT_EQ(ctx.decodedCount, 2);
    EXPECT_EQ(ctx.writtenCount, 2);
    EXPECT_EQ(cconvTermConvert(&ctx), 0);
    frameResetForTesting();
}

}  // namespace
