// Charset names as people type them: the one table of user names, what a
// name implies for byte order and mark, and near matches for a name nobody knows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class ByteOrder { Unset, Big, Little };

// What a name means beyond its charset, as glibc's iconv reads it.
enum class Mark {
    Seed,   // the library's own name: reads a mark when there is one, writes one on --bom
    Both,   // reads a mark when there is one and writes one (utf-16, utf-32)
    None,   // no mark either way: a leading U+FEFF is text (utf-16le, ucs-2)
};

struct Alias {
    std::string_view name;
    std::string_view charset;  // name handed to the library
    ByteOrder order;           // Unset: the library's default, big-endian
    Mark mark;
};

struct ResolvedName {
    std::string charset;
    ByteOrder order = ByteOrder::Unset;
    Mark mark = Mark::Seed;
};

// A name in the table maps to its shipped charset (case-insensitively); any
// other name is passed on as it is, for the library to find or refuse.
ResolvedName resolveName(std::string_view name);

// Charsets whose units are 16 or 32 bits wide: only these read and write
// units in a chosen byte order; every other charset goes lead byte first.
bool hasWideUnits(std::string_view charset);
// Charsets whose encoder can write a byte-order mark.
bool canWriteMark(std::string_view charset);

const std::vector<Alias> &aliases();

// Names among known (charset names) and the aliases that look like name:
// same letters and digits, one containing the other, or a few edits away.
// Best first, at most a handful.
std::vector<std::string> nearMatches(std::string_view name, const std::vector<std::string> &known);

std::string lowerAscii(std::string_view s);

}  // namespace cli
