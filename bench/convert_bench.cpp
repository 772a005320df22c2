// Conversion throughput of the library against glibc iconv and ICU on the
// same text in the same run; the closing lines give MB/s and the ratios.
//
//   zav_bench                                   built-in mixed text, four pairs
//   zav_bench --input F --from A --to B [--pieces N]
//                                               one file, whole (N = 0) or in N-byte pieces
//   zav_bench --cconv PATH --input F --from A --to B [--runs N] [--cold]
//                                               the cconv program against the iconv program,
//                                               warm (as a second run) or with cconv's table
//                                               caches cold (as the first run)
//
// Names are the library's (shift_jis, windows31j, euc-jp, iso-2022-jp, utf-8,
// utf-16le, utf-16be); the peers get their own names for the same charsets.
// Google Benchmark's own flags (--benchmark_min_time=...) pass through.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LunZAV43.h"

namespace fs = std::filesystem;

namespace {

// A charset by the library's name, with the names glibc and ICU know it by.
struct Names {
    std::string zav;      // charset name for the library
    bool bigEndian;       // byte order of 16-bit units
    std::string iconv;
    std::string icu;
};

bool namesOf(const std::string &name, Names *n) {
    static const std::map<std::string, Names> known = {
        {"shift_jis", {"shift_jis", true, "SHIFT_JIS", "Shift_JIS"}},
        {"windows31j", {"windows31j", true, "CP932", "windows-31j"}},
        {"euc-jp", {"euc-jp", true, "EUC-JP", "EUC-JP"}},
        {"iso-2022-jp", {"iso-2022-jp", true, "ISO-2022-JP", "ISO-2022-JP"}},
        {"utf-8", {"utf-8", true, "UTF-8", "UTF-8"}},
        {"utf-16le", {"utf-16", false, "UTF-16LE", "UTF-16LE"}},
        {"utf-16be", {"utf-16", true, "UTF-16BE", "UTF-16BE"}},
    };
    auto it = known.find(name);
    if (it == known.end()) return false;
    *n = it->second;
    return true;
}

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

// What one timed call converts: the input, in pieces of `piece` bytes (0 =
// whole), each piece's output into one buffer that the host empties.
struct Job {
    std::string input;
    Names from, to;
    std::size_t piece = 0;
};

std::size_t pieceAt(const Job &job, std::size_t pos) {
    const std::size_t left = job.input.size() - pos;
    return job.piece == 0 ? left : std::min(job.piece, left);
}

std::size_t outputRoom(const Job &job) { return (job.piece ? job.piece : job.input.size()) * 4 + 64; }

std::size_t zavConvert(const Job &job, std::vector<unsigned char> &out) {
    CconvContext ctx{};
    ConvertOptions opts{};
    opts.dstBigEndian = job.to.bigEndian;
    opts.substitute = 1;
    SourceOptions src{job.from.bigEndian, 0, 1};
    cconvInitConvert(&ctx, &opts, job.to.zav.c_str());
    cconvChgCharset(&ctx, &src, job.from.zav.c_str());
    const auto *data = reinterpret_cast<const unsigned char *>(job.input.data());
    std::size_t pos = 0, total = 0;
    ctx.output = out.data();
    ctx.outputSize = std::int32_t(out.size());
    while (pos < job.input.size()) {
        const std::size_t n = pieceAt(job, pos);
        ctx.input = data + pos;
        ctx.inputPos = 0;
        ctx.inputSize = std::int32_t(n);
        ctx.outputPos = 0;
        for (;;) {
            const int status = cconvConvert(&ctx);
            if (status == CCONV_OUTPUT_FULL) {
                total += std::size_t(ctx.outputPos);
                ctx.outputPos = 0;
                continue;
            }
            if (status == CCONV_UNMAPPABLE || status == CCONV_INVALID_INPUT) continue;
            break;
        }
        total += std::size_t(ctx.outputPos);
        // A character cut by the piece's end starts the next piece.
        const std::size_t used = std::size_t(ctx.inputPos);
        pos += used ? used : n;
    }
    ctx.outputPos = 0;
    cconvTermConvert(&ctx);
    return total + std::size_t(ctx.outputPos);
}

std::size_t iconvConvert(const Job &job, iconv_t cd, std::vector<char> &out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::size_t pos = 0, total = 0;
    while (pos < job.input.size()) {
        const std::size_t n = pieceAt(job, pos);
        char *ip = const_cast<char *>(job.input.data()) + pos;
        size_t il = n;
        char *op = out.data();
        size_t ol = out.size();
        // Characters the destination lacks are skipped one input character at a time.
        while (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) && errno == EILSEQ && il > 0) ++ip, --il;
        total += out.size() - ol;
        const std::size_t used = n - il;
        pos += used ? used : n;
    }
    return total;
}

std::size_t icuConvert(const Job &job, UConverter *src, UConverter *dst, std::vector<char> &out) {
    ucnv_reset(src);
    ucnv_reset(dst);
    UChar pivot[4096];
    UChar *pivotSource = pivot, *pivotTarget = pivot;
    std::size_t pos = 0, total = 0;
    bool first = true;
    while (pos < job.input.size()) {
        const std::size_t n = pieceAt(job, pos);
        const char *source = job.input.data() + pos;
        char *target = out.data();
        UErrorCode err = U_ZERO_ERROR;
        ucnv_convertEx(dst, src, &target, out.data() + out.size(), &source, source + n, pivot, &pivotSource,
                       &pivotTarget, pivot + 4096, first, pos + n == job.input.size(), &err);
        first = false;
        total += std::size_t(target - out.data());
        pos += n;
    }
    return total;
}

// ICU's direct UTF-8 <-> UTF-16 calls, per piece cut at a character boundary.
std::size_t icuDirect(const Job &job, std::vector<UChar> &u16, std::vector<char> &u8) {
    const bool toUtf16 = job.from.zav == "utf-8";
    std::size_t pos = 0, total = 0;
    while (pos < job.input.size()) {
        std::size_t n = pieceAt(job, pos);
        if (pos + n < job.input.size()) {
            if (toUtf16) {
                while (n > 1 && (static_cast<unsigned char>(job.input[pos + n]) & 0xC0) == 0x80) --n;
            } else {
                n &= ~std::size_t(1);
                const auto unit = static_cast<unsigned char>(job.input[pos + n - 1]);
                if (unit >= 0xD8 && unit <= 0xDB) n -= 2;  // a high surrogate waits for its partner
            }
        }
        UErrorCode err = U_ZERO_ERROR;
        int32_t len = 0;
        if (toUtf16) {
            u_strFromUTF8WithSub(u16.data(), int32_t(u16.size()), &len, job.input.data() + pos, int32_t(n), 0xFFFD,
                                 nullptr, &err);
            total += std::size_t(len) * 2;
        } else {
            u_strToUTF8WithSub(u8.data(), int32_t(u8.size()), &len,
                               reinterpret_cast<const UChar *>(job.input.data() + pos), int32_t(n / 2), 0xFFFD,
                               nullptr, &err);
            total += std::size_t(len);
        }
        pos += n;
    }
    return total;
}

void runZav(benchmark::State &state, const Job *job) {
    useShippedCharsets();
    std::vector<unsigned char> out(outputRoom(*job));
    zavConvert(*job, out);  // rules and tables load once, outside the timing
    for (auto _ : state) benchmark::DoNotOptimize(zavConvert(*job, out));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(job->input.size()));
}

void runIconv(benchmark::State &state, const Job *job) {
    std::vector<char> out(outputRoom(*job));
    iconv_t cd = iconv_open(job->to.iconv.c_str(), job->from.iconv.c_str());
    if (cd == iconv_t(-1)) return state.SkipWithError("iconv cannot convert this pair");
    for (auto _ : state) benchmark::DoNotOptimize(iconvConvert(*job, cd, out));
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(job->input.size()));
}

void runIcu(benchmark::State &state, const Job *job) {
    std::vector<char> out(outputRoom(*job));
    UErrorCode err = U_ZERO_ERROR;
    UConverter *src = ucnv_open(job->from.icu.c_str(), &err);
    UConverter *dst = ucnv_open(job->to.icu.c_str(), &err);
    if (U_FAILURE(err)) return state.SkipWithError("ICU cannot convert this pair");
    for (auto _ : state) benchmark::DoNotOptimize(icuConvert(*job, src, dst, out));
    ucnv_close(src);
    ucnv_close(dst);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(job->input.size()));
}

void runIcuDirect(benchmark::State &state, const Job *job) {
    std::vector<UChar> u16(outputRoom(*job));
    std::vector<char> u8(outputRoom(*job));
    for (auto _ : state) benchmark::DoNotOptimize(icuDirect(*job, u16, u8));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(job->input.size()));
}

bool isUtf8Utf16(const Job &job) {
    return (job.from.zav == "utf-8" && job.to.zav == "utf-16" && !job.to.bigEndian) ||
           (job.from.zav == "utf-16" && !job.from.bigEndian && job.to.zav == "utf-8");
}

// Registers the library and its peers on one job under one stem.
void registerJob(const std::string &stem, const Job *job) {
    benchmark::RegisterBenchmark((stem + "_Zav").c_str(), runZav, job);
    benchmark::RegisterBenchmark((stem + "_Iconv").c_str(), runIconv, job);
    benchmark::RegisterBenchmark((stem + "_Icu").c_str(), runIcu, job);
    if (isUtf8Utf16(*job)) benchmark::RegisterBenchmark((stem + "_IcuDirect").c_str(), runIcuDirect, job);
}

// Keeps each run's speed so that the closing lines compare within this run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end() && !r.error_occurred) speed_[r.benchmark_name()] = it->second.value / 1e6;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        std::printf("\n%-28s %10s %10s %10s %10s %8s\n", "pair", "library", "iconv", "ICU", "ICU-direct",
                    "ratio");
        for (const auto &[name, zav] : speed_) {
            auto cut = name.rfind("_Zav");
            if (cut == std::string::npos) continue;
            const std::string stem = name.substr(0, cut);
            auto peer = [&](const char *suffix) {
                auto it = speed_.find(stem + suffix);
                return it == speed_.end() ? 0.0 : it->second;
            };
            const double iconv = peer("_Iconv"), icu = peer("_Icu"), direct = peer("_IcuDirect");
            const double best = std::max({iconv, icu, direct});
            std::printf("%-28s %10.0f %10.0f %10.0f %10s %7.2fx\n", stem.c_str(), zav, iconv, icu,
                        direct > 0 ? std::to_string(int(direct)).c_str() : "-", best > 0 ? zav / best : 0.0);
        }
        std::printf("(MB/s of input; ratio: the library against the fastest peer)\n");
    }

private:
    std::map<std::string, double> speed_;
};

std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// One run of a program with its output thrown away: wall time, and the
// processor time (user + system) that the kernel accounts to it.
struct Timing {
    double wall = -1, cpu = -1;
};

Timing timeProgram(const std::vector<std::string> &argv, const std::string &charsetDir = "") {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
        if (!charsetDir.empty()) setenv("LUNZAV43_CHARSET_DIR", charsetDir.c_str(), 1);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Timing t;
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval &v) { return double(v.tv_sec) + double(v.tv_usec) / 1e6; };
    t.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return t;
}

// The charset directory that cconv at `program` loads by default: base2/
// beside it (the build tree) or the installed one.
std::string charsetDirOf(const std::string &program) {
    const fs::path dir = fs::path(program).parent_path();
    for (const fs::path &d : {dir / "base2", dir / ".." / "share" / "LunZAV43" / "base2"})
        if (fs::is_directory(d)) return d.string();
    return "";
}

// A copy of the charset directory without its caches, as a first run finds it.
bool freshCharsetDir(const std::string &from, const std::string &to) {
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::create_directories(to, ec);
    if (ec) return false;
    for (const auto &entry : fs::directory_iterator(from, ec))
        if (entry.path().extension() != ".cmp") fs::copy(entry.path(), to / entry.path().filename(), ec);
    return !ec;
}

// Both programs run the same way (fork and exec, output to /dev/null), one
// after the other in each round; each figure is the best of the rounds. One
// untimed run of each first, so that both find the page cache and cconv its
// table caches warm, as a second run by a user would. With cold, each cconv
// run gets a fresh copy of its charset directory without the caches instead.
int programMode(const std::string &cconv, const std::string &input, const Names &from, const Names &to, int runs,
                bool cold) {
    const double size = double(fs::file_size(input)) / 1e6;
    const std::vector<std::string> ours = {cconv, "-f", from.iconv, "-t", to.iconv, "--subst", input};
    const std::vector<std::string> theirs = {"iconv", "-c", "-f", from.iconv, "-t", to.iconv, input};
    const std::string shipped = cold ? charsetDirOf(cconv) : "";
    const std::string fresh = (fs::temp_directory_path() / ("zav_bench_cold." + std::to_string(getpid()))).string();
    if (cold && shipped.empty()) {
        std::fprintf(stderr, "no charset directory beside %s\n", cconv.c_str());
        return 1;
    }
    if (timeProgram(ours).wall < 0 || timeProgram(theirs).wall < 0) {
        std::fprintf(stderr, "a program failed\n");
        return 1;
    }
    Timing best[2] = {{1e9, 1e9}, {1e9, 1e9}};
    for (int i = 0; i < runs; ++i) {
        if (cold && !freshCharsetDir(shipped, fresh)) {
            std::fprintf(stderr, "cannot copy %s to %s\n", shipped.c_str(), fresh.c_str());
            return 1;
        }
        const Timing a = timeProgram(ours, cold ? fresh : ""), b = timeProgram(theirs);
        if (a.wall < 0 || b.wall < 0) {
            std::fprintf(stderr, "a program failed\n");
            return 1;
        }
        best[0] = {std::min(best[0].wall, a.wall), std::min(best[0].cpu, a.cpu)};
        best[1] = {std::min(best[1].wall, b.wall), std::min(best[1].cpu, b.cpu)};
    }
    if (cold) {
        std::error_code ec;
        fs::remove_all(fresh, ec);
    }
    std::printf("%s -> %s, %.1f MB, best of %d runs%s\n", from.zav.c_str(), to.iconv.c_str(), size, runs,
                cold ? ", cconv with its table caches cold" : "");
    std::printf("       wall        MB/s      cpu\n");
    std::printf("cconv  %8.3f s %6.0f %8.3f s\niconv  %8.3f s %6.0f %8.3f s\nratio  %7.2fx %15.2fx\n", best[0].wall,
                size / best[0].wall, best[0].cpu, best[1].wall, size / best[1].wall, best[1].cpu,
                best[1].wall / best[0].wall, best[1].cpu / best[0].cpu);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::string input, from, to, cconv;
    std::size_t pieces = 0;
    int runs = 5;
    bool cold = false;
    std::vector<char *> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--input") input = value();
        else if (a == "--from") from = value();
        else if (a == "--to") to = value();
        else if (a == "--pieces") pieces = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--cconv") cconv = value();
        else if (a == "--runs") runs = std::atoi(value().c_str());
        else if (a == "--cold") cold = true;
        else rest.push_back(argv[i]);
    }
    Names fromNames{}, toNames{};
    if (!input.empty() && (!namesOf(from, &fromNames) || !namesOf(to, &toNames))) {
        std::fprintf(stderr, "--from and --to: shift_jis, windows31j, euc-jp, iso-2022-jp, utf-8, utf-16le, utf-16be\n");
        return 2;
    }
    if (!cconv.empty()) return programMode(cconv, input, fromNames, toNames, runs, cold);

    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    static std::vector<Job> jobs;
    jobs.reserve(8);
    if (!input.empty()) {
        jobs.push_back({readFile(input), fromNames, toNames, pieces});
        registerJob(from + "->" + to + (pieces ? "/" + std::to_string(pieces) : ""), &jobs.back());
    } else {
        const std::string utf8 = japaneseUtf8();
        Names u8{}, u16{}, w31j{}, euc{};
        namesOf("utf-8", &u8), namesOf("utf-16le", &u16), namesOf("windows31j", &w31j), namesOf("euc-jp", &euc);
        jobs.push_back({utf8, u8, u16, 0});
        registerJob("Utf8ToUtf16", &jobs.back());
        jobs.push_back({viaIconv(utf8, "UTF-8", "CP932"), w31j, u8, 0});
        registerJob("SjisToUtf8", &jobs.back());
        jobs.push_back({utf8, u8, w31j, 0});
        registerJob("Utf8ToSjis", &jobs.back());
        jobs.push_back({viaIconv(utf8, "UTF-8", "EUC-JP"), euc, u8, 0});
        registerJob("EucJpToUtf8", &jobs.back());
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
