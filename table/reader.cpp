#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/path.h"
#include "table/code_table.h"

namespace {

bool isHexDigit(std::uint32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::uint32_t digitValue(std::uint32_t c) {
    if (c <= '9') return c - '0';
    if (c <= 'F') return c - 'A' + 10;
    return c - 'a' + 10;
}

bool fill(TableReader *r, unsigned char *dst, std::int32_t n) {
    if (std::fread(dst, 1, std::size_t(n), r->file) == std::size_t(n)) return true;
    r->failed = 1;
    return false;
}

bool takeValue(TableReader *r, std::int32_t width, std::uint32_t *v) {
    unsigned char b[4];
    if (!tableReaderTake(r, b, width)) return false;
    *v = 0;
    for (std::int32_t k = 0; k < width; ++k) *v = (*v << 8) | b[r->bigEndian ? k : width - 1 - k];
    return true;
}

}  // namespace

int tableReaderOpen(const char *path, TableReader *r) {
    std::memset(r, 0, sizeof *r);
    r->file = pathOpenForReading(path);
    r->buffer = static_cast<unsigned char *>(std::calloc(kTableBufferSize, 1));
    long size = -1;
    if (r->file && r->buffer && std::fseek(r->file, 0, SEEK_END) == 0) size = std::ftell(r->file);
    // The remaining count is 32-bit; a larger file is no table file.
    if (size < 0 || size > INT_MAX || std::fseek(r->file, 0, SEEK_SET) != 0) {
        tableReaderClose(r);
        return 0;
    }
    r->fileRemaining = std::int32_t(size);
    r->line = 1;
    return 1;
}

void tableReaderClose(TableReader *r) {
    if (r->file) std::fclose(r->file);
    std::free(r->buffer);
    r->file = nullptr;
    r->buffer = nullptr;
}

int tableReaderTake(TableReader *r, unsigned char *dst, std::int32_t n) {
    if (!r->primed) {
        std::int32_t amount = r->fileRemaining < kTableBufferSize ? r->fileRemaining : kTableBufferSize;
        if (amount <= 0 || !fill(r, r->buffer, amount)) return 0;
        r->primed = 1;
        r->bufferPos = 0;
        r->bufferFill = amount;
        r->fileRemaining -= amount;
    } else if (r->bufferPos > kTableRefillMark) {
        // Chunked refill: keep the unread tail, read as much as was used.
        std::int32_t unread = r->bufferFill - r->bufferPos;
        std::memmove(r->buffer, r->buffer + r->bufferPos, std::size_t(unread));
        std::int32_t m = r->fileRemaining < r->bufferPos ? r->fileRemaining : r->bufferPos;
        if (m > 0 && !fill(r, r->buffer + unread, m)) return 0;
        r->bufferFill = unread + m;
        r->bufferPos = 0;
        r->fileRemaining -= m;
    }
    if (n < 0 || r->bufferPos + n > r->bufferFill) return 0;
    std::memcpy(dst, r->buffer + r->bufferPos, std::size_t(n));
    r->bufferPos += n;
    return 1;
}

namespace {

int readChar(TableReader *r, std::uint32_t *c) {
    switch (r->encoding) {
    case kEncodingUcs4:
        return takeValue(r, 4, c);
    case kEncodingUcs2:
        return takeValue(r, 2, c);
    case kEncodingUtf16: {
        if (!takeValue(r, 2, c)) return 0;
        if (*c < 0xD800 || *c > 0xDFFF) return 1;
        std::uint32_t second;
        if (!takeValue(r, 2, &second)) return 0;
        // Above FFFF, so never a digit or markup; the exact value is unused.
        *c = 0x10000 + (((*c & 0x3FF) << 10) | (second & 0x3FF));
        return 1;
    }
    default:
        return 0;
    }
}

}  // namespace

int tableReaderChar(TableReader *r, std::uint32_t *c) {
    if (r->hasPending) {
        r->hasPending = 0;
        *c = r->pending;
        return 1;
    }
    if (!readChar(r, c)) return 0;
    if (*c == '\n') ++r->line;
    return 1;
}

int tableReaderNumber(TableReader *r, std::uint32_t *number) {
    std::uint32_t c;
    if (!tableReaderChar(r, &c)) return 0;
    for (;;) {
        if (c == '<') {
            // Markup is skipped whole; unclosed markup ends the reading.
            do
                if (!tableReaderChar(r, &c)) return 0;
            while (c != '>');
            if (!tableReaderChar(r, &c)) return 0;
            continue;
        }
        if (isHexDigit(c)) {
            // Digits beyond the eighth shift the earlier ones out, so a run
            // of more than 15 digits is cut to its last 15 without changing
            // the value, and stays one number.
            std::uint32_t v = 0;
            r->numberLine = r->line;
            do {
                v = v * 16 + digitValue(c);
                if (!tableReaderChar(r, &c)) return 0;  // digits that end the data are lost
            } while (isHexDigit(c));
            // The character that ended the run is read again by the next call.
            r->pending = c;
            r->hasPending = 1;
            *number = v;
            return 1;
        }
        if (!tableReaderChar(r, &c)) return 0;
    }
}
