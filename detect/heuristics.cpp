// The Japanese heuristics: seven scorers over the same window, and a
// descending threshold that lets one of them name the text.
//
// Everything here is integer arithmetic on the host's bytes; nothing is
// allocated and no read leaves the span a scorer is given.
#include <algorithm>
#include <array>
#include <cstring>

#include "core/ids.h"
#include "detect/detect.h"

namespace {

struct CodeRange {
    std::uint16_t first;
    std::uint16_t last;
};

template <std::size_t N>
constexpr bool sortedAndDisjoint(const std::array<CodeRange, N> &ranges) {
    for (std::size_t i = 0; i < N; ++i) {
        if (ranges[i].first > ranges[i].last) return false;
        if (i > 0 && ranges[i - 1].last >= ranges[i].first) return false;
    }
    return true;
}

template <std::size_t N>
constexpr bool inRanges(const std::array<CodeRange, N> &ranges, std::uint32_t code) {
    // First range whose end is not below the code.
    auto it = std::lower_bound(ranges.begin(), ranges.end(), code,
                               [](const CodeRange &r, std::uint32_t c) { return r.last < c; });
    return it != ranges.end() && it->first <= code;
}

// Lead and trail pairs that Windows-31J assigns, row by row. Trail bytes are
// judged only through these ranges, so e.g. 88FFh counts as a pair.
constexpr auto kWindows31jPairs = std::to_array<CodeRange>({
    {0x8140, 0x81AC}, {0x81B8, 0x81BF}, {0x81C8, 0x81CE}, {0x81DA, 0x81E8},
    {0x81F0, 0x81F7}, {0x81FC, 0x81FC}, {0x824F, 0x8258}, {0x8260, 0x8279},
    {0x8281, 0x829A}, {0x829F, 0x82F1}, {0x8340, 0x8396}, {0x839F, 0x83B6},
    {0x83BF, 0x83D6}, {0x8440, 0x8460}, {0x8470, 0x8491}, {0x849F, 0x84BE},
    {0x8740, 0x8775}, {0x877E, 0x877E}, {0x8780, 0x879C}, {0x889F, 0x9872},
    {0x989F, 0x9FFC}, {0xE040, 0xEAA4}, {0xED40, 0xEEEC}, {0xEEEF, 0xEEFC},
    {0xF040, 0xF9FC}, {0xFA40, 0xFC4B},
});
static_assert(sortedAndDisjoint(kWindows31jPairs));

// 16-bit codes that occur in real text: the assigned blocks of the scripts a
// host meets, without surrogates, private use, CJK extension A (3400-4DB5)
// and the full-width and half-width forms below FFCAh.
constexpr auto kPlausibleUnits = std::to_array<CodeRange>({
    {0x0009, 0x000A}, {0x000D, 0x000D}, {0x0020, 0x007E}, {0x00A0, 0x01F5},
    {0x0250, 0x02A8}, {0x02B0, 0x02E9}, {0x0300, 0x037E}, {0x0384, 0x03F3},
    {0x0400, 0x04F9}, {0x0531, 0x055F}, {0x0561, 0x05F4}, {0x060C, 0x0652},
    {0x0660, 0x06F9}, {0x0901, 0x0970}, {0x0981, 0x09FA}, {0x0A02, 0x0A74},
    {0x0A81, 0x0AEF}, {0x0B82, 0x0BF2}, {0x0C01, 0x0C6F}, {0x0C82, 0x0CEF},
    {0x0D02, 0x0D6F}, {0x0E01, 0x0EDD}, {0x0F00, 0x0FB9}, {0x10A0, 0x10F9},
    {0x1100, 0x11F9}, {0x1E00, 0x1EF9}, {0x1F00, 0x1F7D}, {0x2010, 0x20E1},
    {0x2100, 0x21EA}, {0x2200, 0x22F1}, {0x2300, 0x237A}, {0x2400, 0x24EA},
    {0x2500, 0x25EF}, {0x2600, 0x266F}, {0x2701, 0x27BE}, {0x3000, 0x30FE},
    {0x3105, 0x319F}, {0x3200, 0x327F}, {0x3300, 0x33FE}, {0x4E00, 0x4EA5},
    {0x4F00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA2D}, {0xFB00, 0xFBB1},
    {0xFBD3, 0xFDFB}, {0xFE20, 0xFEFC}, {0xFFCA, 0xFFEE},
});
static_assert(sortedAndDisjoint(kPlausibleUnits));

constexpr bool isGraphic(unsigned char c) { return c >= 0x21 && c <= 0x7E; }
constexpr bool isSpace(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }
constexpr bool isText(unsigned char c) { return isGraphic(c) || isSpace(c); }
constexpr bool isKanaByte(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }

struct Tally {
    int good = 0;
    int bad = 0;
    void judge(bool ok) { ok ? ++good : ++bad; }
    // At most 2048 items each, so the product stays far inside int.
    int score() const { return good == 0 ? 0 : good * kFullScore / (good + bad); }
};

constexpr char kEscape = 0x1B;

// UTF-8 lead bytes: how many bytes follow, the payload bits of the lead and
// the values that a sequence of that length may encode.
struct Utf8Lead {
    unsigned char first, last;
    std::size_t more;
    std::uint32_t payload;
    std::uint32_t min, max;
};
constexpr std::array<Utf8Lead, 5> kUtf8Leads = {{
    {0xC0, 0xDF, 1, 0x1F, 0x80, 0x7FF},
    {0xE0, 0xEF, 2, 0x0F, 0x800, 0xFFFF},
    {0xF0, 0xF7, 3, 0x07, 0x10000, 0x1FFFFF},
    {0xF8, 0xFB, 4, 0x03, 0x200000, 0x3FFFFFF},
    {0xFC, 0xFD, 5, 0x01, 0x4000000, 0x7FFFFFFF},
}};

std::uint32_t unit16(Bytes b, std::size_t at, bool bigEndian) {
    return bigEndian ? (std::uint32_t{b[at]} << 8 | b[at + 1]) : (std::uint32_t{b[at + 1]} << 8 | b[at]);
}

}  // namespace

bool isWindows31jDoubleByte(std::uint32_t code) { return inRanges(kWindows31jPairs, code); }
bool isPlausibleUnit16(std::uint32_t code) { return inRanges(kPlausibleUnits, code); }

int scoreIso2022Jp(Bytes b) {
    std::int32_t state = kIdJisX0201Latin;
    Tally t;
    const std::size_t n = b.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = b[i];
        if (c == kEscape) {
            if (n - i < 3) break;  // cut inside the escape
            const unsigned char c1 = b[i + 1], c2 = b[i + 2];
            i += 3;
            if (c1 == '(') {
                state = c2 == 'B' ? kIdIso646Irv : c2 == 'J' ? kIdJisX0201Latin : c2 == 'I' ? kIdJisX0201Kana : 0;
            } else if (c1 == '$') {
                if (c2 == '@') {
                    state = kIdJisC6226;
                } else if (c2 == 'B') {
                    state = kIdJisX0208;
                } else if (c2 == '(') {
                    // ESC $ ( names a set by its next byte; only D is known,
                    // anything else leaves the set in force.
                    if (i < n && b[i++] == 'D') state = kIdJisX0212;
                } else {
                    state = 0;
                }
            } else {
                state = 0;
            }
            continue;
        }
        switch (state) {
        case kIdIso646Irv:
        case kIdJisX0201Latin:
            t.judge(isText(c));
            ++i;
            break;
        case kIdJisX0201Kana:
            t.judge(isKanaByte(c) || isSpace(c));
            ++i;
            break;
        case kIdJisC6226:
        case kIdJisX0208:
        case kIdJisX0212:
            if (!isGraphic(c)) {
                t.judge(false);
                ++i;
            } else if (i + 1 < n) {
                t.judge(isGraphic(b[i + 1]));
                i += 2;
            } else {
                i = n;  // cut inside a pair
            }
            break;
        default:
            t.judge(false);
            ++i;
            break;
        }
    }
    return t.score();
}

Utf8Score scoreUtf8(Bytes b) {
    Tally t;
    int multi = 0;
    const std::size_t n = b.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = b[i++];
        if (isText(c)) {
            t.judge(true);
            continue;
        }
        if (c == 0xFE || c == 0xFF) continue;  // marks of other forms, not evidence
        if (c == 0x00 || c == kEscape) return {0, multi};
        const Utf8Lead *lead = nullptr;
        for (const Utf8Lead &l : kUtf8Leads) {
            if (c >= l.first && c <= l.last) lead = &l;
        }
        if (!lead) {
            t.judge(false);
            continue;
        }
        if (n - i < lead->more) {
            t.judge(false);  // cut short by the window: what is there stays consumed
            break;
        }
        // Continuation bytes lend their low six bits whatever their top two.
        std::uint32_t value = c & lead->payload;
        for (std::size_t k = 0; k < lead->more; ++k) value = value << 6 | (b[i++] & 0x3Fu);
        const bool ok = value >= lead->min && value <= lead->max;
        t.judge(ok);
        if (ok) ++multi;
    }
    return {t.score(), multi};
}

int scoreEucJpFix(Bytes b) {
    Tally t;
    const std::size_t n = b.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = b[i];
        if (c == kEscape) return 0;
        if (c == 0x00 || isKanaByte(c)) {
            if (i + 1 >= n) break;  // cut inside the unit
            const unsigned char d = b[i + 1];
            // 00h carries a single-byte character, A1h-DFh a double-byte one.
            t.judge(c == 0x00 ? isText(d) || isKanaByte(d) : isGraphic(d) || d >= 0xA1);
            i += 2;
        } else {
            t.judge(false);
            ++i;
        }
    }
    return t.score();
}

int scoreEucJp(Bytes b) {
    Tally t;
    const std::size_t n = b.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = b[i];
        if (c == 0x00 || c == kEscape) return 0;
        if (isKanaByte(c)) {
            if (i + 1 >= n) break;
            t.judge(b[i + 1] >= 0xA1);
            i += 2;
        } else if (c == 0x8E) {
            if (i + 1 >= n) break;
            t.judge(isKanaByte(b[i + 1]));
            i += 2;
        } else if (c == 0x8F) {
            if (i + 1 >= n) break;
            if (!isKanaByte(b[i + 1])) {
                t.judge(false);
                i += 2;
            } else {
                if (i + 2 >= n) break;
                t.judge(b[i + 2] >= 0xA1);
                i += 3;
            }
        } else {
            // E0h-FEh stay bad bytes, never leads: that keeps this score
            // apart from Shift_JIS text, whose leads reach E0h-EFh too.
            t.judge(isText(c));
            ++i;
        }
    }
    return t.score();
}

SjisScore scoreShiftJis(Bytes b) {
    Tally t;
    int pairs = 0;
    int high = 0;
    const std::size_t n = b.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char a = b[i];
        if (i + 1 < n && isWindows31jDoubleByte(std::uint32_t{a} << 8 | b[i + 1])) {
            t.judge(true);
            ++pairs;
            i += 2;
            continue;
        }
        ++i;
        if (a == 0x00 || a == kEscape || a == 0x7F) return {0, pairs, high};
        if (isText(a)) {
            t.judge(true);
        } else if (isKanaByte(a)) {
            t.judge(true);
            ++high;
        } else {
            t.judge(false);
            if (a >= 0xA0) ++high;
        }
    }
    return {t.score(), pairs, high};
}

int scoreUtf16(Bytes b, bool bigEndian) {
    Tally t;
    bool ascii = false;
    for (std::size_t i = 0; b.size() - i >= 2; i += 2) {
        const std::uint32_t code = unit16(b, i, bigEndian);
        const bool ok = isPlausibleUnit16(code);
        t.judge(ok);
        if (ok && code >= 0x21 && code <= 0x7E) ascii = true;
    }
    // Without one ASCII character in 16-bit form, pairs of CJK bytes would
    // pass for kanji too easily.
    return ascii ? t.score() : 0;
}

int scoreUcs4(Bytes b, bool bigEndian) {
    Tally t;
    for (std::size_t i = 0; b.size() - i >= 4; i += 4) {
        const std::uint32_t first = unit16(b, i, bigEndian);
        const std::uint32_t second = unit16(b, i + 2, bigEndian);
        const std::uint32_t high = bigEndian ? first : second;
        const std::uint32_t low = bigEndian ? second : first;
        if (high >= 0x11 && high <= 0x7F) return 0;  // ASCII in the high half: not UCS-4
        t.judge(high <= 0x10 && isPlausibleUnit16(low));
    }
    return t.score();
}

namespace {

// One verdict rule: the candidate and how its score must compare with each
// other score, column by column in the order of Candidate (F, U8, E, U16,
// U32, S): '>' strictly greater, '=' greater or equal, ' ' not compared.
struct VerdictRule {
    Candidate who;
    char against[kIso2022Jp + 1];
};

// Tried in this order at each threshold; the ties decide between
// overlapping encodings (plain ASCII scores 10000 in four of them).
constexpr std::array<VerdictRule, 7> kVerdictRules = {{
    {kEucJpFix, " >>>>>"},
    {kEucJp, "=> >>>"},
    {kUtf16, "=>> >>"},
    {kUcs4, "=>>> >"},
    {kShiftJis, "=>==> "},
    {kUtf8, "= ===="},
    {kIso2022Jp, "      "},
}};

constexpr int kTopThreshold = 9900;
constexpr int kLowThreshold = 7000;
constexpr int kThresholdStep = 100;

bool ruleHolds(const VerdictRule &rule, const Scores &score, int threshold) {
    const int mine = score[rule.who];
    if (mine <= threshold) return false;
    for (std::size_t other = 0; other < kIso2022Jp; ++other) {
        const char how = rule.against[other];
        if (how == '>' && !(mine > score[other])) return false;
        if (how == '=' && !(mine >= score[other])) return false;
    }
    return true;
}

}  // namespace

Candidate pickCandidate(const Scores &scores) {
    for (int threshold = kTopThreshold; threshold >= kLowThreshold; threshold -= kThresholdStep) {
        for (const VerdictRule &rule : kVerdictRules) {
            if (ruleHolds(rule, scores, threshold)) return rule.who;
        }
    }
    return kCandidates;
}

JapaneseGuess detectJapanese(Bytes bytes) {
    const Utf8Score utf8 = scoreUtf8(bytes);
    const SjisScore sjis = scoreShiftJis(bytes);
    const int utf16Big = scoreUtf16(bytes, true);
    const int utf16Little = scoreUtf16(bytes, false);
    const int ucs4Big = scoreUcs4(bytes, true);
    const int ucs4Little = scoreUcs4(bytes, false);

    Scores score{};
    score[kIso2022Jp] = scoreIso2022Jp(bytes);
    score[kUtf8] = utf8.score;
    score[kEucJpFix] = scoreEucJpFix(bytes);
    score[kUtf16] = std::max(utf16Big, utf16Little);
    score[kUcs4] = std::max(ucs4Big, ucs4Little);
    score[kEucJp] = scoreEucJp(bytes);
    score[kShiftJis] = sjis.score;

    switch (pickCandidate(score)) {
    case kEucJpFix: return {"EUC-JP-FIX", -1};
    case kEucJp: return {"EUC-JP", -1};
    case kUtf16: return {"UTF-16", utf16Big > utf16Little ? 1 : 0};
    case kUcs4: return {"ISO-10646-UCS-4", ucs4Big > ucs4Little ? 1 : 0};
    case kShiftJis:
        // Shift_JIS without a double-byte character is 8-bit or 7-bit text.
        return {sjis.pairs > 0 ? "WINDOWS31J" : sjis.high > 0 ? "ISO-8859-1" : "ISO-646IRV", -1};
    case kUtf8: return {utf8.multi > 0 ? "UTF-8" : "ISO-646IRV", -1};
    case kIso2022Jp: return {"ISO-2022-JP", -1};
    case kCandidates: break;
    }
    return {nullptr, -1};
}
