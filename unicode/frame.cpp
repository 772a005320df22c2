#include <array>
#include <cstring>

#include "charset/model.h"
#include "core/ids.h"
#include "unicode/unicode.h"

namespace {

bool isTagCharacter(std::uint32_t raw) { return raw >= kTagFirst && raw <= kTagCancel; }

// The few bytes of one encoded value: fixed-size copies, because a library
// call per character costs more than the rest of the write.
void putBytes(unsigned char *dst, const unsigned char *bytes, unsigned n) {
    switch (n) {
    case 1: dst[0] = bytes[0]; return;
    case 2: std::memcpy(dst, bytes, 2); return;
    case 3: std::memcpy(dst, bytes, 3); return;
    case 4: std::memcpy(dst, bytes, 4); return;
    default: std::memcpy(dst, bytes, n); return;
    }
}

void deliver(CconvContext *ctx, const CodeSet *set, std::uint32_t raw, std::uint32_t codePoint) {
    ctx->srcSetId = set ? set->id : 0;
    ctx->srcSetKind = set ? set->kind : 0;
    ctx->srcCode = set ? raw : 0;
    ctx->codePoint = codePoint;
    countDecoded(ctx);
    ctx->status = CCONV_DECODED;
}

// Finds the source code set that holds raw and delivers the character;
// false when no set holds it.
bool deliverHeld(CconvContext *ctx, std::uint32_t raw) {
    ctx->rawValue = raw;
    const Charset *charset = ctx->srcCharset;
    const PtrList *sets = charset ? charset->codeSets : nullptr;
    for (std::size_t i = 0; sets && i < sets->count; ++i) {
        const CodeSet *set = ptrListAt<const CodeSet>(sets, i);
        if (!set) continue;
        if (set->kind == kKindUser) {
            if (raw >= set->eudcStart && raw - set->eudcStart < set->eudcCount) {
                deliver(ctx, set, raw, raw - set->eudcStart + 0xE000);
                return true;
            }
            continue;
        }
        // The table only tells membership: the character keeps its own value.
        if (raw < 0x80 || codeTableMap(set->toUnicode, raw) != 0) {
            deliver(ctx, set, raw, raw);
            return true;
        }
    }
    return false;
}

// Delivers U+E0001 or a tag character that no source set holds: it carries
// no text, and the encoders drop it. False for any other character.
bool deliverUnheldTag(CconvContext *ctx, std::uint32_t raw) {
    if (raw != kTagBegin && !isTagCharacter(raw)) return false;
    deliver(ctx, nullptr, raw, 0);
    return true;
}

// Reads the tag that U+E0001 at start begins, one value at a time through the
// form's reader, and delivers the character after it.
void readLanguageTag(CconvContext *ctx, std::int32_t start, UnicodeReader read) {
    std::int32_t afterBegin = ctx->inputPos;
    const std::int32_t counted = ctx->decodedCount;  // tag characters are no text
    // Taken before the first delivery sets a status of its own.
    const bool finalPiece = readingFinalPiece(ctx);
    char tag[kNameSize];
    std::size_t length = 0;
    for (;;) {
        const std::int32_t before = ctx->inputPos;
        UnicodeRead value{ReadStatus::kShort, before, 0, 0};
        if (before < ctx->inputSize) value = read(ctx, before);
        const bool baseWaits = value.status == ReadStatus::kBaseAtEnd && !finalPiece;
        if (value.status == ReadStatus::kShort || baseWaits) {
            // The input ended inside the tag, or on the character after it
            // that a mark may join: read it again once more has come.
            if (baseWaits) ctx->codePoint = value.raw;
            ctx->inputPos = start;
            ctx->status = CCONV_NEED_INPUT;
            return;
        }
        ctx->inputPos = value.end;
        ctx->secondCodePoint = value.mark;
        if (value.status == ReadStatus::kBroken ||
            !(deliverHeld(ctx, value.raw) || deliverUnheldTag(ctx, value.raw))) {
            // Skipping an undecodable tag skips its U+E0001, so the loop moves on.
            ctx->inputPos = ctx->srcSkipInvalid ? afterBegin : start;
            ctx->status = CCONV_INVALID_INPUT;
            return;
        }
        ctx->decodedCount = counted;
        const std::uint32_t raw = value.raw;
        if (raw == kTagBegin) {
            // A tag begun again replaces the one so far, which stays passed
            // over even when the input ends inside the new one.
            start = before;
            afterBegin = ctx->inputPos;
            length = 0;
            continue;
        }
        if (raw >= kTagFirst && raw <= kTagLast) {
            tag[length++] = static_cast<char>(raw & 0xFF);
            if (length == kNameSize) {  // no room for the end of the text: language unchanged
                ctx->status = CCONV_INVALID_INPUT;
                return;
            }
            continue;
        }
        tag[length] = '\0';
        copyName(ctx->currentLanguage, tag);
        if (raw == kTagCancel)
            ctx->status = CCONV_INVALID_INPUT;  // the tag ends without a character
        else
            countDecoded(ctx);
        return;
    }
}

}  // namespace

int unicodeDecodeFrame(CconvContext *ctx, std::span<const ByteOrderMark> marks) {
    if (ctx->inputPos >= ctx->inputSize) {
        ctx->status = CCONV_DONE;
        return 0;
    }
    if (ctx->srcCheckMark) {
        const unsigned char *p = ctx->input + ctx->inputPos;
        const std::int32_t left = inputLeft(ctx);
        bool mayBecomeMark = false;
        const ByteOrderMark *found = nullptr;
        for (const ByteOrderMark &mark : marks) {
            const unsigned n = left < std::int32_t(mark.size) ? unsigned(left) : mark.size;
            if (std::memcmp(p, mark.bytes, n) != 0) continue;
            if (n < mark.size) {
                mayBecomeMark = true;
                continue;
            }
            found = &mark;
            break;
        }
        // Wait only while the bytes there can still be a mark: a short text
        // that cannot start one is read as it is.
        if (!found && mayBecomeMark) {
            ctx->status = CCONV_NEED_INPUT;
            return 0;
        }
        if (found) {
            ctx->inputPos += std::int32_t(found->size);
            if (found->bigEndian >= 0) ctx->srcBigEndian = found->bigEndian;
        }
        ctx->srcCheckMark = 0;
        if (ctx->inputPos >= ctx->inputSize) {
            ctx->status = CCONV_DONE;
            return 0;
        }
    }
    return 1;
}

void rejectCharacter(CconvContext *ctx, std::int32_t start, std::int32_t skipTo) {
    ctx->inputPos = ctx->srcSkipInvalid ? skipTo : start;
    ctx->status = CCONV_INVALID_INPUT;
}

void classifyUnicode(CconvContext *ctx, std::uint32_t raw, std::int32_t start, UnicodeReader read) {
    if (deliverHeld(ctx, raw)) return;
    if (raw == kTagBegin && ctx->srcCharset)
        readLanguageTag(ctx, start, read);
    else if (!deliverUnheldTag(ctx, raw))
        rejectCharacter(ctx, start, ctx->inputPos);
}

int writeUnicodeValue(CconvContext *ctx, ValueEncoder encoder, std::uint32_t value) {
    unsigned char bytes[8];
    unsigned units = 0;
    const unsigned n = encoder(value, ctx->options.dstBigEndian != 0, bytes, &units);
    if (n == 0) {
        ctx->status = CCONV_UNMAPPABLE;
        return 0;
    }
    unsigned char *out = reserveOutput(ctx, n);
    if (!out) return 0;
    putBytes(out, bytes, n);
    commitOutput(ctx, n, units);
    ctx->status = CCONV_WRITTEN;
    return 1;
}

int writePendingMark(CconvContext *ctx, ValueEncoder encoder) {
    if (!ctx->options.dstWriteMark) return 1;
    unsigned char bytes[8];
    unsigned units = 0;
    const unsigned n = encoder(kByteOrderMark, ctx->options.dstBigEndian != 0, bytes, &units);
    unsigned char *out = reserveOutput(ctx, n);
    if (!out) return 0;
    putBytes(out, bytes, n);
    commitOutput(ctx, n, 0);
    ctx->options.dstWriteMark = 0;
    if (ctx->status == CCONV_OUTPUT_FULL) ctx->status = CCONV_DECODED;
    return 1;
}

bool isStrayTagCharacter(const CconvContext *ctx) {
    return ctx->status == CCONV_DECODED && ctx->codePoint == 0 && ctx->srcCode == 0 &&
           isTagCharacter(ctx->rawValue);
}

int languageTagStep(CconvContext *ctx, ValueEncoder encoder) {
    constexpr std::size_t kText = kNameSize - 1;  // the slots hold 259 characters
    if (!ctx->defaultLanguage[0]) return 1;
    if (!ctx->currentLanguage[0]) copyName(ctx->currentLanguage, ctx->defaultLanguage);
    if (std::strncmp(ctx->writtenLanguage, ctx->currentLanguage, kText) == 0) return 1;

    std::array<std::uint32_t, kNameSize + 1> run;
    std::size_t count = 0;
    run[count++] = kTagBegin;
    if (std::strncmp(ctx->currentLanguage, ctx->defaultLanguage, kText) == 0) {
        run[count++] = kTagCancel;  // back to the default: cancel what was written
    } else {
        for (std::size_t i = 0; i < kText && ctx->currentLanguage[i]; ++i)
            run[count++] = 0xE0000 + static_cast<unsigned char>(ctx->currentLanguage[i]);
    }
    // The whole run or nothing: its size first, then one reservation.
    const bool bigEndian = ctx->options.dstBigEndian != 0;
    std::int64_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char bytes[8];
        unsigned units = 0;
        size += encoder(run[i], bigEndian, bytes, &units);
    }
    unsigned char *out = reserveOutput(ctx, size);
    if (!out) return 0;
    unsigned written = 0;
    for (std::size_t i = 0, at = 0; i < count; ++i) {
        unsigned units = 0;
        at += encoder(run[i], bigEndian, out + at, &units);
        written += units;
    }
    commitOutput(ctx, size, written);
    copyName(ctx->writtenLanguage, ctx->currentLanguage);
    return 1;
}

void unicodeEncode(CconvContext *ctx, ValueEncoder encoder, OutputHook hook) {
    if (!writePendingMark(ctx, encoder)) return;
    if (isStrayTagCharacter(ctx)) {
        ctx->status = CCONV_WRITTEN;
        return;
    }
    if (!encodeLookup(ctx)) return;
    if (!languageTagStep(ctx, encoder)) return;
    writeCode(ctx, nullptr, hook);
}
