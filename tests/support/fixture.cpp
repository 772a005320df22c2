/*
 * Builds the rule directories that tests load, along with the temporary directories and small file
 * helpers they need. writeCharset turns a charset definition into a main XML file, one file for
 * each code set and one for each table; the main file ties them together through entity
 * declarations. The text is put together as UTF-8 and passes through encodeText just before it is
 * written as UTF-16. The file helpers report errors through their results or not at all, so a test
 * has to check what matters to it.
 */
#include "fixture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#if defined(_WIN32)
#include <process.h>
#define ZAV_GETPID _getpid
#else
#include <unistd.h>
#define ZAV_GETPID getpid
#endif

namespace fs = std::filesystem;

namespace fixture {

namespace {

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(v));
    return buf;
}

// Changes only ASCII letters, independent of the locale, so the bytes of multibyte UTF-8
// characters pass through intact.
std::string lowerName(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

// Entity names must not end one another: the reader matches "NAME " as text.
std::string entityFor(const std::string &file) {
    // latin.txt becomes e_latin_txt_x. File names that differ only in punctuation give the same
    // entity, so files of one charset must differ in a letter or digit.
    std::string e = "e_";
    for (char c : file) e += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return e + "_x";
}

// Prefixed, so that a code set named like a charset does not overwrite its rule file.
std::string setFileName(const CodeSetDef &set) { return "cs_" + lowerName(set.name) + ".xml"; }

std::string codeSetXml(const CodeSetDef &set) {
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n";
    // This kind has no enclosing element and no table. The range is left out when its count is 0;
    // otherwise start and count are hexadecimal while bytenum is decimal, so a count of 1880 is
    // written as 758.
    if (set.kind == 3) {
        o << "<name>" << set.name << "</name>\r\n";
        o << "<codec bytenum=\"" << set.byteNum << "\"/>\r\n";
        if (set.eudcCount)
            o << "<defrange start=\"" << hex(set.eudcStart) << "\" number=\"" << hex(set.eudcCount)
              << "\"/>\r\n";
        return o.str();
    }
    const char *top = set.kind == 2 ? "subsetb" : "subseta";
    o << "<" << top << ">\r\n";
    o << "  <name>" << set.name << "</name>\r\n";
    o << "  <lang domain=\"ja\"/>\r\n";
    if (set.kind == 2)
        o << "  <codeb bytenum=\"" << set.byteNum << "\" basedon=\"" << set.basedOn << "\"/>\r\n";
    else
        o << "  <code bytenum=\"" << set.byteNum << "\"/>\r\n";
    // Only refers to the entity; its declaration stands in the main file that writeCharset
    // produces, so the two must use the same entityFor name.
    if (!set.tableFile.empty()) o << "  <srtable>&" << entityFor(set.tableFile) << ";</srtable>\r\n";
    o << "</" << top << ">\r\n";
    return o.str();
}

}  // namespace

// The process id keeps parallel test processes apart and the counter keeps directories within one
// process apart. create_directory returns false for a directory that already exists, so a leftover
// from an earlier run is skipped, not reused.
TempDir::TempDir() {
    static int counter = 0;
    fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fs::path p = base / ("zavtest-" + std::to_string(ZAV_GETPID()) + "-" + std::to_string(++counter));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p.string();
            return;
        }
    }
    std::abort();
}

TempDir::~TempDir() {
    if (keep_) return;
    // Removal errors go into ec and are dropped, because an exception must not leave a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string pathSeparator() {
#if defined(_WIN32)
    return "\\";
#else
    return "/";
#endif
}

std::string TempDir::file(const std::string &name) const { return path_ + pathSeparator() + name; }

void writeBytes(const std::string &path, const std::string &bytes) {
    // Binary mode keeps the bytes as given; text mode on Windows would add a carriage return
    // before each 0A byte and break UTF-16 files.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// A missing file gives an empty string, the same as an empty one; fileExists tells them apart.
std::string readBytes(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream o;
    o << f.rdbuf();
    return o.str();
}

bool fileExists(const std::string &path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

long fileSize(const std::string &path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? -1 : long(n);
}

void removeFile(const std::string &path) {
    std::error_code ec;
    fs::remove(path, ec);
}

void makeDir(const std::string &path) {
    std::error_code ec;
    fs::create_directories(path, ec);
}

std::string utf16le(const std::string &utf8, bool mark) { return encodeText(utf8, Form::Utf16, false, mark); }

std::string encodeText(const std::string &utf8, Form form, bool bigEndian, bool mark) {
    std::string out;
    int width = form == Form::Ucs4 ? 4 : 2;
    // Writes one unit of width bytes in the chosen order: 0x3042 in two bytes is 42 30
    // little-endian, with shifts 0 and 8, and 30 42 big-endian.
    auto unit = [&](std::uint32_t u) {
        for (int k = 0; k < width; ++k) {
            int shift = 8 * (bigEndian ? width - 1 - k : k);
            out += char((u >> shift) & 0xFF);
        }
    };
    if (mark) unit(0xFEFF);
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp;
        int n;
        if (b < 0x80) { cp = b; n = 1; }
        else if (b < 0xE0) { cp = b & 0x1F; n = 2; }
        else if (b < 0xF0) { cp = b & 0x0F; n = 3; }
        else { cp = b & 0x07; n = 4; }
        // The second condition keeps a sequence cut off at the end of the string from reading past
        // it.
        for (int k = 1; k < n && i + std::size_t(k) < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + std::size_t(k)]) & 0x3F);
        i += std::size_t(n);
        if (cp >= 0x10000 && form == Form::Utf16) {
            // For U+1F600 the rest is 0xF600: its upper bits 0x3D give D83D and its lower ten bits
            // 0x200 give DE00.
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

std::vector<std::string> listDir(const std::string &path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(path, ec)) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so sorting lets tests compare the list directly. A directory
    // that cannot be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

void writeUtf16(const std::string &path, const std::string &utf8) { writeBytes(path, utf16le(utf8)); }

std::string tableText(const Pairs &pairs) {
    std::ostringstream o;
    o << "<table>\r\n";
    for (auto &[code, cp] : pairs) o << hex(code) << "\t" << hex(cp) << "\r\n";
    o << "</table>\r\n";
    return o.str();
}

void writeCharset(const std::string &dir, const CharsetDef &def, const std::string &fileStem) {
    std::string sep = pathSeparator();
    // Two streams, because the entity declarations must come before the body in the file, yet the
    // files to declare become known only while the sets are walked.
    std::ostringstream decl, body;
    decl << "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<!DOCTYPE charset [\r\n";
    auto declare = [&](const std::string &file) {
        decl << "  <!ENTITY " << entityFor(file) << " SYSTEM \"" << file << "\">\r\n";
    };
    body << "<charset>\r\n  <name>" << def.name << "</name>\r\n";
    if (!def.constRule.empty() || !def.destRule.empty())
        body << "  <rule construle=\"" << def.constRule << "\" destrule=\"" << def.destRule
             << "\"/>\r\n";
    for (const CodeSetDef &set : def.sets) {
        std::string setFile = setFileName(set);
        declare(setFile);
        writeUtf16(dir + sep + setFile, codeSetXml(set));
        if (!set.tableFile.empty()) {
            declare(set.tableFile);
            writeUtf16(dir + sep + set.tableFile, tableText(set.pairs));
        }
        // Ends the work on such a set here, so its dsTables are neither written nor declared.
        if (set.kind == 3) {
            body << "  <eudcset>&" << entityFor(setFile) << ";</eudcset>\r\n";
            continue;
        }
        const char *el = set.kind == 2 ? "diffset" : "baseset";
        body << "  <" << el << ">&" << entityFor(setFile) << ";";
        for (const DsTable &ds : set.dsTables) {
            declare(ds.file);
            writeUtf16(dir + sep + ds.file, tableText(ds.pairs));
            body << "<dstable bytenum=\"" << ds.byteNum << "\">&" << entityFor(ds.file) << ";</dstable>";
        }
        body << "</" << el << ">\r\n";
    }
    body << "</charset>\r\n";
    decl << "]>\r\n";
    // Without a given stem the file is named after the charset in lower case: Shift_JIS goes to
    // shift_jis.xml.
    std::string stem = fileStem.empty() ? lowerName(def.name) : fileStem;
    writeUtf16(dir + sep + stem + ".xml", decl.str() + body.str());
}

}  // namespace fixture
