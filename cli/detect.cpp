#include "detect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "LunZAV43.h"
#include "names.h"

namespace cli {

namespace {

struct Candidate {
    std::string label;
    bool bigEndian = true;
};

// The labels the fallbacks use, as the library's detector spells them.
constexpr const char *kUtf8 = "UTF-8";
constexpr const char *kEucJp = "EUC-JP";
constexpr const char *kSjis = "WINDOWS31J";
constexpr const char *kJis = "ISO-2022-JP";
constexpr const char *kUtf16 = "UTF-16";
constexpr const char *kUcs4 = "ISO-10646-UCS-4";

CconvCheck check(const std::vector<unsigned char> &b, std::size_t position) {
    static const unsigned char kNothing = 0;
    CconvCheck c{};
    c.input = b.empty() ? &kNothing : b.data();
    c.position = std::int32_t(position);
    c.size = std::int32_t(b.size());
    cconvChkEncode(&c);
    return c;
}

std::size_t markLength(const std::vector<unsigned char> &b) {
    auto at = [&](std::initializer_list<unsigned char> m) {
        return b.size() >= m.size() && std::equal(m.begin(), m.end(), b.begin());
    };
    if (at({0x00, 0x00, 0xFE, 0xFF}) || at({0xFF, 0xFE, 0x00, 0x00})) return 4;
    if (at({0xEF, 0xBB, 0xBF})) return 3;
    if (at({0xFE, 0xFF}) || at({0xFF, 0xFE})) return 2;
    return 0;
}

// How plausible one character is in Japanese text, as the reading of some
// bytes. A wrong reading of EUC-JP as Shift_JIS gives half-width katakana, of
// Shift_JIS or UTF-8 as each other rare symbols and controls.
int plausibility(std::uint32_t cp) {
    if (cp == 0x09 || cp == 0x0A || cp == 0x0C || cp == 0x0D || (cp >= 0x20 && cp < 0x7F)) return 0;
    if (cp < 0xA0) return -5;                         // other C0 and C1 controls
    if (cp < 0x100) return -1;                        // Latin-1
    if (cp >= 0x370 && cp < 0x500) return 0;          // Greek, Cyrillic: JIS has them
    if (cp < 0x2000) return -3;                       // other scripts
    if (cp < 0x2070) return 0;                        // general punctuation
    if (cp < 0x3000) return -1;                       // symbols, arrows, box drawing
    if (cp < 0x3040) return 2;                        // CJK punctuation
    if (cp < 0x30A0) return 4;                        // hiragana
    if (cp < 0x3100) return 3;                        // katakana
    if (cp >= 0x4E00 && cp < 0xA000) return 2;        // kanji
    if (cp >= 0xFF01 && cp < 0xFF5F) return 1;        // full-width ASCII
    if (cp >= 0xFF61 && cp < 0xFFA0) return -1;       // half-width katakana
    if (cp >= 0xFFE0 && cp < 0xFFEF) return 0;        // full-width signs
    if (cp >= 0xE000 && cp < 0xF900) return -4;       // private use
    return -3;
}

// Well-formed UTF-8 (shortest forms, no surrogates, up to U+10FFFF); a
// sequence cut by the end of an incomplete window passes.
bool wellFormedUtf8(const unsigned char *p, std::size_t n, bool complete) {
    for (std::size_t i = 0; i < n;) {
        unsigned char b = p[i];
        std::size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (len == 0) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k >= n) return !complete;
            unsigned char c = p[i + k];
            unsigned char lo = 0x80, hi = 0xBF;
            if (k == 1 && b == 0xE0) lo = 0xA0;
            if (k == 1 && b == 0xED) hi = 0x9F;
            if (k == 1 && b == 0xF0) lo = 0x90;
            if (k == 1 && b == 0xF4) hi = 0x8F;
            if (c < lo || c > hi) return false;
        }
        i += len;
    }
    return true;
}

struct Reading {
    bool decodes = false;
    long score = 0;
};

// Decodes window[from..] strictly into UCS-4 and scores what comes out. A
// window that is not the whole input may end inside a character.
Reading readAs(const std::vector<unsigned char> &window, std::size_t from, const Candidate &c, bool complete) {
    Reading r;
    CconvContext ctx{};
    ConvertOptions co{};
    co.dstBigEndian = 1;
    if (cconvInitConvert(&ctx, &co, "iso-10646-ucs-4") != CCONV_DONE) return r;
    std::string charset = resolveName(c.label).charset;
    SourceOptions so{};
    so.srcBigEndian = !hasWideUnits(charset) || c.bigEndian;
    if (cconvChgCharset(&ctx, &so, charset.c_str()) != CCONV_DONE) return r;
    unsigned char out[4096];
    ctx.input = window.data() + from;
    ctx.inputPos = 0;
    ctx.inputSize = std::int32_t(window.size() - from);
    ctx.output = out;
    ctx.outputSize = sizeof out;
    bool multiByteBonus = charset == "utf-8";
    if (multiByteBonus && !wellFormedUtf8(window.data() + from, window.size() - from, complete)) return r;
    auto take = [&] {
        for (std::int32_t i = 0; i + 4 <= ctx.outputPos; i += 4) {
            std::uint32_t cp = std::uint32_t(out[i]) << 24 | std::uint32_t(out[i + 1]) << 16 |
                               std::uint32_t(out[i + 2]) << 8 | out[i + 3];
            r.score += plausibility(cp);
            // Bytes that happen to form valid UTF-8 sequences are rare: a
            // reading as UTF-8 with many of them is likely the right one.
            if (multiByteBonus && cp >= 0x80) r.score += 2;
        }
        ctx.outputPos = 0;
    };
    for (;;) {
        int st = cconvConvert(&ctx);
        if (st == CCONV_OUTPUT_FULL) {
            take();
            continue;
        }
        if (st == CCONV_DONE) break;
        // Input cut inside a character only passes where the window was cut.
        if (st == CCONV_NEED_INPUT && !complete && ctx.inputSize - ctx.inputPos <= 8) break;
        return r;
    }
    cconvTermConvert(&ctx);
    take();
    r.decodes = true;
    return r;
}

void addOnce(std::vector<Candidate> *list, Candidate c) {
    for (const Candidate &k : *list)
        if (lowerAscii(k.label) == lowerAscii(c.label)) return;
    list->push_back(std::move(c));
}

}  // namespace

std::size_t firstDecidingByte(const unsigned char *data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] >= 0x80 || data[i] == 0x1B || data[i] == 0x00) return i;
    return std::string::npos;
}

Detection detectEncoding(const std::vector<unsigned char> &window, bool complete) {
    Detection d;
    if (window.empty()) {
        d.empty = true;
        d.label = "unknown";
        return d;
    }
    // The mark and the declaration sit at the start.
    CconvCheck first = check(window, 0);
    d.markFound = first.markFound != 0;
    d.declFound = first.declFound != 0;
    d.markLength = d.markFound ? markLength(window) : 0;
    std::size_t deciding = firstDecidingByte(window.data(), window.size());
    CconvCheck verdict = first;
    if (!d.markFound && !d.declFound) {
        if (deciding == std::string::npos) {
            d.found = true;
            if (complete) {
                // Nothing decides: the text is ASCII, and reading it as such is exact.
                d.label = "ASCII";
                d.seedName = "ISO-646IRV";
                d.charset = "iso-646irv";
            } else {
                // More than the window of ASCII: UTF-8 reads it the same and
                // is the likely form of what follows.
                d.label = kUtf8;
                d.charset = "utf-8";
            }
            d.newline = first.newlineKind;
            d.tried = {d.label};
            return d;
        }
        // The library's scorers read CCONV_DETECT_WINDOW bytes: start them at
        // the line, or the unit, where the first deciding byte is.
        std::size_t from = deciding;
        if (window[deciding] == 0x00) {
            from &= ~std::size_t(3);
        } else {
            std::size_t floor = deciding > 256 ? deciding - 256 : 0;
            while (from > floor && window[from - 1] != '\n') --from;
        }
        verdict = check(window, from);
    }

    std::string guess = verdict.encodingName;
    bool structural = d.markFound || d.declFound || guess == kJis || guess == kUtf16 || guess == kUcs4;
    std::vector<Candidate> candidates;
    if (guess != "unknown") addOnce(&candidates, {guess, verdict.bigEndian != 0});
    addOnce(&candidates, {kUtf8});
    if (deciding != std::string::npos && std::memchr(window.data(), 0x1B, window.size())) addOnce(&candidates, {kJis});
    addOnce(&candidates, {kEucJp});
    addOnce(&candidates, {kSjis});

    int best = -1;
    long bestScore = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        d.tried.push_back(candidates[i].label);
        Reading r = readAs(window, d.markLength, candidates[i], complete);
        if (!r.decodes) continue;
        if (i == 0 && structural) {
            best = 0;
            break;
        }
        if (best < 0 || r.score > bestScore) {
            best = int(i);
            bestScore = r.score;
        }
    }
    if (best < 0) return d;
    const Candidate &c = candidates[std::size_t(best)];
    d.found = true;
    d.label = c.label;
    d.charset = resolveName(c.label).charset;
    d.units = hasWideUnits(d.charset);
    d.bigEndian = c.bigEndian;
    // Line ends as the library counts them from the start, in units where the
    // reading has them.
    d.newline = d.units || first.newlineKind == 0 ? verdict.newlineKind : first.newlineKind;
    return d;
}

}  // namespace cli
