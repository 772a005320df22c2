// The EUC byte writers, and the byte appender they share with the
// ISO-2022-JP escapes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LunZAV43.h"

// How far a writer may fill the output. The packed EUC writer and the
// ISO-2022-JP escapes never use the last byte of the output, a room rule
// that existing hosts of these forms know; the fixed-width writer may fill it.
enum class OutputRoom { KeepLastByte, FillToEnd };

// Appends all `count` bytes or none: 1 when they fit (outputPos advanced),
// else 0 with outputPos unchanged and status 22. Counts nothing.
int appendBytes(CconvContext *ctx, const unsigned char *bytes, std::size_t count, OutputRoom room);

// Output hooks of the generic writer: the destination code in the packed
// (one to three bytes) or the fixed-width (two bytes) EUC form, chosen by the
// destination code set. 1 written (status 21, writtenCount + 1), else 0 with
// status 22 (no room) or 23 (the form cannot write this set or row).
int eucWriteCode(CconvContext *ctx, std::uint32_t code);
int eucFixWriteCode(CconvContext *ctx, std::uint32_t code);
