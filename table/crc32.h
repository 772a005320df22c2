// CRC-32 (the polynomial of zip and PNG), for the integrity check of the
// ".cmp" cache files.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues a CRC over n more bytes; start with crc = 0.
std::uint32_t crc32Update(std::uint32_t crc, const unsigned char *bytes, std::size_t n);
