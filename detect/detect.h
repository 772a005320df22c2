// Encoding detection internals: the host's bytes as bounded views, the
// Japanese scorers and the verdict that picks among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "LunZAV43.h"

using Bytes = std::span<const unsigned char>;

// The scorers and the newline pass look at no more bytes than this.
inline constexpr std::size_t kDetectWindow = 2048;

// The host's buffer [0, size), and the part of it from position on. Both are
// empty when the record cannot be read safely: null input, a negative
// position or size, or position past size.
Bytes checkBuffer(const CconvCheck &check);
Bytes checkRange(const CconvCheck &check);

// Clears the whole field, then copies a name of fewer than CCONV_NAME_SIZE bytes.
inline void setEncodingName(CconvCheck *check, const char *name) {
    std::memset(check->encodingName, 0, sizeof check->encodingName);
    std::memcpy(check->encodingName, name, std::strlen(name));
}

// At most the first kDetectWindow bytes.
inline Bytes detectWindow(Bytes bytes) {
    return bytes.first(bytes.size() < kDetectWindow ? bytes.size() : kDetectWindow);
}

// Scores run from 0 to 10000: good * 10000 / (good + bad), 0 without a good item.
inline constexpr int kFullScore = 10000;

struct Utf8Score {
    int score;
    int multi;  // well-formed sequences of two bytes or more
};

struct SjisScore {
    int score;
    int pairs;  // double-byte characters
    int high;   // single bytes A0h and above
};

// Each scorer reads the whole of `bytes`; the caller cuts the window.
int scoreIso2022Jp(Bytes bytes);
Utf8Score scoreUtf8(Bytes bytes);
int scoreEucJpFix(Bytes bytes);
int scoreUtf16(Bytes bytes, bool bigEndian);
int scoreUcs4(Bytes bytes, bool bigEndian);
int scoreEucJp(Bytes bytes);
SjisScore scoreShiftJis(Bytes bytes);

// A lead and trail byte pair (lead * 100h + trail) that Windows-31J assigns.
bool isWindows31jDoubleByte(std::uint32_t code);
// A 16-bit code that plausibly stands for a character in UTF-16 or UCS-4 text.
bool isPlausibleUnit16(std::uint32_t code);

// Names the encoding of the record's bytes from position on (the first
// kDetectWindow of them) in encodingName, and sets bigEndian for the 16-bit
// and 32-bit forms. Returns 1 when a name was set; leaves encodingName as it
// was (empty) otherwise. position and size are not touched.
int detectJapanese(CconvCheck *check);
