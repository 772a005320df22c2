// The direct lookup index of a loaded table. Every character of a conversion
// looks up one or more tables, and walking a list of 4096-key pages for each
// is what a long text spends its time on; the index answers in one step.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "table/code_table.h"

namespace {

// Wider ranges keep walking the pages: 2^18 keys hold both Unicode planes
// that the shipped Japanese tables reach (about 1 MB for such a table).
constexpr std::uint32_t kIndexMaxKeys = 1u << 18;
constexpr std::size_t kFewPages = 4;

// The entries of count keys from key on, most significant byte first, as values.
void copyEntries(const CodeTablePage *page, std::uint32_t key, std::uint32_t *out, std::size_t count) {
    const unsigned width = page->entryWidth;
    const unsigned char *p = page->entries + std::size_t(key - page->firstCode) * width;
    switch (width) {
    case 1:
        for (std::size_t k = 0; k < count; ++k) out[k] = p[k];
        return;
    case 2:
        for (std::size_t k = 0; k < count; ++k) out[k] = std::uint32_t(p[2 * k]) << 8 | p[2 * k + 1];
        return;
    case 4:
        for (std::size_t k = 0; k < count; ++k)
            out[k] = std::uint32_t(p[4 * k]) << 24 | std::uint32_t(p[4 * k + 1]) << 16 |
                     std::uint32_t(p[4 * k + 2]) << 8 | p[4 * k + 3];
        return;
    default:
        for (std::size_t k = 0; k < count; ++k) out[k] = pageEntry(page, key + std::uint32_t(k));
    }
}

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
    // A few pages far apart (a handful of extra pairs) are walked in a few
    // steps; an index over their span would be mostly "not covered", and
    // writing it costs more of the load than such a table saves.
    if (table->pages->count <= kFewPages && span / 2 > table->pages->count * kPageKeys) return;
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
        // The page's keys within lowCode..highCode (a page may reach past 2^32).
        const std::uint64_t first = std::max<std::uint64_t>(page->firstCode, table->lowCode);
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(page->firstCode) + kPageKeys,
                                                          std::uint64_t(table->highCode) + 1);
        if (first >= end) continue;
        const std::size_t from = std::size_t(first - table->lowCode), to = std::size_t(end - table->lowCode);
        copyEntries(page, std::uint32_t(first), index->values + from, to - from);
        for (std::size_t at = from; at < to;) {
            // A word of covered bits at a time where the range spans it.
            const std::size_t bit = at % 64, n = std::min<std::size_t>(64 - bit, to - at);
            const std::uint64_t ones = n == 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << n) - 1);
            index->covered[at / 64] |= ones << bit;
            at += n;
        }
    }
    table->index = index;
}

void codeTableDropIndex(CodeTable *table) {
    if (!table || !table->index) return;
    indexFree(table->index);
    table->index = nullptr;
}
