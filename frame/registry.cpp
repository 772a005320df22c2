/*
 * Maps a rule name to the routine that carries it out, through one constant table. Names starting
 * with dest sit beside decode routines, names starting with const beside encode routines, and
 * several names share a routine. Both functions hand out pointers into this static table, so
 * callers must not free them.
 */
#include "frame/registry.h"

#include <cstring>

#include "codec/rules.h"
#include "japanese/rules.h"
#include "unicode/rules.h"

namespace {

// Rows 27 and 29 reuse the routines of rows 7 and 1: OASYS output is
// WINDOWS31J and SAME writing over the destination's own code sets.
const CodecEntry kCodecTable[30] = {
    {"destSAME", decodeSame},
    {"constSAME", encodeSame},
    {"destShift_JIS", decodeShiftJis},
    {"constShift_JIS", encodeShiftJis},
    {"destShift_JIS-2004", decodeShiftJis},
    {"constShift_JIS-2004", encodeShiftJis2004},
    {"destWINDOWS31J", decodeWindows31j},
    {"constWINDOWS31J", encodeWindows31j},
    {"destISO-10646-UCS-2", decodeUcs2},
    {"constISO-10646-UCS-2", encodeUcs2},
    {"destISO-10646-UCS-4", decodeUcs4},
    {"constISO-10646-UCS-4", encodeUcs4},
    {"destUTF-16", decodeUtf16},
    {"constUTF-16", encodeUtf16},
    {"destUTF-8", decodeUtf8},
    {"constUTF-8", encodeUtf8},
    {"destEUC-JP", decodeEucJp},
    {"constEUC-JP", encodeEucJp},
    {"destEUC-JP-FIX", decodeEucJpFix},
    {"constEUC-JP-FIX", encodeEucJpFix},
    {"destEUC-JIS-2004", decodeEucJis2004},
    {"constEUC-JIS-2004", encodeEucJp},
    {"destISO-2022-JP", decodeIso2022Jp},
    {"constISO-2022-JP", encodeIso2022Jp},
    {"destISO-2022-JP-2004", decodeIso2022Jp},
    {"constISO-2022-JP-2004", encodeIso2022Jp},
    {"destOASYS_WIN", decodeOasysWin},
    {"constOASYS_WIN", encodeWindows31j},
    {"destOASYS_ONLINE", decodeOasysOnline},
    {"constOASYS_ONLINE", encodeSame},
};

}  // namespace

const CodecEntry *codecEntryOf(const char *name) {
    if (!name || !*name) return nullptr;
    // The compare is exact: destUTF-8 is found, destutf-8 is not. The array length is written as
    // 30, so dropping a row without lowering it leaves a zeroed last row whose null name would
    // reach strcmp.
    for (const CodecEntry &row : kCodecTable)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

const CodecEntry *codecTable(std::size_t *count) {
    // A caller that needs only the rows may pass null.
    if (count) *count = sizeof kCodecTable / sizeof kCodecTable[0];
    return kCodecTable;
}
