// The shipped charset directory, through the real library's exports: every
// charset converts its whole repertoire there and back, every name that
// detection reports loads, and caches built by one instance serve the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base2_env.h"

namespace fs = std::filesystem;

namespace {

using Text = std::vector<std::uint32_t>;

// The JIS X 0213 characters that Unicode writes as a base and a combining mark.
constexpr std::uint32_t kPairs[25][2] = {
    {0x304B, 0x309A}, {0x304D, 0x309A}, {0x304F, 0x309A}, {0x3051, 0x309A}, {0x3053, 0x309A},
    {0x30AB, 0x309A}, {0x30AD, 0x309A}, {0x30AF, 0x309A}, {0x30B1, 0x309A}, {0x30B3, 0x309A},
    {0x30BB, 0x309A}, {0x30C4, 0x309A}, {0x30C8, 0x309A}, {0x31F7, 0x309A}, {0x00E6, 0x0300},
    {0x0254, 0x0300}, {0x0254, 0x0301}, {0x028C, 0x0300}, {0x028C, 0x0301}, {0x0259, 0x0300},
    {0x0259, 0x0301}, {0x025A, 0x0300}, {0x025A, 0x0301}, {0x02E9, 0x02E5}, {0x02E5, 0x02E9}};

bool isCombiningMark(std::uint32_t cp) {
    return cp == 0x309A || cp == 0x0300 || cp == 0x0301 || cp == 0x02E5 || cp == 0x02E9;
}

enum class Repertoire { Tables, AllScalars, Bmp };

struct Exclusion {
    std::uint32_t cp;
    const char *reason;
};

struct Case;
void PrintTo(const Case &c, std::ostream *os);

struct Case {
    const char *name;
    Repertoire repertoire = Repertoire::Tables;
    bool stateful = false;   // escape sequences: each character is a conversion of its own
    bool x0213 = false;      // the 25 base + mark pairs belong to the repertoire
    std::vector<Exclusion> except = {};
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const Exclusion kEsc{0x1B, "ESC begins a designation in this form"};
const char *const kWindowsTwin =
    "a JIS standard code point is written to the code of its twin, which Windows and glibc's CP932 "
    "read as the Windows code point (U+301C -> 8160 -> U+FF5E)";

const std::vector<Case> &cases() {
    static const std::vector<Case> all = {
        {"chinesebig5"},
        {"chinesegbk"},
        {"euc-jis-2004", Repertoire::Tables, false, true},
        {"euc-jp"},
        {"euc-jp-fix"},
        {"iso-10646-ucs-2", Repertoire::Bmp},
        {"iso-10646-ucs-4", Repertoire::AllScalars},
        {"iso-2022-jp", Repertoire::Tables, true, false, {kEsc}},
        {"iso-2022-jp-2004", Repertoire::Tables, true, true, {kEsc}},
        {"iso-646irv"},
        {"iso-8859-1"},
        {"koreanksc"},
        {"oasys_online"},
        {"oasys_win"},
        {"shift_jis"},
        {"shift_jis-2004", Repertoire::Tables, false, true},
        {"utf-16", Repertoire::AllScalars},
        {"utf-8", Repertoire::AllScalars},
        {"windows31j", Repertoire::Tables, false, false,
         {{0x00A2, kWindowsTwin}, {0x00A3, kWindowsTwin}, {0x00AC, kWindowsTwin}, {0x2016, kWindowsTwin},
          {0x2212, kWindowsTwin}, {0x301C, kWindowsTwin}}},
    };
    return all;
}

// Every character of a charset (a base and mark pair is one character), in
// code point order, kept flat: character i is cps[ends[i - 1]] .. cps[ends[i] - 1].
struct Items {
    std::vector<std::uint32_t> cps;
    std::vector<std::size_t> ends;
    std::size_t size() const { return ends.size(); }
    std::span<const std::uint32_t> operator[](std::size_t i) const {
        std::size_t begin = i ? ends[i - 1] : 0;
        return {cps.data() + begin, ends[i] - begin};
    }
    void add(std::uint32_t cp) {
        cps.push_back(cp);
        ends.push_back(cps.size());
    }
    void add(std::span<const std::uint32_t> item) {
        cps.insert(cps.end(), item.begin(), item.end());
        ends.push_back(cps.size());
    }
};

Items repertoire(const Case &c, const std::vector<base2::RuleFile> &rules) {
    Items flat;
    if (c.repertoire != Repertoire::Tables) {
        // The Unicode charsets have no table files: every scalar value.
        std::uint32_t last = c.repertoire == Repertoire::AllScalars ? 0x10FFFF : 0xFFFF;
        for (std::uint32_t cp = 0; cp <= last; ++cp)
            if (cp < 0xD800 || cp > 0xDFFF) flat.add(cp);
        return flat;
    }
    std::set<Text> items;
    for (const auto &rf : rules)
        if (rf.name == c.name)
            for (const auto &table : rf.tables)
                for (auto [code, cp] : base2::readTable(base2::sourceDirectory() + "/" + table)) items.insert(Text{cp});
    if (c.x0213)
        for (auto &p : kPairs) items.insert(Text{p[0], p[1]});
    for (const auto &e : c.except) items.erase(Text{e.cp});
    for (const Text &item : items) flat.add(item);
    return flat;
}

// All characters as one text; a lone combining mark gets a space before it,
// so that it does not join the character before it into a pair.
Text longText(const Items &items) {
    Text t;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto item = items[i];
        if (isCombiningMark(item[0])) t.push_back(0x20);
        t.insert(t.end(), item.begin(), item.end());
    }
    return t;
}

// The two Unicode forms that the round trip goes through.
std::size_t putUtf16be(unsigned char *p, std::uint32_t cp) {
    if (cp < 0x10000) {
        p[0] = static_cast<unsigned char>(cp >> 8);
        p[1] = static_cast<unsigned char>(cp);
        return 2;
    }
    putUtf16be(p, 0xD800 + ((cp - 0x10000) >> 10));
    putUtf16be(p + 2, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    return 4;
}

std::size_t putUtf8(unsigned char *p, std::uint32_t cp) {
    if (cp < 0x80) {
        p[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    std::size_t n = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (std::size_t k = n - 1; k > 0; --k, cp >>= 6) p[k] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    p[0] = static_cast<unsigned char>(lead[n] | cp);
    return n;
}

struct Unicode {
    const char *name;
    std::string (*form)(const Text &);
    std::size_t (*put)(unsigned char *, std::uint32_t);
};
const Unicode kForms[] = {{"utf-16", base2::utf16be, putUtf16be}, {"utf-8", base2::utf8, putUtf8}};

class ShippedBase2 : public base2::ShippedSuite {
protected:
    static const std::vector<base2::RuleFile> &rules() {
        static const auto all = base2::readRuleFiles(base2::sourceDirectory());
        return all;
    }
};

TEST_F(ShippedBase2, EveryRuleFileIsACaseHere) {
    std::vector<std::string> shipped, here;
    for (const auto &rf : rules()) shipped.push_back(rf.name);
    for (const auto &c : cases()) here.push_back(c.name);
    EXPECT_EQ(shipped, here);
}

class RoundTrip : public ShippedBase2, public ::testing::WithParamInterface<Case> {};

// Unicode text -> charset -> Unicode, for every character of the charset:
// each character alone, then all of them as one text.
TEST_P(RoundTrip, WholeRepertoire) {
    const Case &c = GetParam();
    Items items = repertoire(c, rules());
    ASSERT_NE(items.size(), 0u);
    for (const Unicode &u : kForms) {
        SCOPED_TRACE(std::string("through ") + u.name);
        base2::Session enc(lib(), u.name, c.name), dec(lib(), c.name, u.name);
        ASSERT_TRUE(enc.bound() && dec.bound());
        int failures = 0;
        unsigned char text[16], mid[64], back[64];
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::size_t n = 0, m = 0, k = 0;
            for (std::uint32_t cp : items[i]) n += u.put(text + n, cp);
            base2::Result there, again;
            std::string_view in(reinterpret_cast<const char *>(text), n);
            if (c.stateful) {
                there = enc.whole(in);
                again = dec.whole(there.out);
            } else {
                // The plain forms keep no state between characters: one
                // context each way serves them all.
                there.status = enc.piece(text, n, mid, sizeof mid, &m);
                again.status = there.status ? there.status : dec.piece(mid, m, back, sizeof back, &k);
                if (there.status == 0 && again.status == 0 && k == n && std::equal(back, back + k, text))
                    continue;
                there.out.assign(reinterpret_cast<const char *>(mid), m);
                again.out.assign(reinterpret_cast<const char *>(back), k);
            }
            if (there.status == 0 && again.status == 0 && again.out == in) continue;
            if (++failures <= 10)
                ADD_FAILURE() << base2::hexCodePoints(Text(items[i].begin(), items[i].end())) << ": status "
                              << there.status << " -> " << base2::hex(there.out) << ", status " << again.status
                              << " -> " << base2::hex(again.out);
        }
        EXPECT_EQ(failures, 0) << "characters that did not come back alone";

        std::string whole = u.form(longText(items));
        base2::Result there = enc.whole(whole);
        ASSERT_EQ(there.status, 0) << "stopped at input byte " << there.inputPos;
        base2::Result again = dec.whole(there.out);
        ASSERT_EQ(again.status, 0) << "stopped at input byte " << again.inputPos;
        if (again.out != whole) {
            auto at = std::mismatch(whole.begin(), whole.end(), again.out.begin(), again.out.end());
            std::size_t pos = std::size_t(at.first - whole.begin());
            ADD_FAILURE() << "the long text differs from byte " << pos << ": sent "
                          << base2::hex(whole.substr(pos, 12)) << ", got back " << base2::hex(again.out.substr(pos, 12));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, RoundTrip, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Windows writes six JIS X 0208 characters with other code points. Every
// charset with JIS X 0208 writes both forms to one code, so that text from
// Windows converts without loss; windows31j reads the code back as Windows
// does, the others as the JIS standard has it.
TEST_F(ShippedBase2, WindowsTwinsShareTheirCode) {
    struct Twin {
        std::uint32_t jis, windows;
    };
    const Twin twins[] = {{0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2212, 0xFF0D},
                          {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}};
    struct Charset {
        const char *name;
        bool readsWindows;
    };
    const Charset charsets[] = {
        {"shift_jis", false}, {"windows31j", true}, {"euc-jp", false}, {"euc-jp-fix", false}, {"iso-2022-jp", false}};
    for (const Charset &cs : charsets) {
        for (const Twin &t : twins) {
            SCOPED_TRACE(std::string(cs.name) + " " + base2::hexCodePoints({t.jis, t.windows}));
            base2::Result jis = base2::Session(lib(), "utf-16", cs.name).whole(base2::utf16be({t.jis}));
            base2::Result windows = base2::Session(lib(), "utf-16", cs.name).whole(base2::utf16be({t.windows}));
            ASSERT_EQ(jis.status, 0);
            ASSERT_EQ(windows.status, 0);
            EXPECT_EQ(base2::hex(windows.out), base2::hex(jis.out));
            base2::Result back = base2::Session(lib(), cs.name, "utf-16").whole(jis.out);
            EXPECT_EQ(back.status, 0);
            EXPECT_EQ(back.out, base2::utf16be({cs.readsWindows ? t.windows : t.jis}));
        }
    }
    // The code that the wave dash and its twin share, in each form.
    EXPECT_EQ(base2::hex(base2::Session(lib(), "utf-16", "euc-jp").whole(base2::utf16be({0xFF5E})).out), "A1C1");
}

// UCS-2 output with references keeps what Windows-31J holds and writes the
// rest as references, from the very first conversion of a process: nothing
// else had loaded the windows31j tables here.
TEST(ShippedBase2References, Ucs2JudgedByWindows31jFromTheFirstConversion) {
    base2::Shipped fresh;
    ASSERT_TRUE(fresh.lib) << fresh.error;
    // Hiragana, a JIS X 0213 kana, an NEC circled digit, ASCII, Latin-1.
    const std::string in = base2::utf16be({0x3042, 0x3096, 0x2460, 'A', 0xE9});
    std::string expected = base2::utf16be({0x3042});
    for (char ch : std::string("&#x3096;")) expected += base2::utf16be({std::uint32_t(ch)});
    expected += base2::utf16be({0x2460, 'A'});
    for (char ch : std::string("&#xE9;")) expected += base2::utf16be({std::uint32_t(ch)});
    for (int round = 0; round < 2; ++round) {
        CconvContext ctx{};
        ConvertOptions opts{};
        opts.dstBigEndian = 1;
        opts.referenceMode = 1;
        SourceOptions src{1, 0, 0};
        ASSERT_EQ(fresh.lib->initConvert(&ctx, &opts, "iso-10646-ucs-2"), 0);
        ASSERT_EQ(fresh.lib->chgCharset(&ctx, &src, "utf-16"), 0);
        std::string out(256, '\0');
        ctx.input = reinterpret_cast<const unsigned char *>(in.data());
        ctx.inputSize = std::int32_t(in.size());
        ctx.output = reinterpret_cast<unsigned char *>(out.data());
        ctx.outputSize = std::int32_t(out.size());
        ctx.status = CCONV_FINAL;
        EXPECT_EQ(fresh.lib->convert(&ctx), 0);
        EXPECT_EQ(fresh.lib->termConvert(&ctx), 0);
        out.resize(std::size_t(ctx.outputPos));
        EXPECT_EQ(base2::hex(out), base2::hex(expected)) << "round " << round;
    }
}

// The names that encoding detection can report.
TEST_F(ShippedBase2, DetectedNamesLoadAsCharsets) {
    const char *names[] = {"UTF-8",       "UTF-16",     "ISO-10646-UCS-4", "ISO-10646-UCS-2", "EUC-JP",
                           "EUC-JP-FIX",  "WINDOWS31J", "ISO-2022-JP",     "ISO-8859-1",      "ISO-646IRV"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        base2::Session to(lib(), "utf-16", name), from(lib(), name, "utf-16");
        ASSERT_TRUE(to.bound() && from.bound());
        std::string text = base2::utf16be({'A', 0x0A});
        base2::Result there = to.whole(text);
        ASSERT_EQ(there.status, 0);
        EXPECT_FALSE(there.out.empty());
        base2::Result back = from.whole(there.out);
        EXPECT_EQ(back.status, 0);
        EXPECT_EQ(back.out, text);
    }
}

// The build puts base2 beside the library it makes.
TEST(ShippedBase2Build, CopiedBesideTheBuiltLibrary) {
    std::string built = hostlib::programDirectory() + fixture::pathSeparator() + "base2";
    int files = 0;
    for (auto &entry : fs::directory_iterator(base2::sourceDirectory())) {
        std::string name = entry.path().filename().string();
        std::string copy = built + fixture::pathSeparator() + name;
        ASSERT_TRUE(fixture::fileExists(copy)) << name;
        EXPECT_EQ(fixture::readBytes(copy), fixture::readBytes(entry.path().string())) << name;
        ++files;
    }
    EXPECT_GT(files, 0);
}

// Every table charset's repertoire there and back, plus characters that
// only the extra tables map: what a set of caches has to reproduce.
std::map<std::string, std::string> convertAll(hostlib::Library &lib) {
    const auto rules = base2::readRuleFiles(base2::sourceDirectory());
    const Text extras = {0x00A5, 0x203E, 0xFF5E, 0x2225, 0xFF0D, 0xFFE0, 0xFFE1, 0xFFE2, 0x2014};
    std::map<std::string, std::string> out;
    for (const Case &c : cases()) {
        if (c.repertoire != Repertoire::Tables) continue;
        Text text = longText(repertoire(c, rules));
        base2::Result there = base2::Session(lib, "utf-16", c.name).whole(base2::utf16be(text));
        EXPECT_EQ(there.status, 0) << c.name;
        base2::Result back = base2::Session(lib, c.name, "utf-16").whole(there.out);
        EXPECT_EQ(back.status, 0) << c.name;
        base2::Session withExtras(lib, "utf-16", c.name);
        std::string extra;
        for (std::uint32_t cp : extras) extra += withExtras.piece(base2::utf16be({cp})).out;
        out[c.name] = there.out + "|" + back.out + "|" + extra;
    }
    return out;
}

std::map<std::string, std::string> filesWithExtension(const std::string &dir, const char *ext) {
    std::map<std::string, std::string> out;
    for (auto &entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ext) out[entry.path().filename().string()] = fixture::readBytes(entry.path().string());
    return out;
}

// A first instance builds the ".cmp" caches; a second one, with the table
// files gone, reads the caches alone and converts identically.
TEST(ShippedBase2Caches, ColdThenWarm) {
    base2::Shipped cold;
    ASSERT_TRUE(cold.lib) << cold.error;
    const std::map<std::string, std::string> encoded = convertAll(*cold.lib);

    int tables = 0;
    for (auto &entry : fs::directory_iterator(cold.base2())) {
        if (entry.path().extension() != ".txt") continue;
        fs::path cache = entry.path();
        cache.replace_extension(".cmp");
        EXPECT_GT(fixture::fileSize(cache.string()), 0) << cache.filename().string();
        fs::remove(entry.path());
        ++tables;
    }
    EXPECT_GT(tables, 0);

    fixture::TempDir second;
    std::string error;
    auto warm = hostlib::loadCopy(second.path(), &error);
    ASSERT_TRUE(warm) << error;
    ASSERT_EQ(warm->setCharsetPath(cold.base2().c_str()), 1);
    const std::map<std::string, std::string> again = convertAll(*warm);
    for (auto &[name, bytes] : encoded) EXPECT_TRUE(again.at(name) == bytes) << name;
}

// Every cache of the shipped directory damaged in one way at a time: a new
// instance ignores them, converts exactly as with pristine caches, and
// leaves caches byte-identical to the pristine ones (no temporary behind).
TEST(ShippedBase2Caches, DamagedCachesAreRebuilt) {
    base2::Shipped cold;
    ASSERT_TRUE(cold.lib) << cold.error;
    const std::map<std::string, std::string> encoded = convertAll(*cold.lib);
    const std::map<std::string, std::string> pristine = filesWithExtension(cold.base2(), ".cmp");
    ASSERT_EQ(pristine.size(), filesWithExtension(cold.base2(), ".txt").size());
    cold.lib.reset();

    using Damage = std::string (*)(const std::string &);
    const std::vector<std::pair<const char *, Damage>> damages = {
        {"empty", [](const std::string &) { return std::string(); }},
        {"truncated to half", [](const std::string &b) { return b.substr(0, b.size() / 2); }},
        {"last byte cut", [](const std::string &b) { return b.substr(0, b.size() - 1); }},
        {"random bytes", [](const std::string &b) {
             std::string r(b.size(), '\0');
             std::uint32_t x = 2463534242u;
             for (char &c : r) c = char((x ^= x << 13, x ^= x >> 17, x ^= x << 5) & 0xFF);
             return r;
         }},
        {"one body byte flipped", [](const std::string &b) {
             std::string r = b;
             r[32 + (r.size() - 32) / 3] ^= 0x01;
             return r;
         }},
        {"records without header", [](const std::string &b) { return b.substr(32); }},
    };
    const std::vector<std::string> names = fixture::listDir(cold.base2());
    for (const auto &[what, damage] : damages) {
        SCOPED_TRACE(what);
        for (const auto &[name, bytes] : pristine) fixture::writeBytes(cold.base2() + "/" + name, damage(bytes));
        fixture::TempDir copy;
        std::string error;
        auto lib = hostlib::loadCopy(copy.path(), &error);
        ASSERT_TRUE(lib) << error;
        ASSERT_EQ(lib->setCharsetPath(cold.base2().c_str()), 1);
        const std::map<std::string, std::string> again = convertAll(*lib);
        for (auto &[name, bytes] : encoded) EXPECT_TRUE(again.at(name) == bytes) << name;
        EXPECT_TRUE(filesWithExtension(cold.base2(), ".cmp") == pristine);
        EXPECT_EQ(fixture::listDir(cold.base2()), names);
    }
}

}  // namespace
