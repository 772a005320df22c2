// WINDOWS31J: the Shift_JIS byte syntax with a chain of two-byte sets, so
// that the vendor extensions and the user-defined area are found.
#include <array>

#include "codec/codec.h"
#include "core/ids.h"
#include "japanese/decode_result.h"
#include "japanese/rules.h"
#include "japanese/shift_jis.h"
#include "japanese/sjis_code.h"

namespace {

// The Windows readings of six JIS X 0208 codes (U+FF5E for the wave dash and
// five more) come before JIS X 0208 itself, whose table keeps the JIS
// standard's code points for every other Japanese charset. A directory
// without that set reads the codes the JIS way.
constexpr std::array<std::int32_t, 5> kTwoByteChain{
    kIdJisX0208Windows, kIdJisX0208, kIdNecExt, kIdIbmExt, kIdWindows31jUser};

// Code point of the JIS-form key in one set of the chain; 0 = not there.
std::uint32_t chainLookup(const CodeSet *set, std::uint32_t key) {
    // A user-defined set has no table: its range maps onto the private use
    // area, as in the table-driven decode step. Answering with the key itself
    // would turn F0 40 into an unrelated kanji.
    if (set->kind == kKindUser) {
        if (key >= set->eudcStart && key - set->eudcStart < set->eudcCount)
            return key - set->eudcStart + 0xE000;
        return 0;
    }
    return codeTableMap(set->toUnicode, key);
}

}  // namespace

void decodeWindows31j(CconvContext *ctx) {
    std::int32_t start = 0;
    std::uint32_t s = 0;
    if (!sjisReadPair(ctx, &start, &s)) return;
    const std::uint32_t j = jisFromSjis(s);
    if (j == 0) return sjisRejectPair(ctx, start, s);
    for (std::int32_t id : kTwoByteChain) {
        const CodeSet *set = registeredCodeSet(id);
        if (!set) continue;
        if (const std::uint32_t cp = chainLookup(set, j)) return decodedCharacter(ctx, start, 2, set, s, j, cp);
    }
    sjisRejectPair(ctx, start, s);
}

void encodeWindows31j(CconvContext *ctx) {
    if (encodeLookupCodes(ctx)) writeCode(ctx, sjisFromJis, nullptr);
}
