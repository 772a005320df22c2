// Fuzz target: encoding detection on arbitrary bytes, from an arbitrary
// position, in a buffer of exactly their size (so that a read past the end
// shows under the sanitizers). The record must come back consistent.
#include <cstdint>
#include <cstring>
#include <vector>

#include "LunZAV43.h"
#include "fuzz_support.h"
#include "shipped_charsets.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    useShippedCharsetsCopy("detect");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in{data, size};
    const unsigned skip = in.byte();
    std::vector<unsigned char> bytes(in.rest().begin(), in.rest().end());
    CconvCheck check{};
    check.input = bytes.empty() ? nullptr : bytes.data();
    check.position = int32_t(bytes.empty() ? 0 : skip % (bytes.size() + 1));
    check.size = int32_t(bytes.size());
    std::memset(check.encodingName, 'x', sizeof check.encodingName);
    const int named = cconvChkEncode(&check);
    fuzz::check(check.position == int32_t(bytes.empty() ? 0 : skip % (bytes.size() + 1)), "position not given back");
    fuzz::check(check.size == int32_t(bytes.size()), "size not given back");
    fuzz::check(std::memchr(check.encodingName, 0, sizeof check.encodingName) != nullptr, "name without its end");
    // A declaration may itself say encoding="unknown": then the call names it (1).
    const bool unknown = std::strcmp(check.encodingName, "unknown") == 0;
    fuzz::check(named == 0 || named == 1, "result");
    if (named == 0) fuzz::check(unknown && check.resultCode == CCONV_RESULT_UNKNOWN, "nothing named but a name");
    else fuzz::check(check.resultCode == 1 || check.resultCode == 4098, "a name without its result code");
    fuzz::check(check.newlineKind >= 0 && check.newlineKind <= 5, "newline kind");
    fuzz::check((check.bigEndian | check.declFound | check.markFound) <= 1 && check.bigEndian >= 0 &&
                    check.declFound >= 0 && check.markFound >= 0,
                "flags");
    return 0;
}
