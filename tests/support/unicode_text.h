// Test support: code points written out in the Unicode forms, independently
// of the library's own writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace unitext {

using Cps = std::vector<std::uint32_t>;

inline void unit(std::string &out, std::uint32_t v, unsigned n, bool bigEndian) {
    for (unsigned i = 0; i < n; ++i) out += char((v >> (8 * (bigEndian ? n - 1 - i : i))) & 0xFF);
}

// Also the five- and six-byte forms, for values up to 7FFFFFFF.
inline std::string utf8(const Cps &cps) {
    std::string out;
    for (std::uint32_t v : cps) {
        if (v < 0x80) {
            out += char(v);
            continue;
        }
        unsigned n = v < 0x800 ? 2 : v < 0x10000 ? 3 : v < 0x200000 ? 4 : v < 0x4000000 ? 5 : 6;
        std::string seq(n, '\0');
        for (unsigned i = n - 1; i > 0; --i, v >>= 6) seq[i] = char(0x80 | (v & 0x3F));
        seq[0] = char(((0xFF00 >> n) & 0xFF) | v);
        out += seq;
    }
    return out;
}

inline std::string utf16(const Cps &cps, bool bigEndian) {
    std::string out;
    for (std::uint32_t v : cps) {
        if (v < 0x10000) {
            unit(out, v, 2, bigEndian);
        } else {
            unit(out, 0xD800 + ((v - 0x10000) >> 10), 2, bigEndian);
            unit(out, 0xDC00 + ((v - 0x10000) & 0x3FF), 2, bigEndian);
        }
    }
    return out;
}

inline std::string ucs4(const Cps &cps, bool bigEndian) {
    std::string out;
    for (std::uint32_t v : cps) unit(out, v, 4, bigEndian);
    return out;
}

// form: "utf-8", "utf-16", "ucs-4" or "ucs-2" (16-bit units, no pairs).
inline std::string encode(const std::string &form, const Cps &cps, bool bigEndian) {
    if (form == "utf-8") return utf8(cps);
    if (form == "utf-16") return utf16(cps, bigEndian);
    if (form == "ucs-4") return ucs4(cps, bigEndian);
    std::string out;
    for (std::uint32_t v : cps) unit(out, v, 2, bigEndian);
    return out;
}

}  // namespace unitext
