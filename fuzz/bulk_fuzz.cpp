// Fuzz target: the bulk path against the per-character engine. The same
// bytes, pieces, output room and options run with the bulk path off, on and
// on without SIMD (switched through the test hook of bulk/bulk.h); after
// every call the records and the output must be equal, or the target aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LunZAV43.h"
#include "shipped_charsets.h"
#include "bulk/bulk.h"

namespace {

constexpr const char *kSources[] = {"shift_jis", "windows31j", "euc-jp", "utf-8", "utf-16",
                                    "iso-2022-jp", "shift_jis-2004", "euc-jis-2004", "euc-jp-fix"};
constexpr const char *kDestinations[] = {"utf-8", "utf-16", "shift_jis", "windows31j", "euc-jp",
                                         "iso-2022-jp", "shift_jis-2004", "euc-jis-2004",
                                         "iso-10646-ucs-2"};

struct Setup {
    const char *from, *to;
    ConvertOptions opts;
    SourceOptions src;
    std::size_t piece, room;
};

// Everything each call leaves: the record (its input and output addresses
// aside) and the output so far.
struct Trace {
    std::vector<std::string> steps;
    // Works on a copy with both addresses cleared, because each run has its own buffers and the
    // record is compared byte by byte.
    void add(const CconvContext &ctx, const std::string &out) {
        CconvContext c = ctx;
        c.input = nullptr;
        c.output = nullptr;
        steps.emplace_back(reinterpret_cast<const char *>(&c), sizeof c);
        steps.back() += out;
    }
};

// Plays the host for one conversion. The context starts without input, so the first call runs on
// nothing and the first piece is fed after it.
Trace run(const Setup &s, const std::string &in, int mode) {
    bulkSetModeForTesting(mode);
    Trace t;
    CconvContext ctx{};
    cconvInitConvert(&ctx, &s.opts, s.to);
    cconvChgCharset(&ctx, &s.src, s.from);
    std::vector<unsigned char> buf(s.room);
    std::string out, pending;
    std::size_t fed = 0;
    ctx.output = buf.data();
    ctx.outputSize = std::int32_t(buf.size());
    auto flush = [&] {
        out.append(reinterpret_cast<char *>(buf.data()), std::size_t(ctx.outputPos));
        ctx.outputPos = 0;
    };
    // Bounds the calls, so a conversion that stops advancing still ends and its trace can be
    // compared.
    for (int guard = 0; guard < 1 << 20; ++guard) {
        const int status = cconvConvert(&ctx);
        t.add(ctx, out + std::string(reinterpret_cast<char *>(buf.data()), std::size_t(ctx.outputPos)));
        if (status == CCONV_OUTPUT_FULL) {
            if (ctx.outputPos == 0) break;  // no code fits this room
            flush();
            continue;
        }
        // The host steps over one byte here and calls again with the same piece.
        if (status == CCONV_INVALID_INPUT) {
            ctx.inputPos += 1;
            continue;
        }
        if (status == CCONV_UNMAPPABLE) continue;
        if (status == CCONV_FAILURE || fed == in.size()) break;
        // Unread bytes stay in front of the new piece: with 3 pending, inputPos 2 and a piece of
        // 4, the next call sees 1 + 4 = 5 bytes. The pointer is set again below because erase and
        // append may move the string's storage.
        pending.erase(0, std::size_t(ctx.inputPos));
        const std::size_t take = std::min(s.piece, in.size() - fed);
        pending.append(in, fed, take);
        fed += take;
        ctx.input = reinterpret_cast<const unsigned char *>(pending.data());
        ctx.inputPos = 0;
        ctx.inputSize = std::int32_t(pending.size());
    }
    // Empties the buffer first, so that the closing calls start with the whole room.
    flush();
    while (cconvTermConvert(&ctx) == CCONV_OUTPUT_FULL && ctx.outputPos > 0) flush();
    t.add(ctx, out + std::string(reinterpret_cast<char *>(buf.data()), std::size_t(ctx.outputPos)));
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    useShippedCharsetsCopy("zavbulkfuzz-");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    Setup s{};
    s.from = kSources[data[0] % std::size(kSources)];
    s.to = kDestinations[data[1] % std::size(kDestinations)];
    const unsigned flags = data[2];
    s.opts.dstBigEndian = (flags & 1) != 0;
    s.opts.substitute = (flags & 2) != 0;
    s.opts.foldNewlines = (flags & 4) != 0;
    // The top three bits give 0 to 7: flags 0xE4 sets foldNewlines and newline form 7.
    s.opts.newlineForm = std::int32_t(flags >> 5);
    s.src.srcBigEndian = (flags & 8) != 0;
    s.src.srcSkipInvalid = (flags & 16) != 0;
    // Bit 7 feeds everything at once, since size exceeds the text by the four option bytes;
    // otherwise pieces are 1 to 61 bytes. Bit 6 gives 65536 bytes of room, otherwise 1 to 47. So
    // 0x05 means pieces of 6 and room for 3.
    s.piece = data[3] & 0x80 ? size : 1 + data[3] % 61;
    s.room = data[3] & 0x40 ? 1 << 16 : 1 + (data[3] >> 1) % 47;
    const std::string in(reinterpret_cast<const char *>(data + 4), size - 4);
    // The run with the bulk path off is the reference for both others.
    const Trace off = run(s, in, kBulkOff);
    for (int mode : {kBulkOn, kBulkScalar}) {
        // Comparing whole step lists also catches a differing number of calls, even when the final
        // output agrees.
        if (run(s, in, mode).steps != off.steps) {
            std::fprintf(stderr, "bulk path (mode %d) differs from the engine: %s -> %s\n", mode, s.from, s.to);
            std::abort();
        }
    }
    // The mode outlives the run that set it, and the loop ends on kBulkScalar.
    bulkSetModeForTesting(kBulkOn);
    return 0;
}
