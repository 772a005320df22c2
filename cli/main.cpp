// cconv: converts text between charsets, or names the encoding of files,
// through the library's public exports.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "LunZAV43.h"
#include "convert.h"
#include "detect.h"
#include "files.h"
#include "list.h"
#include "names.h"
#include "options.h"

using namespace cli;

namespace {

// Exit statuses: kFailed when work on the data, the charsets or the output fails, kUsage when the
// command line asks for something refused, including an output that is also an input.
enum Exit { kOk = 0, kFailed = 1, kUsage = 2 };

// Set once in main, before any conversion; unknownCharset reads it to tell a missing charset
// directory from a mistyped name.
bool gRulesLoaded = false;

void say(const std::string &text) { std::fprintf(stderr, "cconv: %s\n", text.c_str()); }

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

// Asks the library instead of the options, so that messages name the directory in effect even when
// no option set one.
std::string charsetDir() { return ZAV_getCharsetPath(); }

void unknownCharset(const char *side, const std::string &name) {
    if (!gRulesLoaded) {
        // Every name is unknown: say why instead of guessing.
        say("no charsets were loaded from " + charsetDir() + "; cannot convert to or from " + quoted(name));
        return;
    }
    say("unknown " + std::string(side) + " charset " + quoted(name) + " (cconv --list shows them)");
    std::vector<std::string> names;
    // The directory is scanned only now, on the failure path, so a successful conversion does not
    // pay for reading the charset files.
    for (const CharsetInfo &c : loadedCharsets(charsetDir())) names.push_back(c.name);
    std::vector<std::string> matches = nearMatches(name, names);
    if (matches.empty()) return;
    std::string joined;
    for (const std::string &m : matches) joined += (joined.empty() ? "" : ", ") + m;
    say("did you mean: " + joined + "?");
}

// The bytes detection needs: past ASCII until some byte decides, then a
// stretch more to check the guess on, up to a bound. Buffered, so standard
// input is read once and converted from the same bytes.
bool readWindow(Input &input, std::vector<unsigned char> *window, bool *complete, std::string *error) {
    // Suppose the first deciding byte is at offset 100000 and reads are full. The first chunk,
    // 65536 bytes, has none; the second finds it at 34464, so deciding becomes 65536 + 34464 =
    // 100000. Reading goes on until have reaches 165536, which the third chunk passes, and the
    // window ends at 196608 bytes.
    constexpr std::size_t kChunk = 64 * 1024;
    std::size_t have = 0, deciding = std::string::npos;
    *complete = false;
    while (have < kDetectBound) {
        // Grows by one chunk at a time and is capped at the bound, so the buffer never exceeds
        // kDetectBound.
        window->resize(std::min(have + kChunk, kDetectBound));
        std::size_t got = 0;
        if (!input.read(window->data() + have, window->size() - have, &got, error)) return false;
        // Only a read that returns nothing marks the window complete. A window that stops at the
        // bound or past the deciding byte counts as partial, even if the input happens to end
        // there.
        if (got == 0) {
            *complete = true;
            break;
        }
        if (deciding == std::string::npos) {
            std::size_t d = firstDecidingByte(window->data() + have, got);
            // The offset found is relative to this chunk; adding have makes it an offset into the
            // whole window. It must be computed before have advances.
            if (d != std::string::npos) deciding = have + d;
        }
        have += got;
        if (deciding != std::string::npos && have >= deciding + kPastDeciding) break;
    }
    // Cuts off the part of the last resize that no read filled, so that detection and conversion
    // do not see those zero bytes as input.
    window->resize(have);
    return true;
}

// Three names A, B and C give "A, B or C", two give "A or B", and one stands alone.
std::string joined(const std::vector<std::string> &names) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) s += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return s;
}

std::string refusal(const Detection &d) {
    return "cannot tell the encoding: it does not decode as " + joined(d.tried) + "; name it with -f";
}

// A value without a case here prints as "none", so the text and JSON lines always have a word to
// show.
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

void printDetection(const Options &o, const std::string &file, const Detection &d, const std::string &error) {
    const char *order = d.bigEndian ? "be" : "le";
    if (o.json) {
        std::string obj = "{\"file\":" + jsonString(file);
        // An input that failed still gets its own object, holding only file and error, so a reader
        // of the JSON finds one line per input.
        if (!error.empty()) {
            std::printf("%s,\"error\":%s}\n", obj.c_str(), jsonString(error).c_str());
            return;
        }
        obj += ",\"encoding\":" + jsonString(d.found ? d.label : "unknown");
        if (!d.seedName.empty()) obj += ",\"identifier\":" + jsonString(d.seedName);
        // The order is given only when an encoding was found and has 16- or 32-bit units;
        // otherwise it is the JSON value null, without quotes.
        obj += std::string(",\"byteOrder\":") + (d.found && d.units ? std::string("\"") + order + "\"" : "null");
        obj += std::string(",\"newline\":\"") + newlineName(d.newline) + "\"";
        obj += std::string(",\"mark\":") + (d.markFound ? "true" : "false");
        obj += std::string(",\"declaration\":") + (d.declFound ? "true" : "false");
        // An empty input is not a failed detection, so it gets no list of tried candidates.
        if (!d.found && !d.empty) {
            std::string tried;
            for (const std::string &t : d.tried) tried += (tried.empty() ? "" : ",") + jsonString(t);
            obj += ",\"tried\":[" + tried + "]";
        }
        std::printf("%s}\n", obj.c_str());
        return;
    }
    // In plain text the reason has already gone to standard error, and nothing is printed on
    // standard output.
    if (!error.empty()) return;
    std::string line = file + ": " + (d.found ? d.label : "unknown");
    if (!d.seedName.empty()) line += " (" + d.seedName + ")";
    if (d.found && d.units) line += std::string("  byte order: ") + order;
    line += std::string("  newline: ") + newlineName(d.newline);
    line += std::string("  mark: ") + (d.markFound ? "yes" : "no");
    line += std::string("  declaration: ") + (d.declFound ? "yes" : "no");
    std::printf("%s\n", line.c_str());
}

// Each file is handled on its own: a failure sets the exit status but the remaining files are
// still named. printDetection runs in every case, with d left at its defaults when the input could
// not be read.
int detect(const Options &o) {
    int result = kOk;
    for (const std::string &file : o.files) {
        Input input;
        std::string error;
        std::vector<unsigned char> window;
        bool complete = false;
        Detection d;
        std::string shown = file == "-" ? std::string("<stdin>") : file;
        if (!input.open(file, &error) || !readWindow(input, &window, &complete, &error)) {
            say(shown + ": " + error);
            result = kFailed;
        } else {
            d = detectEncoding(window, complete);
            // Empty input has nothing to name and does not count as a failure.
            if (!d.found && !d.empty) {
                say(shown + ": " + refusal(d));
                result = kFailed;
            }
        }
        printDetection(o, shown, d, error);
    }
    // Results may still sit in the stdio buffer, so a failed write can surface only here; without
    // this check the exit status would claim success.
    if (std::fflush(stdout) != 0) {
        say("write error on standard output");
        result = kFailed;
    }
    return result;
}

// Options that cannot apply to the charsets named say so, and change nothing.
void warnInapplicable(const Options &o, const ResolvedName &to, const ResolvedName &from) {
    // Tests the resolved charset, so an alias is judged by what it stands for, while the message
    // repeats the name the user typed.
    if (o.toEndian != ByteOrder::Unset && !hasWideUnits(to.charset))
        say("warning: --to-endian does not apply: " + o.to + " has no 16- or 32-bit units");
    // With no source named, the charset is not known until each input is examined, so no warning
    // can be given here.
    if (o.fromEndian != ByteOrder::Unset && !o.from.empty() && !hasWideUnits(from.charset))
        say("warning: --from-endian does not apply: " + o.from + " has no 16- or 32-bit units");
    if (o.ncr && lowerAscii(to.charset) != "iso-10646-ucs-2")
        say("warning: --ncr applies to UCS-2 output only, not to " + o.to);
    if (o.bom && !canWriteMark(to.charset)) say("warning: --bom does not apply: " + o.to + " has no byte-order mark");
}

// Writes all inputs, one after another, to a single output. A file that cannot be opened, read for
// detection or identified is reported and passed over; a conversion failure ends the run and
// abandons the output.
int convert(const Options &o) {
    Output output;
    Progress progress(o.progress && stderrIsTerminal());
    Converter conv(o, output, progress);

    ResolvedName to = resolveName(o.to);
    ResolvedName from = resolveName(o.from);
    warnInapplicable(o, to, from);
    // Both names are bound before the output is opened, so an unknown charset leaves no temporary
    // file behind.
    if (!conv.bindDestination(to)) {
        unknownCharset("destination", o.to);
        return kFailed;
    }
    if (!o.from.empty() && !conv.bindSource(from)) {
        unknownCharset("source", o.from);
        return kFailed;
    }

    std::string error;
    if (!o.output.empty() && o.output != "-") {
        for (const std::string &file : o.files) {
            // Committing renames the result over the target, which would replace that input with
            // its own conversion. sameFile compares files, not spellings, so another path or a
            // hard link to the same file is caught as well.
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

    int result = kOk;
    bool first = true;
    for (const std::string &file : o.files) {
        Input input;
        if (!input.open(file, &error)) {
            // Like iconv: name the file, convert the others, and fail at the end.
            say(file + ": " + error);
            result = kFailed;
            continue;
        }
        std::vector<unsigned char> window;
        std::size_t skip = 0;
        if (o.from.empty()) {
            bool complete = false;
            if (!readWindow(input, &window, &complete, &error)) {
                say(input.name() + ": " + error);
                result = kFailed;
                continue;
            }
            Detection d = detectEncoding(window, complete);
            // An empty input adds nothing to the output and leaves the exit status as it was.
            if (d.empty) continue;  // nothing to name, nothing to convert
            if (!d.found) {
                say(input.name() + ": " + refusal(d));
                result = kFailed;
                continue;
            }
            // A mark found is skipped here and its byte order is final; without
            // one, the detected byte order stands unless the options say otherwise.
            skip = d.markLength;
            // For example, input detected as little-endian without a mark is read as big-endian
            // when --from-endian asks for it; with a mark, the option is ignored.
            bool big = d.bigEndian;
            if (!d.markFound && o.fromEndian != ByteOrder::Unset) big = o.fromEndian == ByteOrder::Big;
            if (!conv.bindSource(d.charset, big, false)) {
                say(input.name() + ": detected as " + quoted(d.label) +
                    ", which is not a loaded charset; name the source with -f");
                result = kFailed;
                continue;
            }
        } else if (!first) {
            conv.bindSource(from);
        }
        first = false;
        // Bytes taken from standard input cannot be read again, so the window is handed over with
        // the input and must not be used here afterwards. When the source was named with -f, the
        // window is empty and skip is 0.
        Reader reader(input, std::move(window), skip, o.bufferSize);
        if (!conv.convert(reader)) {
            // Drops the temporary file, so an existing target keeps its old content. Inputs still
            // waiting are not converted.
            output.abandon();
            return kFailed;
        }
    }
    // finish must come before commit, because commit lets go of the output file and nothing can be
    // written after it.
    if (!conv.finish() || !output.commit(&error)) {
        say(output.name() + ": " + (error.empty() ? output.error() : error));
        output.abandon();
        return kFailed;
    }
    // Reached only once the output is committed. One bad sequence and two characters read as "1
    // undecodable byte sequence and 2 characters without a code in" the destination. Dropping them
    // does not change the exit status, since -c asked for it.
    if (o.skipInvalid && (conv.droppedUndecodable() || conv.droppedUnencodable())) {
        std::string what;
        if (conv.droppedUndecodable())
            what = std::to_string(conv.droppedUndecodable()) + " undecodable byte sequence" +
                   (conv.droppedUndecodable() == 1 ? "" : "s");
        if (conv.droppedUnencodable())
            what += (what.empty() ? "" : " and ") + std::to_string(conv.droppedUnencodable()) + " character" +
                    (conv.droppedUnencodable() == 1 ? "" : "s") + " without a code in " + conv.destinationName();
        say("-c dropped " + what);
    }
    return result;
}

}  // namespace

int main(int argc, char **argv) {
    // Comes before any input or output: in text mode, Windows would translate line ends and damage
    // 16-bit text.
    useBinaryStdio();
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, &o, &error)) {
        say(error);
        std::fprintf(stderr, "Try 'cconv --help' for more information.\n");
        return kUsage;
    }
    // Help and version are answered before the charset rules load, so they work without a charset
    // directory.
    if (o.help) {
        std::fputs(kHelp, stdout);
        return kOk;
    }
    if (o.version) {
        std::printf("cconv (LunZAV43) %s\n", ZAV_VERSION);
        return kOk;
    }
    // The directory has to be set before cconvLoadRule, which loads from it.
    if (!o.charsetDir.empty()) ZAV_setCharsetPath(o.charsetDir.c_str());
    // A failed load does not stop the run here; listCharsets or unknownCharset reports it with the
    // directory's name.
    gRulesLoaded = cconvLoadRule() != 0;
    if (o.list) {
        if (!o.files.empty()) {
            say("--list takes no files");
            return kUsage;
        }
        return listCharsets(charsetDir(), o.verbose);
    }
    // Without file arguments, standard input is the single input, for detection and conversion
    // alike.
    if (o.files.empty()) o.files.push_back("-");
    return o.detect ? detect(o) : convert(o);
}
