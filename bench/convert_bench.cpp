// Conversion throughput of the library against glibc iconv and ICU on the
// same text in the same run; the closing lines give the ratios.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LunZAV43.h"

namespace fs = std::filesystem;

namespace {

// A mixed Japanese text: kana, kanji, ASCII and line ends, about 1 MB as UTF-8.
std::string japaneseUtf8() {
    const std::string line =
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x82\x92"
        "\xE5\xA4\x89\xE6\x8F\x9B\xE3\x81\x99\xE3\x82\x8B\xE3\x80\x82 ASCII text 123, "
        "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A\xE3\x82\x82\xE6\xBC\xA2\xE5\xAD\x97"
        "\xE3\x82\x82\xE3\x80\x82\r\n";
    std::string text;
    while (text.size() < (1u << 20)) text += line;
    return text;
}

std::string viaIconv(const std::string &in, const char *from, const char *to) {
    iconv_t cd = iconv_open(to, from);
    std::string out(in.size() * 4 + 16, '\0');
    char *ip = const_cast<char *>(in.data());
    size_t il = in.size();
    char *op = out.data();
    size_t ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

struct Text {
    std::string utf8 = japaneseUtf8();
    std::string sjis = viaIconv(utf8, "UTF-8", "CP932");
    std::string eucjp = viaIconv(utf8, "UTF-8", "EUC-JP");
};

const Text &text() {
    static Text t;
    return t;
}

// The shipped charset directory, copied so that caches are written outside the tree.
void useShippedCharsets() {
    static bool done = false;
    if (done) return;
    done = true;
    fs::path dir = fs::temp_directory_path() / ("zavbench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy(fs::path(ZAV_SOURCE_DIR) / "data" / "base2", dir / "base2",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    static std::string path = (dir / "base2").string();
    ZAV_setCharsetPath(path.c_str());
}

std::size_t zavConvert(const std::string &in, const char *from, const char *to, std::vector<unsigned char> &out) {
    CconvContext ctx{};
    ConvertOptions opts{};
    opts.dstBigEndian = 1;
    SourceOptions src{1, 0, 0};
    cconvInitConvert(&ctx, &opts, to);
    cconvChgCharset(&ctx, &src, from);
    ctx.input = reinterpret_cast<const unsigned char *>(in.data());
    ctx.inputSize = int32_t(in.size());
    ctx.output = out.data();
    ctx.outputSize = int32_t(out.size());
    cconvConvert(&ctx);
    cconvTermConvert(&ctx);
    return std::size_t(ctx.outputPos);
}

void runZav(benchmark::State &state, const std::string &in, const char *from, const char *to) {
    useShippedCharsets();
    std::vector<unsigned char> out(in.size() * 4 + 16);
    zavConvert(in, from, to, out);  // rules and tables load once, outside the timing
    for (auto _ : state) benchmark::DoNotOptimize(zavConvert(in, from, to, out));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void runIconv(benchmark::State &state, const std::string &in, const char *from, const char *to) {
    std::vector<char> out(in.size() * 4 + 16);
    iconv_t cd = iconv_open(to, from);
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *ip = const_cast<char *>(in.data());
        size_t il = in.size();
        char *op = out.data();
        size_t ol = out.size();
        benchmark::DoNotOptimize(iconv(cd, &ip, &il, &op, &ol));
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void runIcu(benchmark::State &state, const std::string &in, const char *from, const char *to) {
    std::vector<char> out(in.size() * 4 + 16);
    UErrorCode err = U_ZERO_ERROR;
    UConverter *src = ucnv_open(from, &err);
    UConverter *dst = ucnv_open(to, &err);
    for (auto _ : state) {
        err = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_convert(to, from, out.data(), int32_t(out.size()), in.data(),
                                              int32_t(in.size()), &err));
    }
    ucnv_close(src);
    ucnv_close(dst);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_Utf8ToUtf16_Zav(benchmark::State &s) { runZav(s, text().utf8, "utf-8", "utf-16"); }
void BM_Utf8ToUtf16_Iconv(benchmark::State &s) { runIconv(s, text().utf8, "UTF-8", "UTF-16BE"); }
void BM_Utf8ToUtf16_Icu(benchmark::State &s) { runIcu(s, text().utf8, "UTF-8", "UTF-16BE"); }
void BM_SjisToUtf8_Zav(benchmark::State &s) { runZav(s, text().sjis, "windows31j", "utf-8"); }
void BM_SjisToUtf8_Iconv(benchmark::State &s) { runIconv(s, text().sjis, "CP932", "UTF-8"); }
void BM_SjisToUtf8_Icu(benchmark::State &s) { runIcu(s, text().sjis, "windows-31j", "UTF-8"); }
void BM_Utf8ToSjis_Zav(benchmark::State &s) { runZav(s, text().utf8, "utf-8", "windows31j"); }
void BM_Utf8ToSjis_Iconv(benchmark::State &s) { runIconv(s, text().utf8, "UTF-8", "CP932"); }
void BM_Utf8ToSjis_Icu(benchmark::State &s) { runIcu(s, text().utf8, "UTF-8", "windows-31j"); }
void BM_EucJpToUtf8_Zav(benchmark::State &s) { runZav(s, text().eucjp, "euc-jp", "utf-8"); }
void BM_EucJpToUtf8_Iconv(benchmark::State &s) { runIconv(s, text().eucjp, "EUC-JP", "UTF-8"); }
void BM_EucJpToUtf8_Icu(benchmark::State &s) { runIcu(s, text().eucjp, "EUC-JP", "UTF-8"); }

BENCHMARK(BM_Utf8ToUtf16_Zav);
BENCHMARK(BM_Utf8ToUtf16_Iconv);
BENCHMARK(BM_Utf8ToUtf16_Icu);
BENCHMARK(BM_SjisToUtf8_Zav);
BENCHMARK(BM_SjisToUtf8_Iconv);
BENCHMARK(BM_SjisToUtf8_Icu);
BENCHMARK(BM_Utf8ToSjis_Zav);
BENCHMARK(BM_Utf8ToSjis_Iconv);
BENCHMARK(BM_Utf8ToSjis_Icu);
BENCHMARK(BM_EucJpToUtf8_Zav);
BENCHMARK(BM_EucJpToUtf8_Iconv);
BENCHMARK(BM_EucJpToUtf8_Icu);

// Keeps each run's time per iteration so the ratios come from this run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        for (const auto &[name, t] : times_) {
            auto cut = name.rfind("_Zav");
            if (cut == std::string::npos) continue;
            std::string stem = name.substr(0, cut);
            for (const char *peer : {"_Iconv", "_Icu"}) {
                auto it = times_.find(stem + peer);
                if (it != times_.end() && t > 0)
                    std::printf("ratio %s: library is %.2fx the speed of %s\n", stem.c_str(),
                                it->second / t, peer + 1);
            }
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
