#include "charset/xml.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "charset/store.h"
#include "platform/path.h"

namespace {

// Rule files are small; anything this large is not one, and positions must
// stay within 32 bits.
// Rule and code-set files are a few kilobytes; anything this large is no
// definition, and reading it whole would only cost memory and time.
constexpr long kMaxFileBytes = 1024L * 1024;
constexpr std::size_t kMaxPattern = 120;  // element names are short words

std::size_t boundedLength(const char *text, std::size_t max) {
    std::size_t n = 0;
    while (n < max && text[n]) ++n;
    return n;
}

bool isHexUnit(std::uint32_t u) {
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

std::uint32_t hexValue(std::uint32_t u) {
    if (u <= '9') return u - '0';
    if (u <= 'F') return u - 'A' + 10;
    return u - 'a' + 10;
}

bool matchesAt(const XmlDocument *doc, std::int32_t pos, const char *pattern, std::size_t len) {
    if (pos < 0 || pos > doc->unitCount || std::size_t(doc->unitCount - pos) < len) return false;
    for (std::size_t k = 0; k < len; ++k)
        if (doc->text[pos + std::int32_t(k)] != static_cast<unsigned char>(pattern[k])) return false;
    return true;
}

// xmlFind from an explicit start, so that callers need not move the cursor.
std::int32_t findFrom(const XmlDocument *doc, std::int32_t from, const char *pattern) {
    std::size_t len = pattern ? std::strlen(pattern) : 0;
    if (!doc->text || len == 0 || from >= doc->unitCount) return 0;
    if (from < 0) from = 0;
    // The index holds every "<" and every "/>" of the text, so for these
    // patterns it finds exactly what the plain scan would.
    if (pattern[0] == '<' || (pattern[0] == '/' && pattern[1] == '>')) {
        const std::int32_t *begin = doc->tagIndex, *end = doc->tagIndex + doc->tagCount;
        for (const std::int32_t *p = std::lower_bound(begin, end, from); p != end; ++p)
            if (matchesAt(doc, *p, pattern, len)) return *p + std::int32_t(len);
        return 0;
    }
    for (std::int32_t i = from; std::size_t(doc->unitCount - i) >= len; ++i)
        if (matchesAt(doc, i, pattern, len)) return i + std::int32_t(len);
    return 0;
}

std::int32_t findUnit(const XmlDocument *doc, std::int32_t from, std::int32_t to, std::uint32_t unit) {
    for (std::int32_t i = std::max(from, 0); i < to && i < doc->unitCount; ++i)
        if (doc->text[i] == unit) return i;
    return -1;
}

void clampRange(const XmlDocument *doc, std::int32_t *from, std::int32_t *to) {
    *from = std::clamp(*from, 0, doc->unitCount);
    *to = std::clamp(*to, *from, doc->unitCount);
}

std::uint32_t combine(const unsigned char *b, std::size_t n, bool bigEndian) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v |= std::uint32_t(b[bigEndian ? k : n - 1 - k]) << (8 * (n - 1 - k));
    return v;
}

// The bytes as units of the encoding; null for an unreadable encoding.
std::uint32_t *decodeUnits(const unsigned char *b, std::size_t size, std::int32_t encoding,
                           bool bigEndian, std::size_t *count) {
    std::size_t width;
    if (encoding == kEncodingUcs4) width = 4;
    else if (encoding == kEncodingUcs2 || encoding == kEncodingUtf16) width = 2;
    else return nullptr;
    std::size_t values = size / width;  // a trailing partial unit is ignored
    auto *units = static_cast<std::uint32_t *>(std::malloc((values ? values : 1) * sizeof(std::uint32_t)));
    if (!units) return nullptr;
    std::size_t n = 0;
    for (std::size_t i = 0; i < values; ++i) {
        // Rule files are UTF-16: its units are read without the general loop.
        std::uint32_t v = width == 2 ? (bigEndian ? std::uint32_t(b[2 * i]) << 8 | b[2 * i + 1]
                                                  : b[2 * i] | std::uint32_t(b[2 * i + 1]) << 8)
                                     : combine(b + i * width, width, bigEndian);
        if (encoding == kEncodingUtf16 && v >= 0xD800 && v <= 0xDFFF) {
            if (i + 1 == values) break;  // a surrogate that ends the file is dropped
            std::uint32_t w = combine(b + (i + 1) * width, width, bigEndian);
            ++i;
            // The partner that is a high surrogate leads, whichever came first.
            std::uint32_t high = (w >= 0xD800 && w <= 0xDBFF) ? w : v;
            std::uint32_t low = (high == w) ? v : w;
            v = (high - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
        }
        units[n++] = v;
    }
    *count = n;
    return units;
}

// Drops "<?...?>" and "--...--", turns line ends and tabs into spaces.
// Normalises in[0..n) into out; every line end met, also inside dropped
// text, is recorded in lineEnds as the output position it stands at.
// Two-byte units read straight from the file's bytes, for files that need no
// surrogate pairs joined: the same units decodeUnits would give.
struct WideUnits {
    const unsigned char *b;
    bool bigEndian;
    std::uint32_t operator[](std::int32_t i) const {
        const std::uint32_t x = b[2 * i], y = b[2 * i + 1];
        return bigEndian ? x << 8 | y : y << 8 | x;
    }
};

// Whether some unit of the two-byte text is a surrogate.
bool hasSurrogates(const unsigned char *b, std::size_t units, bool bigEndian) {
    const std::size_t high = bigEndian ? 0 : 1;
    for (std::size_t i = 0; i < units; ++i)
        if ((b[2 * i + high] & 0xF8) == 0xD8) return true;
    return false;
}

template <typename Units>
std::int32_t normalise(const Units &in, std::int32_t n, std::uint32_t *out, std::int32_t *lineEnds,
                       std::int32_t *lineEndCount) {
    std::int32_t o = 0;
    auto noteLineEnds = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t k = from; k < to; ++k)
            if (in[k] == '\n' || (in[k] == '\r' && !(k + 1 < n && in[k + 1] == '\n'))) lineEnds[(*lineEndCount)++] = o;
    };
    auto findPair = [&](std::int32_t from, std::uint32_t a, std::uint32_t b) {
        for (std::int32_t j = from; j + 1 < n; ++j)
            if (in[j] == a && in[j + 1] == b) return j;
        return std::int32_t(-1);
    };
    // Once a search for a closing pair fails, every later one would fail too:
    // remembering that keeps unclosed garbage linear.
    bool declarationMayClose = true, commentMayClose = true;
    for (std::int32_t i = 0; i < n;) {
        std::uint32_t u = in[i];
        // Most units are none of those below and pass as they are.
        if (u > '\r' && u != '<' && u != '-') {
            out[o++] = u;
            ++i;
            continue;
        }
        bool hasNext = i + 1 < n;
        if (u == '<' && hasNext && in[i + 1] == '?') {
            std::int32_t j = declarationMayClose ? findPair(i + 1, '?', '>') : -1;
            if (j >= 0) {
                noteLineEnds(i, j + 2);
                i = j + 2;
            } else {
                declarationMayClose = false;
                ++i;  // only the "<" goes
            }
            continue;
        }
        if (u == '-' && hasNext && in[i + 1] == '-') {
            std::int32_t j = commentMayClose ? findPair(i + 2, '-', '-') : -1;
            if (j >= 0) {
                noteLineEnds(i, j + 2);
                i = j + 2;
            } else {
                commentMayClose = false;
                ++i;  // only the first "-" goes
            }
            continue;
        }
        if (u == '\r' || u == '\n') {
            lineEnds[(*lineEndCount)++] = o;
            out[o++] = ' ';
            i += (u == '\r' && hasNext && in[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        out[o++] = u == '\t' ? ' ' : u;
        ++i;
    }
    return o;
}

// Read unbuffered in large blocks, without asking the size first: the rule
// scan reads dozens of small files, and each system call counts.
bool readWholeFile(const char *path, unsigned char **bytes, std::size_t *size) {
    std::FILE *f = pathOpenForReading(path);
    if (!f) return false;
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::size_t room = 16 * 1024, used = 0;
    unsigned char *buffer = static_cast<unsigned char *>(std::malloc(room));
    bool ok = buffer != nullptr;
    while (ok) {
        const std::size_t got = std::fread(buffer + used, 1, room - used, f);
        used += got;
        if (used < room) break;  // the end, or an error (below)
        // One byte more than the largest file taken shows that it is larger.
        if (room > std::size_t(kMaxFileBytes)) break;
        room = room * 2 > std::size_t(kMaxFileBytes) + 1 ? std::size_t(kMaxFileBytes) + 1 : room * 2;
        auto *grown = static_cast<unsigned char *>(std::realloc(buffer, room));
        ok = grown != nullptr;
        if (grown) buffer = grown;
    }
    ok = ok && !std::ferror(f) && used > 0 && used <= std::size_t(kMaxFileBytes);
    std::fclose(f);
    if (!ok) {
        std::free(buffer);
        return false;
    }
    *bytes = buffer;
    *size = used;
    return true;
}

bool spelledWide(const unsigned char *b, const char *word) {
    // The word's letters with a 00 after every letter but the last.
    for (std::size_t k = 0; word[k]; ++k) {
        if (b[2 * k] != static_cast<unsigned char>(word[k])) return false;
        if (word[k + 1] && b[2 * k + 1] != 0) return false;
    }
    return true;
}

}  // namespace

std::int32_t xmlDetectEncoding(const unsigned char *b, std::size_t size, std::int32_t *bigEndian) {
    *bigEndian = 0;
    if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        // A mark alone decides nothing: the first line must name the form.
        for (std::size_t p = 0; p + 30 <= size; ++p) {
            if (b[p] == 0x0D || b[p] == 0x0A) break;
            if (b[p + 1] != 0) continue;
            if (b[p] == 'U' && spelledWide(b + p, "UTF-16")) {
                *bigEndian = b[0] == 0xFE;
                return kEncodingUtf16;
            }
            if (b[p] == 'I' && spelledWide(b + p, "ISO-10646-UCS-2")) {
                *bigEndian = b[0] == 0xFE;
                return kEncodingUcs2;
            }
        }
        return 0;
    }
    if (size >= 4 && ((b[0] == 0xFF && b[3] == 0xFE) || (b[0] == 0xFE && b[3] == 0xFF))) {
        *bigEndian = b[0] == 0xFE;
        return kEncodingUcs4;
    }
    for (std::size_t p = 0; p + 6 <= size; ++p) {
        if (std::memcmp(b + p, "utf-8", 5) == 0) return kEncodingUtf8;
        if (std::memcmp(b + p, "shift", 5) == 0) return kEncodingShiftJis;
    }
    return 0;
}

int xmlOpenBytes(const unsigned char *bytes, std::size_t size, std::int32_t defaultEncoding,
                 std::int32_t defaultBigEndian, XmlDocument *doc) {
    std::memset(doc, 0, sizeof *doc);
    if (!bytes || size == 0 || size > std::size_t(kMaxFileBytes)) return 0;
    std::int32_t bigEndian = 0;
    std::int32_t encoding = xmlDetectEncoding(bytes, size, &bigEndian);
    if (encoding == 0) {
        encoding = defaultEncoding;
        bigEndian = defaultBigEndian;
    }
    // Rule and code-set files are UTF-16 without surrogates: their units are
    // read from the bytes as they are normalised, without a decoded copy.
    const bool wide = encoding == kEncodingUcs2 || encoding == kEncodingUtf16;
    const bool direct = wide && (encoding == kEncodingUcs2 || !hasSurrogates(bytes, size / 2, bigEndian != 0));
    std::size_t count = direct ? size / 2 : 0;
    std::uint32_t *units = direct ? nullptr : decodeUnits(bytes, size, encoding, bigEndian != 0, &count);
    if (!direct && !units) return 0;
    std::size_t room = count ? count : 1;
    doc->text = static_cast<std::uint32_t *>(std::malloc(room * sizeof(std::uint32_t)));
    doc->tagIndex = static_cast<std::int32_t *>(std::malloc(room * sizeof(std::int32_t)));
    doc->lineEnds = static_cast<std::int32_t *>(std::malloc(room * sizeof(std::int32_t)));
    if (!doc->text || !doc->tagIndex || !doc->lineEnds) {
        std::free(units);
        xmlClose(doc);
        return 0;
    }
    doc->unitCount = direct ? normalise(WideUnits{bytes, bigEndian != 0}, std::int32_t(count), doc->text,
                                        doc->lineEnds, &doc->lineEndCount)
                            : normalise(units, std::int32_t(count), doc->text, doc->lineEnds, &doc->lineEndCount);
    std::free(units);
    // Indexed on the normalised text, so the index is exact.
    std::int32_t tags = 0;
    for (std::int32_t i = 0; i < doc->unitCount; ++i) {
        std::uint32_t u = doc->text[i];
        if (u == '<' || (u == '/' && i + 1 < doc->unitCount && doc->text[i + 1] == '>')) doc->tagIndex[tags++] = i;
    }
    doc->tagCount = tags;
    doc->encoding = encoding;
    doc->bigEndian = bigEndian ? 1 : 0;
    return 1;
}

int xmlOpen(const char *fileName, std::int32_t defaultEncoding, std::int32_t defaultBigEndian,
            XmlDocument *doc) {
    std::memset(doc, 0, sizeof *doc);
    // Files always come from the charset directory itself, by name and
    // extension, lowercased (or, where that name is absent, in any case).
    char path[kNameSize] = {};
    copyCharsetDirectory(path, sizeof path);
    PathParts parts;
    if (!pathSplit(fileName, &parts)) return 0;
    pathLowerAscii(parts.fname);
    pathLowerAscii(parts.ext);
    if (!pathAppend(path, sizeof path, parts.fname) || !pathAppend(path, sizeof path, parts.ext))
        return 0;
    unsigned char *bytes = nullptr;
    std::size_t size = 0;
    if (!readWholeFile(path, &bytes, &size)) return 0;
    int ok = xmlOpenBytes(bytes, size, defaultEncoding, defaultBigEndian, doc);
    std::free(bytes);
    if (ok) copyName(doc->path, path);
    return ok;
}

int xmlCopy(const XmlDocument *from, XmlDocument *to) {
    std::memset(to, 0, sizeof *to);
    const std::size_t room = from->unitCount > 0 ? std::size_t(from->unitCount) : 1;
    to->text = static_cast<std::uint32_t *>(std::malloc(room * sizeof(std::uint32_t)));
    to->tagIndex = static_cast<std::int32_t *>(std::malloc((from->tagCount ? from->tagCount : 1) * sizeof(std::int32_t)));
    to->lineEnds =
        static_cast<std::int32_t *>(std::malloc((from->lineEndCount ? from->lineEndCount : 1) * sizeof(std::int32_t)));
    if (!to->text || !to->tagIndex || !to->lineEnds) {
        xmlClose(to);
        return 0;
    }
    std::memcpy(to->text, from->text, std::size_t(from->unitCount) * sizeof(std::uint32_t));
    std::memcpy(to->tagIndex, from->tagIndex, std::size_t(from->tagCount) * sizeof(std::int32_t));
    std::memcpy(to->lineEnds, from->lineEnds, std::size_t(from->lineEndCount) * sizeof(std::int32_t));
    to->unitCount = from->unitCount;
    to->encoding = from->encoding;
    to->bigEndian = from->bigEndian;
    to->tagCount = from->tagCount;
    to->lineEndCount = from->lineEndCount;
    copyName(to->path, from->path);
    return 1;
}

std::int32_t xmlLineOf(const XmlDocument *doc, std::int32_t pos) {
    // Line ends before pos, found by bisection.
    std::int32_t lo = 0, hi = doc->lineEndCount;
    while (lo < hi) {
        std::int32_t mid = lo + (hi - lo) / 2;
        if (doc->lineEnds[mid] < pos) lo = mid + 1;
        else hi = mid;
    }
    return lo + 1;
}

void xmlClose(XmlDocument *doc) {
    if (!doc) return;
    std::free(doc->text);
    std::free(doc->tagIndex);
    std::free(doc->lineEnds);
    std::memset(doc, 0, sizeof *doc);
}

std::int32_t xmlFind(const XmlDocument *doc, const char *pattern) {
    return findFrom(doc, doc->cursor, pattern);
}

int xmlFindElement(XmlDocument *doc, const char *name, std::int32_t *start, std::int32_t *end) {
    std::size_t len = name ? std::strlen(name) : 0;
    if (len == 0 || len > kMaxPattern) return 0;
    // "<name>", "<name " and "</name>", put together by hand: the rule scan
    // looks for elements thousands of times.
    char bare[kMaxPattern + 4], spaced[kMaxPattern + 4], closing[kMaxPattern + 4];
    bare[0] = spaced[0] = closing[0] = '<';
    closing[1] = '/';
    std::memcpy(bare + 1, name, len);
    std::memcpy(spaced + 1, name, len);
    std::memcpy(closing + 2, name, len);
    bare[len + 1] = closing[len + 2] = '>';
    spaced[len + 1] = ' ';
    bare[len + 2] = spaced[len + 2] = closing[len + 3] = '\0';

    std::int32_t a = findFrom(doc, doc->cursor, bare);
    std::int32_t b = findFrom(doc, doc->cursor, spaced);
    std::int32_t content = (a && b) ? std::min(a, b) : (a ? a : b);
    if (!content) return 0;
    // The first end tag of the name anywhere after, nesting ignored.
    std::int32_t stop = findFrom(doc, content, closing);
    if (stop) {
        stop -= std::int32_t(len + 3);
    } else {
        stop = findFrom(doc, content, "/>");
        if (!stop) return 0;
        stop -= 2;
    }
    *start = content;
    *end = stop;
    return 1;
}

void xmlText(const XmlDocument *doc, std::int32_t from, std::int32_t to, char *out, std::size_t outSize) {
    if (!out || outSize == 0) return;
    clampRange(doc, &from, &to);
    std::size_t n = std::min(std::size_t(to - from), outSize - 1);
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<char>(doc->text[from + std::int32_t(k)] & 0xFF);
    out[n] = '\0';
}

int xmlQuotedAfter(const XmlDocument *doc, std::int32_t pos, char *out, std::size_t outSize) {
    if (out && outSize) out[0] = '\0';
    std::int32_t open = findUnit(doc, pos, doc->unitCount, '"');
    if (open < 0) return 0;
    std::int32_t close = findUnit(doc, open + 1, doc->unitCount, '"');
    if (close < 0) return 0;
    xmlText(doc, open + 1, close, out, outSize);
    return 1;
}

int xmlAttrValue(const XmlDocument *doc, std::int32_t from, std::int32_t to, const char *attr,
                 char *out, std::size_t outSize) {
    if (out && outSize) out[0] = '\0';
    clampRange(doc, &from, &to);
    std::size_t len = attr ? std::strlen(attr) : 0;
    if (len == 0) return 0;
    for (std::int32_t i = from; std::size_t(to - i) >= len; ++i) {
        if (!matchesAt(doc, i, attr, len)) continue;
        std::int32_t open = findUnit(doc, i + std::int32_t(len), to, '"');
        if (open < 0) return 0;
        std::int32_t close = findUnit(doc, open + 1, to, '"');
        if (close < 0) return 0;
        xmlText(doc, open + 1, close, out, outSize);
        return 1;
    }
    return 0;
}

int xmlEntityRef(const XmlDocument *doc, std::int32_t from, std::int32_t to, char *out,
                 std::size_t outSize) {
    if (out && outSize) out[0] = '\0';
    clampRange(doc, &from, &to);
    std::int32_t amp = findUnit(doc, from, to, '&');
    if (amp < 0) return 0;
    std::int32_t name = amp + 1;
    while (name < to && doc->text[name] == ' ') ++name;
    // Without a ";" after this "&" there is none after a later one either.
    std::int32_t semi = findUnit(doc, name, to, ';');
    if (semi < 0) return 0;
    xmlText(doc, name, semi, out, outSize);
    return 1;
}

int xmlResolveEntity(const XmlDocument *doc, const char *name, char *out, std::size_t outSize) {
    if (out && outSize) out[0] = '\0';
    std::int32_t pos = 0;
    for (;;) {
        pos = findFrom(doc, pos, name);
        if (!pos) return 0;
        if (pos < doc->unitCount && doc->text[pos] == ' ') break;
    }
    std::int32_t literal = findFrom(doc, pos, "SYSTEM ");
    if (!literal || literal >= doc->unitCount || doc->text[literal] != '"') return 0;
    std::int32_t close = findUnit(doc, literal + 1, doc->unitCount, '"');
    if (close < 0 || std::size_t(close - literal - 1) + 1 > outSize) return 0;
    xmlText(doc, literal + 1, close, out, outSize);
    return 1;
}

int xmlNextHexToken(const XmlDocument *doc, std::int32_t from, std::int32_t to, std::uint32_t *value,
                    std::int32_t *next) {
    clampRange(doc, &from, &to);
    std::int32_t i = from;
    while (i < to && !isHexUnit(doc->text[i])) ++i;
    std::uint32_t v = 0;
    std::int32_t j = i;
    for (; j < to && isHexUnit(doc->text[j]); ++j) v = v * 16 + hexValue(doc->text[j]);
    if (j == i || j >= to) return 0;  // a run must be ended inside the range
    *value = v;
    *next = j;
    return 1;
}

std::int32_t xmlDecimalNumber(const char *text) {
    if (!text) return 0;
    std::size_t n = boundedLength(text, kNumberTextMax);
    std::size_t i = 0;
    while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t v = 0;  // 15 digits fit
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(negative ? -v : v));
}

std::uint16_t xmlHexNumber(const char *text) {
    if (!text) return 0;
    std::size_t n = boundedLength(text, kNumberTextMax);
    std::size_t i = 0;
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::uint32_t v = 0;
    for (; i < n && isHexUnit(static_cast<unsigned char>(text[i])); ++i)
        v = ((v << 4) | hexValue(static_cast<unsigned char>(text[i]))) & 0xFFFF;
    return static_cast<std::uint16_t>(v);
}
