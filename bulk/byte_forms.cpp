// Kernels for the byte forms whose characters are one or two bytes: the
// Shift_JIS family (leads 81-9F, E0-FC) and the EUC family (SS2 and the
// two-byte set; SS3 characters are left to the engine).
#include "bulk/ascii.h"
#include "bulk/run.h"

void byteFormRun(const Plan &plan, RunState &r, bool simd) {
    const std::uint32_t *single = plan.single;
    const std::uint32_t *wide = plan.wide;
    const bool ascii = plan.ascii.out != AsciiOut::kNone;
    Cursor c(r);
    while (c.more()) {
        const unsigned b = c.in[c.pos];
        if (b < 0x80 && ascii) {
            c.save(r);
            const std::size_t taken = bulk_ascii::run(plan.ascii, bulk_ascii::In::kByte, r, simd);
            c = Cursor(r);
            if (taken) continue;
        }
        std::uint32_t e = single[b];
        std::size_t n = 1;
        if (e & kPackedLead) {
            e = wide[(b << 8) | c.in[c.pos + 1]];
            n = 2;
        }
        if (e == 0) break;
        c.take(n, e);
    }
    c.save(r);
}
