// Several processes (and threads) load one fresh charset directory at the
// same moment: the lock lets one of them build each cache, and everyone
// sees complete tables.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LunZAV43.h"
#include "charset/model.h"
#include "charset/store.h"
#include "fixture.h"
#include "frame/frame.h"
#include "self_process.h"
#include "table/code_table.h"

namespace {

using fixture::Pairs;

constexpr int kProcesses = 8;
constexpr int kKillRounds = 4;

Pairs run(std::uint32_t code, std::uint32_t cp, std::uint32_t n) {
    Pairs p;
    for (std::uint32_t i = 0; i < n; ++i) p.emplace_back(code + i, cp + i);
    return p;
}

fixture::CharsetDef charset() {
    fixture::CharsetDef c{"shift_jis", "constShift_JIS", "destShift_JIS", {}};
    fixture::CodeSetDef latin{"jis_x0201latin", 1, 1, "latin.txt", run(0x20, 0x20, 95), "", 0, 0, {}};
    fixture::CodeSetDef kanji{"jis_x0208-1990", 1, 2, "kanji.txt", run(0x2121, 0x4E00, 6000), "", 0, 0, {}};
    kanji.dsTables.push_back({"extra.txt", run(0x8160, 0xFF5E, 300), 2});
    fixture::CodeSetDef nec{"nec_extset", 2, 2, "nec.txt", run(0x2D21, 0x2460, 500), "jis_x0208-1990", 0, 0, {}};
    c.sets = {latin, kanji, nec};
    return c;
}

// Loads every table of every charset, as conversions would.
void loadEverything() {
    ASSERT_EQ(cconvLoadRule(), 1);
    const PtrList *charsets = ruleStore().charsets;
    for (std::size_t i = 0; i < charsets->count; ++i) {
        const Charset *c = ptrListAt<Charset>(charsets, i);
        for (std::size_t s = 0; s < c->codeSets->count; ++s) {
            CodeSet *set = ptrListAt<CodeSet>(c->codeSets, s);
            EXPECT_EQ(codeTableEnsureLoaded(set->toUnicode), 1) << set->name;
            EXPECT_EQ(codeTableEnsureLoaded(set->fromUnicode), 1) << set->name;
        }
        for (std::size_t d = 0; d < c->dsTables->count; ++d) {
            const PtrList *list = ptrListAt<PtrList>(c->dsTables, d);
            for (std::size_t t = 0; t < list->count; ++t)
                EXPECT_EQ(codeTableEnsureLoaded(ptrListAt<CodeTable>(list, t)), 1);
        }
    }
}

// Every pair of the fixture is there, in both directions.
void expectComplete(const fixture::CharsetDef &wanted) {
    const Charset *c = findById<Charset>(ruleStore().charsets, 1001);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->codeSets->count, wanted.sets.size());
    for (std::size_t s = 0; s < wanted.sets.size(); ++s) {
        const CodeSet *set = ptrListAt<CodeSet>(c->codeSets, s);
        std::size_t missing = 0;
        for (auto [code, cp] : wanted.sets[s].pairs) {
            std::uint32_t mask = set->byteNum == 1 ? 0xFF : 0xFFFF;
            missing += codeTableMap(set->toUnicode, code) != cp;
            missing += codeTableMap(set->fromUnicode, cp) != (code & mask);
        }
        for (const fixture::DsTable &ds : wanted.sets[s].dsTables)
            for (auto [code, cp] : ds.pairs) {
                std::uint32_t v = 0;
                std::uint16_t width = 0;
                missing += !codeTableListLookup(ptrListAt<PtrList>(c->dsTables, s), cp, &v, &width) || v != code;
            }
        EXPECT_EQ(missing, 0u) << set->name;
    }
}

std::map<std::string, std::string> cacheFiles(const std::string &dir) {
    std::map<std::string, std::string> out;
    for (const std::string &name : fixture::listDir(dir))
        if (name.find(".cmp") != std::string::npos) out[name] = fixture::readBytes(dir + fixture::pathSeparator() + name);
    return out;
}

// The caches in dir are exactly the reference ones (names shown, not bytes).
void expectCaches(const std::string &dir, const std::map<std::string, std::string> &reference) {
    const std::map<std::string, std::string> now = cacheFiles(dir);
    std::vector<std::string> names, wanted;
    for (const auto &entry : now) names.push_back(entry.first);
    for (const auto &entry : reference) wanted.push_back(entry.first);
    ASSERT_EQ(names, wanted) << "a cache missing, or a temporary left";
    for (const auto &[name, bytes] : reference) EXPECT_TRUE(now.at(name) == bytes) << name << " differs";
}

class CrossProcess : public ::testing::Test {
protected:
    void SetUp() override { frameResetForTesting(); }
    void TearDown() override { frameResetForTesting(); }
};

// Child side: waits for the start signal, then loads and checks everything.
TEST(CrossProcessChild, LoadsWhenSignalled) {
    std::string dir = selfproc::env("ZAV_CROSS_DIR"), go = selfproc::env("ZAV_CROSS_GO");
    if (dir.empty()) GTEST_SKIP() << "runs as a child of CrossProcess.EightProcessesAtOnce";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fixture::fileExists(go)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no start signal";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Told to die after so many cache records: killed while it holds the
    // lock and a half-written cache.
    static long dieAt;
    dieAt = std::atol(selfproc::env("ZAV_CROSS_DIE_AT").c_str());
    if (dieAt > 0)
        codeTableCacheRecordHookForTesting = [](long records) {
            if (records >= dieAt) selfproc::killSelf();
        };
    frameResetForTesting();
    ZAV_setCharsetPath(dir.c_str());
    loadEverything();
    expectComplete(charset());
}

// Child side of the lock test: takes the lock, says so, and waits to be killed.
TEST(CrossProcessChild, HoldsTheLockUntilKilled) {
    std::string held = selfproc::env("ZAV_CROSS_HELD");
    if (held.empty()) GTEST_SKIP() << "runs as a child of CrossProcess.LockIsReleasedWhenItsHolderDies";
    StoreLock lock;
    ASSERT_TRUE(lock.held());
    fixture::writeBytes(held, "held");
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// The caches that one undisturbed process writes for the charset in dir
// (a cache names its table file's size and time, so it is built in the same
// folder); they are removed again afterwards, leaving dir fresh.
std::map<std::string, std::string> referenceCaches(const std::string &dir) {
    ZAV_setCharsetPath(dir.c_str());
    loadEverything();
    expectComplete(charset());
    std::map<std::string, std::string> reference = cacheFiles(dir);
    for (const auto &entry : reference) fixture::removeFile(dir + fixture::pathSeparator() + entry.first);
    frameResetForTesting();
    return reference;
}

TEST_F(CrossProcess, EightProcessesAtOnce) {
    fixture::TempDir shared, signal;
    fixture::writeCharset(shared.path(), charset());
    const std::map<std::string, std::string> reference = referenceCaches(shared.path());
    ASSERT_EQ(reference.size(), 4u);

    const std::string go = signal.file("go");
    std::vector<selfproc::Child> children;
    for (int i = 0; i < kProcesses; ++i) {
        children.push_back(selfproc::start("CrossProcessChild.LoadsWhenSignalled",
                                           {{"ZAV_CROSS_DIR", shared.path()}, {"ZAV_CROSS_GO", go}}));
        ASSERT_NE(children.back().handle, -1);
    }
    fixture::writeBytes(go, "go");
    for (selfproc::Child &c : children) EXPECT_EQ(selfproc::wait(c), 0);

    expectCaches(shared.path(), reference);  // complete, identical, and no temporary left
}

// Rounds of eight cold starts on one fresh directory, some of the processes
// killed. Two start at once and die by themselves in the middle of writing a
// cache, holding the lock; when the first has died the others start, one of
// them killed from outside at a random moment. The rest load complete
// tables; a later load is complete too; the caches left are the undisturbed
// ones, and no dead writer's temporary stays.
TEST_F(CrossProcess, KilledWritersAndConcurrentColdStarts) {
    std::mt19937 random(20261231);
    for (int round = 0; round < kKillRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fixture::TempDir shared, signal;
        fixture::writeCharset(shared.path(), charset());
        const std::map<std::string, std::string> reference = referenceCaches(shared.path());
        const std::string now = signal.file("now"), go = signal.file("go");
        fixture::writeBytes(now, "now");
        enum class Fate { Lives, DiesWriting, KilledFromOutside };
        std::vector<Fate> fates(kProcesses, Fate::Lives);
        fates[0] = fates[1] = Fate::DiesWriting;
        fates[2 + random() % (kProcesses - 2)] = Fate::KilledFromOutside;
        std::vector<selfproc::Child> children;
        for (Fate fate : fates) {
            selfproc::Env env = {{"ZAV_CROSS_DIR", shared.path()}, {"ZAV_CROSS_GO", go}};
            if (fate == Fate::DiesWriting) {
                // The kanji table has 6000 pairs: each dies inside the cache it writes.
                env = {{"ZAV_CROSS_DIR", shared.path()}, {"ZAV_CROSS_GO", now},
                       {"ZAV_CROSS_DIE_AT", std::to_string(1 + random() % 6000)}};
            }
            children.push_back(selfproc::start("CrossProcessChild.LoadsWhenSignalled", env));
            ASSERT_NE(children.back().handle, -1);
        }
        EXPECT_EQ(selfproc::wait(children[0]), 137) << "the first writer was to die writing";
        fixture::writeBytes(go, "go");
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 100));
        for (int i = 0; i < kProcesses; ++i)
            if (fates[std::size_t(i)] == Fate::KilledFromOutside) selfproc::kill(children[std::size_t(i)]);
        for (int i = 1; i < kProcesses; ++i) {
            const int code = selfproc::wait(children[std::size_t(i)]);
            if (fates[std::size_t(i)] == Fate::Lives) EXPECT_EQ(code, 0) << "child " << i;
            else EXPECT_TRUE(code == 0 || code == 137) << "child " << i << ": " << code;
        }
        ZAV_setCharsetPath(shared.path().c_str());
        loadEverything();
        expectComplete(charset());
        expectCaches(shared.path(), reference);
        frameResetForTesting();
    }
}

// A process that dies holding the lock frees it: here the next taker is this
// process, which would otherwise wait for ever.
TEST_F(CrossProcess, LockIsReleasedWhenItsHolderDies) {
    fixture::TempDir signal;
    const std::string held = signal.file("held");
    selfproc::Child child = selfproc::start("CrossProcessChild.HoldsTheLockUntilKilled", {{"ZAV_CROSS_HELD", held}});
    ASSERT_NE(child.handle, -1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fixture::fileExists(held)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the child never took the lock";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    selfproc::kill(child);
    EXPECT_EQ(selfproc::wait(child), 137);
    // Taken on a thread of its own, so that a lock never released fails the
    // test instead of hanging it.
    std::promise<bool> promise;
    std::future<bool> taken = promise.get_future();
    std::thread([p = std::move(promise)]() mutable {
        StoreLock lock;
        p.set_value(lock.held());
    }).detach();
    ASSERT_EQ(taken.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the dead holder kept the lock";
    EXPECT_TRUE(taken.get());
}

TEST_F(CrossProcess, ThreadsOfOneProcessLoadOnce) {
    const fixture::CharsetDef wanted = charset();
    fixture::TempDir dir;
    fixture::writeCharset(dir.path(), wanted);
    ZAV_setCharsetPath(dir.path().c_str());
    std::vector<std::thread> threads;
    for (int i = 0; i < kProcesses; ++i) threads.emplace_back([] { loadEverything(); });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(ruleStore().charsets->count, 1);
    expectComplete(wanted);
    EXPECT_EQ(cacheFiles(dir.path()).size(), 4u);
}

}  // namespace
