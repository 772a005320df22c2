#include "names.h"

#include <algorithm>
#include <cstddef>

namespace cli {

namespace {

// Keep this the one place where aliases live.
const std::vector<Alias> kAliases = {
    {"SJIS", "shift_jis", ByteOrder::Unset},
    {"Shift-JIS", "shift_jis", ByteOrder::Unset},
    {"CP932", "windows31j", ByteOrder::Unset},
    {"MS932", "windows31j", ByteOrder::Unset},
    {"Windows-31J", "windows31j", ByteOrder::Unset},
    {"EUCJP", "euc-jp", ByteOrder::Unset},
    {"UJIS", "euc-jp", ByteOrder::Unset},
    {"UTF8", "utf-8", ByteOrder::Unset},
    {"UTF-16LE", "utf-16", ByteOrder::Little},
    {"UTF-16BE", "utf-16", ByteOrder::Big},
    {"UTF-32", "iso-10646-ucs-4", ByteOrder::Unset},
    {"UTF-32LE", "iso-10646-ucs-4", ByteOrder::Little},
    {"UTF-32BE", "iso-10646-ucs-4", ByteOrder::Big},
    {"UCS-2", "iso-10646-ucs-2", ByteOrder::Unset},
    {"UCS-4", "iso-10646-ucs-4", ByteOrder::Unset},
    {"JIS", "iso-2022-jp", ByteOrder::Unset},
    {"ISO-2022-JP-3", "iso-2022-jp-2004", ByteOrder::Unset},
};

constexpr std::string_view kWideCharsets[] = {"utf-16", "iso-10646-ucs-2", "iso-10646-ucs-4"};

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

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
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

ResolvedName resolveName(std::string_view name) {
    std::string key = lowerAscii(name);
    for (const Alias &a : kAliases)
        if (lowerAscii(a.name) == key) return {std::string(a.charset), a.order};
    return {std::string(name), ByteOrder::Unset};
}

bool hasWideUnits(std::string_view charset) {
    std::string key = lowerAscii(charset);
    return std::find(std::begin(kWideCharsets), std::end(kWideCharsets), key) != std::end(kWideCharsets);
}

std::vector<std::string> nearMatches(std::string_view name, const std::vector<std::string> &known) {
    struct Scored {
        std::size_t score;
        std::string name;
    };
    std::vector<Scored> found;
    std::string wanted = squeeze(name);
    auto consider = [&](std::string_view candidate) {
        std::string c = squeeze(candidate);
        if (wanted.empty() || c.empty()) return;
        std::size_t score;
        if (c == wanted) {
            score = 0;
        } else if (std::min(c.size(), wanted.size()) >= 3 &&
                   (c.find(wanted) != std::string::npos || wanted.find(c) != std::string::npos)) {
            score = 1;
        } else {
            std::size_t d = editDistance(wanted, c);
            if (d > std::max<std::size_t>(1, std::min(c.size(), wanted.size()) / 3)) return;
            score = 1 + d;
        }
        for (const Scored &s : found)
            if (lowerAscii(s.name) == lowerAscii(candidate)) return;
        found.push_back({score, std::string(candidate)});
    };
    for (const std::string &k : known) consider(k);
    for (const Alias &a : kAliases) consider(a.name);
    std::stable_sort(found.begin(), found.end(),
                     [](const Scored &a, const Scored &b) { return a.score < b.score; });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < found.size() && i < 6; ++i) out.push_back(found[i].name);
    return out;
}

}  // namespace cli
