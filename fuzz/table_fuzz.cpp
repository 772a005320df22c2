// Fuzz target: the table-file reader. Arbitrary bytes as a table file, read
// in each text encoding; the table loaded from the file and the one loaded
// again from the cache that this wrote must agree entry for entry.
#include <cstdint>
#include <cstdio>
#include <string>

#include "LunZAV43.h"
#include "charset/model.h"
#include "charset/xml.h"
#include "frame/frame.h"
#include "fuzz_support.h"
#include "charset/store.h"
#include "table/code_table.h"

namespace {

std::string gDir;

CodeTable *tableFor(std::uint32_t direction, std::int32_t encoding, std::int32_t bigEndian) {
    CodeTable *t = codeTableNew(direction == kToUnicode ? 4 : 2, direction);
    copyName(t->fileName, "t.txt");
    t->textEncoding = encoding;
    t->bigEndian = bigEndian;
    return t;
}

void expectSame(const CodeTable *a, const CodeTable *b) {
    fuzz::check(a->loaded.load() == b->loaded.load(), "loaded from cache differs");
    if (!a->loaded.load()) return;
    fuzz::check(a->lowCode == b->lowCode && a->highCode == b->highCode, "key range from cache differs");
    // Whole ranges when small; the edges and a sample otherwise.
    const std::uint32_t span = a->highCode - a->lowCode;
    const std::uint32_t step = span < 70000 ? 1 : span / 65536 + 1;
    for (std::uint64_t k = a->lowCode; k <= a->highCode; k += step) {
        std::uint32_t va = 0, vb = 0;
        const int fa = codeTableEntry(a, std::uint32_t(k), &va), fb = codeTableEntry(b, std::uint32_t(k), &vb);
        fuzz::check(fa == fb && va == vb, "entry from cache differs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    gDir = fuzz::scratchDir("table");
    ZAV_setCharsetPath(gDir.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in{data, size};
    const unsigned mode = in.byte();
    static const std::int32_t kEncodings[] = {kEncodingUtf16, kEncodingUcs4, kEncodingUcs2, kEncodingUtf8};
    const std::int32_t encoding = kEncodings[mode % 4];
    const std::int32_t bigEndian = mode >> 2 & 1;
    const std::uint32_t direction = (mode >> 3 & 1) ? kToUnicode : kFromUnicode;
    const std::string table = gDir + "/t.txt", cache = gDir + "/t.cmp";
    std::remove(cache.c_str());
    fuzz::writeFile(table, in.rest());

    CodeTable *fromFile = tableFor(direction, encoding, bigEndian);
    codeTableEnsureLoaded(fromFile);
    fuzz::check(fromFile->loadAttempts == 0, "one attempt");
    CodeTable *fromCache = tableFor(direction, encoding, bigEndian);
    std::remove(table.c_str());  // the cache alone must give the same table
    codeTableEnsureLoaded(fromCache);
    // No cache is written only for a table without pairs.
    expectSame(fromFile, fromCache);
    codeTableFree(fromFile);
    codeTableFree(fromCache);
    return 0;
}
