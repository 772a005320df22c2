// The detection call: names the encoding of a host buffer from its byte-order
// mark, its XML declaration or, failing both, the Japanese heuristics, and
// reports the byte order and the kind of line end the text uses.
//
// The record's position and size are only read: every pass works on local
// offsets inside [0, size), so both come back as the host gave them and no
// host value can send a read outside its buffer.
#include <array>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "detect/detect.h"

Bytes checkBuffer(const CconvCheck &check) {
    if (!check.input || check.position < 0 || check.size < check.position) return {};
    return Bytes(check.input, static_cast<std::size_t>(check.size));
}

Bytes checkRange(const CconvCheck &check) {
    const Bytes whole = checkBuffer(check);
    return whole.empty() ? whole : whole.subspan(static_cast<std::size_t>(check.position));
}

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct Mark {
    std::array<unsigned char, 4> bytes;
    std::size_t length;
    const char *name;
    int bigEndian;
};

// Tried in this order. FF FE 00 00 is read as the UCS-4 mark, not as the
// UTF-16 mark before U+0000: a text does not start with a NUL character.
constexpr std::array<Mark, 5> kMarks = {{
    {{0x00, 0x00, 0xFE, 0xFF}, 4, "ISO-10646-UCS-4", 1},
    {{0xFF, 0xFE, 0x00, 0x00}, 4, "ISO-10646-UCS-4", 0},
    {{0xEF, 0xBB, 0xBF}, 3, "UTF-8", 1},
    {{0xFE, 0xFF}, 2, "UTF-16", 1},
    {{0xFF, 0xFE}, 2, "UTF-16", 0},
}};

// A declaration is looked for in units of 1, 2 and 4 bytes; the second
// offset catches the big-endian arrangement of the same text.
struct DeclarationProbe {
    std::size_t width;
    std::array<std::size_t, 2> offsets;
    std::size_t offsetCount;
};
constexpr std::array<DeclarationProbe, 3> kDeclarationProbes = {{
    {1, {0, 0}, 1},
    {2, {0, 1}, 2},
    {4, {0, 3}, 2},
}};

// ASCII letters spread to units of `width` bytes: each letter followed by
// width - 1 zero bytes, the last letter without them.
std::size_t spreadLength(std::string_view letters, std::size_t width) {
    return (letters.size() - 1) * width + 1;
}

// Whether the spread letters stand at `at`, which leaves room for them.
bool spreadAt(Bytes b, std::size_t at, std::string_view letters, std::size_t width) {
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const std::size_t unit = at + i * width;
        if (b[unit] != static_cast<unsigned char>(letters[i])) return false;
        if (i + 1 == letters.size()) break;
        for (std::size_t z = 1; z < width; ++z) {
            if (b[unit + z] != 0) return false;
        }
    }
    return true;
}

// Either spelling at `at`, when the pattern and at least `after` more bytes
// lie inside the buffer.
bool eitherSpellingAt(Bytes b, std::size_t at, std::string_view upper, std::string_view lower,
                      std::size_t width, std::size_t after) {
    const std::size_t length = spreadLength(upper, width);
    if (at > b.size() || b.size() - at < length + after) return false;
    return spreadAt(b, at, upper, width) || spreadAt(b, at, lower, width);
}

// The unit width of the XML declaration that starts at pos (or two bytes on,
// after a mark), 0 when there is none. A try needs one byte after the pattern.
std::size_t probeDeclaration(Bytes whole, std::size_t pos, bool afterMark) {
    for (const DeclarationProbe &probe : kDeclarationProbes) {
        for (std::size_t i = 0; i < probe.offsetCount; ++i) {
            const std::size_t at = pos + probe.offsets[i];
            if (eitherSpellingAt(whole, at, "<?XML", "<?xml", probe.width, 1)) return probe.width;
            if (afterMark && eitherSpellingAt(whole, at + 2, "<?XML", "<?xml", probe.width, 1)) {
                return probe.width;
            }
        }
    }
    return 0;
}

// Where the encoding keyword starts on the first line of the buffer, rounded
// down to a whole unit; kNone when it is not there.
std::size_t keywordStart(Bytes whole, std::size_t width) {
    const std::size_t length = spreadLength("ENCODING", width);
    for (std::size_t k = 0; k < whole.size() && whole.size() - k > length; ++k) {
        if (whole[k] == 0x0D || whole[k] == 0x0A) return kNone;
        if (eitherSpellingAt(whole, k, "ENCODING", "encoding", width, 1)) {
            // Offset 0 lies before any declaration, so it is no keyword of one.
            return k == 0 ? kNone : k - k % width;
        }
    }
    return kNone;
}

std::uint32_t readUnit(Bytes b, std::size_t at, std::size_t width, bool bigEndian) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = bigEndian ? value << 8 | b[at + i] : value | std::uint32_t{b[at + i]} << (8 * i);
    }
    return value;
}

// The quoted value after the keyword, one byte per unit, into name. Leaves
// name as it was when the value is unquoted, unterminated or too long.
void copyQuotedValue(Bytes whole, std::size_t start, std::size_t width, bool bigEndian, char *name) {
    std::size_t open = kNone;
    for (std::size_t at = start; at < whole.size() && whole.size() - at > width; at += width) {
        const std::uint32_t unit = readUnit(whole, at, width, bigEndian);
        if (unit != '"' && unit != '\'') continue;
        if (open == kNone) {
            open = at;
            continue;
        }
        const std::size_t first = open + width;
        if (at - first + 1 >= CCONV_NAME_SIZE) return;
        std::memset(name, 0, CCONV_NAME_SIZE);
        std::size_t n = 0;
        for (std::size_t u = first; u < at; u += width) {
            name[n++] = static_cast<char>(readUnit(whole, u, width, bigEndian) & 0xFF);
        }
        return;
    }
}

const char *defaultName(std::size_t width) {
    return width == 2 ? "UTF-16" : width == 4 ? "ISO-10646-UCS-4" : "UTF-8";
}

// Whether `mine` is positive and above every one of `others`.
bool dominates(int mine, std::initializer_list<int> others) {
    if (mine <= 0) return false;
    for (int other : others) {
        if (mine <= other) return false;
    }
    return true;
}

// The kind of line end over the first kDetectWindow bytes of range.
int newlineKindOf(Bytes range, std::string_view name, std::size_t width, bool bigEndian) {
    if (name == "EUC-JP-FIX") {
        width = 2;
        bigEndian = true;
    } else if (name == "UTF-16") {
        width = 2;
    } else if (name == "ISO-10646-UCS-4") {
        width = 4;
    }
    const Bytes b = detectWindow(range);
    int crlf = 0, cr = 0, lf = 0, ls = 0, ps = 0;
    std::uint32_t previous = 0;
    std::size_t i = 0;
    while (b.size() - i >= width) {
        const std::uint32_t unit = readUnit(b, i, width, bigEndian);
        i += width;
        if (previous == 0xE2 && unit == 0x80) {
            // E2 80 A8 and E2 80 A9: U+2028 and U+2029 in UTF-8.
            if (i < b.size()) {
                const unsigned char last = b[i++];
                if (last == 0xA8) ++ls;
                if (last == 0xA9) ++ps;
            }
            previous = 0;
        } else if (previous == 0x0D) {
            unit == 0x0A ? ++crlf : ++cr;
            previous = 0;
        } else if (previous == 0x0A) {
            unit == 0x0D ? ++crlf : ++lf;  // LF CR counts as a pair too
            previous = 0;
        } else {
            if (unit == 0x2028) ++ls;
            if (unit == 0x2029) ++ps;
            previous = unit;
        }
    }
    if (name == "ISO-2022-JP") {
        if (cr > 0 && lf < cr) return CCONV_NEWLINE_CR;
        if (lf > 0 && cr < lf) return CCONV_NEWLINE_LF;
        return crlf > 0 ? CCONV_NEWLINE_CRLF : CCONV_NEWLINE_NONE;
    }
    if (dominates(ls, {crlf, cr, lf, ps})) return CCONV_NEWLINE_LS;
    if (dominates(ps, {crlf, cr, lf, ls})) return CCONV_NEWLINE_PS;
    if (dominates(cr, {crlf, lf, ls, ps})) return CCONV_NEWLINE_CR;
    if (dominates(lf, {crlf, cr, ls, ps})) return CCONV_NEWLINE_LF;
    return crlf > 0 ? CCONV_NEWLINE_CRLF : CCONV_NEWLINE_NONE;
}

int answerUnknown(CconvCheck *check) {
    setEncodingName(check, "unknown");
    return 0;
}

}  // namespace

int checkEncoding(CconvCheck *check) {
    if (!check) return 0;
    std::memset(check->encodingName, 0, sizeof check->encodingName);
    check->declFound = 0;
    check->markFound = 0;
    check->bigEndian = 1;
    check->newlineKind = CCONV_NEWLINE_NONE;
    check->resultCode = CCONV_RESULT_UNKNOWN;

    const Bytes whole = checkBuffer(*check);
    const Bytes range = checkRange(*check);
    if (range.empty()) return answerUnknown(check);

    // Mark pass: the mark is skipped for the declaration, not for the host.
    std::size_t pos = static_cast<std::size_t>(check->position);
    for (const Mark &mark : kMarks) {
        if (range.size() < mark.length || std::memcmp(range.data(), mark.bytes.data(), mark.length) != 0) {
            continue;
        }
        setEncodingName(check, mark.name);
        check->bigEndian = mark.bigEndian;
        check->markFound = 1;
        pos += mark.length;
        break;
    }

    std::size_t width = probeDeclaration(whole, pos, check->markFound != 0);
    if (width != 0) {
        check->declFound = 1;
        if (width > 1) check->bigEndian = whole[pos] == 0 ? 1 : 0;
        const std::size_t start = keywordStart(whole, width);
        if (start != kNone) copyQuotedValue(whole, start, width, check->bigEndian != 0, check->encodingName);
        if (start == kNone || check->encodingName[0] == 0) setEncodingName(check, defaultName(width));
    } else {
        width = 1;
        if (!check->markFound) {
            const JapaneseGuess guess = detectJapanese(detectWindow(range));
            if (guess.name) setEncodingName(check, guess.name);
            if (guess.bigEndian >= 0) check->bigEndian = guess.bigEndian;
        }
    }

    if (check->encodingName[0] == 0) return answerUnknown(check);

    const std::string_view name(check->encodingName);
    check->newlineKind = newlineKindOf(range, name, width, check->bigEndian != 0);
    const bool wide = name == "UTF-16" || name == "ISO-10646-UCS-4" || name == "ISO-10646-UCS-2";
    check->resultCode = wide ? CCONV_RESULT_WIDE_UNICODE : CCONV_RESULT_NAMED;
    return 1;
}
