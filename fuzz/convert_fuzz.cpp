// Fuzz target: detection and conversion of arbitrary bytes with the shipped
// charsets. Differential: converting in small pieces with small output room
// must give exactly what one call gives; any difference aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LunZAV43.h"
#include "shipped_charsets.h"

namespace {

constexpr const char *kCharsets[] = {
    "shift_jis",   "windows31j",   "shift_jis-2004",   "euc-jp",       "euc-jp-fix",
    "euc-jis-2004", "iso-2022-jp", "iso-2022-jp-2004", "utf-8",        "utf-16",
    "iso-10646-ucs-2", "iso-10646-ucs-4", "oasys_win", "oasys_online", "iso-8859-1",
    "chinesegbk",  "chinesebig5",  "koreanksc",
};
constexpr std::size_t kCharsetCount = sizeof kCharsets / sizeof kCharsets[0];

struct Result {
    std::string bytes;
    int32_t decoded = 0;
    int32_t written = 0;
};

void bind(CconvContext &ctx, const char *from, const char *to) {
    ConvertOptions opts{};
    opts.dstBigEndian = 1;
    opts.substitute = 1;  // every character gives output, so the runs are comparable
    SourceOptions src{1, 0, 1};
    if (cconvInitConvert(&ctx, &opts, to) != CCONV_DONE || cconvChgCharset(&ctx, &src, from) != CCONV_DONE)
        std::abort();  // the shipped charsets must bind
}

// Feeds the input in pieces of `piece` bytes with `room` bytes of output at a
// time, reacting to each status as a host does.
Result convert(const std::string &in, const char *from, const char *to, std::size_t piece, std::size_t room) {
    CconvContext ctx{};
    bind(ctx, from, to);
    Result r;
    std::vector<unsigned char> out(room);
    std::string pending;
    std::size_t fed = 0;
    bool finalGiven = false;
    auto flush = [&] {
        r.bytes.append(reinterpret_cast<char *>(out.data()), std::size_t(ctx.outputPos));
        ctx.outputPos = 0;
    };
    ctx.output = out.data();
    ctx.outputSize = int32_t(room);
    for (int guard = 0; guard < 1 << 22; ++guard) {
        int s = cconvConvert(&ctx);
        if (s == CCONV_OUTPUT_FULL) {
            flush();
            continue;
        }
        if (s == CCONV_DONE || s == CCONV_NEED_INPUT) {
            pending.erase(0, std::size_t(ctx.inputPos));
            if (fed == in.size()) {
                // Nothing more will come: what a 12 holds back goes as the
                // final piece, and a 12 from that is a character cut short.
                if (s == CCONV_NEED_INPUT && !finalGiven) {
                    finalGiven = true;
                    ctx.input = reinterpret_cast<const unsigned char *>(pending.data());
                    ctx.inputPos = 0;
                    ctx.inputSize = int32_t(pending.size());
                    ctx.status = CCONV_FINAL;
                    continue;
                }
                break;
            }
            std::size_t take = std::min(piece, in.size() - fed);
            pending.append(in, fed, take);
            fed += take;
            ctx.input = reinterpret_cast<const unsigned char *>(pending.data());
            ctx.inputPos = 0;
            ctx.inputSize = int32_t(pending.size());
            continue;
        }
        if (s == CCONV_UNMAPPABLE || s == CCONV_INVALID_INPUT) continue;  // skipping is on
        std::abort();  // status 1 or anything unknown
    }
    while (cconvTermConvert(&ctx) == CCONV_OUTPUT_FULL) flush();
    flush();
    r.decoded = ctx.decodedCount;
    r.written = ctx.writtenCount;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    useShippedCharsetsCopy("zavfuzz-");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const char *from = kCharsets[data[0] % kCharsetCount];
    const char *to = kCharsets[data[1] % kCharsetCount];
    std::size_t piece = 1 + data[2] % 7, room = 1 + data[2] / 7 % 9;
    std::string in(reinterpret_cast<const char *>(data + 3), size - 3);

    std::vector<unsigned char> exact(in.begin(), in.end());  // exact size: overreads show
    CconvCheck check{};
    check.input = exact.data();
    check.size = int32_t(exact.size());
    cconvChkEncode(&check);

    // Room for the widest unit of any charset plus its escape sequence.
    room += 8;
    Result whole = convert(in, from, to, in.size() ? in.size() : 1, in.size() * 16 + 64);
    Result pieces = convert(in, from, to, piece, room);
    if (whole.bytes != pieces.bytes || whole.decoded != pieces.decoded) {
        std::fprintf(stderr, "resumption changed the output: %s -> %s, piece %zu, room %zu\n", from,
                     to, piece, room);
        std::abort();
    }
    return 0;
}
