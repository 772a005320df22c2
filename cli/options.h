// The command line of cconv, parsed into one plain record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "names.h"

namespace cli {

struct Options {
    std::string from;            // empty: detect each input
    std::string to = "utf-8";
    std::string output;          // empty: standard output
    bool list = false;
    bool verbose = false;               // -l -v
    bool detect = false;
    bool json = false;
    bool skipInvalid = false;
    bool substitute = false;
    std::uint16_t narrowSubstitute = 0;  // 0: the library's fallback
    std::uint16_t wideSubstitute = 0;
    int newline = 0;                     // CconvNewline; 0 leaves line ends alone
    ByteOrder fromEndian = ByteOrder::Unset;
    ByteOrder toEndian = ByteOrder::Unset;
    bool bom = false;
    int ncr = 0;                         // referenceMode
    std::string lang;
    std::string charsetDir;
    bool progress = false;
    bool help = false;
    bool version = false;
    std::size_t bufferSize = 64 * 1024;
    std::vector<std::string> files;      // empty: standard input; "-" too
};

// Parses argv; on bad usage returns false with a message in *error.
bool parseOptions(int argc, char **argv, Options *opts, std::string *error);

// A substitute given as one character ("?", "〓") or as U+XXXX / 0xXXXX.
bool parseCodePoint(const std::string &text, std::uint16_t *value);

extern const char kHelp[];

}  // namespace cli
