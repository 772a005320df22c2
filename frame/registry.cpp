#include "frame/registry.h"

#include <cstring>

#include "codec/rules.h"

namespace {

// Rows 27 and 29 reuse the routines of rows 7 and 1: OASYS output is
// WINDOWS31J and SAME writing over the destination's own code sets.
const CodecEntry kCodecTable[30] = {
    {"destSAME", destSame},
    {"constSAME", constSame},
    {"destShift_JIS", destShiftJis},
    {"constShift_JIS", constShiftJis},
    {"destShift_JIS-2004", destShiftJis},
    {"constShift_JIS-2004", constShiftJis2004},
    {"destWINDOWS31J", destWindows31j},
    {"constWINDOWS31J", constWindows31j},
    {"destISO-10646-UCS-2", destUcs2},
    {"constISO-10646-UCS-2", constUcs2},
    {"destISO-10646-UCS-4", destUcs4},
    {"constISO-10646-UCS-4", constUcs4},
    {"destUTF-16", destUtf16},
    {"constUTF-16", constUtf16},
    {"destUTF-8", destUtf8},
    {"constUTF-8", constUtf8},
    {"destEUC-JP", destEucJp},
    {"constEUC-JP", constEucJp},
    {"destEUC-JP-FIX", destEucJpFix},
    {"constEUC-JP-FIX", constEucJpFix},
    {"destEUC-JIS-2004", destEucJis2004},
    {"constEUC-JIS-2004", constEucJp},
    {"destISO-2022-JP", destIso2022Jp},
    {"constISO-2022-JP", constIso2022Jp},
    {"destISO-2022-JP-2004", destIso2022Jp},
    {"constISO-2022-JP-2004", constIso2022Jp},
    {"destOASYS_WIN", destOasysWin},
    {"constOASYS_WIN", constWindows31j},
    {"destOASYS_ONLINE", destOasysOnline},
    {"constOASYS_ONLINE", constSame},
};

}  // namespace

const CodecEntry *codecEntryOf(const char *name) {
    if (!name || !*name) return nullptr;
    for (const CodecEntry &row : kCodecTable)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

const CodecEntry *codecTable(std::size_t *count) {
    if (count) *count = sizeof kCodecTable / sizeof kCodecTable[0];
    return kCodecTable;
}
