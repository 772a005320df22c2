// Encoding detection internals: the host's bytes as bounded views, the
// Japanese scorers and the verdict that picks among them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "LunZAV43.h"

using Bytes = std::span<const unsigned char>;

// The scorers and the newline pass look at no more bytes than this.
inline constexpr std::size_t kDetectWindow = CCONV_DETECT_WINDOW;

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

// The candidates of the verdict, in the column order of its rule table.
enum Candidate : std::size_t { kEucJpFix, kUtf8, kEucJp, kUtf16, kUcs4, kShiftJis, kIso2022Jp, kCandidates };
// One score per candidate (for UTF-16 and UCS-4 the better byte order).
using Scores = std::array<int, kCandidates>;

// The candidate whose rule holds first at the highest threshold from 9900
// down to 7000; kCandidates when none does.
Candidate pickCandidate(const Scores &scores);

// What cconvChkEncode reports: the record's name, mark, declaration, byte
// order, line-end kind and result code, from its bytes alone. 1 when a name
// other than "unknown" was found; 0 for a null record.
int checkEncoding(CconvCheck *check);

// The Japanese encoding that the scorers pick for `bytes` (the caller cuts
// the window): its name, or null when no candidate wins, and the byte order
// of the 16-bit and 32-bit forms (-1 for the other forms).
struct JapaneseGuess {
    const char *name;
    int bigEndian;
};
JapaneseGuess detectJapanese(Bytes bytes);
