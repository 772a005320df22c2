// Name registries: charset names to CharsetId, rule names to codec-table rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/codec.h"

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

// Lower-cases `name` in place (ASCII only) and gives its identifier: a row of
// the fixed table, else 4000 plus the position-weighted byte sum.
std::int32_t charsetIdOf(char *name);

// The same for a name that must stay unchanged: works on a 260-byte copy.
std::int32_t charsetIdOfCopy(const char *name);

// Case-sensitive lookup of a rule name; null for null, empty or unknown names.
const CodecEntry *codecEntryOf(const char *name);

// The 30 rows, in table order (tests walk them).
const CodecEntry *codecTable(std::size_t *count);
