// A small in-memory charset model for the Japanese rules: every code set the
// rules name, with a handful of characters each, and one charset per
// encoding. Tests run rule handlers directly on a record, or whole
// conversions through the conversion calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "LunZAV43.h"
#include "charset/model.h"
#include "codec/codec.h"
#include "frame/frame.h"
#include "frame/registry.h"
#include "table/code_table.h"

namespace jpfix {

using Map = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // (code, code point)

struct SetDef {
    const char *name;
    std::uint16_t kind;
    std::uint16_t byteNum;
    Map map;                 // empty: the set has no tables and maps to itself
    std::uint16_t eudcStart = 0;
    std::uint16_t eudcCount = 0;
};

// Registers a code set with loaded tables in both directions.
inline CodeSet *addCodeSet(const SetDef &def) {
    CodeSet *set = codeSetNew(def.name, def.kind, def.byteNum);
    EXPECT_TRUE(set);
    if (!set) return nullptr;
    set->eudcStart = def.eudcStart;
    set->eudcCount = def.eudcCount;
    for (const auto &[code, cp] : def.map) {
        EXPECT_TRUE(codeTableStore(set->toUnicode, code, cp));
        EXPECT_TRUE(codeTableStore(set->fromUnicode, cp, code));
    }
    if (!def.map.empty()) {
        set->toUnicode->loaded = 1;
        set->fromUnicode->loaded = 1;
    }
    EXPECT_TRUE(ruleStoreAddCodeSet(set));
    return set;
}

inline Charset *addCharset(const char *name, const char *constRule, const char *destRule,
                           std::initializer_list<std::int32_t> setIds) {
    Charset *c = charsetNew(name, constRule, destRule);
    EXPECT_TRUE(c);
    if (!c) return nullptr;
    for (std::int32_t id : setIds) {
        EXPECT_TRUE(charsetAddCodeSet(c->codeSets, id)) << name << ' ' << id;
        EXPECT_TRUE(ptrListAppend(c->dsTables, ptrListNew()));
    }
    EXPECT_TRUE(ruleStoreAddCharset(c));
    return c;
}

inline Map identity(std::uint32_t first, std::uint32_t last) {
    Map m;
    for (std::uint32_t c = first; c <= last; ++c) m.emplace_back(c, c);
    return m;
}

inline Map latinRoman() {
    Map m = identity(0x01, 0x7F);
    m[0x5C - 1].second = 0x00A5;  // yen sign
    m[0x7E - 1].second = 0x203E;  // overline
    return m;
}

// Unicode: a charset of one table-less set, which holds every code point.
constexpr const char *kUtf16 = "utf-16";

inline void buildModel() {
    addCodeSet({"iso-646irv", kKindBase, 1, identity(0x01, 0x7E)});
    addCodeSet({"jis_x0201latin", kKindBase, 1, latinRoman()});
    addCodeSet({"jis_x0201roman", kKindBase, 1, latinRoman()});
    addCodeSet({"jis_x0201kana", kKindBase, 1, {{0xA1, 0xFF61}, {0xB1, 0xFF71}, {0xDF, 0xFF9F}}});
    addCodeSet({"jis_c6226-1978", kKindBase, 2, {{0x3022, 0x5516}}});
    addCodeSet({"jis_x0208-1990", kKindBase, 2,
                {{0x2121, 0x3000}, {0x2422, 0x3042}, {0x242B, 0x304B}, {0x3021, 0x4E9C}, {0x7426, 0x7199}}});
    addCodeSet({"jis_x0212-1990", kKindBase, 2, {{0x3021, 0x4E02}, {0x6D63, 0x9FA5}}});
    addCodeSet({"nec_extset", kKindDiff, 2, {{0x2D21, 0x2460}, {0x2D22, 0x2461}}});
    addCodeSet({"ibm_extset", kKindDiff, 2, {{0x9321, 0x2170}, {0x987E, 0x2171}}});
    addCodeSet({"windows31j-usr", kKindUser, 2, {}, 0x7F21, 0x5E});
    // Four bytes wide, so that its entries hold the plane bit; it is written
    // two bytes wide.
    addCodeSet({"jis_x0213", kKindBase, 4,
                {{0x2121, 0x3000}, {0x2422, 0x3042}, {0x242B, 0x304B}, {0x2B52, 0x309A}, {0x3021, 0x4E9C},
                 {0x2D21, 0x2460}, {0x12121, 0x20089}, {0x17E79, 0x2A6B2}}});
    addCodeSet({"oasys_extset", kKindDiff, 2, {{0x2D21, 0x2460}, {0x30A1, 0x3231}}});
    addCodeSet({"ucs-test-set", kKindBase, 4, {}});

    addCharset("shift_jis", "constShift_JIS", "destShift_JIS", {kIdJisX0201Latin, kIdJisX0201Kana, kIdJisX0208});
    addCharset("shift_jis-2004", "constShift_JIS-2004", "destShift_JIS-2004",
               {kIdJisX0201Latin, kIdJisX0201Kana, kIdJisX0213});
    addCharset("windows31j", "constWINDOWS31J", "destWINDOWS31J",
               {kIdJisX0201Latin, kIdJisX0201Kana, kIdJisX0208, kIdNecExt, kIdIbmExt, kIdWindows31jUser});
    addCharset("euc-jp", "constEUC-JP", "destEUC-JP", {kIdIso646Irv, kIdJisX0201Kana, kIdJisX0208, kIdJisX0212});
    addCharset("euc-jis-2004", "constEUC-JIS-2004", "destEUC-JIS-2004", {kIdIso646Irv, kIdJisX0201Kana, kIdJisX0213});
    addCharset("euc-jp-fix", "constEUC-JP-FIX", "destEUC-JP-FIX",
               {kIdIso646Irv, kIdJisX0201Kana, kIdJisX0208, kIdJisX0212});
    addCharset("iso-2022-jp", "constISO-2022-JP", "destISO-2022-JP",
               {kIdIso646Irv, kIdJisX0201Roman, kIdJisC6226, kIdJisX0208});
    addCharset("iso-2022-jp-2004", "constISO-2022-JP-2004", "destISO-2022-JP-2004",
               {kIdIso646Irv, kIdJisX0213, kIdJisX0208});
    addCharset("oasys_win", "constOASYS_WIN", "destOASYS_WIN",
               {kIdJisX0201Latin, kIdJisX0201Kana, kIdJisX0208, kIdOasysExt});
    addCharset("oasys_online", "constOASYS_ONLINE", "destOASYS_ONLINE",
               {kIdJisX0201Latin, kIdJisX0201Kana, kIdJisC6226, kIdOasysExt});
    addCharset(kUtf16, "constUTF-16", "destUTF-16", {charsetIdOfCopy("ucs-test-set")});
}

inline const Charset *charsetNamed(const char *name) {
    return findById<Charset>(ruleStore().charsets, charsetIdOfCopy(name));
}

inline const CodeSet *codeSet(std::int32_t id) { return findById<CodeSet>(ruleStore().codeSets, id); }

// Each test starts from a fresh library state with the model above.
class Model : public ::testing::Test {
protected:
    void SetUp() override {
        frameResetForTesting();
        buildModel();
    }
    void TearDown() override { frameResetForTesting(); }
};

inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

inline std::string hex(const std::string &s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Big-endian UTF-16 text.
inline std::string utf16(std::initializer_list<std::uint32_t> cps) {
    std::string s;
    auto unit = [&s](std::uint32_t u) {
        s.push_back(static_cast<char>(u >> 8));
        s.push_back(static_cast<char>(u));
    };
    for (std::uint32_t cp : cps) {
        if (cp < 0x10000) {
            unit(cp);
        } else {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return s;
}

// A record bound for direct decode calls: source charset and input only.
struct DecodeRecord {
    CconvContext ctx{};
    std::string input;
    explicit DecodeRecord(const char *charset, std::string in) : input(std::move(in)) {
        const Charset *c = charsetNamed(charset);
        EXPECT_TRUE(c) << charset;
        ctx.srcCharset = c;
        ctx.srcCharsetId = c ? c->id : 0;
        ctx.inputDesignation = kIdIso646Irv;
        ctx.input = reinterpret_cast<const unsigned char *>(input.data());
        ctx.inputSize = std::int32_t(input.size());
    }
    // One call of the charset's decode rule, as the conversion loop makes it.
    void step() {
        ctx.rawValue = ctx.srcCode = ctx.codePoint = ctx.dstCode = 0;
        ctx.secondCodePoint = 0;
        ctx.status = CCONV_WRITTEN;
        const CodecEntry *rule = ctx.srcCharset ? codecEntryOf(ctx.srcCharset->decodeRuleName) : nullptr;
        ASSERT_TRUE(rule && rule->handler);
        rule->handler(&ctx);
    }
};

// One decode call and what it must leave.
struct DecodeCase {
    const char *charset;
    std::string in;
    int status;
    std::int32_t pos;  // inputPos afterwards
    std::int32_t setId = 0;
    std::uint32_t raw = 0, code = 0, cp = 0, second = 0;
};

inline void checkDecode(const DecodeCase &c) {
    SCOPED_TRACE(std::string(c.charset) + ": " + hex(c.in));
    DecodeRecord r(c.charset, c.in);
    r.step();
    EXPECT_EQ(r.ctx.status, c.status);
    EXPECT_EQ(r.ctx.inputPos, c.pos);
    EXPECT_EQ(r.ctx.decodedCount, c.status == CCONV_DECODED ? 1 : 0);
    if (c.status != CCONV_DECODED) return;
    EXPECT_EQ(r.ctx.srcSetId, c.setId);
    const CodeSet *set = codeSet(c.setId);
    EXPECT_EQ(r.ctx.srcSetKind, set ? set->kind : std::uint16_t(kKindBase));
    EXPECT_EQ(r.ctx.rawValue, c.raw);
    EXPECT_EQ(r.ctx.srcCode, c.code);
    EXPECT_EQ(r.ctx.codePoint, c.cp);
    EXPECT_EQ(r.ctx.secondCodePoint, c.second);
}

// Every proper prefix of a whole character asks for more input and consumes
// nothing.
inline void checkCutPoints(const char *charset, const std::string &character) {
    for (std::size_t k = 1; k < character.size(); ++k) {
        SCOPED_TRACE(std::string(charset) + ": " + hex(character.substr(0, k)));
        DecodeRecord r(charset, character.substr(0, k));
        r.step();
        EXPECT_EQ(r.ctx.status, CCONV_NEED_INPUT);
        EXPECT_EQ(r.ctx.inputPos, 0);
        EXPECT_EQ(r.ctx.decodedCount, 0);
    }
}

// Decodes the whole input call after call, moving on after each rejected
// byte as a skipping host does. Each call gives "set:code@pos" for a
// character or "status@pos" otherwise (code in hex, pos the inputPos after
// the call); the items are separated by spaces.
inline std::string decodeTrace(const char *charset, const std::string &in) {
    DecodeRecord r(charset, in);
    std::string trace;
    char item[64];
    for (int guard = 0; guard < 64; ++guard) {
        r.step();
        if (r.ctx.status == CCONV_DECODED)
            std::snprintf(item, sizeof item, "%d:%X@%d", int(r.ctx.srcSetId), unsigned(r.ctx.srcCode),
                          int(r.ctx.inputPos));
        else
            std::snprintf(item, sizeof item, "%d@%d", r.ctx.status, int(r.ctx.inputPos));
        if (!trace.empty()) trace += ' ';
        trace += item;
        if (r.ctx.status != CCONV_DECODED && r.ctx.status != CCONV_INVALID_INPUT) break;
    }
    return trace;
}

// A record bound for direct encode calls: destination charset and an output
// buffer of exactly `room` bytes.
struct EncodeRecord {
    CconvContext ctx{};
    std::vector<unsigned char> out;
    EncodeRecord(const char *charset, std::size_t room, bool bigEndian = true) : out(room) {
        const Charset *c = charsetNamed(charset);
        EXPECT_TRUE(c) << charset;
        ctx.dstCharset = c;
        ctx.dstCharsetId = c ? c->id : 0;
        ctx.options.dstBigEndian = bigEndian ? 1 : 0;
        ctx.output = out.data();
        ctx.outputSize = std::int32_t(room);
        ctx.srcSetId = charsetIdOfCopy("ucs-test-set");
    }
    // One call of the charset's encode rule with the status as it stands.
    void call() {
        const CodecEntry *rule = ctx.dstCharset ? codecEntryOf(ctx.dstCharset->encodeRuleName) : nullptr;
        ASSERT_TRUE(rule && rule->handler);
        rule->handler(&ctx);
    }
    // A character from a Unicode source, encoded fresh (status 11).
    void encode(std::uint32_t cp, std::uint32_t second = 0) {
        ctx.status = CCONV_DECODED;
        ctx.rawValue = ctx.srcCode = ctx.codePoint = cp;
        ctx.secondCodePoint = second;
        ctx.dstCode = 0;
        ctx.dstWidth = ctx.dstSequenceSize = 0;
        call();
    }
    // The final call, as cconvTermConvert makes it.
    void finish() {
        ctx.status = CCONV_FINAL;
        call();
    }
    // The host empties the output.
    std::string take() {
        std::string s = written();
        ctx.outputPos = 0;
        return s;
    }
    std::string written() const {
        return std::string(reinterpret_cast<const char *>(out.data()), std::size_t(ctx.outputPos));
    }
};

// A whole conversion through the conversion calls. The input arrives in two
// parts (the first `split` bytes, then the rest), and the output goes through
// a buffer of `room` bytes that the host empties at every status 22. Any
// status other than 0, 12 and 22 ends it; `failure` then names it.
struct Conversion {
    std::string output;
    std::string failure;
    int decoded = 0;
    int written = 0;
};

inline Conversion convert(const char *from, const char *to, const std::string &in,
                          std::size_t split = std::string::npos, std::size_t room = 64) {
    Conversion r;
    CconvContext ctx{};
    ConvertOptions opts{};
    opts.dstBigEndian = 1;
    SourceOptions src{1, 0, 0};
    if (cconvInitConvert(&ctx, &opts, to) != 0 || cconvChgCharset(&ctx, &src, from) != 0) {
        r.failure = "binding";
        return r;
    }
    std::vector<unsigned char> out(room);
    ctx.input = reinterpret_cast<const unsigned char *>(in.data());
    ctx.inputSize = std::int32_t(split < in.size() ? split : in.size());
    ctx.output = out.data();
    ctx.outputSize = std::int32_t(room);
    auto flush = [&] {
        r.output.append(reinterpret_cast<const char *>(out.data()), std::size_t(ctx.outputPos));
        ctx.outputPos = 0;
    };
    for (int guard = 0;; ++guard) {
        if (guard > 10000) {
            r.failure = "no progress";
            return r;
        }
        const int s = cconvConvert(&ctx);
        if (s == CCONV_OUTPUT_FULL) {
            if (ctx.outputPos == 0) {
                r.failure = "no room";
                return r;
            }
            flush();
            continue;
        }
        if ((s == CCONV_DONE || s == CCONV_NEED_INPUT) && ctx.inputSize < std::int32_t(in.size())) {
            ctx.inputSize = std::int32_t(in.size());
            continue;
        }
        if (s == CCONV_DONE) break;
        r.failure = "status " + std::to_string(s) + " at " + std::to_string(ctx.inputPos);
        return r;
    }
    for (int guard = 0; cconvTermConvert(&ctx) == CCONV_OUTPUT_FULL; ++guard) {
        if (guard > 10 || ctx.outputPos == 0) {
            r.failure = "final call: no room";
            return r;
        }
        flush();
    }
    if (ctx.status != CCONV_DONE) r.failure = "final call: status " + std::to_string(ctx.status);
    flush();
    r.decoded = ctx.decodedCount;
    r.written = ctx.writtenCount;
    return r;
}

}  // namespace jpfix
