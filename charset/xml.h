// The reader of rule and code-set files: a whole file decoded into 32-bit
// units, normalised once (declarations and "--" comments dropped, line ends
// and tabs made spaces, tag starts indexed) and then searched from a cursor.
// Searches return the position just past a match, so 0 means "not found".
// Texts come out as the low 8 bits of each unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset/model.h"

struct XmlDocument {
    std::uint32_t *text;
    std::int32_t unitCount;
    std::int32_t cursor;  // where element and pattern searches start
    std::int32_t encoding;
    std::int32_t bigEndian;
    std::int32_t *tagIndex;  // every "<" and every "/" right before ">", ascending
    std::int32_t tagCount;
    // Where each line of the file ended, as positions in text (ascending), so
    // that a position can be named by its line in messages.
    std::int32_t *lineEnds;
    std::int32_t lineEndCount;
    char path[kNameSize];  // the file read; empty for bytes given directly
};

// The 1-based line of the file that the unit at pos came from.
std::int32_t xmlLineOf(const XmlDocument *doc, std::int32_t pos);

// Opens fileName's name and extension, lowercased, from the charset
// directory; the encoding is detected, else the defaults apply. 1 when the
// document is ready; 0 leaves it empty and owning nothing.
int xmlOpen(const char *fileName, std::int32_t defaultEncoding, std::int32_t defaultBigEndian,
            XmlDocument *doc);
void xmlClose(XmlDocument *doc);
// A copy of an open document that owns its own text (cursor at 0); 0 when
// memory runs out, leaving the copy empty.
int xmlCopy(const XmlDocument *from, XmlDocument *to);

// The detected encoding and byte order of raw file bytes; 0 when undecided.
std::int32_t xmlDetectEncoding(const unsigned char *bytes, std::size_t size, std::int32_t *bigEndian);
// Decodes and normalises raw bytes as xmlOpen does after reading the file.
int xmlOpenBytes(const unsigned char *bytes, std::size_t size, std::int32_t defaultEncoding,
                 std::int32_t defaultBigEndian, XmlDocument *doc);

// Position just past the first occurrence of the ASCII pattern at or after
// the cursor; 0 when there is none.
std::int32_t xmlFind(const XmlDocument *doc, const char *pattern);

// Content range [start, end) of the first element `name` at or after the
// cursor. For a start tag with attributes the content begins with them; an
// empty-element tag ends at its "/>" only when no end tag of name follows.
int xmlFindElement(XmlDocument *doc, const char *name, std::int32_t *start, std::int32_t *end);

// Element texts and values are cut to outSize - 1 characters (259 for the
// model's fields): they are names, and the model cuts names the same way.
void xmlText(const XmlDocument *doc, std::int32_t from, std::int32_t to, char *out, std::size_t outSize);

// The text between the first double quote at or after pos and the next one.
// 0 and an empty out when there is no such pair.
int xmlQuotedAfter(const XmlDocument *doc, std::int32_t pos, char *out, std::size_t outSize);

// The double-quoted value after the first `attr` (such as "bytenum=") inside
// [from, to), quotes included in the range; 0 when either is missing.
int xmlAttrValue(const XmlDocument *doc, std::int32_t from, std::int32_t to, const char *attr,
                 char *out, std::size_t outSize);

// Name of the first entity reference ("&", spaces, name, ";") in [from, to).
int xmlEntityRef(const XmlDocument *doc, std::int32_t from, std::int32_t to, char *out,
                 std::size_t outSize);

// The SYSTEM literal of entity `name`'s declaration. A literal longer than
// outSize - 1 characters is refused: it is a file name, and a cut one names
// another file.
int xmlResolveEntity(const XmlDocument *doc, const char *name, char *out, std::size_t outSize);

// The next run of hexadecimal digits in [from, to) that a non-digit inside
// the range ends: its value (low 32 bits) and the position of that
// non-digit. A run longer than 15 digits stays one token and keeps its last
// 15, which leaves the low 32 bits unchanged.
int xmlNextHexToken(const XmlDocument *doc, std::int32_t from, std::int32_t to, std::uint32_t *value,
                    std::int32_t *next);

// Number texts hold at most 15 characters; a longer text is read from its
// first 15 (so the arithmetic cannot overflow).
constexpr std::size_t kNumberTextMax = 15;
// Leading white space, an optional sign, decimal digits; no digits give 0.
std::int32_t xmlDecimalNumber(const char *text);
// Leading spaces and tabs, hexadecimal digits; the low 16 bits.
std::uint16_t xmlHexNumber(const char *text);
