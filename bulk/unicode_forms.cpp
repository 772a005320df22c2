// Kernels for UTF-8 and UTF-16 sources: BMP characters in well-formed
// shortest form; everything else (supplementary characters, surrogates,
// broken sequences) is left to the engine.
#include "bulk/ascii.h"
#include "bulk/run.h"
#include "bulk/utf8_table.h"
#include "bulk/utf_blocks.h"
#include "unicode/rules.h"

// After a base that a mark may join: the next character must be whole, well
// formed and no combining mark, so that the decoder reads the base alone.
bool utf8FollowerPlain(const unsigned char *q) {
    const unsigned b = q[0];
    if (b < 0x80) return true;
    if (b >= 0xC2 && b <= 0xDF) {
        if ((q[1] & 0xC0) != 0x80) return false;
        return !isCombiningMark(((b & 0x1F) << 6) | (q[1] & 0x3F));
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if ((q[1] & 0xC0) != 0x80 || (q[2] & 0xC0) != 0x80) return false;
        return !(b == 0xE3 && q[1] == 0x82 && q[2] == 0x9A);
    }
    return false;
}

namespace {

// Three-byte sequences one after another, decoded and looked up in one step,
// as Cursor::take would take them, with what only the last two leave in the
// record set once at the end. A base that a mark may join ends the steps
// before it. Returns how many were taken.
[[gnu::always_inline]] inline std::size_t utf8TripleRun(Cursor &c, const std::uint32_t *wide) {
    const std::size_t start = c.pos;
    std::size_t pos = c.pos, opos = c.opos, lastOut = 0;
    std::uint32_t units = 0, last = 0;
    while (pos < c.end && opos <= c.oend) {
        const unsigned char *p = c.in + pos;
        const unsigned b = p[0];
        if ((b & 0xF0) != 0xE0 || (((p[1] ^ 0x80) | (p[2] ^ 0x80)) & 0xC0)) break;
        const std::uint32_t cp = ((b & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3F);
        if (cp < 0x800) break;  // overlong; surrogates have no table entry
        const std::uint32_t e = flatEntry(wide, cp);
        if (e == 0 || (e & kPackedPairBase)) break;
        storePacked(c.out + opos, e);
        lastOut = opos;
        pos += 3;
        advanceOut<2>(opos, e);  // two bytes: the Japanese encodings' usual
        units += packedUnits(e);
        last = e;
    }
    const std::size_t taken = (pos - start) / 3;
    if (taken) c.tookSteps(taken, 3, pos, opos, lastOut, units, last);
    return taken;
}

}  // namespace

void utf8Run(const Plan &plan, RunState &r, bool simd) {
    const std::uint32_t *wide = plan.wide;
    bulk_ascii::Runner ascii(plan.ascii, bulk_ascii::In::kByte, simd);
    // Blocks to UTF-16 where its pages say so (ASCII already goes out as
    // units).
    const bool unitsOut = plan.ascii.out == AsciiOut::kUnitLe || plan.ascii.out == AsciiOut::kUnitBe;
    const std::uint8_t blockPages = plan.ascii.out == AsciiOut::kUnitBe ? kPageUtf16Be : kPageUtf16Le;
    const bool blocks = simd && unitsOut && utfBlocksAvailable();
    const PassPages pass(plan, blockPages);
    const bool mixedBlocks = blocks && plan.ascii.controls && plan.ascii.except[0] == 0x80;
    const bool avx2Blocks = mixedBlocks && utfBlocksAvx2();
    // Else whole blocks of any plain characters through the table, where a
    // SIMD level runs them; what they leave goes one character at a time.
    const bool tableBlocks = simd && !unitsOut;
    const TableWidths widths{2, plan.key.encodeRule->handler == encodeUtf8 ? 3u : 2u};
    Cursor c(r);
    while (c.more()) {
        if (tableBlocks) {
            Cursor copy = c;  // the blocks are compiled apart: c stays in registers
            if (utf8TableBlocks(copy, widths)) {
                c = copy;
                if (c.plan->wide != wide) {  // another designation
                    wide = c.plan->wide;
                    ascii = bulk_ascii::Runner(c.plan->ascii, bulk_ascii::In::kByte, simd);
                }
                if (!c.more()) break;
            }
        }
        const unsigned char *p = c.in + c.pos;
        const unsigned b = p[0];
        std::uint32_t cp;
        std::size_t n;
        // ASCII and three-byte sequences mixed, 64 bytes per step.
        if (avx2Blocks && (b < 0x80 || (b >= 0xE0 && b <= 0xEF))) {
            Cursor copy = c;
            if (utf8MixedTo16Avx2(copy, pass, blockPages == kPageUtf16Be)) {
                c = copy;
                continue;
            }
        }
        // Three-byte sequences first: most Japanese characters are.
        if (b >= 0xE0 && b <= 0xEF) {
            if (blocks) {
                Cursor copy = c;  // the blocks are compiled apart: c stays in registers
                if (utf8To16Blocks(copy, pass, blockPages == kPageUtf16Be) ||
                    (mixedBlocks && utf8MixedTo16Blocks(copy, pass, blockPages == kPageUtf16Be))) {
                    c = copy;
                    continue;
                }
            }
            if (!blocks && utf8TripleRun(c, wide)) continue;
            if (((p[1] ^ 0x80) | (p[2] ^ 0x80)) & 0xC0) break;
            cp = ((b & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3F);
            if (cp < 0x800) break;  // overlong; surrogates have no table entry
            n = 3;
        } else if (b < 0x80) {
            if (ascii.on() && ascii.run(c)) continue;
            cp = b;
            n = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if ((p[1] & 0xC0) != 0x80) break;
            cp = ((b & 0x1F) << 6) | (p[1] & 0x3F);
            n = 2;
        } else {
            break;
        }
        const std::uint32_t e = flatEntry(wide, cp);
        if (e == 0) {
            if (!pageReady(r, *c.plan, cp)) break;
            // Another designation first (ISO-2022-JP), when the plan knows it.
            const unsigned to = c.plan->switchTo ? c.plan->switchTo[cp] : 0;
            if (!to) break;
            const Switch &s = c.plan->switches[to - 1];
            const Plan *next = s.plan.load(std::memory_order_acquire);
            if (!next || c.opos + s.size > c.oend) break;
            const std::uint32_t e2 = flatEntry(next->wide, cp);
            if (e2 == 0) {
                pageReady(r, *next, cp);
                break;
            }
            if ((e2 & kPackedPairBase) && !utf8FollowerPlain(p + n)) break;
            c.takeSwitched(n, e2, s, next);
            wide = next->wide;
            ascii = bulk_ascii::Runner(next->ascii, bulk_ascii::In::kByte, simd);
            continue;
        }
        if ((e & kPackedPairBase) && !utf8FollowerPlain(p + n)) break;
        c.take(n, e);
    }
    c.save(r);
}

void utf16Run(const Plan &plan, RunState &r, bool simd) {
    const std::uint32_t *wide = plan.wide;
    const bool big = plan.key.srcBigEndian;
    const bulk_ascii::Runner ascii(plan.ascii, big ? bulk_ascii::In::kUnitBe : bulk_ascii::In::kUnitLe, simd);
    const bool blocks = simd && plan.ascii.out == AsciiOut::kByte && utfBlocksAvailable();
    const PassPages pass(plan, kPageUtf8);
    const bool asciiPasses = plan.ascii.controls && plan.ascii.except[0] == 0x80;
    const auto blockRun = utfBlocksAvx2() ? utf16To8BlocksAvx2 : utf16To8Blocks;
    Cursor c(r);
    auto unitAt = [&](std::size_t i) -> std::uint32_t {
        return big ? (std::uint32_t(c.in[i]) << 8) | c.in[i + 1] : c.in[i] | (std::uint32_t(c.in[i + 1]) << 8);
    };
    while (c.more()) {
        const std::uint32_t u = unitAt(c.pos);
        // The blocks take ASCII too where it passes, so that text which
        // mixes the two stays in them.
        if (u < 0x80 && ascii.on() && !(blocks && asciiPasses) && ascii.run(c)) continue;
        if (blocks && (u >= 0x800 || (u < 0x80 && asciiPasses))) {
            Cursor copy = c;  // the blocks are compiled apart: c stays in registers
            if (blockRun(copy, pass, big, asciiPasses)) {
                c = copy;
                continue;
            }
            if (u < 0x80 && ascii.on() && ascii.run(c)) continue;
        }
        if (u >= 0xD800 && u <= 0xDFFF) break;
        const std::uint32_t e = flatEntry(wide, u);
        if (e == 0) {
            pageReady(r, plan, u);
            break;
        }
        if (e & kPackedPairBase) {
            const std::uint32_t next = unitAt(c.pos + 2);
            if (isCombiningMark(next) || (next >= 0xD800 && next <= 0xDFFF)) break;
        }
        c.take(2, e);
    }
    c.save(r);
}
