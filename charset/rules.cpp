#include "charset/rules.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "charset/store.h"
#include "core/messages.h"
#include "platform/path.h"

namespace {

// Set once the directory scan has run, whatever it found; tested before and
// after the lock is taken, so that later calls never lock.
std::atomic<int> rulesLoaded{0};
int gRuleFileCount;
// Keeps threads of this process apart when the process-wide lock is missing.
std::mutex gUnguardedScan;

constexpr const char *kRulePattern = "*.xml";

// Whether a rule name is in the codec table, which lives in a layer above.
int (*gRuleKnown)(const char *name) = nullptr;

// Code-set files are named by many rule files: during the scan each is read
// and normalised once, and every later opening takes a copy of it.
struct OpenedFile {
    char name[kNameSize];
    std::int32_t defaultEncoding, defaultBigEndian;
    XmlDocument doc;
};

struct OpenedFiles {
    OpenedFile *files = nullptr;
    std::size_t count = 0, room = 0;

    ~OpenedFiles() {
        for (std::size_t i = 0; i < count; ++i) xmlClose(&files[i].doc);
        std::free(files);
    }
    const XmlDocument *find(const char *name, std::int32_t encoding, std::int32_t bigEndian) const {
        for (std::size_t i = 0; i < count; ++i)
            if (files[i].defaultEncoding == encoding && files[i].defaultBigEndian == bigEndian &&
                std::strcmp(files[i].name, name) == 0)
                return &files[i].doc;
        return nullptr;
    }
    // Keeps a copy of doc; without memory the file is only read again later.
    void keep(const char *name, std::int32_t encoding, std::int32_t bigEndian, const XmlDocument *doc) {
        if (count == room) {
            const std::size_t grown = room ? room * 2 : 16;
            auto *more = static_cast<OpenedFile *>(std::realloc(files, grown * sizeof(OpenedFile)));
            if (!more) return;
            files = more;
            room = grown;
        }
        OpenedFile &f = files[count];
        if (!xmlCopy(doc, &f.doc)) return;
        copyName(f.name, name);
        f.defaultEncoding = encoding;
        f.defaultBigEndian = bigEndian;
        ++count;
    }
};

// Set while the directory scan runs (under the scan's lock), else null.
OpenedFiles *gOpenedFiles = nullptr;

int openCodeSetFile(const char *file, std::int32_t encoding, std::int32_t bigEndian, XmlDocument *doc) {
    if (gOpenedFiles)
        if (const XmlDocument *kept = gOpenedFiles->find(file, encoding, bigEndian)) return xmlCopy(kept, doc);
    if (!xmlOpen(file, encoding, bigEndian, doc)) return 0;
    if (gOpenedFiles) gOpenedFiles->keep(file, encoding, bigEndian, doc);
    return 1;
}

// Closes a document on every path out of a function.
struct DocumentGuard {
    XmlDocument *doc;
    ~DocumentGuard() { xmlClose(doc); }
};

// A message about the file of doc, at the line of position pos (0: the file).
#define ZAV_REPORT(doc, pos, ...) loadMessageAddf((doc)->path, (pos) ? xmlLineOf((doc), (pos)) : 0, __VA_ARGS__)

// Content range of an element, searched from a given cursor.
struct Element {
    std::int32_t start = 0, end = 0;
};

bool findElement(XmlDocument *doc, std::int32_t from, const char *name, Element *e) {
    doc->cursor = from;
    return xmlFindElement(doc, name, &e->start, &e->end) != 0;
}

// The content end of the last "range" element from `from` on, or from itself.
std::int32_t skipRanges(XmlDocument *doc, std::int32_t from) {
    Element range;
    while (findElement(doc, from, "range", &range)) from = range.end;
    return from;
}

// The decimal "bytenum=" of an element's content; 2 without one.
std::uint16_t byteNumOf(XmlDocument *doc, const Element &e) {
    char text[kNameSize];
    if (!xmlAttrValue(doc, e.start, e.end, "bytenum=", text, sizeof text)) return 2;
    return static_cast<std::uint16_t>(xmlDecimalNumber(text));
}

// The double-quoted value after the first `attr` from `from` on (which may
// lie beyond the element that holds from).
bool quotedAfterAttr(XmlDocument *doc, std::int32_t from, const char *attr, char *out, std::int32_t *past) {
    doc->cursor = from;
    std::int32_t pos = xmlFind(doc, attr);
    if (!pos) return false;
    xmlQuotedAfter(doc, pos, out, kNameSize);
    if (past) *past = pos;
    return true;
}

// A set registered under the id of `fresh` wins: fresh is then freed.
// Returns the id, or 0 when registering failed (fresh is freed then too).
std::int32_t registerSet(CodeSet *fresh) {
    std::int32_t id = fresh->id;
    if (findById<CodeSet>(ruleStore().codeSets, id)) {
        codeSetFree(fresh);
        return id;
    }
    if (!ruleStoreAddCodeSet(fresh)) {
        codeSetFree(fresh);
        return 0;
    }
    return id;
}

bool charsetKnown(std::int32_t id) { return findById<Charset>(ruleStore().charsets, id) != nullptr; }

// Base and difference sets share the reading of their files but for the
// element names and where "defined" and "srtable" are looked for.
struct SetVocabulary {
    const char *top;   // "subseta", "subsetb"
    const char *code;  // "code", "codeb"
    std::uint16_t kind;
};

CodeSet *readSubset(XmlDocument *rule, std::int32_t from, std::int32_t to, const SetVocabulary &v) {
    XmlDocument doc;
    if (!openEntityFile(rule, from, to, &doc)) return nullptr;
    DocumentGuard guard{&doc};
    Element top, name, lang, code;
    const char *missing = !findElement(&doc, 0, v.top, &top)                 ? v.top
                          : !findElement(&doc, top.start, "name", &name)     ? "name"
                          : !findElement(&doc, name.end, "lang", &lang)      ? "lang"
                          : !findElement(&doc, lang.end, v.code, &code)      ? v.code
                                                                             : nullptr;
    if (missing) {
        ZAV_REPORT(&doc, 0, "no <%s> where the code-set file needs one", missing);
        return nullptr;
    }
    char setName[kNameSize], domain[kNameSize], basedOn[kNameSize] = {};
    xmlText(&doc, name.start, name.end, setName, sizeof setName);
    xmlAttrValue(&doc, lang.start, lang.end, "domain=", domain, sizeof domain);
    std::uint16_t byteNum = byteNumOf(&doc, code);
    if (v.kind == kKindDiff) quotedAfterAttr(&doc, code.start, "basedon=", basedOn, nullptr);
    if (v.kind == kKindDiff && charsetIdOfCopy(basedOn) == charsetIdOfCopy(setName)) {
        ZAV_REPORT(&doc, code.start, "the difference set %s is based on itself", setName);
        return nullptr;
    }

    CodeSet *set = codeSetNew(setName, v.kind, byteNum);
    if (!set) return nullptr;
    std::int32_t definedFrom = v.kind == kKindBase ? skipRanges(&doc, code.start) : code.start;
    std::int32_t tableFrom = v.kind == kKindBase ? definedFrom : code.end;
    Element defined, srtable;
    if (findElement(&doc, definedFrom, "defined", &defined)) {
        if (!readDefined(&doc, defined.start, defined.end, set->defined)) {
            codeSetFree(set);
            return nullptr;
        }
        tableFrom = defined.end;
    }
    if (findElement(&doc, tableFrom, "srtable", &srtable) &&
        !bindTableFile(rule, &doc, srtable.start, srtable.end, set->toUnicode, set->fromUnicode)) {
        ZAV_REPORT(&doc, srtable.start, "the table of <srtable> is not declared in %s", rule->path);
        codeSetFree(set);
        return nullptr;
    }
    copyName(set->lang, domain);
    copyName(set->basedOn, basedOn);
    return set;
}

// The base and difference sets of a charset, each with its dsTables entry.
bool readCodeSets(XmlDocument *rule, Charset *charset, std::int32_t *afterSets) {
    std::int32_t pos = 0;
    for (;;) {
        Element base, diff;
        bool haveBase = findElement(rule, pos, "baseset", &base);
        bool haveDiff = findElement(rule, pos, "diffset", &diff);
        if (!haveBase && !haveDiff) break;
        bool isBase = haveBase && (!haveDiff || base.start <= diff.start);
        const Element &el = isBase ? base : diff;
        CodeSet *set = isBase ? readBaseSet(rule, el.start, el.end) : readDiffSet(rule, el.start, el.end);
        if (!set) return false;

        PtrList *tables = ptrListNew();
        if (!tables) {
            codeSetFree(set);
            return false;
        }
        Element ds;
        for (std::int32_t from = el.start; findElement(rule, from, "dstable", &ds) && ds.end < el.end;
             from = ds.end) {
            CodeTable *table = readDsTable(rule, ds.start, ds.end);
            if (!table) continue;  // left out; the charset still loads
            if (!ptrListAppend(tables, table)) {
                codeTableFree(table);
                codeTableListFree(tables);
                codeSetFree(set);
                return false;
            }
        }
        if (!ptrListAppend(charset->dsTables, tables)) {
            codeTableListFree(tables);
            codeSetFree(set);
            return false;
        }
        std::int32_t id = registerSet(set);
        if (!id || !charsetAddCodeSet(charset->codeSets, id)) return false;
        pos = el.end;
    }
    *afterSets = pos;
    return true;
}

int scanDirectory() {
    char pattern[kNameSize];
    if (!copyCharsetDirectory(pattern, sizeof pattern)) return 0;
    std::size_t dirLength = std::strlen(pattern);
    if (!pathAppend(pattern, sizeof pattern, kRulePattern)) return 0;

    FileSearch search;
    int count = 0;
    OpenedFiles opened;
    gOpenedFiles = &opened;
    if (fileSearchOpen(&search, pattern)) {
        while (fileSearchNext(&search)) {
            PathParts entry;
            char path[kNameSize];
            std::memcpy(path, pattern, dirLength);
            path[dirLength] = '\0';
            // A path that would not fit is refused: cut, it names another file.
            if (!pathSplit(search.found, &entry) || !pathAppend(path, sizeof path, entry.fname) ||
                !pathAppend(path, sizeof path, entry.ext))
                continue;
            count += loadRuleFile(path);
        }
    }
    fileSearchClose(&search);
    gOpenedFiles = nullptr;
    return count;
}

}  // namespace

void rulesSetRuleCheck(int (*known)(const char *name)) { gRuleKnown = known; }

void rulesResetForTesting() {
    loadMessagesClear();
    gRuleFileCount = 0;
    rulesLoaded.store(0, std::memory_order_release);
}

int ruleFileCount() { return rulesLoaded.load(std::memory_order_acquire) ? gRuleFileCount : 0; }

int loadRules() {
    if (rulesLoaded.load(std::memory_order_acquire)) return gRuleFileCount > 0;
    // Applying the default takes the lock itself: never inside the scan.
    applyDefaultCharsetDirectory();
    StoreLock lock;
    std::unique_lock<std::mutex> local(gUnguardedScan, std::defer_lock);
    if (!lock.held()) local.lock();
    if (!rulesLoaded.load(std::memory_order_acquire)) {
        gRuleFileCount = scanDirectory();
        rulesLoaded.store(1, std::memory_order_release);
    }
    return gRuleFileCount > 0;
}

int loadRuleFile(const char *path) {
    XmlDocument rule;
    if (!xmlOpen(path, kEncodingUtf16, 0, &rule)) {
        loadMessageAdd(path, 0, "cannot be read: missing, empty, over 1 MiB, or not in UTF-16, UCS-2 or UCS-4");
        return 0;
    }
    DocumentGuard guard{&rule};

    Element charsetEl, nameEl, ruleEl;
    if (!findElement(&rule, 0, "charset", &charsetEl) || !findElement(&rule, charsetEl.start, "name", &nameEl))
        return 0;
    char name[kNameSize];
    xmlText(&rule, nameEl.start, nameEl.end, name, sizeof name);
    std::int32_t id = charsetIdOf(name);  // lowercases name
    if (charsetKnown(id)) return 1;

    char encodeRuleName[kNameSize] = {}, decodeRuleName[kNameSize] = {};
    if (findElement(&rule, nameEl.start, "rule", &ruleEl)) {
        std::int32_t pastEncode = 0;
        if (!quotedAfterAttr(&rule, ruleEl.start, "construle=", encodeRuleName, &pastEncode)) {
            ZAV_REPORT(&rule, ruleEl.start, "<rule> without construle=");
            return 0;
        }
        if (!quotedAfterAttr(&rule, pastEncode, "destrule=", decodeRuleName, nullptr)) {
            ZAV_REPORT(&rule, ruleEl.start, "<rule> without destrule= after construle=");
            return 0;
        }
        // A charset whose rules do not exist could be bound but never convert.
        for (const char *named : {encodeRuleName, decodeRuleName})
            if (gRuleKnown && !gRuleKnown(named)) {
                ZAV_REPORT(&rule, ruleEl.start, "unknown rule \"%s\"", named);
                return 0;
            }
    }
    if (charsetKnown(id)) return 1;
    Charset *charset = charsetNew(name, encodeRuleName, decodeRuleName);
    if (!charset) return 0;

    std::int32_t afterSets = 0;
    if (!readCodeSets(&rule, charset, &afterSets)) {
        ZAV_REPORT(&rule, 0, "a code set cannot be read; %s is not loaded", name);
        charsetFree(charset);
        return 0;
    }
    Element eudc;
    if (findElement(&rule, afterSets, "eudcset", &eudc)) {
        CodeSet *set = readEudcSet(&rule, eudc.start, eudc.end);
        if (!set) ZAV_REPORT(&rule, eudc.start, "the user-defined set cannot be read; %s is not loaded", name);
        std::int32_t setId = set ? registerSet(set) : 0;
        if (!setId || !charsetAddCodeSet(charset->codeSets, setId)) {
            charsetFree(charset);
            return 0;
        }
    }
    if (!ruleStoreAddCharset(charset)) {
        charsetFree(charset);
        return 0;
    }
    return 1;
}

int openEntityFile(XmlDocument *rule, std::int32_t from, std::int32_t to, XmlDocument *doc) {
    std::memset(doc, 0, sizeof *doc);
    char entity[kNameSize], file[kNameSize];
    if (!xmlEntityRef(rule, from, to, entity, sizeof entity)) {
        ZAV_REPORT(rule, from, "a code-set element without an entity reference");
        return 0;
    }
    if (!xmlResolveEntity(rule, entity, file, sizeof file)) {
        ZAV_REPORT(rule, from, "the entity %s is not declared", entity);
        return 0;
    }
    if (!openCodeSetFile(file, rule->encoding, rule->bigEndian, doc)) {
        ZAV_REPORT(rule, from, "the code-set file %s cannot be read", file);
        return 0;
    }
    if (rule->path[0] && std::strcmp(doc->path, rule->path) == 0) {
        ZAV_REPORT(rule, from, "the entity %s refers to the rule file itself", entity);
        xmlClose(doc);
        return 0;
    }
    return 1;
}

CodeSet *readBaseSet(XmlDocument *rule, std::int32_t from, std::int32_t to) {
    return readSubset(rule, from, to, {"subseta", "code", kKindBase});
}

CodeSet *readDiffSet(XmlDocument *rule, std::int32_t from, std::int32_t to) {
    return readSubset(rule, from, to, {"subsetb", "codeb", kKindDiff});
}

CodeSet *readEudcSet(XmlDocument *rule, std::int32_t from, std::int32_t to) {
    XmlDocument doc;
    if (!openEntityFile(rule, from, to, &doc)) return nullptr;
    DocumentGuard guard{&doc};
    Element name, codec, defrange;
    if (!findElement(&doc, 0, "name", &name) || !findElement(&doc, name.end, "codec", &codec)) {
        ZAV_REPORT(&doc, 0, "no <name> and <codec> where the user-defined set needs them");
        return nullptr;
    }
    char setName[kNameSize];
    xmlText(&doc, name.start, name.end, setName, sizeof setName);
    std::uint16_t byteNum = byteNumOf(&doc, codec);
    std::uint16_t start = 0, count = 0;
    if (findElement(&doc, skipRanges(&doc, codec.start), "defrange", &defrange)) {
        char startText[kNameSize], countText[kNameSize];
        if (!quotedAfterAttr(&doc, defrange.start, "start=", startText, nullptr) ||
            !quotedAfterAttr(&doc, defrange.start, "number=", countText, nullptr)) {
            ZAV_REPORT(&doc, defrange.start, "<defrange> needs both start= and number=");
            return nullptr;
        }
        start = xmlHexNumber(startText);
        count = xmlHexNumber(countText);
    }
    CodeSet *set = codeSetNew(setName, kKindUser, byteNum);
    if (!set) return nullptr;
    set->eudcStart = start;
    set->eudcCount = count;
    return set;
}

int readDefined(XmlDocument *doc, std::int32_t from, std::int32_t to, DefinedRanges *ranges) {
    std::uint32_t first = 0, last = 0;
    std::int32_t next = 0;
    for (std::int32_t pos = from; xmlNextHexToken(doc, pos, to, &first, &next); pos = next) {
        last = first;
        // Only a dash right after the code makes a range: "2121 - 7E7E" is two codes.
        if (doc->text[next] == '-' && !xmlNextHexToken(doc, next, to, &last, &next)) break;
        CodeRange *range = codeRangeNew(first, last);
        if (!range || !ptrListAppend(ranges->ranges, range)) {
            delete range;
            return 0;
        }
    }
    return 1;
}

CodeTable *readDsTable(XmlDocument *rule, std::int32_t from, std::int32_t to) {
    std::uint16_t width = 2;
    rule->cursor = from;
    std::int32_t pos = xmlFind(rule, "bytenum=");
    if (pos && pos < to) {
        char text[kNameSize];
        if (!xmlQuotedAfter(rule, pos, text, sizeof text)) return nullptr;
        width = xmlHexNumber(text);
    }
    CodeTable *table = codeTableNew(width, kFromUnicode);
    if (!table) return nullptr;
    if (!bindTableFile(rule, nullptr, from, to, nullptr, table)) {
        codeTableFree(table);
        return nullptr;
    }
    return table;
}

int bindTableFile(XmlDocument *rule, XmlDocument *doc, std::int32_t from, std::int32_t to,
                  CodeTable *first, CodeTable *second) {
    char entity[kNameSize], file[kNameSize];
    if (!xmlEntityRef(doc ? doc : rule, from, to, entity, sizeof entity) ||
        !xmlResolveEntity(rule, entity, file, sizeof file))
        return 0;
    // Table files are read in the encoding of the rule file being loaded,
    // also when the reference stands in a code-set file.
    for (CodeTable *table : {first, second}) {
        if (!table) continue;
        copyName(table->fileName, file);
        table->textEncoding = rule->encoding;
        table->bigEndian = rule->bigEndian;
    }
    return 1;
}
