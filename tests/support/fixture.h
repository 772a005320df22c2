// Test support: temporary folders and charset directories written in the
// on-disk formats (rule, code-set and table files in UTF-16LE with a mark).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

// A fresh folder under the system's temporary directory, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // path() + separator + name
    std::string file(const std::string &name) const;
    // Keeps the folder after the test (for debugging a failure).
    void keep() { keep_ = true; }

private:
    std::string path_;
    bool keep_ = false;
};

std::string pathSeparator();
void writeBytes(const std::string &path, const std::string &bytes);
std::string readBytes(const std::string &path);
bool fileExists(const std::string &path);
long fileSize(const std::string &path);
void removeFile(const std::string &path);
void makeDir(const std::string &path);

// ASCII or UTF-8 text as UTF-16 little-endian with a byte-order mark.
std::string utf16le(const std::string &utf8, bool mark = true);
void writeUtf16(const std::string &path, const std::string &utf8);

// UTF-8 text in other forms: UTF-16 (surrogate pairs), UCS-2 (code points
// up to FFFF only) or UCS-4, in either byte order, with or without a mark.
enum class Form { Utf16, Ucs4 };
std::string encodeText(const std::string &utf8, Form form, bool bigEndian, bool mark);

// Bare names of the entries of a folder, sorted.
std::vector<std::string> listDir(const std::string &path);

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// An additional Unicode-to-code table of a base or difference set.
struct DsTable {
    std::string file;   // table file name, e.g. "extra.txt"
    Pairs pairs;        // (code, code point)
    int byteNum = 2;
};

// One code set of a charset.
struct CodeSetDef {
    std::string name;         // e.g. "jis_x0208-1990"
    int kind = 1;             // 1 base, 2 difference, 3 user-defined
    int byteNum = 2;
    std::string tableFile;    // empty: the set has no table and maps to itself
    Pairs pairs;              // (code, code point) written to tableFile
    std::string basedOn;      // difference sets
    unsigned eudcStart = 0, eudcCount = 0;  // user-defined sets (written when count != 0)
    std::vector<DsTable> dsTables;
};

struct CharsetDef {
    std::string name;         // e.g. "shift_jis"
    std::string constRule;    // e.g. "constShift_JIS"; both empty: no rule element
    std::string destRule;
    std::vector<CodeSetDef> sets;  // in rule-file order; a user-defined set must come last
};

// Writes the rule file "<fileStem>.xml", one code-set file per set and the
// table files into dir. File names are derived from the names given, so two
// charsets that share a code set share its files.
void writeCharset(const std::string &dir, const CharsetDef &def, const std::string &fileStem = "");

// Text of a table file: one "code codepoint" pair per line, in hex, inside
// a <table> element, ending in a line end.
std::string tableText(const Pairs &pairs);

}  // namespace fixture
