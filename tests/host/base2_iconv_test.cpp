// The shipped charsets against an independent reference, glibc's iconv(3),
// at test time: every code is decoded by both, and every code point that
// glibc encodes is encoded by both. Each difference must be one that we
// intend, on the list below with its reason; any other one fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base2_env.h"

#if !defined(_WIN32)
#include <iconv.h>
#endif

namespace {

#if !defined(_WIN32)

using Text = std::vector<std::uint32_t>;

// Part of an entry's identity: check and finish compare it, so a character that differs both ways
// needs a decode entry and an encode entry.
enum class Dir { Decode, Encode };

// One intended difference. A decode entry covers the codes first..last (the
// bytes after the designation, lead byte highest) read after `designation`;
// an encode entry covers the code points first..last. With peerFrom set, the
// entry instead accepts output that equals glibc's once every peerFrom in it
// is replaced by peerTo.
struct Intended {
    // Matched by text against Pairing::ours. An entry whose name no pairing has is neither applied
    // nor reported as stale, so spell it exactly as in kPairings.
    const char *charset;
    Dir dir;
    // Both ends are inclusive. A range counts as used as soon as one code in it differs, so a wide
    // range can hide new differences among its neighbours.
    std::uint32_t first, last;
    const char *reason;
    // Has to equal the code's designation exactly, so 213D after ESC $ ( Q is accepted while 213D
    // after ESC $ B still fails. It is not looked at when peerFrom is set.
    std::string designation = {};
    std::string peerFrom = {}, peerTo = {};
};

// The reasons are printed by finish when an entry has stopped occurring; check does not print
// them.
const char *const kAsciiRoman =
    "5C and 7E are read as U+005C and U+007E, so that paths and program text survive";
// The positions are plane-row-cell. Row 1 cell 29 is 213D after a designation, A1BD in EUC (each
// byte plus 80) and 815C in Shift_JIS, which is why one reason serves three charsets with
// different keys.
const char *const kX0213Python = "JIS X 0213 follows Python's euc_jis_2004 (1-1-29, 1-2-54, 1-2-55)";
const char *const kEucSingles = "the EUC forms have no C1 controls beside the single shifts; glibc passes them";
const char *const kAsciiHalf = "the one-byte half is ASCII, which has no C1 controls";
const char *const kNoYen = "EUC-JP's one-byte half is ASCII, which has no yen sign or overline";
// In EUC-JP the same code is the single shift 8F followed by 2237 with 80 added to each byte,
// hence the key 8FA2B7 in the list.
const char *const kX0212Tilde = "JIS X 0212 0x2237 is U+007E, as in Python's euc_jp";
const char *const kWaveDash = "U+FF5E is written as the wave dash A1C1, as the EUC-JP forms for Windows text do";
const char *const kBig5Python = "Big5 follows Python's big5 (Unicode's mapping of the punctuation)";
const char *const kBig5Eten = "glibc's Big5 has extensions that Python's big5 lacks";
const char *const kBig5Pua = "glibc maps the ETEN kana and Cyrillic of C6A1-C8FE to private use";
const char *const kGbkEuro = "Python's gbk has no euro sign at 80";
const char *const kKscExtra =
    "Python's euc_kr lacks two later KS X 1001 codes (A2E8, A4D4); glibc also writes U+20A9 to A3DC";
const char *const kJp3Designation =
    "JIS X 0213:2004 plane 1 is designated with ESC $ ( Q; glibc's ISO-2022-JP-3 uses ESC $ B "
    "for the JIS X 0208 characters and the 2000 edition's ESC $ ( O for the others";
const char *const kJp3Kana = "ISO-2022-JP-2004 has no designation for JIS X 0201 katakana here";

const std::string kEscJ = "\x1B(J";
// Used in three roles that have to agree: the designation of list entries, the prefix of candidate
// codes, and the replacement for glibc's designations.
const std::string kEscQ = "\x1B$(Q";

// The list is searched from the top and the first entry that fits wins, so an entry wholly covered
// by an earlier one would be reported as no longer occurring. Comparison remembers entries by
// index, which works because the list is constant. Being local to the function, it is built at the
// first call, when kEscQ already has its value.
const std::vector<Intended> &intended() {
    static const std::vector<Intended> list = {
        {"shift_jis", Dir::Decode, 0x5C, 0x5C, kAsciiRoman},
        {"shift_jis", Dir::Decode, 0x7E, 0x7E, kAsciiRoman},
        {"shift_jis-2004", Dir::Decode, 0x5C, 0x5C, kAsciiRoman},
        {"shift_jis-2004", Dir::Decode, 0x7E, 0x7E, kAsciiRoman},

        {"shift_jis-2004", Dir::Decode, 0x815C, 0x815C, kX0213Python},
        {"shift_jis-2004", Dir::Decode, 0x81D4, 0x81D5, kX0213Python},
        {"shift_jis-2004", Dir::Encode, 0x2014, 0x2014, kX0213Python},
        {"shift_jis-2004", Dir::Encode, 0xFF5F, 0xFF60, kX0213Python},
        {"euc-jis-2004", Dir::Decode, 0xA1BD, 0xA1BD, kX0213Python},
        {"euc-jis-2004", Dir::Decode, 0xA2D6, 0xA2D7, kX0213Python},
        {"euc-jis-2004", Dir::Encode, 0x2014, 0x2014, kX0213Python},
        {"euc-jis-2004", Dir::Encode, 0xFF5F, 0xFF60, kX0213Python},
        {"iso-2022-jp-2004", Dir::Decode, 0x213D, 0x213D, kX0213Python, kEscQ},
        {"iso-2022-jp-2004", Dir::Decode, 0x2256, 0x2257, kX0213Python, kEscQ},
        {"iso-2022-jp-2004", Dir::Encode, 0x2014, 0x2014, kX0213Python},
        {"iso-2022-jp-2004", Dir::Encode, 0xFF5F, 0xFF60, kX0213Python},

        {"euc-jp", Dir::Decode, 0x80, 0x9F, kEucSingles},
        {"euc-jp", Dir::Encode, 0x80, 0x9F, kEucSingles},
        {"euc-jp", Dir::Encode, 0xA5, 0xA5, kNoYen},
        {"euc-jp", Dir::Encode, 0x203E, 0x203E, kNoYen},
        {"euc-jp", Dir::Decode, 0x8FA2B7, 0x8FA2B7, kX0212Tilde},
        {"euc-jp", Dir::Encode, 0xFF5E, 0xFF5E, kWaveDash},

        {"iso-2022-jp-2004", Dir::Encode, 0, 0x10FFFF, kJp3Designation, {}, "\x1B$B", kEscQ},
        {"iso-2022-jp-2004", Dir::Encode, 0, 0x10FFFF, kJp3Designation, {}, "\x1B$(O", kEscQ},
        {"iso-2022-jp-2004", Dir::Encode, 0xFF61, 0xFF9F, kJp3Kana},

        {"chinesegbk", Dir::Decode, 0x80, 0x80, kGbkEuro},
        {"chinesegbk", Dir::Encode, 0x20AC, 0x20AC, kGbkEuro},

        {"chinesebig5", Dir::Decode, 0x80, 0x80, kAsciiHalf},
        {"chinesebig5", Dir::Encode, 0x80, 0x80, kAsciiHalf},
        {"chinesebig5", Dir::Decode, 0xA145, 0xA145, kBig5Python},
        {"chinesebig5", Dir::Decode, 0xA14E, 0xA14E, kBig5Python},
        {"chinesebig5", Dir::Decode, 0xA1C2, 0xA1C2, kBig5Python},
        {"chinesebig5", Dir::Decode, 0xA1E3, 0xA1E3, kBig5Python},
        {"chinesebig5", Dir::Decode, 0xA1F2, 0xA1F3, kBig5Python},
        {"chinesebig5", Dir::Decode, 0xA241, 0xA242, kBig5Python},
        {"chinesebig5", Dir::Decode, 0xA244, 0xA244, kBig5Python},
        {"chinesebig5", Dir::Decode, 0xA246, 0xA247, kBig5Python},
        {"chinesebig5", Dir::Encode, 0xAF, 0xAF, kBig5Python},
        {"chinesebig5", Dir::Encode, 0x2027, 0x2027, kBig5Python},
        {"chinesebig5", Dir::Encode, 0x2215, 0x2215, kBig5Python},
        {"chinesebig5", Dir::Encode, 0x2295, 0x2299, kBig5Python},
        {"chinesebig5", Dir::Encode, 0xFE51, 0xFE68, kBig5Python},
        {"chinesebig5", Dir::Encode, 0xFF0F, 0xFF0F, kBig5Python},
        {"chinesebig5", Dir::Encode, 0xFF3C, 0xFF3C, kBig5Python},
        {"chinesebig5", Dir::Encode, 0xFF5E, 0xFF5E, kBig5Python},
        {"chinesebig5", Dir::Encode, 0xFFE0, 0xFFE5, kBig5Python},
        {"chinesebig5", Dir::Decode, 0xA3E1, 0xA3E1, kBig5Eten},
        {"chinesebig5", Dir::Encode, 0x20AC, 0x20AC, kBig5Eten},
        {"chinesebig5", Dir::Decode, 0xF9D6, 0xF9FE, kBig5Eten},
        {"chinesebig5", Dir::Encode, 0x2551, 0x2593, kBig5Eten},
        {"chinesebig5", Dir::Encode, 0x58BB, 0x58BB, kBig5Eten},
        {"chinesebig5", Dir::Encode, 0x5AFA, 0x5AFA, kBig5Eten},
        {"chinesebig5", Dir::Encode, 0x6052, 0x6052, kBig5Eten},
        {"chinesebig5", Dir::Encode, 0x7881, 0x7881, kBig5Eten},
        {"chinesebig5", Dir::Encode, 0x7CA7, 0x7CA7, kBig5Eten},
        {"chinesebig5", Dir::Encode, 0x88CF, 0x88CF, kBig5Eten},
        {"chinesebig5", Dir::Encode, 0x92B9, 0x92B9, kBig5Eten},
        {"chinesebig5", Dir::Decode, 0xC6A1, 0xC8FE, kBig5Pua},
        {"chinesebig5", Dir::Encode, 0xF6B1, 0xF848, kBig5Pua},

        {"koreanksc", Dir::Decode, 0x80, 0xA0, kAsciiHalf},
        {"koreanksc", Dir::Encode, 0x80, 0x9F, kAsciiHalf},
        {"koreanksc", Dir::Decode, 0xA2E8, 0xA2E8, kKscExtra},
        {"koreanksc", Dir::Decode, 0xA4D4, 0xA4D4, kKscExtra},
        {"koreanksc", Dir::Encode, 0x20A9, 0x20A9, kKscExtra},
        {"koreanksc", Dir::Encode, 0x3164, 0x3164, kKscExtra},
        {"koreanksc", Dir::Encode, 0x327E, 0x327E, kKscExtra},
    };
    return list;
}

// Selects the candidate codes for decoding and, through isEscapeForm, whether each text needs a
// freshly bound context.
enum class Form { ShiftJis, Euc, Iso2022Jp, Iso2022Jp2004, DoubleByte, EucKr, Single };

struct Pairing {
    const char *ours;
    const char *peer;
    Form form;
    bool supplementary = false;   // the peer encodes code points above U+FFFF
    bool pairs = false;           // JIS X 0213: base + mark pairs are characters
};

const Pairing kPairings[] = {
    {"shift_jis", "SHIFT_JIS", Form::ShiftJis},
    {"windows31j", "CP932", Form::ShiftJis},
    {"euc-jp", "EUC-JP", Form::Euc},
    {"shift_jis-2004", "SHIFT_JISX0213", Form::ShiftJis, true, true},
    {"euc-jis-2004", "EUC-JISX0213", Form::Euc, true, true},
    {"iso-2022-jp", "ISO-2022-JP", Form::Iso2022Jp},
    {"iso-2022-jp-2004", "ISO-2022-JP-3", Form::Iso2022Jp2004, true, true},
    {"chinesegbk", "GBK", Form::DoubleByte},
    {"chinesebig5", "BIG5", Form::DoubleByte},
    {"koreanksc", "EUC-KR", Form::EucKr},
    {"iso-8859-1", "ISO-8859-1", Form::Single},
};

// Found by GoogleTest through the type's namespace, so failures name the two encodings instead of
// dumping the bytes of the struct.
void PrintTo(const Pairing &p, std::ostream *os) { *os << p.ours << " / " << p.peer; }

// Order within a pair matters: the last two rows hold the same two code points in opposite orders
// and are different characters.
constexpr std::uint32_t kPairs[25][2] = {
    {0x304B, 0x309A}, {0x304D, 0x309A}, {0x304F, 0x309A}, {0x3051, 0x309A}, {0x3053, 0x309A},
    {0x30AB, 0x309A}, {0x30AD, 0x309A}, {0x30AF, 0x309A}, {0x30B1, 0x309A}, {0x30B3, 0x309A},
    {0x30BB, 0x309A}, {0x30C4, 0x309A}, {0x30C8, 0x309A}, {0x31F7, 0x309A}, {0x00E6, 0x0300},
    {0x0254, 0x0300}, {0x0254, 0x0301}, {0x028C, 0x0300}, {0x028C, 0x0301}, {0x0259, 0x0300},
    {0x0259, 0x0301}, {0x025A, 0x0300}, {0x025A, 0x0301}, {0x02E9, 0x02E5}, {0x02E5, 0x02E9}};

// A code to decode: the bytes, after a designation for the escape-sequence forms.
struct Code {
    // Empty for the forms without escape sequences. The decode test also relies on that to tell a
    // lone byte from a byte read under a designation.
    std::string designation;
    std::string bytes;
    std::uint32_t key() const {
        std::uint32_t k = 0;
        // The cast keeps bytes from 80 up from being sign-extended into the higher bits. The bytes
        // 8F A2 B7 give 8FA2B7, so codes of different lengths that start with a nonzero byte never
        // share a key.
        for (char c : bytes) k = (k << 8) | static_cast<unsigned char>(c);
        return k;
    }
};

// Lists byte sequences by shape alone, without asking whether they are assigned: a sequence that
// both sides refuse counts as agreement. Without a designation the single bytes have to come
// before the longer codes, because DecodeEveryCode learns from them which lead bytes to skip.
std::vector<Code> candidateCodes(Form form) {
    std::vector<Code> codes;
    auto add = [&](const std::string &designation, std::initializer_list<int> bytes) {
        std::string s;
        for (int b : bytes) s += char(b);
        codes.push_back({designation, s});
    };
    // After a designation, ESC, SO and SI are left out, since they would be read as shift controls
    // and not as characters of the designated set.
    auto singles = [&](const std::string &designation, int last) {
        for (int b = 0; b <= last; ++b)
            if (designation.empty() || (b != 0x1B && b != 0x0E && b != 0x0F)) add(designation, {b});
    };
    // All four bounds are inclusive: 21 to 7E on both sides gives 94 by 94, or 8836 codes.
    auto grid = [&](const std::string &designation, int lead0, int lead1, int trail0, int trail1) {
        for (int a = lead0; a <= lead1; ++a)
            for (int b = trail0; b <= trail1; ++b) add(designation, {a, b});
    };
    switch (form) {
    case Form::ShiftJis:
        singles("", 0xFF);
        grid("", 0x81, 0x9F, 0x40, 0xFC);
        grid("", 0xE0, 0xFC, 0x40, 0xFC);
        break;
    case Form::Euc:
        singles("", 0xFF);
        // The trail range is wider than the katakana that follow the single shift 8E, so that both
        // sides also have to agree on what they refuse.
        grid("", 0x8E, 0x8E, 0xA0, 0xFF);
        grid("", 0xA1, 0xFE, 0xA1, 0xFE);
        // The three-byte codes of EUC-JP: the single shift 8F, then two bytes from A1 to FE.
        for (int a = 0xA1; a <= 0xFE; ++a)
            for (int b = 0xA1; b <= 0xFE; ++b) add("", {0x8F, a, b});
        break;
    case Form::Iso2022Jp2004:
        grid(kEscQ, 0x21, 0x7E, 0x21, 0x7E);
        grid("\x1B$(P", 0x21, 0x7E, 0x21, 0x7E);
        // The 2004 form is also tried with every code of plain ISO-2022-JP, so its older
        // designations are compared too.
        [[fallthrough]];
    case Form::Iso2022Jp:
        singles("\x1B(B", 0x7F);
        singles(kEscJ, 0x7F);
        grid("\x1B$B", 0x21, 0x7E, 0x21, 0x7E);
        grid("\x1B$@", 0x21, 0x7E, 0x21, 0x7E);
        break;
    case Form::DoubleByte:
        singles("", 0xFF);
        // One grid serves both GBK and Big5. The trail bytes that only one of them uses are
        // expected to be refused by both sides for the other.
        grid("", 0x81, 0xFE, 0x40, 0xFE);
        break;
    case Form::EucKr:
        singles("", 0xFF);
        grid("", 0xA1, 0xFE, 0xA1, 0xFE);
        break;
    case Form::Single:
        singles("", 0xFF);
        break;
    }
    return codes;
}

// In these forms a designation stays in force for the text that follows, so a context reused from
// the previous code would start in the wrong character set.
bool isEscapeForm(Form f) { return f == Form::Iso2022Jp || f == Form::Iso2022Jp2004; }

// glibc's converter between Unicode and one encoding, reset before each text.
class Peer {
public:
    // The target comes first, as in iconv_open, while base2::Session takes the source first.
    // Callers have to check ok() before convert.
    Peer(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    // A failed iconv_open leaves the value -1, which is not a descriptor and must not be closed.
    ~Peer() {
        if (ok()) iconv_close(cd_);
    }
    // The destructor closes the descriptor, so a copy would close it a second time.
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts one complete short text, or returns nullopt when glibc refuses it, leaves input
    // unread or runs out of room in the buffer. The last case would look like a refusal, so longer
    // texts need a larger buffer.
    std::optional<std::string> convert(const std::string &in) {
        // Puts the descriptor back into its initial state. Without it, a designation or a
        // half-read character from the previous text, a refused one included, would affect this
        // one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char out[256];
        // The iconv interface takes a non-const pointer although it only reads the input.
        char *inp = const_cast<char *>(in.data());
        std::size_t inLeft = in.size();
        char *outp = out;
        std::size_t outLeft = sizeof out;
        if (iconv(cd_, &inp, &inLeft, &outp, &outLeft) == std::size_t(-1) || inLeft != 0) return std::nullopt;
        // The closing call writes what glibc still holds back: the return to ASCII in the
        // escape-sequence forms, and in the JIS X 0213 forms a base character that was waiting for
        // a possible combining mark.
        if (iconv(cd_, nullptr, nullptr, &outp, &outLeft) == std::size_t(-1)) return std::nullopt;
        return std::string(out, std::size_t(outp - out));
    }

private:
    iconv_t cd_;
};

// The search goes on behind each replacement, so text just put in is not searched again. An empty
// `from` would match at every position and never end; check calls this only when peerFrom is not
// empty.
std::string replaceAll(std::string s, const std::string &from, const std::string &to) {
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
    return s;
}

std::string describe(const std::optional<std::string> &bytes, bool codePoints) {
    if (!bytes) return "(refused)";
    return codePoints ? base2::hexCodePoints(base2::fromUcs4be(*bytes)) : base2::hex(*bytes);
}

struct Difference {
    Dir dir;
    // The code's bytes as one number when decoding, the first code point of the unit when
    // encoding. This is what gets compared with an entry's range.
    std::uint32_t key;
    std::string designation;
    std::string what;      // for the message
    std::optional<std::string> peer, ours;
    bool codePoints;       // the outputs are UCS-4 text (decoding), else bytes
};

// Judges the differences of one charset in one direction. The tests call check for each difference
// and finish once at the end; without finish, entries that have gone stale would pass unnoticed.
class Comparison {
public:
    Comparison(const char *charset, Dir dir) : charset_(charset), dir_(dir) {}

    void check(const Difference &d) {
        const auto &list = intended();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Intended &e = list[i];
            if (e.charset != std::string(charset_) || e.dir != d.dir || d.key < e.first || d.key > e.last) continue;
            if (!e.peerFrom.empty()) {
                // A refusal on either side cannot match by replacement. That is how U+FF61 to
                // U+FF9F, which we refuse, get past the two entries that span all code points and
                // reach the katakana entry below them.
                if (!d.peer || !d.ours || replaceAll(*d.peer, e.peerFrom, e.peerTo) != *d.ours) continue;
            } else if (e.designation != d.designation) {
                continue;
            }
            // Only the entry that accepted the difference is marked, not later ones that would fit
            // as well.
            used_.insert(i);
            return;
        }
        // Messages stop after 20, but the count goes on, so finish still fails with the full
        // number.
        if (++unexpected_ <= 20)
            ADD_FAILURE() << charset_ << (d.dir == Dir::Decode ? " decoding " : " encoding ") << d.what
                          << ": glibc " << describe(d.peer, d.codePoints) << ", ours "
                          << describe(d.ours, d.codePoints);
    }

    // Checks the list in the other direction: each entry for this charset and direction has to
    // have accepted at least one difference, so the list cannot keep exceptions that are no longer
    // true.
    void finish() {
        EXPECT_EQ(unexpected_, 0) << charset_ << ": differences that are not intended";
        const auto &list = intended();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].charset == std::string(charset_) && list[i].dir == dir_ && !used_.count(i))
                ADD_FAILURE() << charset_ << ": the intended difference at " << std::hex << list[i].first
                              << " no longer occurs (" << list[i].reason << ")";
    }

private:
    const char *charset_;
    Dir dir_;
    // Indexes into intended() of the entries that accepted something.
    std::set<std::size_t> used_;
    int unexpected_ = 0;
};

class GlibcReference : public ::testing::TestWithParam<Pairing> {
protected:
    // One library copy serves both tests and all pairings, so the temporary folder and the caches
    // are made once.
    static void SetUpTestSuite() { shipped_ = new base2::Shipped; }
    static void TearDownTestSuite() {
        delete shipped_;
        shipped_ = nullptr;
    }
    static base2::Shipped *shipped_;
};
base2::Shipped *GlibcReference::shipped_ = nullptr;

TEST_P(GlibcReference, DecodeEveryCode) {
    const Pairing &p = GetParam();
    ASSERT_TRUE(shipped_->lib) << shipped_->error;
    Peer peer("UTF-32BE", p.peer);
    ASSERT_TRUE(peer.ok()) << p.peer;
    base2::Session ours(*shipped_->lib, p.ours, "iso-10646-ucs-4");
    ASSERT_TRUE(ours.bound());
    // Stateless forms reuse one bound context, which keeps tens of thousands of codes quick; the
    // escape-sequence forms bind afresh for each code.
    auto decodeOurs = [&](const Code &c) -> std::optional<std::string> {
        std::string in = c.designation + c.bytes;
        base2::Result r = isEscapeForm(p.form) ? ours.whole(in) : ours.piece(in);
        // Success with input left over also counts as a refusal, as it does in Peer::convert, so
        // both sides are judged by one measure.
        if (r.status != 0 || r.inputPos != std::int32_t(in.size())) return std::nullopt;
        return r.out;
    };

    Comparison cmp(p.ours, Dir::Decode);
    std::set<int> alone;   // bytes that either side reads as a character by themselves
    for (const Code &c : candidateCodes(p.form)) {
        bool lone = c.designation.empty() && c.bytes.size() == 1;
        // If one side read 81 as a character by itself, it would take 81 40 as two characters, and
        // the pair would only repeat the difference already found at the single byte.
        if (c.designation.empty() && c.bytes.size() > 1 && alone.count(static_cast<unsigned char>(c.bytes[0])))
            continue;
        std::optional<std::string> theirs = peer.convert(c.designation + c.bytes);
        std::optional<std::string> mine = decodeOurs(c);
        if (lone && (theirs || mine)) alone.insert(static_cast<unsigned char>(c.bytes[0]));
        // Two refusals are equal too, so codes unassigned on both sides pass here.
        if (theirs == mine) continue;
        cmp.check({Dir::Decode, c.key(), c.designation, base2::hex(c.designation + c.bytes), theirs, mine, true});
    }
    cmp.finish();
}

TEST_P(GlibcReference, EncodeWhatGlibcEncodes) {
    const Pairing &p = GetParam();
    ASSERT_TRUE(shipped_->lib) << shipped_->error;
    Peer peer(p.peer, "UTF-16BE");
    ASSERT_TRUE(peer.ok()) << p.peer;
    // From UTF-16, whose decoder joins a base and a combining mark into one
    // character, as glibc does.
    base2::Session ours(*shipped_->lib, "utf-16", p.ours);
    ASSERT_TRUE(ours.bound());

    std::vector<Text> units;
    // With supplementary set, planes 1 and 2 are tried as well: JIS X 0213 has kanji in plane 2.
    std::uint32_t last = p.supplementary ? 0x2FFFF : 0xFFFF;
    // Surrogates are not characters, and alone they are not valid UTF-16.
    for (std::uint32_t cp = 0; cp <= last; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF) units.push_back({cp});
    if (p.pairs)
        for (auto &pair : kPairs) units.push_back({pair[0], pair[1]});

    Comparison cmp(p.ours, Dir::Encode);
    for (const Text &unit : units) {
        std::string in = base2::utf16be(unit);
        std::optional<std::string> theirs = peer.convert(in);
        // What only our encoder accepts is not judged: the shipped charsets may write more than
        // glibc does.
        if (!theirs) continue;
        base2::Result r = isEscapeForm(p.form) ? ours.whole(in) : ours.piece(in);
        std::optional<std::string> mine;
        if (r.status == 0) {
            mine = r.out;
            // Our encoder designates ASCII even at the start, where glibc's
            // is in ASCII already: the same text.
            if (isEscapeForm(p.form) && mine->rfind("\x1B(B", 0) == 0) mine = mine->substr(3);
        }
        if (theirs == mine) continue;
        // A pair is keyed by its base, so U+304B U+309A is looked up as 304B.
        cmp.check({Dir::Encode, unit[0], {}, base2::hexCodePoints(unit), theirs, mine, false});
    }
    cmp.finish();
}

INSTANTIATE_TEST_SUITE_P(Pairs, GlibcReference, ::testing::ValuesIn(kPairings),
                         [](const ::testing::TestParamInfo<Pairing> &info) {
                             std::string name = info.param.ours;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so shift_jis-2004 becomes shift_jis_2004. Two pairings must
                             // not end up with the same name.
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Shift_JIS text written as ISO-2022-JP reads, with glibc's decoder, as our
// own Shift_JIS decoder reads it: 5C and 7E are ASCII there, so they must not
// travel under ESC ( J, where every reader shows the yen sign and overline.
TEST(GlibcReadsOurIso2022Jp, AsOurShiftJisReads) {
    base2::Shipped shipped;
    ASSERT_TRUE(shipped.lib) << shipped.error;
    Peer glibc("UTF-32BE", "ISO-2022-JP");
    ASSERT_TRUE(glibc.ok());
    base2::Session toJis(*shipped.lib, "shift_jis", "iso-2022-jp");
    base2::Session toUnicode(*shipped.lib, "shift_jis", "iso-10646-ucs-4");
    ASSERT_TRUE(toJis.bound() && toUnicode.bound());

    std::vector<std::string> codes;
    // ESC, SO and SI would act as shift controls in the ISO-2022-JP text, which leaves 125
    // one-byte codes.
    for (int b = 0; b < 0x80; ++b)
        if (b != 0x1B && b != 0x0E && b != 0x0F) codes.push_back(std::string(1, char(b)));
    // The two lead ranges of Shift_JIS, 81 to 9F and E0 to FC. The bytes between them are not lead
    // bytes.
    for (int lead : {0x81, 0xE0})
        for (int a = lead; a <= (lead == 0x81 ? 0x9F : 0xFC); ++a)
            for (int t = 0x40; t <= 0xFC; ++t) codes.push_back({char(a), char(t)});
    int compared = 0, failures = 0;
    for (const std::string &code : codes) {
        // Each code between the two bytes that readers disagree on.
        const std::string text = "\\" + code + "~";
        base2::Result unicode = toUnicode.whole(text), jis = toJis.whole(text);
        // Not a Shift_JIS character, or one that ISO-2022-JP lacks (JIS X 0201 katakana).
        if (unicode.status != 0 || jis.status != 0) continue;
        ++compared;
        std::optional<std::string> theirs = glibc.convert(jis.out);
        // A refusal by glibc is never equal to a string, so it counts as a failure too.
        if (theirs == unicode.out) continue;
        if (++failures <= 10)
            ADD_FAILURE() << base2::hex(code) << ": we write " << base2::hex(jis.out) << ", glibc reads "
                          << describe(theirs, true) << ", our Shift_JIS reads " << describe(unicode.out, true);
    }
    EXPECT_EQ(failures, 0);
    // Guards against a loop that skips nearly everything and passes: the 6879 characters of JIS X
    // 0208 and the 125 one-byte codes make 7004.
    EXPECT_GT(compared, 7000);  // ASCII and all of JIS X 0208 were compared
}

#else

// glibc is not there on Windows: this comparison alone is left out.
TEST(GlibcReference, NotOnWindows) { GTEST_SKIP() << "needs glibc's iconv"; }

#endif

}  // namespace
