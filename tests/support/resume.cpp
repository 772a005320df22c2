/*
 * Plays the host's part around a resumable converter: it hands over input in pieces, empties small
 * output blocks and reacts to each status until the conversion ends. Driver owns the context copy
 * and the current blocks, while convert() holds the protocol loop and collects a Run.
 * expectResumable() takes one roomy run as the reference and compares runs at many piece and room
 * sizes with it. Positions are reported as offsets in the whole text, so that runs cut differently
 * can be compared.
 */
#include "resume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace resume {

namespace {

// Far more calls than any small test text needs; reaching it means a loop.
constexpr long kMaxCalls = 200000;

class Driver {
public:
    // Works on its own copy of the record, so one bound context can start many runs. The text is
    // held by reference and must outlive the Driver. A piece of 0 means the whole text, and a room
    // of 0 becomes 1.
    Driver(const CconvContext &bound, const std::string &text, std::size_t piece, std::size_t room)
        : ctx_(bound), text_(text), piece_(piece ? piece : text.size()), room_(room ? room : 1) {
        if (piece_ == 0) piece_ = 1;
        avail_ = std::min(piece_, text_.size());
        feedFrom(0);
        freshOutput();
    }

    CconvContext &ctx() { return ctx_; }
    bool moreInput() const { return avail_ < text_.size(); }
    // inputPos counts from the start of the current block; adding base_ gives the place in the
    // whole text.
    std::size_t offset() const { return base_ + std::size_t(ctx_.inputPos); }

    // Keeps the bytes from `from` on and puts what is available behind them,
    // in a new block of exactly that size.
    void feedFrom(std::size_t from) {
        from = std::min(from, text_.size());
        // A skip may pass the bytes handed over so far. With 3 of 10 bytes given, inputPos 2 and a
        // skip of 2, from is 4, so avail_ moves to 4 and the new block is empty.
        if (from > avail_) avail_ = from;
        base_ = from;
        input_ = std::vector<unsigned char>(text_.begin() + std::ptrdiff_t(from),
                                            text_.begin() + std::ptrdiff_t(avail_));
        ctx_.input = input_.empty() ? nullptr : input_.data();
        ctx_.inputPos = 0;
        ctx_.inputSize = std::int32_t(input_.size());
    }
    void addPiece() {
        avail_ = std::min(avail_ + piece_, text_.size());
        // offset() is evaluated before feedFrom changes base_ and inputPos, so the unread bytes of
        // the old block open the new one. With 4 bytes given, 3 consumed and pieces of 4, the next
        // block holds bytes 3 to 7.
        feedFrom(offset());
    }

    // Takes the output away and gives a new block.
    void drainOutput() {
        std::size_t used = std::size_t(std::max(ctx_.outputPos, 0));
        // The larger room stays for the rest of the run. From room 1, a code of four bytes gets
        // through after two doublings, 1 to 2 to 4.
        if (used == 0) room_ *= 2;  // the pending code does not fit at all
        output_.append(reinterpret_cast<const char *>(outBlock_.data()), used);
        freshOutput();
    }
    // Collects the bytes still in the block at the end of a run. Resetting outputPos keeps a
    // second call from appending them again.
    std::string takeOutput() {
        std::size_t used = std::size_t(std::max(ctx_.outputPos, 0));
        output_.append(reinterpret_cast<const char *>(outBlock_.data()), used);
        ctx_.outputPos = 0;
        return output_;
    }

private:
    void freshOutput() {
        outBlock_ = std::vector<unsigned char>(room_);
        ctx_.output = outBlock_.data();
        ctx_.outputPos = 0;
        ctx_.outputSize = std::int32_t(room_);
    }

    CconvContext ctx_;
    const std::string &text_;
    std::size_t piece_;
    std::size_t room_;
    std::size_t avail_ = 0;  // bytes of text handed over so far
    std::size_t base_ = 0;   // offset in text of input_[0]
    std::vector<unsigned char> input_;
    std::vector<unsigned char> outBlock_;
    std::string output_;
};

std::string describe(const Run &r) {
    std::string s = "status " + std::to_string(r.status) + ", final " + std::to_string(r.termStatus) +
                    ", decoded " + std::to_string(r.decodedCount) + ", written " +
                    std::to_string(r.writtenCount) + ", events [";
    for (const Event &e : r.events)
        s += " " + std::to_string(e.status) + "@" + std::to_string(e.inputOffset);
    s += " ], output [" + hexBytes(r.output) + "]";
    if (r.stuck) s += ", STUCK";
    return s;
}

}  // namespace

std::string hexBytes(const std::string &bytes) {
    std::string s;
    char buf[4];
    for (unsigned char b : bytes) {
        // The loop variable is an unsigned char, so a byte such as 81 prints as two digits and is
        // not sign-extended. Two digits and the terminator fit in buf.
        std::snprintf(buf, sizeof buf, "%02X", b);
        if (!s.empty()) s += ' ';
        s += buf;
    }
    return s;
}

Run convert(const CconvContext &bound, const Host &host, const std::string &text,
            std::size_t pieceSize, std::size_t outputRoom) {
    Driver d(bound, text, pieceSize, outputRoom);
    Run run;
    long calls = 0;
    std::size_t finalAt = std::size_t(-1);  // where the last final piece was given
    // When the first piece already holds the whole text, no later addPiece() would set the final
    // status.
    if (host.lastPieceFinal && !d.moreInput()) d.ctx().status = CCONV_FINAL;
    for (;;) {
        // The count runs on into the final-call loop below, so both share one limit.
        if (++calls > kMaxCalls) {
            run.stuck = true;
            break;
        }
        int s = host.convert(&d.ctx());
        run.status = s;
        if (s == CCONV_OUTPUT_FULL) {
            d.drainOutput();
        } else if (s == CCONV_DONE || s == CCONV_NEED_INPUT) {
            if (d.moreInput()) {
                // Also taken after status 0, which only says that this block is used up.
                d.addPiece();
                if (host.lastPieceFinal && !d.moreInput()) d.ctx().status = CCONV_FINAL;
            } else if (s == CCONV_NEED_INPUT && finalAt != d.offset()) {
                // No more input: give what is left as the final piece, so a
                // character held back for a mark goes as it is.
                finalAt = d.offset();
                d.ctx().status = CCONV_FINAL;
            } else {
                break;  // 0, or a character cut short
            }
        } else if (s == CCONV_UNMAPPABLE) {
            run.events.push_back({s, d.offset()});
        } else if (s == CCONV_INVALID_INPUT) {
            // Recorded before the skip, so the event holds the offset the converter reported.
            run.events.push_back({s, d.offset()});
            if (host.stopOnInvalid) break;
            if (host.invalidSkip) d.feedFrom(d.offset() + host.invalidSkip);
        } else {
            break;
        }
    }
    // The final call is made only after the text was used up or ended inside a character. After a
    // stop on invalid input or another status, termStatus stays -1.
    if (host.term && !run.stuck && (run.status == CCONV_DONE || run.status == CCONV_NEED_INPUT)) {
        for (;;) {
            if (++calls > kMaxCalls) {
                run.stuck = true;
                break;
            }
            run.termStatus = host.term(&d.ctx());
            if (run.termStatus != CCONV_OUTPUT_FULL) break;
            d.drainOutput();
        }
    }
    run.output = d.takeOutput();
    run.decodedCount = d.ctx().decodedCount;
    run.writtenCount = d.ctx().writtenCount;
    return run;
}

Run expectResumable(const CconvContext &bound, const Host &host, const std::string &text) {
    // Every other run is measured against this one, and its output length sets the range of rooms.
    // An empty text skips the loops and returns this run alone.
    Run whole = convert(bound, host, text, 0, 4 * text.size() + 64);
    EXPECT_FALSE(whole.stuck) << "one call: " << describe(whole);
    int failures = 0;
    for (std::size_t piece = 1; piece <= text.size(); ++piece) {
        // For 3 bytes of text and 4 of output this makes 3 * 5 = 15 runs. The largest room leaves
        // one byte spare, the one before it fits exactly.
        for (std::size_t room = 1; room <= whole.output.size() + 1; ++room) {
            Run r = convert(bound, host, text, piece, room);
            bool same = !r.stuck && r.output == whole.output && r.status == whole.status &&
                        r.termStatus == whole.termStatus && r.decodedCount == whole.decodedCount &&
                        r.writtenCount == whole.writtenCount && r.events == whole.events;
            if (same) continue;
            ADD_FAILURE() << "input [" << hexBytes(text) << "] in pieces of " << piece
                          << " bytes, output room " << room << ":\n  got  " << describe(r)
                          << "\n  want " << describe(whole);
            // A handful of examples says enough; the rest would bury them.
            if (++failures == 5) return whole;
        }
    }
    return whole;
}

}  // namespace resume
