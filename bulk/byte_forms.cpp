// Kernels for the byte forms whose characters are one or two bytes: the
// Shift_JIS family (leads 81-9F, E0-FC) and the EUC family (SS2 and the
// two-byte set; SS3 characters are left to the engine).
#include "bulk/ascii.h"
#include "bulk/run.h"

void byteFormRun(const Plan &plan, RunState &r, bool simd) {
    const std::uint32_t *single = plan.single;
    const std::uint32_t *wide = plan.wide;
    const bool ascii = plan.ascii.out != AsciiOut::kNone;
    while (r.pos < r.end && r.opos <= r.oend) {
        const unsigned b = r.in[r.pos];
        if (b < 0x80 && ascii && bulk_ascii::run(plan.ascii, bulk_ascii::In::kByte, r, simd)) continue;
        std::uint32_t e = single[b];
        std::size_t n = 1;
        if (e & kPackedLead) {
            e = wide[(b << 8) | r.in[r.pos + 1]];
            n = 2;
        }
        if (e == 0) break;
        takeCharacter(r, n, e);
    }
}
