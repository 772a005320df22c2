/*
 * Parses the command line into an Options record. parseOptions splits each argument, finds its row
 * in kOptionTable to learn whether a value belongs to it, and hands both to apply, which validates
 * and stores. Rules between options are checked once all arguments are read, so their order on the
 * command line does not matter. The first error stops parsing with a message, and the record then
 * keeps whatever was stored before it.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "LunZAV43.h"

namespace cli {

// The extern declaration in options.h gives this const array external linkage; without that
// include it would be local to this file.
const char kHelp[] =
    "Usage: cconv [OPTIONS] [FILE...]\n"
    "Converts each FILE, or standard input (also \"-\"), to standard output.\n"
    "\n"
    "  -f, --from NAME          source charset; when omitted, detected for each input:\n"
    "                           the first bytes that decide, checked by decoding up to\n"
    "                           1 MiB strictly; ASCII when no byte decides\n"
    "  -t, --to NAME            destination charset (default utf-8)\n"
    "  -o, --output FILE        write to FILE, replaced only when the conversion succeeds;\n"
    "                           - is standard output\n"
    "  -l, --list               one line per charset: its name, then its other names\n"
    "  -v, --verbose            with -l: rules, code sets and colliding identifiers\n"
    "      --detect             print the encoding that detection decides for each input,\n"
    "                           its byte order (16- and 32-bit units only), newline kind,\n"
    "                           mark and declaration\n"
    "      --json               with --detect: one JSON object per input\n"
    "  -c, --skip-invalid       drop every character that cannot be converted (undecodable\n"
    "                           input, characters the destination lacks); exit status 0,\n"
    "                           and the count on standard error\n"
    "      --subst[=N[,W]]      replace characters the destination lacks: N for one-byte\n"
    "                           source codes (default ?), W for wider ones (default U+3013);\n"
    "                           each a character or U+XXXX\n"
    "      --newline=FORM       write every line end as crlf, lf, cr, ls or ps\n"
    "      --from-endian be|le  byte order of 16- and 32-bit source units without a mark\n"
    "      --to-endian be|le    byte order of 16- and 32-bit output units\n"
    "      --bom                write a byte-order mark (Unicode output)\n"
    "      --ncr=hex|dec        numeric character references for what UCS-2 output lacks\n"
    "      --lang TAG           default language tag\n"
    "      --charset-dir DIR    read the charsets from DIR\n"
    "      --progress           show progress on standard error when it is a terminal\n"
    "  -h, --help               show this help\n"
    "      --version            show the version\n"
    "\n"
    "Names ignore case and mean what they mean to iconv: SJIS, CP932, EUC-JP, JIS,\n"
    "UTF-16 (writes a mark, then little-endian), UTF-16LE/BE, UTF-32, UCS-2, UCS-4,\n"
    "ASCII, LATIN1, GBK, BIG5, EUC-KR and more (cconv -l shows them).\n"
    "Exit status: 0 converted, 1 conversion or input error, 2 bad usage.\n";

namespace {

// An Optional value is taken only after "=": in "--subst x" the x is a file name. Required accepts
// "--to=x" as well as "--to x".
enum class Arg { None, Required, Optional };

struct OptionDef {
    char shortName;  // 0: long only
    std::string_view longName;
    Arg arg;
};

// A new option needs a row here and a branch in apply; with the row alone it would be accepted and
// do nothing. Long names must be typed in full, since no abbreviations are matched.
constexpr OptionDef kOptionTable[] = {
    {'f', "from", Arg::Required},        {'t', "to", Arg::Required},
    {'o', "output", Arg::Required},      {'l', "list", Arg::None},
    {0, "detect", Arg::None},            {0, "json", Arg::None},
    {'c', "skip-invalid", Arg::None},    {0, "subst", Arg::Optional},
    {0, "newline", Arg::Required},       {0, "from-endian", Arg::Required},
    {0, "to-endian", Arg::Required},     {0, "bom", Arg::None},
    {0, "ncr", Arg::Required},           {0, "lang", Arg::Required},
    {0, "charset-dir", Arg::Required},   {0, "progress", Arg::None},
    {'v', "verbose", Arg::None},         {'h', "help", Arg::None},            {0, "version", Arg::None},
    {0, "buffer-size", Arg::Required},  // for tests: buffers down to one byte
};

// Compares exactly, so the caller lowercases first. *order is untouched on failure.
bool parseEndian(const std::string &v, ByteOrder *order) {
    if (v == "be") *order = ByteOrder::Big;
    else if (v == "le") *order = ByteOrder::Little;
    else return false;
    return true;
}

// One UTF-8 character of at most three bytes (the field is 16 bits wide).
bool decodeOneUtf8(const std::string &s, std::uint16_t *value) {
    // Plain char may be signed, and a byte such as 0xE3 would then be negative and pass the test
    // for ASCII.
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.size() == 1 && b(0) < 0x80) {
        *value = b(0);
        return true;
    }
    auto cont = [&](std::size_t i) { return (b(i) & 0xC0) == 0x80; };
    // Lead bytes 0xC0 and 0xC1 are left out because they could only encode, overlong, what fits in
    // one byte.
    if (s.size() == 2 && b(0) >= 0xC2 && b(0) <= 0xDF && cont(1)) {
        *value = std::uint16_t(((b(0) & 0x1F) << 6) | (b(1) & 0x3F));
        return true;
    }
    if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        // For U+3013, bytes E3 80 93, this gives 0x3000 | 0 | 0x13.
        unsigned v = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        // Values below 0x800 are overlong forms, and D800 to DFFF are surrogates, which are not
        // characters.
        if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) return false;
        *value = std::uint16_t(v);
        return true;
    }
    // Reached by an empty string, more than one character, malformed bytes and four-byte
    // characters.
    return false;
}

// Stores one option. The caller has already settled whether a value may or must be present; for an
// option without one, value is empty. A repeated option overwrites the earlier setting.
bool apply(const OptionDef &def, const std::string &value, Options *o, std::string *error) {
    std::string_view n = def.longName;
    // Returns false so that a branch can set the message and leave in one statement.
    auto bad = [&](const char *what) {
        *error = "invalid value '" + value + "' for --" + std::string(n) + ": " + what;
        return false;
    };
    // An empty string in these fields can already have a meaning: empty from asks for detection
    // and empty output for standard output. Without this check "--from=" would silently turn
    // detection on.
    if (value.empty() && (n == "from" || n == "to" || n == "output" || n == "charset-dir")) {
        *error = "option '--" + std::string(n) + "' needs a non-empty value";
        return false;
    }
    if (n == "from") o->from = value;
    else if (n == "to") o->to = value;
    else if (n == "output") o->output = value;
    else if (n == "list") o->list = true;
    else if (n == "verbose") o->verbose = true;
    else if (n == "detect") o->detect = true;
    else if (n == "json") o->json = true;
    else if (n == "skip-invalid") o->skipInvalid = true;
    else if (n == "bom") o->bom = true;
    else if (n == "progress") o->progress = true;
    else if (n == "help") o->help = true;
    else if (n == "version") o->version = true;
    else if (n == "lang") o->lang = value;
    else if (n == "charset-dir") o->charsetDir = value;
    else if (n == "subst") {
        o->substitute = true;
        // Bare "--subst" and "--subst=" switch substitution on and leave both characters as they
        // were, 0 by default.
        if (value.empty()) return true;
        // The first comma separates the two parts, so a comma as the narrow substitute has to be
        // written U+002C. With no comma the whole value is narrow and the wide substitute stays
        // unchanged; a trailing comma is an error, since the wide part is then empty.
        std::size_t comma = value.find(',');
        std::string narrow = value.substr(0, comma);
        if (!parseCodePoint(narrow, &o->narrowSubstitute))
            return bad("expected a character or U+XXXX up to U+FFFF");
        if (comma != std::string::npos && !parseCodePoint(value.substr(comma + 1), &o->wideSubstitute))
            return bad("expected a character or U+XXXX up to U+FFFF");
    } else if (n == "newline") {
        static constexpr std::pair<std::string_view, int> kForms[] = {
            {"crlf", CCONV_NEWLINE_CRLF}, {"lf", CCONV_NEWLINE_LF}, {"cr", CCONV_NEWLINE_CR},
            {"ls", CCONV_NEWLINE_LS},     {"ps", CCONV_NEWLINE_PS}};
        // Cleared first because 0 also serves as "no form matched" below; otherwise a bad second
        // --newline would pass on the strength of the first.
        o->newline = 0;
        for (const auto &[name, form] : kForms)
            if (lowerAscii(value) == name) o->newline = form;
        if (!o->newline) return bad("expected crlf, lf, cr, ls or ps");
    } else if (n == "from-endian" || n == "to-endian") {
        if (!parseEndian(lowerAscii(value), n == "from-endian" ? &o->fromEndian : &o->toEndian))
            return bad("expected be or le");
    } else if (n == "ncr") {
        std::string v = lowerAscii(value);
        if (v == "hex") o->ncr = 1;
        else if (v == "dec") o->ncr = 2;
        else return bad("expected hex or dec");
    } else if (n == "buffer-size") {
        char *end = nullptr;
        unsigned long long size = std::strtoull(value.c_str(), &end, 10);
        // strtoull would accept a leading minus and wrap the number, hence the test on the first
        // character. *end catches trailing text such as "64k", and a number too large for the type
        // comes back as the maximum, above the limit of 1073741824.
        if (value.empty() || *end || value[0] == '-' || size < 1 || size > (1u << 30))
            return bad("expected a number of bytes from 1");
        o->bufferSize = std::size_t(size);
    }
    return true;
}

}  // namespace

bool parseCodePoint(const std::string &text, std::uint16_t *value) {
    // More than two characters are required, so "U" or "0" alone falls through and is taken as the
    // character itself, and text[2] below exists.
    if (text.size() > 2 && (text[0] == 'U' || text[0] == 'u' || text[0] == '0') &&
        (text[1] == '+' || (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')))) {
        char *end = nullptr;
        unsigned long v = std::strtoul(text.c_str() + 2, &end, 16);
        // strtoul accepts a sign of its own, so "U+-1" has to be refused by looking at the
        // character after the prefix. "U+3013" gives 0x3013; "U+30G" stops at G and fails.
        if (*end || v > 0xFFFF || text[2] == '-' || text[2] == '+') return false;
        *value = std::uint16_t(v);
        return true;
    }
    return decodeOneUtf8(text, value);
}

// Expects a record holding its defaults: options are written over it and files are appended.
// --help does not end the parsing, so a bad option after it still fails.
bool parseOptions(int argc, char **argv, Options *o, std::string *error) {
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" and an empty argument count as files, as does everything after "--". Files
        // and options may be mixed freely.
        if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
            o->files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // arg[1] exists here, since the empty argument and "-" were handled above.
        if (arg[1] == '-') {
            std::string name = arg.substr(2), value;
            // Splits at the first "=", so "--output=a=b" names the file "a=b". hasValue is kept
            // apart from value so that "--list=" is refused although its value is empty.
            std::size_t eq = name.find('=');
            bool hasValue = eq != std::string::npos;
            if (hasValue) {
                value = name.substr(eq + 1);
                name.resize(eq);
            }
            const OptionDef *def = nullptr;
            for (const OptionDef &s : kOptionTable)
                if (s.longName == name) def = &s;
            if (!def) {
                *error = "unknown option '--" + name + "'";
                return false;
            }
            if (def->arg == Arg::None && hasValue) {
                *error = "option '--" + name + "' takes no value";
                return false;
            }
            if (def->arg == Arg::Required && !hasValue) {
                if (i + 1 >= argc) {
                    *error = "option '--" + name + "' needs a value";
                    return false;
                }
                // The next argument is taken whatever it looks like, which lets "--output -" work,
                // and the increment keeps it from being read again as a file or option.
                value = argv[++i];
            }
            if (!apply(*def, value, o, error)) return false;
            continue;
        }
        // Short options, grouped as in "-cl" or with a value as in "-fsjis".
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const OptionDef *def = nullptr;
            for (const OptionDef &s : kOptionTable)
                if (s.shortName && s.shortName == arg[k]) def = &s;
            if (!def) {
                *error = std::string("unknown option '-") + arg[k] + "'";
                return false;
            }
            std::string value;
            if (def->arg == Arg::Required) {
                if (k + 1 < arg.size()) {
                    // The rest of the group is the value: "-cfsjis" sets c, then f with "sjis". An
                    // "=" is not stripped here, so "-f=sjis" passes "=sjis".
                    value = arg.substr(k + 1);
                } else if (i + 1 < argc) {
                    value = argv[++i];
                } else {
                    *error = std::string("option '-") + arg[k] + "' needs a value";
                    return false;
                }
                // Ends the loop over the group, whose remaining letters were the value and not
                // options.
                k = arg.size();
            }
            if (!apply(*def, value, o, error)) return false;
        }
    }
    if (o->json && !o->detect) {
        *error = "--json goes with --detect";
        return false;
    }
    if (o->list && o->detect) {
        *error = "--list and --detect do not go together";
        return false;
    }
    if (o->verbose && !o->list) {
        *error = "-v goes with -l";
        return false;
    }
    // output counts as given whenever it is not empty, so even "-o -" is refused with --list or
    // --detect.
    if ((o->list || o->detect) && !o->output.empty()) {
        *error = "-o is for converted text; --list and --detect write to standard output";
        return false;
    }
    return true;
}

}  // namespace cli
