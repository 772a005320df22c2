// The shared vocabulary of every layer: charset and code-set identifiers,
// the kinds of code sets, the text encodings of rule files, and the
// identifier of a name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/names.h"

// Fixed identifiers with a role of their own elsewhere.
enum CharsetIdValue : std::int32_t {
    kIdShiftJis = 1001,
    kIdWindows31j = 1002,
    kIdUcs2 = 1003,
    kIdUcs4 = 1004,
    kIdUtf16 = 1005,
    kIdUtf8 = 1006,
    kIdEucJp = 1007,
    kIdEucJpFix = 1008,
    kIdIso2022Jp = 1009,
    kIdShiftJis2004 = 1010,
    kIdEucJis2004 = 1011,
    kIdIso2022Jp2004 = 1012,
    kIdIso646Irv = 2001,
    kIdJisX0201Latin = 2002,
    kIdJisX0201Kana = 2003,
    kIdJisC6226 = 2004,
    kIdJisX0208_1983 = 2005,
    kIdJisX0208 = 2006,
    kIdJisX0212 = 2007,
    kIdNecExt = 2008,
    kIdIbmExt = 2009,
    kIdJis7883 = 2010,
    kIdJisX0213 = 2011,
    kIdWindows31jUser = 3001,
    kIdWindowsNtjUser = 3002,
    kIdOasysExt = 3003,
    kIdOasys2Ext = 3004,
    kIdChineseGbk = 5000,
    kIdChineseBig5 = 5001,
    kIdKoreanKsc = 5002,
    kIdGb18030 = 5003,
    kIdComputedBase = 4000,
};

// The identifier of a lowercase name that the fixed table does not hold: 4000
// plus the position-weighted byte sum (unsigned, so that a long name of high
// bytes cannot overflow).
constexpr std::int32_t computedCharsetId(std::string_view lower) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < lower.size(); ++i)
        sum += std::uint32_t(static_cast<unsigned char>(lower[i])) * std::uint32_t(i + 1);
    return std::int32_t(std::uint32_t(kIdComputedBase) + sum);
}

// Code sets of the shipped directory that rules name, outside the fixed table.
// JIS X 0201 Roman with the yen sign and overline, as ISO-2022-JP's ESC ( J.
constexpr std::int32_t kIdJisX0201Roman = computedCharsetId("jis_x0201roman");
// The JIS X 0208 codes that Windows reads as other code points.
constexpr std::int32_t kIdJisX0208Windows = computedCharsetId("jis_x0208-windows");

enum CodeSetKind : std::uint16_t {
    kKindBase = 1,
    kKindDiff = 2,
    kKindUser = 3,
};

// Text encoding of a rule file and of the table files that it names.
enum DocumentEncoding : std::int32_t {
    kEncodingUtf16 = 1,
    kEncodingUtf8 = 2,      // recognised, not readable
    kEncodingUcs4 = 3,
    kEncodingUcs2 = 4,
    kEncodingShiftJis = 5,  // recognised, not readable
};

namespace ids_detail {

struct NameRow {
    std::string_view name;
    std::int32_t id;
};

inline constexpr std::array<NameRow, 31> kCharsetNames{{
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

}  // namespace ids_detail

// Lower-cases `name` in place (ASCII only) and gives its identifier: a row of
// the fixed table, else 4000 plus the position-weighted byte sum.
inline std::int32_t charsetIdOf(char *name) {
    if (!name) return kIdComputedBase;
    for (char *p = name; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = char(*p + 32);
    std::string_view lower(name);
    for (const ids_detail::NameRow &row : ids_detail::kCharsetNames)
        if (row.name == lower) return row.id;
    return computedCharsetId(lower);
}

// The same for a name that must stay unchanged: works on a 260-byte copy.
inline std::int32_t charsetIdOfCopy(const char *name) {
    char copy[kNameSize];
    copyName(copy, name ? name : "");
    return charsetIdOf(copy);
}
