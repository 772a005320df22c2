// The conversion through the library's exports: fixed-size buffers, the host
// side of the status protocol, and errors that say what and where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "LunZAV43.h"
#include "files.h"
#include "options.h"

namespace cli {

// The bytes of an input not converted yet: a tail carried over from the
// last block, then the block that more() added. A mapped file is read in
// place; anything else is read into a buffer, first the bytes that
// detection already read, then the rest.
class Reader {
public:
    Reader(Input &input, std::vector<unsigned char> prefix, std::size_t skip, std::size_t blockSize);
    const unsigned char *data() const { return data_; }
    std::size_t size() const { return have_; }
    // Adds up to one block after size() bytes; *got is 0 at the end.
    bool more(std::size_t *got, std::string *error);
    // The first n bytes are converted: the rest moves to the front.
    void drop(std::size_t n);
    Input &input() { return input_; }
    std::uint64_t offset() const { return offset_; }  // file offset of data()[0]

private:
    Input &input_;
    std::vector<unsigned char> prefix_;
    std::size_t prefixPos_;
    std::size_t block_;
    std::vector<unsigned char> buffer_;  // unused when mapped
    const unsigned char *data_ = nullptr;
    std::size_t have_ = 0;
    std::uint64_t offset_;
};

class Converter {
public:
    Converter(const Options &opts, Output &output, Progress &progress);
    // Binds the destination; false when the library does not know the name.
    bool bindDestination(const ResolvedName &to);
    // Binds the source of the next input; false when the name is unknown.
    // A byte order given on the command line wins over the name's.
    bool bindSource(const ResolvedName &from);
    // The same with the byte order and mark check decided by the caller.
    bool bindSource(const std::string &charset, bool bigEndian, bool checkMark);
    // Converts one input; false (reported on standard error) when it failed.
    bool convert(Reader &reader);
    // The final call of the encode rule, and the last flush.
    bool finish();
    // With -c: what was dropped so far.
    std::uint64_t droppedUndecodable() const { return undecodable_; }
    std::uint64_t droppedUnencodable() const { return unencodable_; }
    const std::string &destinationName() const { return dstName_; }

private:
    bool flush();
    // stopped: 13, or 23 for a source code that has no character.
    void reportDecodeError(Reader &reader, const CconvContext &before, int stopped);
    static std::string at(const Reader &reader, std::int32_t pos);  // " at offset N" in the file
    void reportUnmappable(Reader &reader, const CconvContext &before);
    int skipUndecodable();
    bool failWith(Reader &reader, const std::string &message);

    const Options &opts_;
    Output &output_;
    Progress &progress_;
    CconvContext ctx_{};
    std::vector<unsigned char> out_;
    std::string srcName_, dstName_;
    std::uint64_t undecodable_ = 0, unencodable_ = 0;
    bool midSkip_ = false;  // the last skip stopped at the end of the buffer
};

}  // namespace cli
