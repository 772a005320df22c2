// Core-test support: charsets built in memory the way the rule loader builds
// them, with tables filled through codeTableStore and marked loaded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "charset/model.h"
#include "frame/registry.h"
#include "frame/frame.h"
#include "table/code_table.h"

namespace model {

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // (code, code point)

struct ExtraTable {
    std::uint16_t entryWidth = 2;
    Pairs pairs;  // (code, code point), stored code point to code
};

struct SetDef {
    const char *name = "";
    std::uint16_t kind = kKindBase;
    std::uint16_t width = 1;
    bool hasTable = false;  // false: the set maps every value to itself
    Pairs pairs;            // (code, code point), stored in both directions
    std::uint16_t eudcStart = 0, eudcCount = 0;
    std::vector<ExtraTable> dsTables;  // this charset's extra tables for the set
};

// A set without a table: every value is its own code point.
inline SetDef plain(const char *name, std::uint16_t width = 1, std::uint16_t kind = kKindBase) {
    SetDef s;
    s.name = name;
    s.width = width;
    s.kind = kind;
    return s;
}
// A set whose loaded tables hold exactly these pairs.
inline SetDef mapped(const char *name, std::uint16_t width, Pairs pairs,
                      std::uint16_t kind = kKindBase) {
    SetDef s = plain(name, width, kind);
    s.hasTable = true;
    s.pairs = std::move(pairs);
    return s;
}
inline SetDef userDefined(const char *name, std::uint16_t width, std::uint16_t start,
                           std::uint16_t count) {
    SetDef s = plain(name, width, kKindUser);
    s.eudcStart = start;
    s.eudcCount = count;
    return s;
}
inline SetDef withExtra(SetDef s, std::uint16_t entryWidth, Pairs pairs) {
    s.dsTables.push_back({entryWidth, std::move(pairs)});
    return s;
}

inline bool fill(CodeTable *table, const Pairs &pairs, bool keyIsCode) {
    for (auto [code, cp] : pairs)
        if (!(keyIsCode ? codeTableStore(table, code, cp) : codeTableStore(table, cp, code)))
            return false;
    table->loaded.store(1, std::memory_order_release);
    return true;
}

// The registered set of that name, or a new one made from def.
inline CodeSet *addSet(const SetDef &def) {
    if (CodeSet *known = findById<CodeSet>(ruleStore().codeSets, charsetIdOfCopy(def.name)))
        return known;
    CodeSet *set = codeSetNew(def.name, def.kind, def.width);
    if (!set) return nullptr;
    set->eudcStart = def.eudcStart;
    set->eudcCount = def.eudcCount;
    if (def.hasTable &&
        (!fill(set->toUnicode, def.pairs, true) || !fill(set->fromUnicode, def.pairs, false))) {
        codeSetFree(set);
        return nullptr;
    }
    if (!ruleStoreAddCodeSet(set)) {
        codeSetFree(set);
        return nullptr;
    }
    return set;
}

// Registers a charset with the sets in list order (a user-defined set last).
inline const Charset *addCharset(const char *name, std::initializer_list<SetDef> sets,
                                 const char *constRule = "constSAME",
                                 const char *destRule = "destSAME") {
    Charset *c = charsetNew(name, constRule, destRule);
    if (!c) return nullptr;
    bool ok = true;
    for (const SetDef &def : sets) {
        CodeSet *set = addSet(def);
        ok = ok && set && charsetAddCodeSet(c->codeSets, set->id);
        if (!ok || def.kind == kKindUser) continue;
        PtrList *extra = ptrListNew();
        ok = extra && ptrListAppend(c->dsTables, extra);
        if (!ok) {
            ptrListFree(extra);
            continue;
        }
        for (const ExtraTable &t : def.dsTables) {
            CodeTable *table = codeTableNew(t.entryWidth, kFromUnicode);
            if (!table || !fill(table, t.pairs, false) || !ptrListAppend(extra, table)) {
                codeTableFree(table);
                ok = false;
            }
        }
    }
    if (!ok || !ruleStoreAddCharset(c)) {
        charsetFree(c);
        ADD_FAILURE() << "could not build charset " << name;
        return nullptr;
    }
    return c;
}

// A fresh store for each test, as a new process would have.
class FreshStore : public ::testing::Test {
protected:
    void SetUp() override { frameResetForTesting(); }
    void TearDown() override { frameResetForTesting(); }
};

}  // namespace model
