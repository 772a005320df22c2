/*
 * Builds the list of charsets that cconv can name, by scanning the XML files of one directory with
 * plain text searches rather than an XML parser. loadedCharsets reads the files in sorted order,
 * takes name, rules and code sets from each, and then binds the name through the library; a name
 * that does not bind is left out. Identifiers obtained by that binding are compared once the whole
 * list stands, so that names sharing one can point at each other. listCharsets prints the result,
 * and main uses the same list to suggest names close to an unknown one.
 */
#include "list.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "LunZAV43.h"
#include "files.h"
#include "names.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

// A charset file as text: its markup is ASCII, so UTF-16 units and UTF-8
// bytes above it only need to stay out of the way.
std::string markupText(const std::string &bytes) {
    // The byte order comes from a mark or, without one, from how a leading '<' is stored. FF FE 3C
    // 00 6E 00 is little-endian: the mark FEFF is dropped and 3C and 6E give "<n". Units from 0x80
    // up become '?', and an odd last byte is ignored. Text that shows neither sign is returned
    // byte for byte.
    std::size_t n = bytes.size();
    bool le = n >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE;
    bool be = n >= 2 && (unsigned char)bytes[0] == 0xFE && (unsigned char)bytes[1] == 0xFF;
    if (!le && !be && n >= 2 && bytes[0] == '<' && bytes[1] == 0) le = true;
    if (!le && !be && n >= 2 && bytes[0] == 0 && bytes[1] == '<') be = true;
    if (!le && !be) return bytes;
    std::string out;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        unsigned unit = le ? (unsigned char)bytes[i] | (unsigned char)bytes[i + 1] << 8
                           : (unsigned char)bytes[i] << 8 | (unsigned char)bytes[i + 1];
        if (unit == 0xFEFF) continue;
        out += unit < 0x80 ? char(unit) : '?';
    }
    return out;
}

// An unreadable file gives empty text, in which the searches below find nothing, so callers need
// no error path of their own.
std::string readText(const fs::path &p) { return markupText(readWholeFile(p.string())); }

// Text between the first open at or after from and the next close. A missing delimiter gives the
// same empty string as an empty element, and callers treat both as absent.
std::string between(const std::string &s, const std::string &open, const std::string &close, std::size_t from = 0) {
    std::size_t a = s.find(open, from);
    if (a == std::string::npos) return "";
    a += open.size();
    std::size_t b = s.find(close, a);
    return b == std::string::npos ? "" : s.substr(a, b - a);
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    std::size_t k = s.find_first_not_of(" \t\r\n");
    return k == std::string::npos ? "" : s.substr(k);
}

// Accepts either quote style, but no space around the equals sign.
std::string attribute(const std::string &s, const std::string &name) {
    std::string v = between(s, name + "=\"", "\"");
    return v.empty() ? between(s, name + "='", "'") : v;
}

// The code sets a charset names, each by its file's <name> (or inline).
std::vector<std::string> codeSetsOf(const std::string &text, const fs::path &dir) {
    // Entity name to file name: <!ENTITY x SYSTEM "x.xml"> gives x and x.xml. The step of 8 is the
    // length of "<!ENTITY".
    std::map<std::string, std::string> entities;
    for (std::size_t p = 0; (p = text.find("<!ENTITY", p)) != std::string::npos; p += 8) {
        std::size_t end = text.find('>', p);
        std::string decl = text.substr(p + 8, end == std::string::npos ? std::string::npos : end - p - 8);
        std::size_t k = decl.find_first_not_of(" \t\r\n");
        if (k == std::string::npos) continue;
        std::string key = decl.substr(k, decl.find_first_of(" \t\r\n", k) - k);
        std::string file = between(decl, "\"", "\"");
        if (!key.empty() && !file.empty()) entities[key] = file;
    }
    std::vector<std::string> sets;
    // The result is grouped by element: base sets first, then diffset and eudcset entries,
    // whatever their order in the file.
    for (const char *el : {"baseset", "diffset", "eudcset"}) {
        std::string open = std::string("<") + el + ">", close = std::string("</") + el + ">";
        for (std::size_t p = 0; (p = text.find(open, p)) != std::string::npos; p += open.size()) {
            std::string body = between(text, open, close, p);
            std::string inlineName = trim(between(body, "<name>", "</name>"));
            // A name written inside the element wins; only without one is the entity reference
            // followed.
            if (!inlineName.empty()) {
                sets.push_back(inlineName);
                continue;
            }
            std::string ref = trim(between(body, "&", ";"));
            auto e = entities.find(ref);
            // A reference that was not declared, or whose file yields no name, drops that code set
            // from the list without an error.
            if (e == entities.end()) continue;
            std::string name = trim(between(readText(dir / e->second), "<name>", "</name>"));
            if (!name.empty()) sets.push_back(name);
        }
    }
    return sets;
}

char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool endsWithXml(const std::string &file) {
    if (file.size() < 4) return false;
    std::string tail = file.substr(file.size() - 4);
    for (char &c : tail) c = lowerChar(c);
    return tail == ".xml";
}

}  // namespace

std::vector<CharsetInfo> loadedCharsets(const std::string &dirText) {
    std::vector<CharsetInfo> out;
    fs::path dir(dirText);
    std::error_code ec;
    std::vector<fs::path> files;
    // With the error_code overloads, a missing or unreadable directory ends the loop instead of
    // throwing, and the list comes back empty.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (endsWithXml(it->path().filename().string())) files.push_back(it->path());
    // Directory order is unspecified. Sorting makes it repeatable which file wins when two declare
    // the same name, since the first one is kept below.
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
        std::string text = readText(file);
        // Code set files are read from this directory too; a file without a <charset> element is
        // no charset and is passed over. Searching from root keeps an earlier <name> from being
        // taken.
        std::size_t root = text.find("<charset>");
        if (root == std::string::npos) continue;
        CharsetInfo c;
        c.name = trim(between(text, "<name>", "</name>", root));
        if (c.name.empty()) continue;
        std::size_t rule = text.find("<rule", root);
        if (rule != std::string::npos) {
            std::string tag = text.substr(rule, text.find('>', rule) - rule);
            c.decodeRule = attribute(tag, "destrule");
            c.encodeRule = attribute(tag, "construle");
        }
        c.codeSets = codeSetsOf(text, dir);
        // Only what the library bound counts; its identifier shows collisions.
        CconvContext ctx{};
        if (cconvChgCharset(&ctx, nullptr, c.name.c_str()) != CCONV_DONE) continue;
        c.id = ctx.srcCharsetId;
        bool again = false;
        // Names that differ only in case count as one charset.
        for (const CharsetInfo &k : out) again = again || lowerAscii(k.name) == lowerAscii(c.name);
        if (!again) out.push_back(std::move(c));
    }
    // Compares addresses so that an entry does not collide with itself. When three or more share
    // an identifier, each keeps only the last of the others.
    for (CharsetInfo &c : out)
        for (const CharsetInfo &k : out)
            if (&c != &k && c.id == k.id) c.collidesWith = k.name;
    std::sort(out.begin(), out.end(), [](const CharsetInfo &a, const CharsetInfo &b) { return a.name < b.name; });
    return out;
}

int listCharsets(const std::string &dir, bool verbose) {
    std::vector<CharsetInfo> charsets = loadedCharsets(dir);
    if (charsets.empty()) {
        std::fprintf(stderr, "cconv: no charsets in %s\n", dir.c_str());
        return 1;
    }
    if (!verbose) {
        for (const CharsetInfo &c : charsets) {
            std::string line = c.name;
            for (const Alias &a : aliases())
                if (lowerAscii(a.charset) == lowerAscii(c.name) && lowerAscii(a.name) != lowerAscii(c.name))
                    line += " " + std::string(a.name);
            std::printf("%s\n", line.c_str());
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The starting widths are the lengths of the headings "name", "decode" and "encode", so a
    // column is never narrower than its title.
    std::size_t nameWidth = 4, destWidth = 6, constWidth = 6;
    for (const CharsetInfo &c : charsets) {
        nameWidth = std::max(nameWidth, c.name.size());
        destWidth = std::max(destWidth, c.decodeRule.size());
        constWidth = std::max(constWidth, c.encodeRule.size());
    }
    std::printf("charset directory: %s\n", dir.c_str());
    std::printf("%-*s  %-*s  %-*s  %s\n", int(nameWidth), "name", int(destWidth), "decode", int(constWidth),
                "encode", "code sets");
    for (const CharsetInfo &c : charsets) {
        std::string sets;
        for (const std::string &s : c.codeSets) sets += (sets.empty() ? "" : " ") + s;
        std::printf("%-*s  %-*s  %-*s  %s\n", int(nameWidth), c.name.c_str(), int(destWidth), c.decodeRule.c_str(),
                    int(constWidth), c.encodeRule.c_str(), sets.c_str());
    }
    // Both names of a pair point at each other; the comparison lets only the smaller one print, so
    // the pair is reported once.
    for (const CharsetInfo &c : charsets)
        if (!c.collidesWith.empty() && c.name < c.collidesWith)
            std::printf("warning: %s and %s have the same identifier %d; both names find one charset\n",
                        c.name.c_str(), c.collidesWith.c_str(), c.id);
    // Output is buffered, so a failed write may show only at this flush; it turns into exit status
    // 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace cli
