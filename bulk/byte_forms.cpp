// Kernels for the byte forms whose characters are one or two bytes: the
// Shift_JIS family (leads 81-9F, E0-FC) and the EUC family (SS2 and the
// two-byte set; SS3 characters are left to the engine).
#include "bulk/ascii.h"
#include "bulk/run.h"

void byteFormRun(const Plan &plan, RunState &r, bool simd) {
    const std::uint32_t *single = plan.single;
    const std::uint32_t *wide = plan.wide;
    const bulk_ascii::Runner ascii(plan.ascii, bulk_ascii::In::kByte, simd);
    Cursor c(r);
    while (c.more()) {
        const unsigned b = c.in[c.pos];
        const std::uint32_t e = single[b];
        // Separate branches, so that the next position does not wait for the tables.
        if (e & kPackedLead) {
            const std::uint32_t e2 = wide[(b << 8) | c.in[c.pos + 1]];
            if (e2 == 0) break;
            c.take(2, e2);
            continue;
        }
        if (b < 0x80 && ascii.on() && ascii.run(c)) continue;
        if (e == 0) break;
        c.take(1, e);
    }
    c.save(r);
}
