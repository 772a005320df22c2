/*
 * Turns a charset name as typed into the library's name with its byte order and mark handling, and
 * ranks similar names for one that is not found. The lookups scan one fixed table in order and
 * compare whole names after ASCII lowercasing. An unknown name leaves resolveName unchanged, so
 * that function does not tell its caller whether the charset exists. nearMatches is looser: it
 * compares letters and digits alone. No state is kept between calls.
 */
#include "names.h"

#include <algorithm>
#include <cstddef>

namespace cli {

namespace {

// The one table of names users type: IANA names and aliases and glibc's
// common names of every shipped charset. Case does not matter.
constexpr ByteOrder U = ByteOrder::Unset, B = ByteOrder::Big, L = ByteOrder::Little;
// Row order matters twice: resolveName takes the first match, and nearMatches breaks ties by
// position. Byte order belongs to the alias, not the charset: UCS-4 and UTF-32 share one charset,
// yet the first is big-endian and the second little-endian.
const std::vector<Alias> kAliases = {
    {"Shift_JIS", "shift_jis", U, Mark::Seed},
    {"SJIS", "shift_jis", U, Mark::Seed},
    {"Shift-JIS", "shift_jis", U, Mark::Seed},
    {"MS_Kanji", "shift_jis", U, Mark::Seed},
    {"csShiftJIS", "shift_jis", U, Mark::Seed},
    {"CP932", "windows31j", U, Mark::Seed},
    {"Windows-31J", "windows31j", U, Mark::Seed},
    {"MS932", "windows31j", U, Mark::Seed},
    {"csWindows31J", "windows31j", U, Mark::Seed},
    {"EUC-JP", "euc-jp", U, Mark::Seed},
    {"EUC_JP", "euc-jp", U, Mark::Seed},
    {"eucJP", "euc-jp", U, Mark::Seed},
    {"UJIS", "euc-jp", U, Mark::Seed},
    {"csEUCPkdFmtJapanese", "euc-jp", U, Mark::Seed},
    {"Extended_UNIX_Code_Packed_Format_for_Japanese", "euc-jp", U, Mark::Seed},
    {"ISO-2022-JP", "iso-2022-jp", U, Mark::Seed},
    {"csISO2022JP", "iso-2022-jp", U, Mark::Seed},
    {"JIS", "iso-2022-jp", U, Mark::Seed},
    {"SHIFT_JISX0213", "shift_jis-2004", U, Mark::Seed},
    {"EUC-JISX0213", "euc-jis-2004", U, Mark::Seed},
    {"ISO-2022-JP-3", "iso-2022-jp-2004", U, Mark::Seed},
    {"UTF-8", "utf-8", U, Mark::Seed},
    {"UTF8", "utf-8", U, Mark::Seed},
    {"UTF-16", "utf-16", L, Mark::Both},
    {"UTF-16LE", "utf-16", L, Mark::None},
    {"UTF-16BE", "utf-16", B, Mark::None},
    {"UCS-2", "iso-10646-ucs-2", L, Mark::None},
    {"UCS-2LE", "iso-10646-ucs-2", L, Mark::None},
    {"UCS-2BE", "iso-10646-ucs-2", B, Mark::None},
    {"UTF-32", "iso-10646-ucs-4", L, Mark::Both},
    {"UTF-32LE", "iso-10646-ucs-4", L, Mark::None},
    {"UTF-32BE", "iso-10646-ucs-4", B, Mark::None},
    {"UCS-4", "iso-10646-ucs-4", B, Mark::None},
    {"UCS-4LE", "iso-10646-ucs-4", L, Mark::None},
    {"UCS-4BE", "iso-10646-ucs-4", B, Mark::None},
    {"US-ASCII", "iso-646irv", U, Mark::Seed},
    {"ASCII", "iso-646irv", U, Mark::Seed},
    {"ANSI_X3.4-1968", "iso-646irv", U, Mark::Seed},
    {"csASCII", "iso-646irv", U, Mark::Seed},
    {"ISO-8859-1", "iso-8859-1", U, Mark::Seed},
    {"ISO_8859-1", "iso-8859-1", U, Mark::Seed},
    {"LATIN1", "iso-8859-1", U, Mark::Seed},
    {"L1", "iso-8859-1", U, Mark::Seed},
    {"csISOLatin1", "iso-8859-1", U, Mark::Seed},
    {"GBK", "chinesegbk", U, Mark::Seed},
    {"CP936", "chinesegbk", U, Mark::Seed},
    {"BIG5", "chinesebig5", U, Mark::Seed},
    {"csBig5", "chinesebig5", U, Mark::Seed},
    {"EUC-KR", "koreanksc", U, Mark::Seed},
    {"csEUCKR", "koreanksc", U, Mark::Seed},
};

// Entries must be lower case, because hasWideUnits lowercases its argument but not these.
constexpr std::string_view kWideCharsets[] = {"utf-16", "iso-10646-ucs-2", "iso-10646-ucs-4"};

// Touches A to Z alone, whatever the locale, so bytes of non-ASCII characters pass through
// unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Letters and digits only, lower case: "Shift_JIS" and "shiftjis" meet.
std::string squeeze(std::string_view s) {
    std::string out;
    for (char c : s) {
        char l = lower(c);
        if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) out += l;
    }
    return out;
}

// Levenshtein distance (insert, delete or replace, one each) kept in a single row: after round i,
// row[j] is the distance between the first i characters of a and the first j of b. "sjis" to "jis"
// gives 1.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saves the value from the previous round before it is overwritten; it is the diagonal
            // neighbour of the next column.
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = lower(c);
    return out;
}

const std::vector<Alias> &aliases() { return kAliases; }

// "ucs-2be" gives iso-10646-ucs-2, Big, None. A name not in the table keeps its spelling and case.
ResolvedName resolveName(std::string_view name) {
    std::string key = lowerAscii(name);
    for (const Alias &a : kAliases)
        if (lowerAscii(a.name) == key) return {std::string(a.charset), a.order, a.mark};
    return {std::string(name), ByteOrder::Unset, Mark::Seed};
}

// Expects a charset name, not an alias: "UTF-32" yields false until resolveName has turned it into
// iso-10646-ucs-4.
bool hasWideUnits(std::string_view charset) {
    std::string key = lowerAscii(charset);
    return std::find(std::begin(kWideCharsets), std::end(kWideCharsets), key) != std::end(kWideCharsets);
}

bool canWriteMark(std::string_view charset) { return hasWideUnits(charset) || lowerAscii(charset) == "utf-8"; }

std::vector<std::string> nearMatches(std::string_view name, const std::vector<std::string> &known) {
    struct Scored {
        std::size_t score;
        std::string name;
    };
    std::vector<Scored> found;
    std::string wanted = squeeze(name);
    auto consider = [&](std::string_view candidate) {
        std::string c = squeeze(candidate);
        // An empty key, as from "--" or a wholly non-ASCII name, would otherwise equal other empty
        // keys or sit one edit from any single character.
        if (wanted.empty() || c.empty()) return;
        std::size_t score;
        if (c == wanted) {
            // Containment needs three characters on the shorter side; otherwise "L1" would match
            // every name with "l1" somewhere in it.
            score = 0;
        } else if (std::min(c.size(), wanted.size()) >= 3 &&
                   (c.find(wanted) != std::string::npos || wanted.find(c) != std::string::npos)) {
            score = 1;
        } else {
            std::size_t d = editDistance(wanted, c);
            // Allows edits up to a third of the shorter key, but at least one. "windws31j" against
            // "windows31j" may differ by 3 and differs by 1, so it scores 2, behind equal (0) and
            // contained (1) names.
            if (d > std::max<std::size_t>(1, std::min(c.size(), wanted.size()) / 3)) return;
            score = 1 + d;
        }
        // Duplicates are judged by case alone, so "Shift_JIS" and "Shift-JIS" can both be listed,
        // while "utf-8" and "UTF-8" cannot.
        for (const Scored &s : found)
            if (lowerAscii(s.name) == lowerAscii(candidate)) return;
        found.push_back({score, std::string(candidate)});
    };
    // Known names go first, so their spelling survives the duplicate check and, the sort being
    // stable, they lead the aliases of equal score.
    for (const std::string &k : known) consider(k);
    for (const Alias &a : kAliases) consider(a.name);
    std::stable_sort(found.begin(), found.end(),
                     [](const Scored &a, const Scored &b) { return a.score < b.score; });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < found.size() && i < 6; ++i) out.push_back(found[i].name);
    return out;
}

}  // namespace cli
