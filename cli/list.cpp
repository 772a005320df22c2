// cconv-list: the charsets that the library loads from a charset directory,
// with their rules and code sets, and near matches for an unknown name.
// It links the library's charset layer, because the exports do not show the
// model, and makes and fills the store itself.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "charset/model.h"
#include "charset/rules.h"
#include "charset/store.h"
#include "names.h"

namespace {

std::vector<const Charset *> loadedCharsets() {
    std::vector<const Charset *> out;
    const PtrList *list = ruleStore().charsets;
    for (std::size_t i = 0; list && i < list->count; ++i)
        if (const Charset *c = ptrListAt<Charset>(list, i)) out.push_back(c);
    std::sort(out.begin(), out.end(),
              [](const Charset *a, const Charset *b) { return std::strcmp(a->name, b->name) < 0; });
    return out;
}

std::string codeSetNames(const Charset *c) {
    std::string s;
    for (std::size_t i = 0; c->codeSets && i < c->codeSets->count; ++i) {
        const CodeSet *set = ptrListAt<CodeSet>(c->codeSets, i);
        if (!set) continue;
        if (!s.empty()) s += ' ';
        s += set->name;
    }
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (!ruleStoreOpen()) {
        std::fprintf(stderr, "cconv: out of memory\n");
        return 1;
    }
    std::string near;
    bool nearWanted = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--charset-dir") == 0) setCharsetDirectory(argv[i + 1]);
        else if (std::strcmp(argv[i], "--near") == 0) near = argv[i + 1], nearWanted = true;
    }
    loadRules();
    std::vector<const Charset *> charsets = loadedCharsets();

    if (nearWanted) {
        std::vector<std::string> names;
        for (const Charset *c : charsets) names.push_back(c->name);
        std::vector<std::string> matches = cli::nearMatches(near, names);
        if (!matches.empty()) {
            std::string joined;
            for (const std::string &m : matches) joined += (joined.empty() ? "" : ", ") + m;
            std::fprintf(stderr, "cconv: did you mean: %s?\n", joined.c_str());
        }
        return 0;
    }

    const char *dir = charsetDirectoryText();
    if (charsets.empty()) {
        std::fprintf(stderr, "cconv: no charsets in %s\n", dir);
        return 1;
    }
    std::size_t nameWidth = 4, decodeWidth = 6, encodeWidth = 6;
    for (const Charset *c : charsets) {
        nameWidth = std::max(nameWidth, std::strlen(c->name));
        decodeWidth = std::max(decodeWidth, std::strlen(c->decodeRuleName));
        encodeWidth = std::max(encodeWidth, std::strlen(c->encodeRuleName));
    }
    std::printf("charset directory: %s\n", dir);
    std::printf("%-*s  %-*s  %-*s  %s\n", int(nameWidth), "name", int(decodeWidth), "decode", int(encodeWidth),
                "encode", "code sets");
    for (const Charset *c : charsets)
        std::printf("%-*s  %-*s  %-*s  %s\n", int(nameWidth), c->name, int(decodeWidth), c->decodeRuleName,
                    int(encodeWidth), c->encodeRuleName, codeSetNames(c).c_str());
    std::printf("aliases:");
    for (const cli::Alias &a : cli::aliases()) {
        std::printf(" %.*s=%.*s", int(a.name.size()), a.name.data(), int(a.charset.size()), a.charset.data());
        if (a.order != cli::ByteOrder::Unset) std::printf("(%s)", a.order == cli::ByteOrder::Big ? "be" : "le");
    }
    std::printf("\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}
