// The direct lookup index of a loaded table. Every character of a conversion
// looks up one or more tables, and walking a list of 4096-key pages for each
// is what a long text spends its time on; the index answers in one step.
#include <cstdlib>
#include <new>

#include "table/code_table.h"

namespace {

// Wider ranges keep walking the pages: 2^18 keys hold both Unicode planes
// that the shipped Japanese tables reach (about 1 MB for such a table).
constexpr std::uint32_t kIndexMaxKeys = 1u << 18;

void indexFree(CodeTableIndex *index) {
    if (!index) return;
    std::free(index->values);
    std::free(index->covered);
    delete index;
}

}  // namespace

void codeTableBuildIndex(CodeTable *table) {
    codeTableDropIndex(table);
    if (!table || !table->pages || table->highCode < table->lowCode) return;
    const std::uint32_t span = table->highCode - table->lowCode;
    if (span >= kIndexMaxKeys) return;
    const std::size_t keys = std::size_t(span) + 1;
    auto *index = new (std::nothrow) CodeTableIndex{};
    if (!index) return;
    index->values = static_cast<std::uint32_t *>(std::calloc(keys, sizeof(std::uint32_t)));
    index->covered = static_cast<std::uint64_t *>(std::calloc((keys + 63) / 64, sizeof(std::uint64_t)));
    if (!index->values || !index->covered) {
        indexFree(index);
        return;
    }
    // Last page first: where pages overlap, the earlier one in the list wins,
    // as it does for the walk.
    for (std::size_t i = table->pages->count; i-- > 0;) {
        const CodeTablePage *page = ptrListAt<const CodeTablePage>(table->pages, i);
        for (std::uint32_t k = 0; k < kPageKeys; ++k) {
            const std::uint32_t key = page->firstCode + k;
            if (key < page->firstCode) break;  // the page reaches past 2^32
            if (key < table->lowCode || key > table->highCode) continue;
            const std::size_t at = key - table->lowCode;
            index->values[at] = pageEntry(page, key);
            index->covered[at / 64] |= std::uint64_t(1) << (at % 64);
        }
    }
    table->index = index;
}

void codeTableDropIndex(CodeTable *table) {
    if (!table || !table->index) return;
    indexFree(table->index);
    table->index = nullptr;
}
