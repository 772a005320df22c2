// Charset names as people type them: the alias table, byte orders implied by
// a name, and near matches for a name nobody knows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class ByteOrder { Unset, Big, Little };

struct ResolvedName {
    std::string charset;                // name handed to the library
    ByteOrder order = ByteOrder::Unset;  // implied by the alias (UTF-16LE)
};

// An alias maps to its shipped charset (case-insensitively); any other name
// is passed on as it is, for the library to find or refuse.
ResolvedName resolveName(std::string_view name);

// Charsets whose units are 16 or 32 bits wide: only these read and write
// units in a chosen byte order; every other charset goes lead byte first.
bool hasWideUnits(std::string_view charset);

struct Alias {
    std::string_view name;
    std::string_view charset;
    ByteOrder order;
};
const std::vector<Alias> &aliases();

// Names among known (charset names) and the aliases that look like name:
// same letters and digits, one containing the other, or a few edits away.
// Best first, at most a handful.
std::vector<std::string> nearMatches(std::string_view name, const std::vector<std::string> &known);

std::string lowerAscii(std::string_view s);

}  // namespace cli
