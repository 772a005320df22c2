#include "frame/registry.h"

#include <array>
#include <cstring>
#include <string_view>

#include "charset/model.h"
#include "codec/rules.h"

namespace {

struct NameRow {
    std::string_view name;
    std::int32_t id;
};

constexpr std::array<NameRow, 31> kCharsetNames{{
    {"shift_jis", kIdShiftJis},
    {"windows31j", kIdWindows31j},
    {"iso-10646-ucs-2", kIdUcs2},
    {"iso-10646-ucs-4", kIdUcs4},
    {"utf-16", kIdUtf16},
    {"utf-8", kIdUtf8},
    {"euc-jp", kIdEucJp},
    {"euc-jp-fix", kIdEucJpFix},
    {"iso-2022-jp", kIdIso2022Jp},
    {"shift_jis-2004", kIdShiftJis2004},
    {"euc-jis-2004", kIdEucJis2004},
    {"iso-2022-jp-2004", kIdIso2022Jp2004},
    {"iso-646irv", kIdIso646Irv},
    {"jis_x0201latin", kIdJisX0201Latin},
    {"jis_x0201kana", kIdJisX0201Kana},
    {"jis_c6226-1978", kIdJisC6226},
    {"jis_x0208-1983", kIdJisX0208_1983},
    {"jis_x0208-1990", kIdJisX0208},
    {"jis_x0212-1990", kIdJisX0212},
    {"nec_extset", kIdNecExt},
    {"ibm_extset", kIdIbmExt},
    {"jis-78-83", kIdJis7883},
    {"jis_x0213", kIdJisX0213},
    {"windows31j-usr", kIdWindows31jUser},
    {"windowsntj-usr", kIdWindowsNtjUser},
    {"oasys_extset", kIdOasysExt},
    {"oasys2_extset", kIdOasys2Ext},
    {"chinesegbk", kIdChineseGbk},
    {"chinesebig5", kIdChineseBig5},
    {"koreanksc", kIdKoreanKsc},
    {"gb18030", kIdGb18030},
}};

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

std::int32_t charsetIdOf(char *name) {
    if (!name) return kIdComputedBase;
    for (char *p = name; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = char(*p + 32);
    std::string_view lower(name);
    for (const NameRow &row : kCharsetNames)
        if (row.name == lower) return row.id;
    return computedCharsetId(lower);
}

std::int32_t charsetIdOfCopy(const char *name) {
    char copy[kNameSize];
    copyName(copy, name ? name : "");
    return charsetIdOf(copy);
}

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
