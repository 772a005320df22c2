// Fuzz target: every decode rule and every encode rule (the shipped charsets
// use all fifteen pairs), through the exported calls, with random options.
// The same input is converted twice: in one piece with ample output room,
// and in random pieces with random output room (0 to 8 bytes at first, grown
// only when a call could not write anything). Checked on every call: the
// status protocol makes progress, nothing is written past outputSize; and at
// the end both runs gave the same bytes and counts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "LunZAV43.h"
#include "charset_list.h"
#include "fuzz_support.h"
#include "shipped_charsets.h"

namespace {

constexpr std::size_t kCanary = 16;       // guarded bytes past the output room
constexpr std::size_t kAmpleRoom = 64;    // more than any one character writes

struct Setup {
    const char *from, *to;
    ConvertOptions dst{};
    SourceOptions src{};
};

struct Result {
    std::string bytes;
    std::int32_t decoded = 0, written = 0;
};

// A sequence of small numbers from a seed: piece sizes and output rooms.
struct Steps {
    std::uint32_t state;
    unsigned next(unsigned bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % bound;
    }
};

void bind(CconvContext &ctx, const Setup &s) {
    if (cconvInitConvert(&ctx, &s.dst, s.to) != CCONV_DONE || cconvChgCharset(&ctx, &s.src, s.from) != CCONV_DONE)
        fuzz::fail("a shipped charset does not bind");
}

// Converts `in` as a host does: pieces of input appended behind what is left,
// output room per call, reacting to each status. pieceSeed 0 means one piece
// and ample room.
Result convert(const std::string &in, const Setup &setup, std::uint32_t pieceSeed, std::uint32_t roomSeed) {
    CconvContext ctx{};
    bind(ctx, setup);
    const bool whole = pieceSeed == 0;
    Steps pieces{pieceSeed}, rooms{roomSeed};
    Result r;
    std::string pending;
    std::size_t fed = 0, erased = 0;    // erased: bytes of the input before pending[0]
    std::size_t rejectedAt = SIZE_MAX;  // where the last 13 stood, in the whole input
    std::vector<unsigned char> out;
    std::size_t grow = 0;  // room added after calls that could write nothing
    bool finalGiven = false;

    auto giveRoom = [&] {
        std::size_t room = (whole ? kAmpleRoom * 4 : rooms.next(9)) + grow;
        out.assign(room + kCanary, 0xA5);
        ctx.output = out.data();
        ctx.outputPos = 0;
        ctx.outputSize = std::int32_t(room);
    };
    auto take = [&] {
        fuzz::check(ctx.outputPos >= 0 && ctx.outputPos <= ctx.outputSize, "outputPos beyond outputSize");
        for (std::size_t i = std::size_t(ctx.outputSize); i < out.size(); ++i)
            fuzz::check(out[i] == 0xA5, "a byte written past outputSize");
        r.bytes.append(reinterpret_cast<const char *>(out.data()), std::size_t(ctx.outputPos));
    };
    auto feed = [&] {
        pending.erase(0, std::size_t(ctx.inputPos));
        erased += std::size_t(ctx.inputPos);
        std::size_t n = whole ? in.size() : 1 + pieces.next(7);
        n = std::min(n, in.size() - fed);
        pending.append(in, fed, n);
        fed += n;
        ctx.input = reinterpret_cast<const unsigned char *>(pending.data());
        ctx.inputPos = 0;
        ctx.inputSize = std::int32_t(pending.size());
    };

    giveRoom();
    feed();
    // Every call consumes, writes, or asks for something the host then gives:
    // a bound on the calls in the input's length catches a loop.
    const std::size_t maxCalls = 64 + 24 * in.size();
    for (std::size_t calls = 0;; ++calls) {
        fuzz::check(calls < maxCalls, "no progress: too many calls for the input");
        const int s = cconvConvert(&ctx);
        fuzz::check(s == ctx.status, "result differs from status");
        take();
        const bool wrote = ctx.outputPos > 0;
        if (s == CCONV_OUTPUT_FULL) {
            if (!wrote) {
                fuzz::check(ctx.outputSize < std::int32_t(kAmpleRoom), "output full with ample room and nothing written");
                grow += 4;
            }
            giveRoom();
            continue;
        }
        grow = 0;
        giveRoom();
        if (s == CCONV_DONE) {
            fuzz::check(ctx.inputPos == ctx.inputSize, "done with input left");
            if (fed == in.size()) break;
            feed();
        } else if (s == CCONV_NEED_INPUT) {
            fuzz::check(ctx.inputPos < ctx.inputSize, "more input wanted with none left");
            if (fed < in.size()) {
                feed();
            } else if (!finalGiven) {
                // Nothing more will come: what a 12 holds back goes as the final piece.
                finalGiven = true;
                feed();
                ctx.status = CCONV_FINAL;
            } else {
                break;  // the input ends inside a character
            }
        } else if (s == CCONV_INVALID_INPUT) {
            fuzz::check(!setup.src.srcSkipInvalid, "an invalid byte came back although skipping is on");
            // The Japanese rules step over a rejected byte themselves, the
            // others leave inputPos at it: a 13 again at the same place is
            // skipped by the host.
            const std::size_t at = erased + std::size_t(ctx.inputPos);
            if (at == rejectedAt) {
                fuzz::check(ctx.inputPos < ctx.inputSize, "invalid input reported past the input");
                ++ctx.inputPos;
            }
            rejectedAt = at;
        } else if (s != CCONV_UNMAPPABLE) {  // after 23 the next call goes on past the character
            fuzz::fail("unexpected status");
        }
    }
    for (std::size_t calls = 0;; ++calls) {
        fuzz::check(calls < 64, "the final call does not end");
        const int s = cconvTermConvert(&ctx);
        take();
        if (s != CCONV_OUTPUT_FULL) {
            fuzz::check(s == CCONV_DONE, "the final call failed");
            break;
        }
        grow += ctx.outputPos > 0 ? 0 : 4;
        giveRoom();
    }
    r.decoded = ctx.decodedCount;
    r.written = ctx.writtenCount;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    useShippedCharsetsCopy("convert");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 6) return 0;
    fuzz::Input in{data, size};
    Setup s;
    s.from = kShippedCharsets[in.byte() % kShippedCharsetCount];
    s.to = kShippedCharsets[in.byte() % kShippedCharsetCount];
    const unsigned bits = in.u16();
    s.dst.dstBigEndian = bits & 1;
    s.dst.dstWriteMark = bits >> 1 & 1;
    s.dst.substitute = bits >> 2 & 1;
    s.dst.foldNewlines = bits >> 3 & 1;
    s.dst.newlineForm = int32_t(bits >> 4 & 7);
    s.dst.referenceMode = int32_t(bits >> 7 & 3);
    if (bits >> 9 & 1) std::strcpy(s.dst.language, "ja");
    s.src.srcBigEndian = bits >> 10 & 1;
    s.src.srcCheckMark = bits >> 11 & 1;
    s.src.srcSkipInvalid = bits >> 12 & 1;
    const std::uint32_t pieceSeed = 1 + in.byte(), roomSeed = in.byte();
    const std::string text(in.rest());

    const Result whole = convert(text, s, 0, 0);
    const Result pieces = convert(text, s, pieceSeed, roomSeed);
    if (whole.bytes != pieces.bytes || whole.decoded != pieces.decoded || whole.written != pieces.written) {
        std::fprintf(stderr, "pieces changed the output: %s -> %s, options %04X\n", s.from, s.to, bits);
        for (const Result *r : {&whole, &pieces}) {
            std::fprintf(stderr, "%s decoded %d written %d:", r == &whole ? "whole " : "pieces", r->decoded, r->written);
            for (unsigned char c : r->bytes) std::fprintf(stderr, " %02X", c);
            std::fprintf(stderr, "\n");
        }
        std::abort();
    }
    return 0;
}
