// Naming the encoding of an input that came without -f: the library's
// verdict on the first bytes that decide, checked by decoding the whole
// window strictly, with the other candidates ranked when it fails or when
// several decode.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

// How much of an input detection reads: up to kDetectBound bytes, and no
// further than kPastDeciding after the first byte that decides.
constexpr std::size_t kDetectBound = 1 << 20;
constexpr std::size_t kPastDeciding = 64 * 1024;

// Offset of the first byte that an encoding guess can use (non-ASCII, ESC,
// the zero bytes of 16- and 32-bit text), or npos.
std::size_t firstDecidingByte(const unsigned char *data, std::size_t size);

struct Detection {
    bool empty = false;     // no bytes at all
    bool found = false;     // a candidate decodes the window
    std::string label;      // as shown: "EUC-JP", "UTF-16", "ASCII"
    std::string seedName;   // the library's identifier, when it differs from label
    std::string charset;    // the name bound for conversion
    bool units = false;     // 16- or 32-bit units, so a byte order applies
    bool bigEndian = true;
    bool markFound = false;
    std::size_t markLength = 0;
    bool declFound = false;
    int newline = 0;        // CconvNewline
    std::vector<std::string> tried;  // candidates in the order they were tried
};

// window: the first bytes of the input; complete: they are the whole input.
Detection detectEncoding(const std::vector<unsigned char> &window, bool complete);

}  // namespace cli
