#include "convert.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace cli {

namespace {

// A character whose bytes run past this many is not a character: stop
// instead of growing the carried tail without end.
constexpr std::size_t kMaxCarry = 8192;
// The longest character a rule waits for at the end of input: a six-byte
// UTF-8 sequence, or ESC $ ( Q and two bytes.
constexpr std::size_t kLongestCharacter = 6;
// The output buffer grows only when one code does not fit into it at all.
constexpr std::size_t kMaxOutput = 1 << 20;

// Room for what one block turns into, so that one call converts it whole in
// the common cases (ASCII into 16-bit units doubles it).
std::size_t outputRoom(std::size_t block) { return 2 * block; }

void say(const std::string &text) { std::fprintf(stderr, "cconv: %s\n", text.c_str()); }

std::string hexBytes(const unsigned char *p, std::size_t n) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", p[i]);
        s += buf;
    }
    return s;
}

std::string codePointText(std::uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", (unsigned)cp);
    return buf;
}

struct Span {
    std::int32_t start;
    std::int32_t end;
};

// Where the character that stopped a conversion began. The library says
// only that it stopped, so replay the call from a copy of the record taken
// before it, one byte at a time: the start is where the last complete
// character ended. A copy is a context of its own; the real one is untouched.
// A call that gave the final piece gives it again once the whole input is there.
Span locate(const CconvContext &before, std::int32_t limit, int stopped, std::size_t outSize) {
    const bool finalPiece = before.status == CCONV_FINAL;
    CconvContext shadow = before;
    std::vector<unsigned char> scratch(outSize ? outSize : 1);
    shadow.output = scratch.data();
    shadow.outputPos = 0;
    shadow.outputSize = std::int32_t(scratch.size());
    shadow.inputSize = shadow.inputPos;
    std::int32_t start = shadow.inputPos;
    for (int guard = 0; guard < (1 << 24); ++guard) {
        int st = cconvConvert(&shadow);
        if (st == CCONV_OUTPUT_FULL) {
            if (shadow.outputPos == 0) break;
            shadow.outputPos = 0;
            continue;
        }
        if (st == CCONV_DONE || st == CCONV_NEED_INPUT) {
            start = shadow.inputPos;
            if (shadow.inputSize >= limit) break;
            if (++shadow.inputSize == limit && finalPiece) shadow.status = CCONV_FINAL;
            continue;
        }
        if (st == stopped) return {start, shadow.inputSize};
        break;
    }
    return {-1, -1};
}

// True when the rule still asks for more input after the tail with complete
// characters (spaces) behind it: it cannot read the tail at all. An unknown
// escape sequence is reported this way; a character cut short is not.
bool stuckOn(const CconvContext &ctx, const unsigned char *tail, std::size_t size, std::size_t outSize) {
    std::vector<unsigned char> probe(tail, tail + size);
    probe.insert(probe.end(), kLongestCharacter + 2, ' ');
    std::vector<unsigned char> scratch(outSize ? outSize : 1);
    CconvContext shadow = ctx;
    shadow.input = probe.data();
    shadow.inputPos = 0;
    shadow.inputSize = std::int32_t(probe.size());
    shadow.output = scratch.data();
    shadow.outputPos = 0;
    shadow.outputSize = std::int32_t(scratch.size());
    for (int guard = 0; guard < 64; ++guard) {
        int st = cconvConvert(&shadow);
        if (st == CCONV_OUTPUT_FULL && shadow.outputPos > 0) {
            shadow.outputPos = 0;
            continue;
        }
        return st == CCONV_NEED_INPUT && shadow.inputPos == 0;
    }
    return false;
}

}  // namespace

Reader::Reader(Input &input, std::vector<unsigned char> prefix, std::size_t skip, std::size_t blockSize)
    : input_(input), prefix_(std::move(prefix)), prefixPos_(skip), block_(blockSize), offset_(skip) {
    input_.map();
    if (input_.mapped()) {
        // The bytes detection read are in the mapping too, at the same offsets.
        prefix_.clear();
        data_ = input_.mapped() + skip;
        input_.mappedSeen(skip);
    } else {
        buffer_.resize(blockSize + kMaxCarry);
        data_ = buffer_.data();
    }
}

bool Reader::more(std::size_t *got, std::string *error) {
    if (input_.mapped()) {
        // A file that shrank since detection read it ends here.
        const std::uint64_t end = offset_ + have_, size = std::uint64_t(input_.size());
        *got = end < size ? std::size_t(std::min<std::uint64_t>(block_, size - end)) : 0;
        have_ += *got;
        input_.mappedSeen(end + *got);
        return true;
    }
    unsigned char *to = buffer_.data() + have_;
    const std::size_t room = std::min(block_, buffer_.size() - have_);
    if (prefixPos_ < prefix_.size()) {
        *got = std::min(room, prefix_.size() - prefixPos_);
        std::memcpy(to, prefix_.data() + prefixPos_, *got);
        prefixPos_ += *got;
    } else if (!input_.read(to, room, got, error)) {
        return false;
    }
    have_ += *got;
    return true;
}

void Reader::drop(std::size_t n) {
    offset_ += n;
    have_ -= n;
    if (input_.mapped()) {
        data_ += n;
        input_.mappedDone(offset_);
    } else if (n && have_) {
        std::memmove(buffer_.data(), buffer_.data() + n, have_);
    }
}

Converter::Converter(const Options &opts, Output &output, Progress &progress)
    : opts_(opts), output_(output), progress_(progress) {
    out_.resize(outputRoom(opts.bufferSize));
    ctx_.output = out_.data();
    ctx_.outputSize = std::int32_t(out_.size());
}

bool Converter::bindDestination(const ResolvedName &to) {
    ConvertOptions co{};
    ByteOrder o = opts_.toEndian != ByteOrder::Unset ? opts_.toEndian : to.order;
    // Legacy multi-byte codes always go lead byte first; Unicode units default to big-endian.
    co.dstBigEndian = !hasWideUnits(to.charset) || o != ByteOrder::Little;
    co.dstWriteMark = opts_.bom || to.mark == Mark::Both;
    co.substitute = opts_.substitute;
    co.narrowSubstitute = opts_.narrowSubstitute;
    co.wideSubstitute = opts_.wideSubstitute;
    std::snprintf(co.language, sizeof co.language, "%s", opts_.lang.c_str());
    co.foldNewlines = opts_.newline != 0;
    co.newlineForm = opts_.newline;
    co.referenceMode = opts_.ncr;
    dstName_ = lowerAscii(to.charset);
    return cconvInitConvert(&ctx_, &co, to.charset.c_str()) == CCONV_DONE;
}

bool Converter::bindSource(const ResolvedName &from) {
    // A name that reads a mark reads big-endian without one (RFC 2781), even
    // where it writes little-endian.
    ByteOrder o = from.mark == Mark::Both ? ByteOrder::Big : from.order;
    if (opts_.fromEndian != ByteOrder::Unset) o = opts_.fromEndian;
    return bindSource(from.charset, o != ByteOrder::Little, from.mark != Mark::None);
}

bool Converter::bindSource(const std::string &charset, bool bigEndian, bool checkMark) {
    SourceOptions so{};
    so.srcBigEndian = !hasWideUnits(charset) || bigEndian;
    so.srcCheckMark = checkMark;
    // -c is handled here, so that what is dropped can be counted.
    so.srcSkipInvalid = 0;
    srcName_ = lowerAscii(charset);
    return cconvChgCharset(&ctx_, &so, charset.c_str()) == CCONV_DONE;
}

bool Converter::flush() {
    if (!output_.write(out_.data(), std::size_t(ctx_.outputPos))) return false;
    ctx_.outputPos = 0;
    return true;
}

bool Converter::failWith(Reader &reader, const std::string &message) {
    progress_.finish();
    say(reader.input().name() + ": " + message);
    // Keep what was converted, and let a stateful encoder end cleanly.
    flush();
    finish();
    return false;
}

std::string Converter::at(const Reader &reader, std::int32_t pos) {
    return " at offset " + std::to_string(reader.offset() + std::uint64_t(pos < 0 ? 0 : pos));
}

void Converter::reportDecodeError(Reader &reader, const CconvContext &before, int stopped) {
    Span s = locate(before, ctx_.inputSize, stopped, out_.size());
    if (s.start < 0) s = {ctx_.inputPos, std::min(ctx_.inputPos + 1, ctx_.inputSize)};
    std::size_t n = std::size_t(s.end - s.start);
    if (n == 0 && s.start < ctx_.inputSize) n = 1;
    std::string what = n == 1 ? "byte " : "bytes ";
    failWith(reader, "cannot decode " + what + hexBytes(ctx_.input + s.start, n) + at(reader, s.start) + " (" + srcName_ + ")");
}

void Converter::reportUnmappable(Reader &reader, const CconvContext &before) {
    Span s = locate(before, ctx_.inputSize, CCONV_UNMAPPABLE, out_.size());
    std::string what = codePointText(ctx_.codePoint);
    if (ctx_.secondCodePoint) what += " " + codePointText(ctx_.secondCodePoint);
    failWith(reader, what + at(reader, s.start >= 0 ? s.start : ctx_.inputPos) + " has no code in " + dstName_);
}

// Drops the bad bytes at inputPos by the library's own skipping rule, with
// no room for output so that the call stops at the next character that
// decodes (22) or at the end of the input. Returns the call's status.
int Converter::skipUndecodable() {
    unsigned char none[1];
    unsigned char *output = ctx_.output;
    std::int32_t pos = ctx_.outputPos, size = ctx_.outputSize;
    ctx_.output = none;
    ctx_.outputPos = 0;
    ctx_.outputSize = 0;
    ctx_.srcSkipInvalid = 1;
    int st = cconvConvert(&ctx_);
    ctx_.srcSkipInvalid = 0;
    ctx_.output = output;
    ctx_.outputPos = pos;
    ctx_.outputSize = size;
    return st;
}

bool Converter::convert(Reader &reader) {
    bool atEnd = false;
    std::int32_t finalAt = -1;  // where the final piece was last given
    std::string error;
    for (;;) {
        if (!atEnd) {
            std::size_t got = 0;
            if (!reader.more(&got, &error)) return failWith(reader, error);
            atEnd = got == 0;
            progress_.update(reader.input());
        }
        ctx_.input = reader.data();
        ctx_.inputPos = 0;
        ctx_.inputSize = std::int32_t(reader.size());
        int resumed = -1;  // status of a skipping call, handled before calling again
        for (;;) {
            CconvContext before = ctx_;
            int st = resumed >= 0 ? resumed : cconvConvert(&ctx_);
            bool afterSkip = resumed >= 0;
            resumed = -1;
            // Bad bytes whose skipping ran into the end of a buffer go on in the next one.
            bool sameStretch = midSkip_;
            if (!afterSkip) midSkip_ = false;
            if (st == CCONV_OUTPUT_FULL && afterSkip) continue;  // the next character waits: write it
            if (st == CCONV_OUTPUT_FULL) {
                if (ctx_.outputPos == 0) {
                    // One code does not fit into the whole buffer: make room for it.
                    if (out_.size() >= kMaxOutput) return failWith(reader, "a code does not fit the output buffer");
                    out_.resize(out_.size() * 2);
                    ctx_.output = out_.data();
                    ctx_.outputSize = std::int32_t(out_.size());
                } else if (!flush()) {
                    return failWith(reader, output_.error());
                }
                continue;
            }
            if (st == CCONV_DONE) {
                reader.drop(reader.size());
                break;
            }
            if (st == CCONV_NEED_INPUT) {
                std::size_t tail = std::size_t(ctx_.inputSize - ctx_.inputPos);
                if (atEnd && ctx_.srcCheckMark) {
                    // Fewer bytes than a mark: there is no mark, so read them as text.
                    ctx_.srcCheckMark = 0;
                    continue;
                }
                if (atEnd && finalAt != ctx_.inputPos) {
                    // Nothing follows: a character held back for a combining
                    // mark goes as it is. A 12 again here is a character cut short.
                    finalAt = ctx_.inputPos;
                    ctx_.status = CCONV_FINAL;
                    continue;
                }
                // A rule that waits for more than any character holds may be
                // unable to read these bytes however many follow.
                bool stuck = tail >= kMaxCarry ||
                             ((atEnd || tail > kLongestCharacter) &&
                              stuckOn(ctx_, ctx_.input + ctx_.inputPos, tail, out_.size()));
                if (!stuck && !atEnd) {
                    // Carry the tail over in front of the next block.
                    reader.drop(std::size_t(ctx_.inputPos));
                    break;
                }
                if (!stuck) {
                    if (!opts_.skipInvalid)
                        return failWith(reader, "incomplete character" + at(reader, ctx_.inputPos) +
                                                    " at the end of the input (" + srcName_ + ")");
                    if (!sameStretch) ++undecodable_;
                    reader.drop(reader.size());
                    ctx_.status = CCONV_DONE;
                    break;
                }
                if (opts_.skipInvalid) {
                    ++undecodable_;
                    ++ctx_.inputPos;  // status stays 12: the next call decodes from here
                    continue;
                }
                std::size_t n = std::min<std::size_t>(tail, 3);
                return failWith(reader, std::string(n == 1 ? "cannot decode byte " : "cannot decode bytes ") +
                                            hexBytes(ctx_.input + ctx_.inputPos, n) + at(reader, ctx_.inputPos) + " (" +
                                            srcName_ + ")");
            }
            // A source code that its code set leaves without a character comes
            // back as unmappable with no code point: it is undecodable input.
            bool noCharacter = st == CCONV_UNMAPPABLE && ctx_.codePoint == 0 && ctx_.srcCode != 0;
            if (st == CCONV_INVALID_INPUT && opts_.skipInvalid) {
                if (!sameStretch) ++undecodable_;
                resumed = skipUndecodable();
                midSkip_ = resumed == CCONV_NEED_INPUT;
                continue;
            }
            if (st == CCONV_UNMAPPABLE && opts_.skipInvalid) {
                ++(noCharacter ? undecodable_ : unencodable_);
                continue;  // the character is given up; the next call goes on after it
            }
            if (st == CCONV_INVALID_INPUT || noCharacter) {
                reportDecodeError(reader, before, st);
                return false;
            }
            if (st == CCONV_UNMAPPABLE) {
                reportUnmappable(reader, before);
                return false;
            }
            return failWith(reader, "the library cannot convert from " + srcName_ + " to " + dstName_ +
                                        " (status " + std::to_string(st) + ")");
        }
        if (atEnd && reader.size() == 0) break;
    }
    if (!flush()) return failWith(reader, output_.error());
    progress_.update(reader.input(), true);
    progress_.finish();
    return true;
}

bool Converter::finish() {
    for (;;) {
        int st = cconvTermConvert(&ctx_);
        if (st != CCONV_OUTPUT_FULL) break;
        if (ctx_.outputPos == 0) {
            if (out_.size() >= kMaxOutput) return false;
            out_.resize(out_.size() * 2);
            ctx_.output = out_.data();
            ctx_.outputSize = std::int32_t(out_.size());
        } else if (!flush()) {
            return false;
        }
    }
    return flush();
}

}  // namespace cli
