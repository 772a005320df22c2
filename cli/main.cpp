// cconv: converts text between charsets, or names the encoding of files,
// through the library's public exports.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "LunZAV43.h"
#include "convert.h"
#include "files.h"
#include "names.h"
#include "options.h"

using namespace cli;

namespace {

// Detection looks at the first bytes only, as many as the library reads.
constexpr std::size_t kDetectWindow = CCONV_DETECT_WINDOW;

enum Exit { kOk = 0, kFailed = 1, kUsage = 2 };

bool gRulesLoaded = false;

void say(const std::string &text) { std::fprintf(stderr, "cconv: %s\n", text.c_str()); }

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

// The lister links the library's charset layer: listing needs its model,
// which the exports do not show. It reads the directory the library uses.
int runLister(std::vector<std::string> args) {
    const char *dir = ZAV_getCharsetPath();
    if (dir && *dir) args.insert(args.begin(), {"--charset-dir", dir});
    return runProgram(programDirectory() + "cconv-list" + exeSuffix(), args);
}

void unknownCharset(const char *side, const std::string &name) {
    if (!gRulesLoaded) {
        // Every name is unknown: say why instead of guessing.
        say("no charsets were loaded from " + std::string(ZAV_getCharsetPath()) + "; cannot convert to or from " +
            quoted(name));
        return;
    }
    say("unknown " + std::string(side) + " charset " + quoted(name) + " (cconv --list shows them)");
    runLister({"--near", name});
}

bool readPrefix(Input &input, std::vector<unsigned char> *prefix, std::string *error) {
    prefix->resize(kDetectWindow);
    std::size_t have = 0;
    while (have < prefix->size()) {
        std::size_t got = 0;
        if (!input.read(prefix->data() + have, prefix->size() - have, &got, error)) return false;
        if (got == 0) break;
        have += got;
    }
    prefix->resize(have);
    return true;
}

// Bytes of the byte-order mark at the start, in the order the detector tries them.
std::size_t markLength(const std::vector<unsigned char> &b) {
    auto at = [&](std::initializer_list<unsigned char> m) {
        return b.size() >= m.size() && std::equal(m.begin(), m.end(), b.begin());
    };
    if (at({0x00, 0x00, 0xFE, 0xFF}) || at({0xFF, 0xFE, 0x00, 0x00})) return 4;
    if (at({0xEF, 0xBB, 0xBF})) return 3;
    if (at({0xFE, 0xFF}) || at({0xFF, 0xFE})) return 2;
    return 0;
}

CconvCheck check(const std::vector<unsigned char> &prefix) {
    static const unsigned char kNothing = 0;
    CconvCheck c{};
    c.input = prefix.empty() ? &kNothing : prefix.data();
    c.position = 0;
    c.size = std::int32_t(prefix.size());
    cconvChkEncode(&c);
    return c;
}

const char *newlineName(int kind) {
    switch (kind) {
    case CCONV_NEWLINE_CRLF: return "crlf";
    case CCONV_NEWLINE_CR: return "cr";
    case CCONV_NEWLINE_LF: return "lf";
    case CCONV_NEWLINE_LS: return "ls";
    case CCONV_NEWLINE_PS: return "ps";
    default: return "none";
    }
}

std::string jsonString(const std::string &s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

int detect(const Options &o) {
    int result = kOk;
    for (const std::string &file : o.files) {
        Input input;
        std::string error;
        std::vector<unsigned char> prefix;
        if (!input.open(file, &error) || !readPrefix(input, &prefix, &error)) {
            say((file == "-" ? std::string("<stdin>") : file) + ": " + error);
            result = kFailed;
            continue;
        }
        CconvCheck c = check(prefix);
        const char *order = c.bigEndian ? "be" : "le";
        if (o.json) {
            std::printf("{\"file\":%s,\"encoding\":%s,\"byteOrder\":\"%s\",\"newline\":\"%s\","
                        "\"mark\":%s,\"declaration\":%s}\n",
                        jsonString(input.name()).c_str(), jsonString(c.encodingName).c_str(), order,
                        newlineName(c.newlineKind), c.markFound ? "true" : "false",
                        c.declFound ? "true" : "false");
        } else {
            std::printf("%s: %s  byte order: %s  newline: %s  mark: %s  declaration: %s\n",
                        input.name().c_str(), c.encodingName, order, newlineName(c.newlineKind),
                        c.markFound ? "yes" : "no", c.declFound ? "yes" : "no");
        }
    }
    if (std::fflush(stdout) != 0) {
        say("write error on standard output");
        result = kFailed;
    }
    return result;
}

int convert(const Options &o) {
    Output output;
    Progress progress(o.progress && stderrIsTerminal());
    Converter conv(o, output, progress);

    ResolvedName to = resolveName(o.to);
    if (!conv.bindDestination(to.charset, to.order)) {
        unknownCharset("destination", o.to);
        return kFailed;
    }
    ResolvedName from = resolveName(o.from);
    ByteOrder fromOrder = o.fromEndian != ByteOrder::Unset ? o.fromEndian : from.order;
    if (!o.from.empty() && !conv.bindSource(from.charset, fromOrder != ByteOrder::Little, true)) {
        unknownCharset("source", o.from);
        return kFailed;
    }

    std::string error;
    if (!o.output.empty()) {
        for (const std::string &file : o.files) {
            if (file != "-" && sameFile(file, o.output)) {
                say(o.output + ": is also an input; refusing to write over it");
                return kUsage;
            }
        }
        if (!output.openFile(o.output, &error)) {
            say(o.output + ": " + error);
            return kFailed;
        }
    } else {
        output.openStdout();
    }

    for (const std::string &file : o.files) {
        Input input;
        if (!input.open(file, &error)) {
            say(file + ": " + error);
            output.abandon();
            return kFailed;
        }
        std::vector<unsigned char> prefix;
        std::size_t skip = 0;
        if (o.from.empty()) {
            if (!readPrefix(input, &prefix, &error)) {
                say(input.name() + ": " + error);
                output.abandon();
                return kFailed;
            }
            if (prefix.empty()) continue;  // nothing to name, nothing to convert
            CconvCheck c = check(prefix);
            if (std::strcmp(c.encodingName, "unknown") == 0) {
                say(input.name() + ": cannot tell the encoding; name it with -f");
                output.abandon();
                return kFailed;
            }
            ResolvedName detected = resolveName(c.encodingName);
            // A mark found is skipped here and its byte order is final; without
            // one, the detector's byte order stands unless the options say otherwise.
            skip = c.markFound ? markLength(prefix) : 0;
            bool big = c.bigEndian != 0;
            if (!c.markFound && o.fromEndian != ByteOrder::Unset) big = o.fromEndian == ByteOrder::Big;
            if (!conv.bindSource(detected.charset, big, !c.markFound)) {
                say(input.name() + ": detected as " + quoted(c.encodingName) +
                    ", which is not a loaded charset; name the source with -f");
                output.abandon();
                return kFailed;
            }
        } else if (&file != &o.files.front()) {
            conv.bindSource(from.charset, fromOrder != ByteOrder::Little, true);
        }
        Reader reader(input, std::move(prefix), skip);
        if (!conv.convert(reader)) {
            output.abandon();
            return kFailed;
        }
    }
    if (!conv.finish() || !output.commit(&error)) {
        say(output.name() + ": " + (error.empty() ? output.error() : error));
        output.abandon();
        return kFailed;
    }
    return kOk;
}

}  // namespace

int main(int argc, char **argv) {
    useBinaryStdio();
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, &o, &error)) {
        say(error);
        std::fprintf(stderr, "Try 'cconv --help' for more information.\n");
        return kUsage;
    }
    if (o.help) {
        std::fputs(kHelp, stdout);
        return kOk;
    }
    if (o.version) {
        std::printf("cconv (LunZAV43) %s\n", ZAV_VERSION);
        return kOk;
    }
    if (!o.charsetDir.empty()) ZAV_setCharsetPath(o.charsetDir.c_str());
    gRulesLoaded = cconvLoadRule() != 0;
    if (o.list) {
        if (!o.files.empty()) {
            say("--list takes no files");
            return kUsage;
        }
        int rc = runLister({});
        if (rc < 0) {
            say("cannot run cconv-list beside cconv");
            return kFailed;
        }
        return rc;
    }
    if (o.files.empty()) o.files.push_back("-");
    return o.detect ? detect(o) : convert(o);
}
