// Which blocks this processor runs, and the pages they may take. Built
// without SSSE3: it runs before anyone knows the processor has it.
#include "bulk/utf_blocks.h"

#include <atomic>

namespace {
std::atomic<bool> gAvailable{false};
std::atomic<bool> gAvx2{false};
}

void utfBlocksDetect() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    gAvailable.store(__builtin_cpu_supports("ssse3") != 0, std::memory_order_relaxed);
    gAvx2.store(__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("avx2"), std::memory_order_relaxed);
#endif
}

bool utfBlocksAvailable() { return gAvailable.load(std::memory_order_relaxed); }
bool utfBlocksAvx2() { return gAvx2.load(std::memory_order_relaxed); }

PassPages::PassPages(const Plan &plan, std::uint8_t bit) {
    for (unsigned i = 0; i < 4; ++i) {
        const std::uint64_t word = plan.passPages[passIndex(bit)][i].load(std::memory_order_acquire);
        for (unsigned k = 0; k < 8; ++k) bits[8 * i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
}
