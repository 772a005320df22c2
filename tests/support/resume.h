// Test support: drives a bound conversion record the way a host does, with
// the input given in pieces and the output in small buffers, so that a test
// can check that a conversion resumed after 12 and 22 gives what one call
// gives. Every buffer is a heap block of exactly the size handed over, so
// AddressSanitizer sees a read or write one byte past it.
//
// The host's side of the protocol, as the library expects it:
//   0   input used up: add the next piece, or finish with the final call;
//   12  keep the bytes from inputPos on, add the next piece behind them; with
//       no piece left, call again with status 31 (the final piece), and a 12
//       from that at the same place means the text ends inside a character
//       (Host::lastPieceFinal: 31 already goes with the last piece);
//   13  record it, move inputPos on by Host::invalidSkip bytes and call again
//       (0: call again unchanged, for rules that pass the bad byte themselves),
//       or stop when Host::stopOnInvalid is set;
//   22  take the output away and call again (a buffer that took nothing is
//       doubled: the pending code is wider than the room);
//   23  record it and call again (the character is given up);
//   anything else stops.
//
// Use: bind a record with cconvInitConvert and cconvChgCharset, then
//   resume::Run one = resume::expectResumable(ctx, {cconvConvert, cconvTermConvert}, text);
//   EXPECT_EQ(one.output, expected);
// (host tests pass the loaded library's lib->convert and lib->termConvert).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "LunZAV43.h"

namespace resume {

using Call = int(CCONV_CALL *)(CconvContext *);

struct Host {
    Call convert = nullptr;   // cconvConvert, from the core or from a loaded library
    Call term = nullptr;      // cconvTermConvert; null: no final call
    std::size_t invalidSkip = 1;
    bool stopOnInvalid = false;
    // Says so (status 31) on the call that hands over the last piece.
    bool lastPieceFinal = false;
};

// A 13 or 23 that the host reacted to, at the absolute input offset of inputPos.
struct Event {
    int status;
    std::size_t inputOffset;
    bool operator==(const Event &) const = default;
};

struct Run {
    std::string output;
    int status = -1;      // last status of cconvConvert (0, or 12 when the text ends inside a character)
    int termStatus = -1;  // status of the final call; -1 when there was none
    std::int32_t decodedCount = 0;
    std::int32_t writtenCount = 0;
    std::vector<Event> events;
    bool stuck = false;   // the calls stopped making progress
};

// Converts text with a copy of `bound` (a record that cconvInitConvert and
// cconvChgCharset have prepared), pieceSize input bytes at a time (0: all at
// once) and outputRoom bytes of output at a time.
Run convert(const CconvContext &bound, const Host &host, const std::string &text,
            std::size_t pieceSize, std::size_t outputRoom);

// One call with ample room first; then every piece size from 1 to the text's
// length with every output room from 1 to the output's length + 1. Adds a test
// failure for each run that differs from the first (output bytes, statuses,
// counters, events) and returns the first.
Run expectResumable(const CconvContext &bound, const Host &host, const std::string &text);

// "41 0D 0A" for failure messages.
std::string hexBytes(const std::string &bytes);

}  // namespace resume
