// The charsets in the directory that the library reads, as cconv lists them:
// read from the charset files themselves and confirmed through the library's
// exports, so that cconv needs no helper program and no internals.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct CharsetInfo {
    std::string name;
    std::string decodeRule, encodeRule;
    std::vector<std::string> codeSets;
    int id = 0;                 // the library's identifier for the name
    std::string collidesWith;   // another name with the same identifier
};

// The charsets of dir that the library binds, sorted by name.
std::vector<CharsetInfo> loadedCharsets(const std::string &dir);

// -l: one line per charset, its name and then its aliases; -l -v: the
// rules and code sets too, and identifiers that two names share.
// Returns the exit status.
int listCharsets(const std::string &dir, bool verbose);

}  // namespace cli
