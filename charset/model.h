// The in-memory charset model: charsets, code sets and the process-wide
// store that owns them (their mapping tables are table/'s). Records are plain structs allocated
// zero-filled; a constructor returns null when memory runs out, having freed
// what it had made, and every destructor accepts null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LunZAV43.h"
#include "core/ids.h"
#include "core/list.h"
#include "core/names.h"
#include "table/code_table.h"

struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};

struct DefinedRanges {
    PtrList *ranges;  // of CodeRange, owned
};

struct CodeSet {
    char name[kNameSize];
    std::int32_t id;
    std::uint16_t kind;
    std::uint16_t byteNum;
    char lang[kNameSize];
    DefinedRanges *defined;
    CodeTable *toUnicode;
    CodeTable *fromUnicode;
    char basedOn[kNameSize];
    std::uint16_t eudcStart;
    std::uint16_t eudcCount;
};

struct Charset {
    char name[kNameSize];
    std::int32_t id;
    char encodeRuleName[kNameSize];  // the "construle=" of the rule file
    char decodeRuleName[kNameSize];  // its "destrule="
    PtrList *codeSets;  // of CodeSet, references into the store
    PtrList *dsTables;  // of PtrList of CodeTable, owned, one per base/diff set
};

// The fixed code-set ids (2001-2011, 3001-3004) that decoders ask for by id
// on every character get a slot of their own.
constexpr std::size_t kFixedSetSlots = 15;

struct RuleStore {
    std::int32_t attachCount;
    PtrList *charsets;  // of Charset, owned
    PtrList *codeSets;  // of CodeSet, owned
    CodeSet *fixedSets[kFixedSetSlots];  // the first set of codeSets with that id
};

// The one store of the process (charset/store.cpp).
RuleStore &ruleStore();

Charset *charsetNew(const char *name, const char *encodeRuleName, const char *decodeRuleName);
void charsetFree(Charset *charset);

CodeSet *codeSetNew(const char *name, std::uint16_t kind, std::uint16_t byteNum);
void codeSetFree(CodeSet *set);

DefinedRanges *definedRangesNew();
void definedRangesFree(DefinedRanges *ranges);
CodeRange *codeRangeNew(std::uint32_t first, std::uint32_t last);

int ruleStoreAddCharset(Charset *charset);
int ruleStoreAddCodeSet(CodeSet *set);
// findById over the store's code sets, without the walk for the fixed ids.
CodeSet *ruleStoreCodeSet(std::int32_t id);
int charsetAddCodeSet(PtrList *charsetCodeSets, std::int32_t id);
void ruleStoreClear();
