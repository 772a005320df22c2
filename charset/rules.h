// Rule files and code-set files: the loader that fills the RuleStore with
// charsets and code sets, once per process. Mapping tables are only named
// here; table/code_table.cpp reads them on first use.
#pragma once

#include <cstdint>

#include "charset/model.h"
#include "charset/xml.h"

// Scans the charset directory for rule files once per process, under the
// lock; 1 when at least one loaded. Later calls only report.
int loadRules();

// The test a rule file's construle= and destrule= names must pass (the codec
// table sits in a layer above); a file naming an unknown rule does not load.
void rulesSetRuleCheck(int (*known)(const char *name));

// 1 when the rule file at path (its name and extension count) defines a
// charset, or one of that id is already loaded.
int loadRuleFile(const char *path);

// Opens, as doc, the file named by the first entity reference in [from, to)
// of the rule document, with the rule document's encoding as the default.
int openEntityFile(XmlDocument *rule, std::int32_t from, std::int32_t to, XmlDocument *doc);

// A new code set of kind 1, 2 or 3 from the code-set file referred to in
// [from, to) of the rule document; null when it cannot be built.
CodeSet *readBaseSet(XmlDocument *rule, std::int32_t from, std::int32_t to);
CodeSet *readDiffSet(XmlDocument *rule, std::int32_t from, std::int32_t to);
CodeSet *readEudcSet(XmlDocument *rule, std::int32_t from, std::int32_t to);

// Appends the codes and code ranges of [from, to) in file order; 0 when
// memory runs out.
int readDefined(XmlDocument *doc, std::int32_t from, std::int32_t to, DefinedRanges *ranges);

// An additional Unicode-to-code table from the "dstable" content [from, to).
CodeTable *readDsTable(XmlDocument *rule, std::int32_t from, std::int32_t to);

// Resolves the first entity reference in [from, to) of doc (of the rule
// document when doc is null) in the rule document and names that file, in
// the rule document's encoding, in each given table.
int bindTableFile(XmlDocument *rule, XmlDocument *doc, std::int32_t from, std::int32_t to,
                  CodeTable *first, CodeTable *second);

// The number of rule files that loaded in this process's scan (0 before it).
int ruleFileCount();

// Tests only: forget the scan, as a new process would.
void rulesResetForTesting();
