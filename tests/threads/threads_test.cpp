// Threads of one process convert at once, each with its own context, while
// another thread binds charsets whose tables nobody has loaded yet: every
// result equals the single-threaded one. Built on its own as well, for the
// ThreadSanitizer job, which must report nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "LunZAV43.h"
#include "fixture.h"
#include "frame/frame.h"

namespace fs = std::filesystem;

namespace {

struct Job {
    const char *from, *to;
};

// Pairs whose tables differ, so that their first loads overlap; and one pair
// twice, so that two threads fill and read the same flat tables, whose rows
// and escape sequences are found as texts first need them.
constexpr Job kConverters[] = {
    {"shift_jis", "utf-8"},   {"euc-jp", "utf-16"},        {"utf-8", "iso-2022-jp"},
    {"windows31j", "euc-jis-2004"}, {"utf-16", "shift_jis-2004"}, {"iso-2022-jp", "utf-8"},
    {"iso-2022-jp", "utf-8"},
};
// Bound for the first time while the converters run.
constexpr const char *kLateCharsets[] = {"chinesegbk", "chinesebig5", "koreanksc", "oasys_win", "oasys_online"};
constexpr int kRepeats = 20;

std::string sample(const char *charset) {
    // Source text: the Japanese sample in the charset it is read from, when one ships.
    const fs::path samples = fs::path(ZAV_SOURCE_DIR) / "data" / "samples";
    const std::map<std::string, std::string> files = {
        {"shift_jis", "ja-shift_jis.txt"}, {"euc-jp", "ja-euc-jp.txt"}, {"utf-8", "ja-utf-8.txt"},
        {"utf-16", "ja-utf-16.txt"},       {"windows31j", "ja-shift_jis.txt"}, {"iso-2022-jp", "ja-iso-2022-jp.txt"}};
    return fixture::readBytes((samples / files.at(charset)).string());
}

// Converts the whole text with substitution and skipping on.
std::string convert(const char *from, const char *to, const std::string &in) {
    CconvContext ctx{};
    ConvertOptions opts{};
    opts.dstBigEndian = 1;
    opts.substitute = 1;
    SourceOptions src{1, 1, 1};
    EXPECT_EQ(cconvInitConvert(&ctx, &opts, to), CCONV_DONE) << to;
    EXPECT_EQ(cconvChgCharset(&ctx, &src, from), CCONV_DONE) << from;
    std::string out;
    std::vector<unsigned char> buf(256);
    ctx.input = reinterpret_cast<const unsigned char *>(in.data());
    ctx.inputSize = std::int32_t(in.size());
    auto flush = [&] {
        out.append(reinterpret_cast<char *>(buf.data()), std::size_t(ctx.outputPos));
        ctx.output = buf.data();
        ctx.outputPos = 0;
        ctx.outputSize = std::int32_t(buf.size());
    };
    flush();
    std::int32_t finalAt = -1;
    for (int s = cconvConvert(&ctx); s != CCONV_DONE; s = cconvConvert(&ctx)) {
        // All the input is given: a 12 is answered once with the final piece (31).
        if (s == CCONV_NEED_INPUT) {
            if (ctx.inputPos == finalAt) break;
            finalAt = ctx.inputPos;
            ctx.status = CCONV_FINAL;
            continue;
        }
        if (s != CCONV_OUTPUT_FULL && s != CCONV_UNMAPPABLE) {
            ADD_FAILURE() << "status " << s;
            break;
        }
        flush();
    }
    while (cconvTermConvert(&ctx) == CCONV_OUTPUT_FULL) flush();
    flush();
    return out;
}

// What binding a late charset gives: the bytes of a few characters in it.
std::string lateProbe(const char *charset) {
    const std::string text = "\xE4\xB8\x80\xE6\x97\xA5 A\xE3\x81\x82";  // 一日 A あ
    return convert("utf-8", charset, text);
}

class Threads : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(fs::path(ZAV_SOURCE_DIR) / "data" / "base2", dir.path(), fs::copy_options::recursive);
        for (const std::string &name : fixture::listDir(dir.path()))
            if (name.size() > 4 && name.substr(name.size() - 4) == ".cmp") fixture::removeFile(dir.file(name));
        use();
    }
    void TearDown() override { frameResetForTesting(); }
    // A fresh library state on the directory: nothing loaded yet.
    void use() {
        frameResetForTesting();
        ZAV_setCharsetPath(dir.path().c_str());
    }
    fixture::TempDir dir;
};

TEST_F(Threads, ConvertWhileAnotherThreadLoadsACharset) {
    std::vector<std::string> inputs, expected, lateExpected;
    for (const Job &job : kConverters) {
        inputs.push_back(sample(job.from));
        expected.push_back(convert(job.from, job.to, inputs.back()));
        ASSERT_FALSE(expected.back().empty()) << job.from << " -> " << job.to;
    }
    for (const char *charset : kLateCharsets) {
        lateExpected.push_back(lateProbe(charset));
        ASSERT_FALSE(lateExpected.back().empty()) << charset;
    }

    for (int cold : {1, 0}) {  // cold: tables and caches built by the threads; warm: read from the caches
        SCOPED_TRACE(cold ? "cold start" : "caches present");
        if (cold)
            for (const std::string &name : fixture::listDir(dir.path()))
                if (name.find(".cmp") != std::string::npos) fixture::removeFile(dir.file(name));
        use();
        std::atomic<bool> start{false};
        std::vector<std::string> results(std::size(kConverters)), late(std::size(kLateCharsets));
        std::vector<int> mismatches(std::size(kConverters), 0);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < std::size(kConverters); ++i)
            threads.emplace_back([&, i] {
                while (!start.load()) std::this_thread::yield();
                for (int r = 0; r < kRepeats; ++r)
                    mismatches[i] += convert(kConverters[i].from, kConverters[i].to, inputs[i]) != expected[i];
            });
        threads.emplace_back([&] {
            while (!start.load()) std::this_thread::yield();
            for (std::size_t i = 0; i < std::size(kLateCharsets); ++i) late[i] = lateProbe(kLateCharsets[i]);
        });
        start = true;
        for (std::thread &t : threads) t.join();
        for (std::size_t i = 0; i < std::size(kConverters); ++i)
            EXPECT_EQ(mismatches[i], 0) << kConverters[i].from << " -> " << kConverters[i].to;
        for (std::size_t i = 0; i < std::size(kLateCharsets); ++i) EXPECT_EQ(late[i], lateExpected[i]) << kLateCharsets[i];
    }
}

}  // namespace
