/*
 * LunZAV43: character-code conversion for Japanese and Unicode text.
 *
 * Public C interface. The two caller-owned records cross the library
 * boundary, so their layouts are fixed:
 *   - on 32-bit targets (the Windows DLL) exactly as below: CconvContext
 *     1228 bytes, ConvertOptions 288, SourceOptions 12, CconvCheck 292,
 *     every offset checked at compile time;
 *   - on 64-bit targets the records hold the same fields in the same order
 *     with the platform's natural alignment (pointers take 8 bytes), so the
 *     sizes and the offsets after the first pointer differ.
 *
 * Every call reports through the record it is given; the status numbers
 * below are the language between host and library.
 */
#ifndef LUNZAV43_H
#define LUNZAV43_H

#include <stddef.h>
#include <stdint.h>

/* LUNZAV43_VERSION_MAJOR, _MINOR, _PATCH, _STRING and _NUM of this header. */
#include "LunZAV43Version.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define CCONV_CALL __cdecl
#else
#define CCONV_CALL
#endif

#if defined(LUNZAV43_BUILD) && !defined(_WIN32)
#define CCONV_EXPORT __attribute__((visibility("default")))
#else
#define CCONV_EXPORT
#endif

/* Status numbers: the field `status` and every conversion call's result. */
enum CconvStatus {
    CCONV_DONE = 0,            /* input used up, call succeeded, final call finished */
    CCONV_FAILURE = 1,         /* name not found, no rule bound, multi-unit write failed */
    CCONV_DECODED = 11,        /* a character was decoded and waits to be encoded */
    CCONV_NEED_INPUT = 12,     /* input ends inside a character, or on one that a mark may
                                  join: keep the tail, add more (see "The end of the input") */
    CCONV_INVALID_INPUT = 13,  /* the bytes at inputPos cannot be decoded */
    CCONV_WRITTEN = 21,        /* ready for the next character */
    CCONV_OUTPUT_FULL = 22,    /* a code waits to be written: empty the output, call again */
    CCONV_UNMAPPABLE = 23,     /* the character has no code in the destination */
    CCONV_FINAL = 31           /* final call in progress (set by cconvTermConvert); set by
                                  the host before cconvConvert: no input follows this piece */
};

/* Line end written when foldNewlines is set (also CconvCheck.newlineKind). */
enum CconvNewline {
    CCONV_NEWLINE_NONE = 0,
    CCONV_NEWLINE_CRLF = 1,
    CCONV_NEWLINE_CR = 2,
    CCONV_NEWLINE_LF = 3,
    CCONV_NEWLINE_LS = 4,      /* U+2028 */
    CCONV_NEWLINE_PS = 5       /* U+2029 */
};

/* CconvCheck.resultCode */
enum CconvResultCode {
    CCONV_RESULT_UNKNOWN = 0,
    CCONV_RESULT_NAMED = 1,
    CCONV_RESULT_WIDE_UNICODE = 4098   /* UTF-16, ISO-10646-UCS-4, ISO-10646-UCS-2 */
};

#define CCONV_NAME_SIZE 260

/* cconvChkEncode scores the encoding and counts line ends over at most this
   many bytes from position on; a host that detects from a prefix of its
   input needs no longer one. */
#define CCONV_DETECT_WINDOW 2048

struct Charset;     /* opaque to the host */
struct CodecEntry;  /* opaque to the host */

/* Options for the destination side, given to cconvInitConvert. */
typedef struct ConvertOptions {
    int32_t dstBigEndian;        /* multi-byte units most significant byte first */
    int32_t dstWriteMark;        /* Unicode rules write a byte-order mark, then clear this */
    int32_t substitute;          /* replace characters the destination lacks */
    uint16_t narrowSubstitute;   /* code point for characters whose source code <= 255 */
    uint16_t wideSubstitute;     /* code point for characters whose source code > 255 */
    char language[CCONV_NAME_SIZE]; /* default language tag */
    int32_t foldNewlines;        /* normalise line ends to newlineForm */
    int32_t newlineForm;         /* CconvNewline; any other value writes CR LF */
    int32_t referenceMode;       /* UCS-2 output: 0 off, 1 &#xHEX;, other &#DEC; */
} ConvertOptions;

/* Options for the source side, given to cconvChgCharset. */
typedef struct SourceOptions {
    int32_t srcBigEndian;        /* multi-byte units read most significant byte first */
    int32_t srcCheckMark;        /* Unicode rules look for a byte-order mark once */
    int32_t srcSkipInvalid;      /* skip undecodable bytes instead of stopping */
} SourceOptions;

/* The conversion record, owned by the host and passed to every call. */
typedef struct CconvContext {
    const unsigned char *input;  /* host */
    int32_t inputPos;            /* advanced by the decode rules */
    int32_t inputSize;           /* offset just past the last input byte (host) */
    int32_t decodedCount;
    unsigned char *output;       /* host */
    int32_t outputPos;           /* advanced by the writers */
    int32_t outputSize;          /* capacity of output (host) */
    int32_t writtenCount;
    int32_t status;              /* CconvStatus */
    int32_t srcCharsetId;
    const struct Charset *srcCharset;
    const struct CodecEntry *decodeRule;
    int32_t srcSetId;
    uint16_t srcSetKind;
    int32_t inputDesignation;
    int32_t dstCharsetId;
    const struct Charset *dstCharset;
    const struct CodecEntry *encodeRule;
    int32_t dstSetId;
    uint16_t dstSetKind;
    int32_t outputDesignation;
    int32_t outputState;
    uint32_t rawValue;
    uint32_t srcCode;
    uint32_t codePoint;
    uint32_t dstCode;
    uint16_t dstWidth;
    uint16_t dstSequenceSize;
    uint32_t prevRawValue;
    uint32_t secondCodePoint;
    char defaultLanguage[CCONV_NAME_SIZE];
    char writtenLanguage[CCONV_NAME_SIZE];
    char currentLanguage[CCONV_NAME_SIZE];
    int32_t srcBigEndian;        /* SourceOptions word 0 */
    int32_t srcCheckMark;        /* SourceOptions word 1 */
    int32_t srcSkipInvalid;      /* SourceOptions word 2 */
    ConvertOptions options;
    int32_t narrowSubstSetId;
    uint16_t narrowSubstSetKind;
    uint32_t narrowSubstCode;
    uint16_t narrowSubstWidth;
    int32_t wideSubstSetId;
    uint16_t wideSubstSetKind;
    uint32_t wideSubstCode;
    uint16_t wideSubstWidth;
} CconvContext;

/* The detection record, owned by the host. */
typedef struct CconvCheck {
    const unsigned char *input;  /* in */
    int32_t position;            /* in; given back unchanged */
    int32_t size;                /* in; given back unchanged */
    char encodingName[CCONV_NAME_SIZE]; /* out */
    int32_t declFound;           /* out */
    int32_t markFound;           /* out */
    int32_t bigEndian;           /* out */
    int32_t newlineKind;         /* out: CconvNewline */
    int32_t resultCode;          /* out: CconvResultCode */
} CconvCheck;

/*
 * The end of the input. cconvConvert cannot tell a text's last piece from one
 * that more input follows, and one character can depend on the next: a JIS X
 * 0213 base read from UTF-8, UTF-16 or UCS-4 (U+304B, U+00E6, ...) and a
 * combining mark after it (U+309A, U+0300, ...) are one character, one code
 * in shift_jis-2004, euc-jis-2004 and iso-2022-jp-2004. So when the input
 * ends on such a base, cconvConvert returns 12 and consumes nothing, as for a
 * character cut short, with the base in codePoint as a hint. The host then:
 *   - with more input: keeps the bytes from inputPos on, puts the next piece
 *     behind them and calls again, as after any 12;
 *   - with no more input: sets status to CCONV_FINAL (31) and calls
 *     cconvConvert again. That call reads its input as the final piece, so
 *     the base goes as it is. A 12 from it with inputPos unchanged means the
 *     text ends inside a character. After a 22 the host calls again with 22
 *     as always, and answers a 12 from that call with 31 again.
 * A host may as well set 31, instead of leaving 0 or 12, on the call that
 * hands over its last piece (never instead of 11 or 22: a character waits).
 * cconvTermConvert reads no input (a host may have let it go): a base still
 * held back then is not written, as a character cut short is not.
 */

/*
 * The calls. Common to all of them:
 *   - Memory: the library allocates nothing that the host must free. The
 *     records (CconvContext, CconvCheck, the option blocks) and every buffer
 *     they point to belong to the host, which keeps them alive for as long as
 *     it uses the record; the library keeps no pointer to them between calls.
 *     The Charset and CodecEntry records that a bound context points to, and
 *     the text that ZAV_getCharsetPath returns, belong to the library and live
 *     until it is unloaded.
 *   - Records: a CconvContext starts all zero (memset or = {0}) before the
 *     first cconvInitConvert. Names are NUL-terminated, at most 259 bytes, and
 *     compared ignoring ASCII case.
 *   - Threads: every call may run on any thread. Loading the charset
 *     directory is done once per process under a lock that all threads and
 *     processes share; what is loaded is then only read. A CconvContext or
 *     CconvCheck is used by one thread at a time; different records may be
 *     used on different threads at once.
 *   - The charset directory, chosen once per process at the first call that
 *     needs it (cconvInitConvert, cconvLoadRule, cconvChkEncode), the first
 *     that applies of:
 *       1. the directory given to ZAV_setCharsetPath before that;
 *       2. the environment variable LUNZAV43_CHARSET_DIR;
 *       3. base2/ in the folder of the library's real file (links resolved):
 *          the build tree, and the Windows layout of the DLL;
 *       4. the installed charset directory relative to that folder:
 *          ../share/LunZAV43/base2/ for a library in PREFIX/lib (Linux).
 *     With none of them found, 3 is used, and conversions fail with status 1.
 *   - Caches: the first load of a mapping table writes a .cmp cache beside
 *     it; in a folder that the user cannot write, the cache goes to
 *     $XDG_CACHE_HOME/LunZAV43/ (else ~/.cache/LunZAV43/; on Windows
 *     %LOCALAPPDATA%\LunZAV43\). A cache that cannot be written anywhere
 *     costs only time: the table is read from its text file again.
 */

/* The charset directory in use: the text that ZAV_setCharsetPath stored or
 * the default chosen (see above), "" before either. The library owns the
 * text; it never changes once it is not empty. Thread-safe. */
CCONV_EXPORT const char *CCONV_CALL ZAV_getCharsetPath(void);

/* Sets the charset directory for the rest of the process; the library copies
 * path (at most 259 bytes). Call it before the first conversion, loading or
 * detection call. Returns 1 when stored and for a null or empty path (which
 * changes nothing), 0 when a directory was already set or chosen: the first
 * one stays. Thread-safe. */
CCONV_EXPORT int CCONV_CALL ZAV_setCharsetPath(const char *path);

/* Reads the rule files ("*.xml") of the charset directory, once per process;
 * cconvInitConvert and cconvChkEncode call it themselves. Returns 1 when
 * charsets are loaded, 0 when the directory gave none. Thread-safe. */
CCONV_EXPORT int CCONV_CALL cconvLoadRule(void);

/* Starts a conversion to the charset dstName: clears the conversion state of
 * ctx (from status on, keeping the host's buffers and source options),
 * copies *opts (null: all zero) and loads the destination's tables; opts and
 * dstName are only read during the call. Returns, and leaves in ctx->status,
 * 0 when bound and 1 when no charset has that name (or ctx is null). Call
 * cconvChgCharset next. One thread at a time per ctx. */
CCONV_EXPORT int CCONV_CALL cconvInitConvert(CconvContext *ctx, const ConvertOptions *opts,
                                             const char *dstName);

/* Ends a conversion: gives the destination's rule its final call, in which a
 * stateful encoding (ISO-2022-JP) writes what it still owes, such as the
 * escape back to ASCII, at ctx->output + outputPos. Reads no input. Returns
 * the status it leaves: 0 done (or no destination bound), 22 when the output
 * had no room (empty it and call again), 1 when the output fields are not
 * valid. Frees nothing: ctx may be started again with cconvInitConvert. One
 * thread at a time per ctx. */
CCONV_EXPORT int CCONV_CALL cconvTermConvert(CconvContext *ctx);

/* Binds the source charset srcName to a context that cconvInitConvert
 * prepared, with *opts (null: all zero; both only read during the call); may
 * be called again to change the source between pieces. Loads the source's
 * tables. Returns, and leaves in ctx->status, 0 when bound and 1 when no
 * charset has that name. One thread at a time per ctx. */
CCONV_EXPORT int CCONV_CALL cconvChgCharset(CconvContext *ctx, const SourceOptions *opts,
                                            const char *srcName);

/* Converts ctx->input from inputPos to inputSize into ctx->output from
 * outputPos to outputSize, advancing both positions, until one of: 0 the
 * input is used up; 12 it ends inside a character (see "The end of the
 * input"); 13 the bytes at inputPos cannot be decoded (skip them or stop);
 * 22 the output is full (empty it, set outputPos, call again with status 22);
 * 23 the character in codePoint has no code in the destination and no
 * substitute was asked for (or the destination lacks that too); 1 no
 * charsets bound or the buffer fields are out of range. Returns that status
 * and leaves it in ctx->status, which the host leaves as it is between calls
 * (or sets to 31 for the final piece). The buffers stay the host's; the
 * library writes only output[outputPos, outputSize). One thread at a time
 * per ctx.
 * Runs of plain characters go through flat tables derived from the charsets;
 * the result is the same as with the per-character rules alone, record and
 * output. The environment variable LUNZAV43_BULK=0, read once when the
 * library is loaded, turns that path off (LUNZAV43_BULK=scalar: no SIMD;
 * LUNZAV43_BULK=ssse3: no AVX2). */
CCONV_EXPORT int CCONV_CALL cconvConvert(CconvContext *ctx);

/* Guesses the encoding of check->input from position to size: byte-order
 * marks, an XML declaration, then scoring over at most CCONV_DETECT_WINDOW
 * bytes. Fills the out fields of *check (encodingName, the flags, byte order,
 * newlineKind, resultCode) and reads nothing past size. Returns 1 when it
 * named an encoding, 0 otherwise (encodingName then empty). Thread-safe for
 * different records. */
CCONV_EXPORT int CCONV_CALL cconvChkEncode(CconvCheck *check);

#if UINTPTR_MAX == 0xFFFFFFFFu
/* 32-bit layout checks */
#if defined(__cplusplus)
#define CCONV_ASSERT_OFFSET(type, field, off) \
    static_assert(offsetof(type, field) == (off), #type "." #field " offset")
#define CCONV_ASSERT_SIZE(type, size) static_assert(sizeof(type) == (size), #type " size")
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CCONV_ASSERT_OFFSET(type, field, off) \
    _Static_assert(offsetof(type, field) == (off), #type "." #field " offset")
#define CCONV_ASSERT_SIZE(type, size) _Static_assert(sizeof(type) == (size), #type " size")
#else
/* C99: an array of negative size fails to compile. */
#define CCONV_ASSERT_OFFSET(type, field, off) \
    typedef char cconv_offset_##type##_##field[offsetof(type, field) == (off) ? 1 : -1]
#define CCONV_ASSERT_SIZE(type, size) typedef char cconv_size_##type[sizeof(type) == (size) ? 1 : -1]
#endif
CCONV_ASSERT_SIZE(ConvertOptions, 288);
CCONV_ASSERT_OFFSET(ConvertOptions, dstBigEndian, 0);
CCONV_ASSERT_OFFSET(ConvertOptions, dstWriteMark, 4);
CCONV_ASSERT_OFFSET(ConvertOptions, substitute, 8);
CCONV_ASSERT_OFFSET(ConvertOptions, narrowSubstitute, 12);
CCONV_ASSERT_OFFSET(ConvertOptions, wideSubstitute, 14);
CCONV_ASSERT_OFFSET(ConvertOptions, language, 16);
CCONV_ASSERT_OFFSET(ConvertOptions, foldNewlines, 276);
CCONV_ASSERT_OFFSET(ConvertOptions, newlineForm, 280);
CCONV_ASSERT_OFFSET(ConvertOptions, referenceMode, 284);
CCONV_ASSERT_SIZE(SourceOptions, 12);
CCONV_ASSERT_SIZE(CconvContext, 1228);
CCONV_ASSERT_OFFSET(CconvContext, input, 0);
CCONV_ASSERT_OFFSET(CconvContext, inputPos, 4);
CCONV_ASSERT_OFFSET(CconvContext, inputSize, 8);
CCONV_ASSERT_OFFSET(CconvContext, decodedCount, 12);
CCONV_ASSERT_OFFSET(CconvContext, output, 16);
CCONV_ASSERT_OFFSET(CconvContext, outputPos, 20);
CCONV_ASSERT_OFFSET(CconvContext, outputSize, 24);
CCONV_ASSERT_OFFSET(CconvContext, writtenCount, 28);
CCONV_ASSERT_OFFSET(CconvContext, status, 32);
CCONV_ASSERT_OFFSET(CconvContext, srcCharsetId, 36);
CCONV_ASSERT_OFFSET(CconvContext, srcCharset, 40);
CCONV_ASSERT_OFFSET(CconvContext, decodeRule, 44);
CCONV_ASSERT_OFFSET(CconvContext, srcSetId, 48);
CCONV_ASSERT_OFFSET(CconvContext, srcSetKind, 52);
CCONV_ASSERT_OFFSET(CconvContext, inputDesignation, 56);
CCONV_ASSERT_OFFSET(CconvContext, dstCharsetId, 60);
CCONV_ASSERT_OFFSET(CconvContext, dstCharset, 64);
CCONV_ASSERT_OFFSET(CconvContext, encodeRule, 68);
CCONV_ASSERT_OFFSET(CconvContext, dstSetId, 72);
CCONV_ASSERT_OFFSET(CconvContext, dstSetKind, 76);
CCONV_ASSERT_OFFSET(CconvContext, outputDesignation, 80);
CCONV_ASSERT_OFFSET(CconvContext, outputState, 84);
CCONV_ASSERT_OFFSET(CconvContext, rawValue, 88);
CCONV_ASSERT_OFFSET(CconvContext, srcCode, 92);
CCONV_ASSERT_OFFSET(CconvContext, codePoint, 96);
CCONV_ASSERT_OFFSET(CconvContext, dstCode, 100);
CCONV_ASSERT_OFFSET(CconvContext, dstWidth, 104);
CCONV_ASSERT_OFFSET(CconvContext, dstSequenceSize, 106);
CCONV_ASSERT_OFFSET(CconvContext, prevRawValue, 108);
CCONV_ASSERT_OFFSET(CconvContext, secondCodePoint, 112);
CCONV_ASSERT_OFFSET(CconvContext, defaultLanguage, 116);
CCONV_ASSERT_OFFSET(CconvContext, writtenLanguage, 376);
CCONV_ASSERT_OFFSET(CconvContext, currentLanguage, 636);
CCONV_ASSERT_OFFSET(CconvContext, srcBigEndian, 896);
CCONV_ASSERT_OFFSET(CconvContext, srcCheckMark, 900);
CCONV_ASSERT_OFFSET(CconvContext, srcSkipInvalid, 904);
CCONV_ASSERT_OFFSET(CconvContext, options, 908);
CCONV_ASSERT_OFFSET(CconvContext, narrowSubstSetId, 1196);
CCONV_ASSERT_OFFSET(CconvContext, narrowSubstSetKind, 1200);
CCONV_ASSERT_OFFSET(CconvContext, narrowSubstCode, 1204);
CCONV_ASSERT_OFFSET(CconvContext, narrowSubstWidth, 1208);
CCONV_ASSERT_OFFSET(CconvContext, wideSubstSetId, 1212);
CCONV_ASSERT_OFFSET(CconvContext, wideSubstSetKind, 1216);
CCONV_ASSERT_OFFSET(CconvContext, wideSubstCode, 1220);
CCONV_ASSERT_OFFSET(CconvContext, wideSubstWidth, 1224);
CCONV_ASSERT_SIZE(CconvCheck, 292);
CCONV_ASSERT_OFFSET(CconvCheck, input, 0);
CCONV_ASSERT_OFFSET(CconvCheck, position, 4);
CCONV_ASSERT_OFFSET(CconvCheck, size, 8);
CCONV_ASSERT_OFFSET(CconvCheck, encodingName, 12);
CCONV_ASSERT_OFFSET(CconvCheck, declFound, 272);
CCONV_ASSERT_OFFSET(CconvCheck, markFound, 276);
CCONV_ASSERT_OFFSET(CconvCheck, bigEndian, 280);
CCONV_ASSERT_OFFSET(CconvCheck, newlineKind, 284);
CCONV_ASSERT_OFFSET(CconvCheck, resultCode, 288);
#undef CCONV_ASSERT_OFFSET
#undef CCONV_ASSERT_SIZE
#endif

#ifdef __cplusplus
}
#endif

#endif /* LUNZAV43_H */
