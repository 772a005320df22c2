// Which level of bulk/utf8_table.h runs. Built without SSSE3 or AVX2: it
// runs before anyone knows the processor has them.
#include "bulk/utf8_table.h"

#include <atomic>

std::size_t utf8TableBlocksSsse3(Cursor &c, TableWidths widths);
std::size_t utf8TableBlocksAvx2(Cursor &c, TableWidths widths);

namespace {

using Blocks = std::size_t (*)(Cursor &, TableWidths);
std::atomic<Blocks> gBlocks{nullptr};

}  // namespace

void utf8TableDetect(bool allowAvx2) {
    Blocks blocks = nullptr;
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    if (allowAvx2 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt"))
        blocks = utf8TableBlocksAvx2;
    else if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt"))
        blocks = utf8TableBlocksSsse3;
#endif
    gBlocks.store(blocks, std::memory_order_relaxed);
}

std::size_t utf8TableBlocks(Cursor &c, TableWidths widths) {
    const Blocks blocks = gBlocks.load(std::memory_order_relaxed);
    return blocks ? blocks(c, widths) : 0;
}
