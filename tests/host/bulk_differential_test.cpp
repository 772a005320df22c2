// The bulk path against the per-character engine: three copies of the
// library, loaded with LUNZAV43_BULK=0 (engine only), with the default (bulk
// path with SIMD) and with LUNZAV43_BULK=scalar, run the same random texts in
// the same random input pieces, output room and options, driven in lockstep
// by one host loop. After every call the whole records (but for the
// addresses, which each copy has its own of) and the output must be equal.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base2_env.h"

namespace {

void setBulkVariable(const char *value) {
#if defined(_WIN32)
    std::string assignment = std::string("LUNZAV43_BULK=") + (value ? value : "");
    _putenv(assignment.c_str());
#else
    if (value)
        setenv("LUNZAV43_BULK", value, 1);
    else
        unsetenv("LUNZAV43_BULK");
#endif
}

std::unique_ptr<base2::Shipped> shippedWith(const char *mode) {
    setBulkVariable(mode);
    auto shipped = std::make_unique<base2::Shipped>();
    setBulkVariable(nullptr);
    return shipped;
}

// The fields that differ between copies of the library by nature: addresses.
CconvContext comparable(const CconvContext &c) {
    CconvContext n = c;
    n.input = nullptr;
    n.output = nullptr;
    n.srcCharset = nullptr;
    n.decodeRule = nullptr;
    n.dstCharset = nullptr;
    n.encodeRule = nullptr;
    return n;
}

std::string fieldDifferences(const CconvContext &a, const CconvContext &b) {
    std::ostringstream s;
#define ZAV_FIELD(f) \
    if (a.f != b.f) s << #f << ' ' << std::int64_t(a.f) << " vs " << std::int64_t(b.f) << "; ";
    ZAV_FIELD(inputPos) ZAV_FIELD(inputSize) ZAV_FIELD(decodedCount) ZAV_FIELD(outputPos)
    ZAV_FIELD(outputSize) ZAV_FIELD(writtenCount) ZAV_FIELD(status) ZAV_FIELD(srcCharsetId)
    ZAV_FIELD(srcSetId) ZAV_FIELD(srcSetKind) ZAV_FIELD(inputDesignation) ZAV_FIELD(dstCharsetId)
    ZAV_FIELD(dstSetId) ZAV_FIELD(dstSetKind) ZAV_FIELD(outputDesignation) ZAV_FIELD(outputState)
    ZAV_FIELD(rawValue) ZAV_FIELD(srcCode) ZAV_FIELD(codePoint) ZAV_FIELD(dstCode) ZAV_FIELD(dstWidth)
    ZAV_FIELD(dstSequenceSize) ZAV_FIELD(prevRawValue) ZAV_FIELD(secondCodePoint)
    ZAV_FIELD(srcBigEndian) ZAV_FIELD(srcCheckMark) ZAV_FIELD(srcSkipInvalid)
    ZAV_FIELD(options.dstWriteMark)
#undef ZAV_FIELD
    if (std::memcmp(a.currentLanguage, b.currentLanguage, sizeof a.currentLanguage) != 0) s << "currentLanguage; ";
    if (std::memcmp(a.writtenLanguage, b.writtenLanguage, sizeof a.writtenLanguage) != 0) s << "writtenLanguage; ";
    const std::string listed = s.str();
    return listed.empty() ? "some other byte of the record" : listed;
}

// Runs of characters from pools that reach every kind of table entry, the
// characters the kernels must stop before, and some the charsets lack.
std::vector<std::uint32_t> randomText(std::mt19937 &rng, std::size_t length) {
    struct Pool {
        std::uint32_t first, last;
    };
    static const Pool pools[] = {
        {0x20, 0x7E},       // ASCII, with backslash and tilde
        {0x41, 0x5A},       // letters
        {0x3041, 0x3096},   // hiragana
        {0x30A1, 0x30FA},   // katakana
        {0x4E00, 0x9FA0},   // kanji, many not in JIS X 0208
        {0x4E00, 0x5000},   // common kanji
        {0xFF61, 0xFF9F},   // halfwidth kana
        {0xFF01, 0xFF5E},   // fullwidth forms
        {0x2460, 0x2473},   // circled numbers (vendor sets)
        {0x2150, 0x2190},   // number forms, arrows
        {0xE000, 0xE0FF},   // private use (user-defined areas)
        {0x00A0, 0x0200},   // Latin-1 and beyond, mostly unmappable
        {0x0300, 0x0301},   // combining marks
    };
    static const std::uint32_t singles[] = {
        0x09,    0x0A,    0x0D,    0x00,    0x01,    0x1B,    0x7F,    0x5C,    0x7E,   0xA5,
        0x203E,  0x2028,  0x2029,  0x301C,  0x2212,  0xFF5E,  0xFEFF,  0x304B,  0x309A, 0x30AB,
        0x00E6,  0x02E5,  0x02E9,  0x0254,  0x31F7,  0x20B9F, 0x1F600, 0xE0001, 0xE0041, 0xE007F,
        0x3000,  0x3001,  0x3002,  0xFFE5,  0x00AC,  0x2015,  0x2225,  0x4EE1,  0x7E8A, 0x9ED1,
    };
    // Bases with their marks (JIS X 0213 pairs), and a base and mark that pair with nothing.
    static const std::uint32_t pairs[][2] = {
        {0x304B, 0x309A}, {0x30BB, 0x309A}, {0x31F7, 0x309A}, {0x00E6, 0x0300},
        {0x0254, 0x0301}, {0x02E9, 0x02E5}, {0x02E5, 0x02E9}, {0x3042, 0x309A},
    };
    std::vector<std::uint32_t> cps;
    while (cps.size() < length) {
        if (rng() % 12 == 0) {
            const auto &pair = pairs[rng() % std::size(pairs)];
            cps.insert(cps.end(), {pair[0], pair[1]});
            continue;
        }
        if (rng() % 4 == 0) {
            cps.push_back(singles[rng() % std::size(singles)]);
            continue;
        }
        const Pool &p = pools[rng() % std::size(pools)];
        const std::size_t run = 1 + rng() % 24;
        for (std::size_t i = 0; i < run; ++i) cps.push_back(p.first + rng() % (p.last - p.first + 1));
        if (rng() % 3 == 0) cps.push_back(rng() % 2 ? 0x0A : 0x0D);
    }
    return cps;
}

struct Lockstep {
    std::vector<hostlib::Library *> libs;
    std::vector<CconvContext> ctx;
    std::vector<std::vector<unsigned char>> out;
    std::vector<std::string> written;
    std::string failure;

    explicit Lockstep(std::vector<hostlib::Library *> l)
        : libs(std::move(l)), ctx(libs.size()), out(libs.size()), written(libs.size()) {}

    // Every copy's record and output so far equal to the first one's.
    bool same(const char *after) {
        for (std::size_t i = 1; i < libs.size(); ++i) {
            const CconvContext a = comparable(ctx[0]), b = comparable(ctx[i]);
            if (std::memcmp(&a, &b, sizeof a) != 0) {
                failure = std::string("record differs after ") + after + " (copy " + std::to_string(i) +
                          "): " + fieldDifferences(ctx[0], ctx[i]);
                return false;
            }
            const std::size_t n = std::size_t(ctx[0].outputPos);
            if (written[0] != written[i] || (n && std::memcmp(out[0].data(), out[i].data(), n) != 0)) {
                failure = std::string("output differs after ") + after + " (copy " + std::to_string(i) + ")";
                return false;
            }
        }
        return true;
    }

    template <class Call>
    int each(Call call) {
        int status = 0;
        for (std::size_t i = 0; i < libs.size(); ++i) status = call(*libs[i], ctx[i], i);
        return status;
    }

    void drain() {
        for (std::size_t i = 0; i < libs.size(); ++i) {
            written[i].append(reinterpret_cast<const char *>(out[i].data()), std::size_t(ctx[i].outputPos));
            ctx[i].outputPos = 0;
        }
    }

    void setRoom(std::size_t room) {
        for (std::size_t i = 0; i < libs.size(); ++i) {
            out[i].assign(room, 0xEE);
            ctx[i].output = out[i].data();
            ctx[i].outputSize = std::int32_t(room);
        }
    }
};

struct Case {
    std::string src, dst;
    ConvertOptions opts{};
    SourceOptions srcOpts{};
    std::string input;
    std::vector<std::size_t> pieces;  // lengths
    std::size_t room = 0;
    bool drainEveryCall = false;
    bool sayFinal = false;  // the last piece goes in with status 31
};

// Drives the copies through one case as a host would; false at the first difference.
bool runCase(Lockstep &ls, const Case &c) {
    ls.each([&](hostlib::Library &lib, CconvContext &ctx, std::size_t) {
        std::memset(&ctx, 0, sizeof ctx);
        lib.initConvert(&ctx, &c.opts, c.dst.c_str());
        return lib.chgCharset(&ctx, &c.srcOpts, c.src.c_str());
    });
    if (!ls.same("binding")) return false;
    ls.setRoom(c.room);
    for (auto &w : ls.written) w.clear();
    std::string pending;
    std::size_t next = 0, consumed = 0;
    auto feed = [&](std::int32_t keepFrom) {
        pending.erase(0, std::size_t(keepFrom));
        pending.append(c.input, consumed, c.pieces[next]);
        consumed += c.pieces[next++];
        for (auto &ctx : ls.ctx) {
            ctx.input = reinterpret_cast<const unsigned char *>(pending.data());
            ctx.inputPos = 0;
            ctx.inputSize = std::int32_t(pending.size());
            if (next == c.pieces.size() && c.sayFinal) ctx.status = CCONV_FINAL;  // no input follows
        }
    };
    feed(0);
    std::size_t room = c.room;
    for (int guard = 0; guard < 1000000; ++guard) {
        const std::int32_t outBefore = ls.ctx[0].outputPos;
        const int status = ls.each([](hostlib::Library &lib, CconvContext &ctx, std::size_t) { return lib.convert(&ctx); });
        if (!ls.same("a conversion call")) return false;
        if (status == CCONV_OUTPUT_FULL) {
            if (outBefore == 0 && ls.ctx[0].outputPos == 0) ls.setRoom(room *= 2);  // no code fits
            ls.drain();
            continue;
        }
        if (c.drainEveryCall) ls.drain();
        if (status == CCONV_INVALID_INPUT) {
            for (auto &ctx : ls.ctx) ctx.inputPos += 1;  // the host passes over the bad byte
            continue;
        }
        if (status == CCONV_UNMAPPABLE) continue;
        if (status == CCONV_FAILURE || next == c.pieces.size()) break;
        feed(ls.ctx[0].inputPos);  // 0 or 12: the rest of this piece stays
    }
    for (int guard = 0; guard < 1000; ++guard) {
        const int status = ls.each([](hostlib::Library &lib, CconvContext &ctx, std::size_t) { return lib.termConvert(&ctx); });
        if (!ls.same("the final call")) return false;
        ls.drain();
        if (status != CCONV_OUTPUT_FULL) break;
        ls.setRoom(room *= 2);
    }
    return ls.same("the end");
}

// The input in the source charset: the text converted by the engine-only
// copy (substituting what the charset lacks), then, now and then, damaged.
std::string sourceText(hostlib::Library &lib, const std::string &src, bool bigEndian,
                       const std::vector<std::uint32_t> &cps, std::mt19937 &rng) {
    const std::string utf8 = base2::utf8(cps);
    std::string text;
    if (src == "utf-8") {
        text = utf8;
    } else {
        CconvContext ctx{};
        ConvertOptions opts{};
        opts.dstBigEndian = bigEndian;
        opts.substitute = 1;
        lib.initConvert(&ctx, &opts, src.c_str());
        lib.chgCharset(&ctx, nullptr, "utf-8");
        std::vector<unsigned char> buf(utf8.size() * 4 + 64);
        ctx.input = reinterpret_cast<const unsigned char *>(utf8.data());
        ctx.inputSize = std::int32_t(utf8.size());
        ctx.output = buf.data();
        ctx.outputSize = std::int32_t(buf.size());
        while (lib.convert(&ctx) == CCONV_INVALID_INPUT || ctx.status == CCONV_UNMAPPABLE) {
            if (ctx.status == CCONV_INVALID_INPUT) ctx.inputPos += 1;
        }
        lib.termConvert(&ctx);
        text.assign(reinterpret_cast<const char *>(buf.data()), std::size_t(ctx.outputPos));
    }
    // ISO-2022-JP as no encoder writes it: line ends and controls inside a
    // two-byte designation, escape sequences back to back, broken ones.
    static const std::string isoPieces[] = {
        "\x1b$B0!\r\n0\"", "\x1b$B\t0#\x1b(B", "\x1b(J\\~\x1b(B", "\x1b$@0!0\"\x1b(B", "\x1b(B\x1b$B",
        "\x1b\x1b$B", "\x1b$", "\x1b" "b", std::string("\x1b(B\0", 4), "\x1b$B\x0d\x1b$B", "\x1b$(Q0!",
        "\x1b$B\x7f\x80"};
    if (src.rfind("iso-2022-jp", 0) == 0 && rng() % 2 == 0) {
        const std::size_t inserts = 1 + rng() % 12;
        for (std::size_t i = 0; i < inserts; ++i)
            text.insert(rng() % (text.size() + 1), isoPieces[rng() % std::size(isoPieces)]);
    }
    // UTF-8 forms that look whole but are not plain, put between characters:
    // surrogates (twice in a page, so that the second meets the page filled),
    // overlong forms, four bytes, a lead cut short.
    static const std::string utf8Forms[] = {"\xED\xA0\x80", "\xED\xA5\xBF", "\xED\xBF\xBF", "\xE0\x80\x80",
                                            "\xE0\x9F\xBF", "\xE0\x80\xAF", "\xC1\xBF",     "\xF0\x9F\x98\x80",
                                            "\xE3\x81"};
    if (src == "utf-8" && rng() % 3 == 0) {
        const std::size_t inserts = 1 + rng() % 6;
        for (std::size_t i = 0; i < inserts; ++i) {
            std::size_t at = rng() % (text.size() + 1);
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
            text.insert(at, utf8Forms[rng() % std::size(utf8Forms)]);
        }
    }
    if (rng() % 3 == 0) {
        const std::size_t damage = 1 + rng() % 6;
        for (std::size_t i = 0; i < damage && !text.empty(); ++i)
            text[rng() % text.size()] = static_cast<char>(rng() % 2 ? 0x80 + rng() % 0x80 : rng() % 0x100);
    }
    return text;
}

std::vector<std::size_t> randomPieces(std::mt19937 &rng, std::size_t size) {
    std::vector<std::size_t> pieces;
    const unsigned style = rng() % 4;
    std::size_t left = size;
    while (left > 0) {
        std::size_t n = style == 0 ? left : style == 1 ? 1 + rng() % 7 : style == 2 ? 1 + rng() % 200 : 1 + rng() % 5000;
        if (n > left) n = left;
        pieces.push_back(n);
        left -= n;
    }
    if (pieces.empty()) pieces.push_back(0);
    return pieces;
}

class BulkDifferential : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        off_ = shippedWith("0").release();
        on_ = shippedWith(std::getenv("ZAV_DIFF_BULK")).release();  // "ssse3": the blocks below AVX2
        scalar_ = shippedWith("scalar").release();
    }
    static void TearDownTestSuite() {
        delete off_;
        delete on_;
        delete scalar_;
    }
    void SetUp() override {
        for (auto *s : {off_, on_, scalar_}) ASSERT_TRUE(s->lib) << s->error;
    }
    static base2::Shipped *off_, *on_, *scalar_;
};
base2::Shipped *BulkDifferential::off_ = nullptr;
base2::Shipped *BulkDifferential::on_ = nullptr;
base2::Shipped *BulkDifferential::scalar_ = nullptr;

TEST_F(BulkDifferential, RandomTextsPiecesRoomAndOptions) {
    static const char *const sources[] = {"shift_jis", "windows31j", "euc-jp", "utf-8", "utf-16",
                                          "iso-2022-jp", "shift_jis-2004", "euc-jis-2004"};
    static const char *const destinations[] = {"utf-8",      "utf-16",      "shift_jis", "windows31j",
                                               "euc-jp",     "iso-2022-jp", "shift_jis-2004",
                                               "euc-jis-2004", "iso-10646-ucs-2"};
    // The pairs that have kernels come up most.
    static const std::pair<const char *, const char *> favourites[] = {
        {"shift_jis", "utf-8"}, {"windows31j", "utf-8"}, {"utf-8", "shift_jis"}, {"utf-8", "windows31j"},
        {"euc-jp", "utf-8"},    {"utf-8", "euc-jp"},     {"utf-8", "utf-16"},    {"utf-16", "utf-8"},
        {"iso-2022-jp", "utf-8"}, {"utf-8", "iso-2022-jp"}, {"utf-16", "iso-10646-ucs-2"},
    };
    const unsigned seed = unsigned(std::getenv("ZAV_DIFF_SEED") ? std::atoi(std::getenv("ZAV_DIFF_SEED")) : 20261231);
    const int cases = std::getenv("ZAV_DIFF_CASES") ? std::atoi(std::getenv("ZAV_DIFF_CASES")) : 1000;
    std::mt19937 rng(seed);
    Lockstep ls({on_->lib.get(), off_->lib.get(), scalar_->lib.get()});
    for (int n = 0; n < cases; ++n) {
        Case c;
        if (rng() % 3) {
            const auto &f = favourites[rng() % std::size(favourites)];
            c.src = f.first;
            c.dst = f.second;
        } else {
            c.src = sources[rng() % std::size(sources)];
            c.dst = destinations[rng() % std::size(destinations)];
        }
        c.opts.dstBigEndian = rng() % 4 != 0;
        c.opts.dstWriteMark = rng() % 8 == 0;
        c.opts.substitute = rng() % 2;
        if (rng() % 4 == 0) {
            c.opts.foldNewlines = 1;
            c.opts.newlineForm = std::int32_t(rng() % 6);
        }
        if (rng() % 4 == 0) c.opts.referenceMode = std::int32_t(1 + rng() % 2);
        if (rng() % 16 == 0) std::strcpy(c.opts.language, "ja");
        c.srcOpts.srcBigEndian = rng() % 2;
        c.srcOpts.srcCheckMark = rng() % 8 == 0;
        c.srcOpts.srcSkipInvalid = rng() % 4 == 0;
        const std::size_t length = rng() % 3 == 0 ? 1 + rng() % 64 : 200 + rng() % 6000;
        c.input = sourceText(*off_->lib, c.src, c.srcOpts.srcBigEndian != 0, randomText(rng, length), rng);
        c.pieces = randomPieces(rng, c.input.size());
        const unsigned roomStyle = rng() % 3;
        c.room = roomStyle == 0 ? 1 + rng() % 16 : roomStyle == 1 ? 16 + rng() % 512 : 1 << 16;
        c.drainEveryCall = rng() % 2;
        c.sayFinal = rng() % 2;
        ASSERT_TRUE(runCase(ls, c)) << ls.failure << "\ncase " << n << " (seed " << seed << "): " << c.src
                                    << " -> " << c.dst << ", " << c.input.size() << " bytes in "
                                    << c.pieces.size() << " pieces, room " << c.room;
    }
}

// A pair's tables are shared by every record that converts it: a record with
// other options must still get its own result, whatever came before it.
TEST_F(BulkDifferential, OptionsOfEarlierRecordsDoNotCarryOver) {
    std::mt19937 rng(11);
    std::vector<std::uint32_t> cps = randomText(rng, 300);
    cps.insert(cps.begin() + 100, {0, 0x41, 0, 0xFFFF, 0x10000, 0xE6, 0x300});
    Lockstep ls({on_->lib.get(), off_->lib.get()});
    for (const char *dst : {"iso-10646-ucs-2", "iso-8859-1", "shift_jis"}) {
        Case c;
        c.src = "utf-16";
        c.dst = dst;
        c.opts.dstBigEndian = 1;
        c.input = sourceText(*off_->lib, c.src, false, cps, rng);
        c.pieces = {c.input.size()};
        c.room = 1 << 16;
        for (int bits = 0; bits < 32; ++bits) {
            c.opts.substitute = bits & 1;
            c.opts.referenceMode = bits >> 1 & 3;
            c.srcOpts.srcSkipInvalid = bits >> 3 & 1;
            c.opts.narrowSubstitute = bits >> 4 & 1 ? 0x2A : 0;
            ASSERT_TRUE(runCase(ls, c)) << ls.failure << "\nutf-16 -> " << dst << ", option bits " << bits;
        }
    }
}

}  // namespace

namespace {

// One whole conversion on a fresh record, output room to spare.
std::string convertWhole(hostlib::Library &lib, const char *from, const char *to, const std::string &in) {
    CconvContext ctx{};
    ConvertOptions opts{};
    opts.dstBigEndian = 1;
    opts.substitute = 1;
    lib.initConvert(&ctx, &opts, to);
    lib.chgCharset(&ctx, nullptr, from);
    std::vector<unsigned char> out(in.size() * 4 + 64);
    ctx.input = reinterpret_cast<const unsigned char *>(in.data());
    ctx.inputSize = std::int32_t(in.size());
    ctx.output = out.data();
    ctx.outputSize = std::int32_t(out.size());
    while (lib.convert(&ctx) == CCONV_INVALID_INPUT) ctx.inputPos += 1;
    lib.termConvert(&ctx);
    return std::string(reinterpret_cast<const char *>(out.data()), std::size_t(ctx.outputPos));
}

}  // namespace

// The tables are filled on first use, a page at a time: threads that meet
// the same pair, and the same unfilled pages, at once must all get the
// engine's result.
TEST_F(BulkDifferential, ThreadsFillingTheTablesAtOnce) {
    std::mt19937 rng(7);
    const std::string text = base2::utf8(randomText(rng, 20000));
    for (const char *to : {"shift_jis", "utf-16", "iso-2022-jp"}) {
        const std::string expected = convertWhole(*off_->lib, "utf-8", to, text);
        // A fresh copy of the library, so that its tables start empty.
        auto fresh = shippedWith(nullptr);
        ASSERT_TRUE(fresh->lib) << fresh->error;
        std::vector<std::string> results(8);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < results.size(); ++i)
            threads.emplace_back([&, i] { results[i] = convertWhole(*fresh->lib, "utf-8", to, text); });
        for (auto &t : threads) t.join();
        for (const std::string &r : results) EXPECT_EQ(r, expected) << "utf-8 -> " << to;
    }
}
