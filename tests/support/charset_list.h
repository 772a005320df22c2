// The charsets of the shipped base2/ directory; between them they use every
// decode rule and every encode rule. Shared by the tests and fuzz targets
// that walk all of them.
#pragma once

#include <cstddef>

inline constexpr const char *kShippedCharsets[] = {
    "shift_jis",    "windows31j",  "shift_jis-2004",   "euc-jp",          "euc-jp-fix",
    "euc-jis-2004", "iso-2022-jp", "iso-2022-jp-2004", "utf-8",           "utf-16",
    "iso-10646-ucs-2", "iso-10646-ucs-4", "oasys_win", "oasys_online",    "iso-8859-1",
    "chinesegbk",   "chinesebig5", "koreanksc",        "iso-646irv",
};
inline constexpr std::size_t kShippedCharsetCount = sizeof kShippedCharsets / sizeof kShippedCharsets[0];
