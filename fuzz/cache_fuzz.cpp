// Fuzz target: the ".cmp" cache reader. Beside a fixed table file, a cache
// file that is arbitrary bytes, a sound header over arbitrary records, or
// the sound cache with bytes changed. A cache is either taken as it is (it
// passed every check: the table holds its records) or ignored and replaced
// by the sound one (the table equals the one the table file gives).
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "LunZAV43.h"
#include "charset/model.h"
#include "charset/xml.h"
#include "fuzz_support.h"
#include "charset/store.h"
#include "table/code_table.h"
#include "table/crc32.h"

namespace {

std::string gDir, gTable, gCache, gSound;
std::map<std::uint32_t, std::uint32_t> gSoundPairs;

CodeTable *load() {
    CodeTable *t = codeTableNew(4, kToUnicode);
    copyName(t->fileName, "c.txt");
    t->textEncoding = kEncodingUtf16;
    codeTableEnsureLoaded(t);
    return t;
}

std::uint32_t le32(const unsigned char *b) {
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

void put32(std::string &s, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) s[at + std::size_t(k)] = char(v >> (8 * k));
}

// The sound header of the fixed table over these records.
std::string withHeader(std::string records) {
    records.resize(records.size() / 8 * 8);
    std::string h = gSound.substr(0, 32);
    put32(h, 24, std::uint32_t(records.size() / 8));
    const auto *r = reinterpret_cast<const unsigned char *>(records.data());
    std::uint32_t crc = crc32Update(0, r, records.size());
    crc = crc32Update(crc, reinterpret_cast<const unsigned char *>(h.data()), 28);
    put32(h, 28, crc);
    return h + records;
}

// Pairs of a cache's records as the loader keeps them: a code's first pair.
std::map<std::uint32_t, std::uint32_t> pairsOf(const std::string &cache) {
    std::map<std::uint32_t, std::uint32_t> out;
    const auto *b = reinterpret_cast<const unsigned char *>(cache.data());
    for (std::size_t i = 32; i + 8 <= cache.size(); i += 8)
        if (le32(b + i + 4) != 0) out.emplace(le32(b + i), le32(b + i + 4));
    return out;
}

void expectHolds(const CodeTable *t, const std::map<std::uint32_t, std::uint32_t> &pairs) {
    for (auto [code, cp] : pairs) {
        std::uint32_t v = 0;
        fuzz::check(codeTableEntry(t, code, &v) && v == cp, "a record missing from the table");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    gDir = fuzz::scratchDir("cache");
    ZAV_setCharsetPath(gDir.c_str());
    gTable = gDir + "/c.txt";
    gCache = gDir + "/c.cmp";
    std::string text = "\xFF\xFE";
    for (const char *c = "<t>\r\n2121 3000\r\n2122 3001\r\n2123 4E00\r\n7E7E 9FA0\r\n</t>\r\n"; *c; ++c) {
        text += *c;
        text += '\0';
    }
    fuzz::writeFile(gTable, text);
    CodeTable *t = load();
    codeTableFree(t);
    gSound = fuzz::readFile(gCache);
    fuzz::check(gSound.size() == 32 + 4 * 8, "the sound cache");
    gSoundPairs = pairsOf(gSound);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in{data, size};
    const unsigned mode = in.byte() % 3;
    std::string bytes(in.rest());
    if (mode == 1) {
        bytes = withHeader(bytes);
    } else if (mode == 2) {
        // The sound cache with the input XORed over it.
        std::string changed = gSound;
        for (std::size_t i = 0; i < bytes.size() && i < changed.size(); ++i) changed[i] ^= bytes[i];
        bytes = changed;
    }
    fuzz::writeFile(gCache, bytes);
    CodeTable *t = load();
    const std::string after = fuzz::readFile(gCache);
    if (after == bytes && bytes != gSound) {
        // Taken as it is: every record, unless one holds no Unicode scalar
        // value, which leaves the table broken and not loaded.
        bool fault = false;
        const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
        for (std::size_t i = 32; i + 8 <= bytes.size(); i += 8) {
            const std::uint32_t cp = le32(b + i + 4);
            fault = fault || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (fault) fuzz::check(t->broken && !t->loaded.load(), "a record out of range was taken");
        else expectHolds(t, pairsOf(bytes));
    } else {
        fuzz::check(after == gSound, "a rejected cache was not replaced by the sound one");
        expectHolds(t, gSoundPairs);
        fuzz::check(t->lowCode == 0x2121 && t->highCode == 0x7E7E, "the table file's range");
    }
    codeTableFree(t);
    return 0;
}
