/*
 * Runs the conversion library on a private copy of the shipped tables and gives the tests
 * independent means to build and check its data. Shipped copies the tables, then loads the
 * library; Session ties one conversion context to a source and a destination charset and feeds it
 * input, either piece by piece with the state carried over or whole from a fresh start. The
 * encoders and hex printers work on plain code points, and the readers at the end take the table
 * and rule files apart without using the library.
 */
#include "base2_env.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace base2 {

std::string sourceDirectory() { return (fs::path(ZAV_SOURCE_DIR) / "data" / "base2").string(); }

// Check "error" before using the library: when the copy fails, the constructor returns before the
// load is tried. The tables are in place before the library is loaded.
Shipped::Shipped() {
    std::error_code ec;
    fs::copy(sourceDirectory(), base2(), fs::copy_options::recursive, ec);
    if (ec) {
        error = "cannot copy base2: " + ec.message();
        return;
    }
    // A cache left in the source tree would hide how the tables load.
    for (auto &entry : fs::directory_iterator(base2()))
        if (entry.path().extension() == ".cmp") fs::remove(entry.path(), ec);
    lib = hostlib::loadCopy(dir.path(), &error);
}

// bind() runs in the body because it reads the members set above. The buffer of 65536 bytes bounds
// one call's output, not the whole result.
Session::Session(hostlib::Library &lib, const std::string &src, const std::string &dst)
    : lib_(lib), src_(src), dst_(dst), buf_(1 << 16) {
    bound_ = bind();
}

// Clears the context and sets it up anew, which drops everything carried over from earlier input.
// The destination is set before the source, and a failure of the first call skips the second; both
// report success as 0. Both sides are big-endian, in line with utf16be and ucs4be.
bool Session::bind() {
    std::memset(&ctx_, 0, sizeof ctx_);
    ConvertOptions opts{};
    opts.dstBigEndian = 1;
    SourceOptions srcOpts{};
    srcOpts.srcBigEndian = 1;
    return lib_.initConvert(&ctx_, &opts, dst_.c_str()) == 0 &&
           lib_.chgCharset(&ctx_, &srcOpts, src_.c_str()) == 0;
}

// Feeds one input and collects all output. Sizes in the context are 32-bit signed, so the input
// must stay below 2 GB.
void Session::pump(std::string_view in, bool final, Result &r) {
    r.out.clear();
    ctx_.input = reinterpret_cast<const unsigned char *>(in.data());
    ctx_.inputPos = 0;
    ctx_.inputSize = std::int32_t(in.size());
    // Calls the given library function until it stops for a reason other than a full buffer,
    // emptying the buffer each time. The input position is not reset, so each turn goes on where
    // the last stopped; 150000 bytes of output need at least three turns.
    auto drain = [&](decltype(lib_.convert) call) {
        for (;;) {
            ctx_.output = buf_.data();
            ctx_.outputPos = 0;
            ctx_.outputSize = std::int32_t(buf_.size());
            int status = call(&ctx_);
            r.out.append(reinterpret_cast<const char *>(buf_.data()), std::size_t(ctx_.outputPos));
            // 22 with nothing written would never end: report it.
            if (status != CCONV_OUTPUT_FULL || ctx_.outputPos == 0) return status;
        }
    };
    r.status = drain(lib_.convert);
    if (r.status == CCONV_NEED_INPUT) {
        // No more input: a character held back for a mark goes as it is.
        ctx_.status = CCONV_FINAL;
        r.status = drain(lib_.convert);
    }
    // Only a whole conversion is terminated, and only after success, so an earlier failure status
    // is kept. Pieces leave the context open for the next one.
    if (r.status == CCONV_DONE && final) r.status = drain(lib_.termConvert);
    r.inputPos = ctx_.inputPos;
}

// Does not bind again: shift states or held characters from the piece before stay in effect.
Result Session::piece(std::string_view in) {
    Result r;
    if (!bound_) return Result{CCONV_FAILURE, {}, 0};
    pump(in, false, r);
    return r;
}

// Writes straight into the caller's buffer and does not loop, so a full buffer comes back as the
// status. The second call continues at the same output position, behind what the first one wrote.
int Session::piece(const unsigned char *in, std::size_t size, unsigned char *out, std::size_t room,
                   std::size_t *written) {
    *written = 0;
    if (!bound_) return CCONV_FAILURE;
    ctx_.input = in;
    ctx_.inputPos = 0;
    ctx_.inputSize = std::int32_t(size);
    ctx_.output = out;
    ctx_.outputPos = 0;
    ctx_.outputSize = std::int32_t(room);
    int status = lib_.convert(&ctx_);
    if (status == CCONV_NEED_INPUT) {
        ctx_.status = CCONV_FINAL;
        status = lib_.convert(&ctx_);
    }
    *written = std::size_t(ctx_.outputPos);
    // Done with input left over counts as failure: 8 of 10 bytes read gives CCONV_FAILURE, while
    // other statuses pass through unchanged.
    return status == CCONV_DONE && ctx_.inputPos != ctx_.inputSize ? CCONV_FAILURE : status;
}

Result Session::whole(std::string_view in) {
    Result r;
    // The assignment is intended: the result of binding again is also what later pieces check.
    if (!(bound_ = bind())) return Result{CCONV_FAILURE, {}, 0};
    pump(in, true, r);
    return r;
}

// U+1F600 less 10000 is F600; its upper bits 3D and lower bits 200 give D83D DE00. Values must not
// exceed 10FFFF, or the first unit leaves the high surrogate range. Surrogates passed in are
// written as they are.
void appendUtf16be(std::string &out, std::uint32_t cp) {
    auto unit = [&](std::uint32_t u) {
        out += char(u >> 8);
        out += char(u & 0xFF);
    };
    if (cp >= 0x10000) {
        unit(0xD800 + ((cp - 0x10000) >> 10));
        unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
        unit(cp);
    }
}

std::string utf16be(const std::vector<std::uint32_t> &cps) {
    std::string out;
    for (std::uint32_t cp : cps) appendUtf16be(out, cp);
    return out;
}

std::string utf8(const std::vector<std::uint32_t> &cps) {
    std::string out;
    for (std::uint32_t cp : cps) appendUtf8(out, cp);
    return out;
}

// The first byte tells the length and each later one carries six bits: U+3042 becomes E3 81 82.
// Surrogate values are not refused but get the three-byte form.
void appendUtf8(std::string &out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string ucs4be(const std::vector<std::uint32_t> &cps) {
    std::string out;
    for (std::uint32_t cp : cps)
        for (int shift = 24; shift >= 0; shift -= 8) out += char((cp >> shift) & 0xFF);
    return out;
}

// Inverse of ucs4be. One to three bytes at the end are ignored, so 10 bytes give two code points.
std::vector<std::uint32_t> fromUcs4be(std::string_view bytes) {
    std::vector<std::uint32_t> cps;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t cp = 0;
        // Without the cast a byte such as FF could be sign-extended and overwrite the bits already
        // gathered.
        for (std::size_t k = 0; k < 4; ++k) cp = (cp << 8) | static_cast<unsigned char>(bytes[i + k]);
        cps.push_back(cp);
    }
    return cps;
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        // A negative char would index outside the digits.
        auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string hexCodePoints(const std::vector<std::uint32_t> &cps) {
    std::string out;
    char buf[16];
    for (std::uint32_t cp : cps) {
        // At least four digits, with a space before all but the first, as in "U+0041 U+20000".
        std::snprintf(buf, sizeof buf, "%sU+%04X", out.empty() ? "" : " ", unsigned(cp));
        out += buf;
    }
    return out.empty() ? "(nothing)" : out;
}

namespace {

// UTF-16LE file text as 8-bit characters (every character the files hold is ASCII).
std::string readUtf16Text(const std::string &path) {
    std::string bytes = fixture::readBytes(path);
    std::string text;
    std::size_t i = (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') ? 2 : 0;
    // Takes the low byte of each unit and ignores the high one; an odd last byte is dropped.
    for (; i + 1 < bytes.size(); i += 2) text += bytes[i];
    return text;
}

// Gives "" both when a delimiter is missing and when nothing stands between them. The closing text
// is sought after the opening one, so both may be the same quote.
std::string between(const std::string &text, const std::string &open, const std::string &close,
                    std::size_t from = 0) {
    std::size_t a = text.find(open, from);
    if (a == std::string::npos) return {};
    a += open.size();
    std::size_t b = text.find(close, a);
    return b == std::string::npos ? std::string() : text.substr(a, b - a);
}

}  // namespace

// Takes the hex runs outside tags in order and pairs them up: "<t>2121 3000</t>" gives (2121,
// 3000). Tags are skipped whole because their names may contain letters from A to F; an unclosed
// tag ends the reading.
fixture::Pairs readTable(const std::string &path) {
    std::string text = readUtf16Text(path);
    std::vector<std::uint32_t> numbers;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '<') {
            std::size_t end = text.find('>', i);
            if (end == std::string::npos) break;
            i = end + 1;
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < text.size() && std::isxdigit(static_cast<unsigned char>(text[j]))) ++j;
            numbers.push_back(std::uint32_t(std::stoul(text.substr(i, j - i), nullptr, 16)));
            i = j;
        } else {
            ++i;
        }
    }
    fixture::Pairs pairs;
    // A last number without a partner is left out.
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) pairs.emplace_back(numbers[i], numbers[i + 1]);
    return pairs;
}

// Lists each rule file that has a "<charset>" with its name and its ".txt" tables, except those
// that a "<dstable" element refers to.
std::vector<RuleFile> readRuleFiles(const std::string &dir) {
    std::vector<RuleFile> files;
    for (auto &entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".xml") continue;
        std::string text = readUtf16Text(entry.path().string());
        std::size_t charset = text.find("<charset>");
        if (charset == std::string::npos) continue;
        RuleFile rf;
        // Searched from "<charset>" on, so a "<name>" standing earlier in the file is not taken.
        rf.name = between(text, "<name>", "</name>", charset);
        // Must be complete before the declarations are judged, hence two passes over the text.
        std::set<std::string> extra;
        for (std::size_t p = 0; (p = text.find("<dstable", p)) != std::string::npos; ++p)
            extra.insert(between(text, "&", ";", p));
        for (std::size_t p = 0; (p = text.find("<!ENTITY ", p)) != std::string::npos; ++p) {
            // The 9 is the length of "<!ENTITY ". From "<!ENTITY kana SYSTEM "kana.txt">" this
            // leaves the entity "kana" and the file "kana.txt".
            std::string decl = text.substr(p + 9, text.find('>', p) - p - 9);
            std::string entity = decl.substr(0, decl.find(' '));
            std::string file = between(decl, "\"", "\"");
            if (file.size() > 4 && file.substr(file.size() - 4) == ".txt" && !extra.count(entity))
                rf.tables.push_back(file);
        }
        files.push_back(rf);
    }
    // Directory iteration has no fixed order; sorting by name makes the result repeatable.
    std::sort(files.begin(), files.end(), [](auto &a, auto &b) { return a.name < b.name; });
    return files;
}

}  // namespace base2
