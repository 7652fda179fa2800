/*
 * Tests the snapshot registry and the file tables it holds. A table is a reference-counted map
 * from URL to file entry: Set fills it, and Find, FindByFilePath, All and Size read it. A registry
 * maps string keys to published tables and keeps separate offline flags per key. It issues keys
 * from a per-registry counter and holds one reference on each published table, which Remove, a
 * replacing Publish and destruction each give back. Lookup returns a reference of its own, so a
 * table outlives its removal while a reader still holds it, and the last two tests run NewKey and
 * Publish against Lookup across threads.
 */
#include "snapshot/snapshot_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using snapvue::SnapshotFileEntry;
using snapvue::SnapshotFileTable;
using snapvue::SnapshotFileTablePtr;
using snapvue::SnapshotRegistry;

// A table with one entry whose file path names the table, so that a reader can tell which
// table it holds.
SnapshotFileTablePtr MakeTable(const std::wstring& marker) {
    SnapshotFileTablePtr table(new SnapshotFileTable);
    // The entry fields are file path, base URL and code page, in that order, as the tests below
    // read them; putting the marker in the file path lets readers check which table they got.
    table->Set(L"http://h/page.htm", SnapshotFileEntry{marker, L"", 0});
    return table;
}

// The references held on table besides the caller's own.
ULONG OtherReferences(const SnapshotFileTablePtr& table) {
    // The count returned by AddRef includes the caller's reference and the temporary one just
    // taken. With the registry holding one reference, AddRef returns 3, and 3 - 2 leaves 1.
    ULONG count = table->AddRef();
    table->Release();
    return count - 2;
}

TEST(SnapshotFileTable, CountStartsAtZeroAndEntriesAreOrdinalAndReplaced) {
    // A new table starts at zero: the first AddRef returns 1. Wrapping the pointer in the holder
    // takes another reference, so the Release below returns 1, not 0.
    auto* raw = new SnapshotFileTable;
    EXPECT_EQ(raw->AddRef(), 1u);
    SnapshotFileTablePtr table(raw);
    EXPECT_EQ(raw->Release(), 1u);  // the holder's reference remains

    table->Set(L"b", {L"/s/b1", L"", 0});
    table->Set(L"a", {L"/s/a", L"http://base/", 0});
    table->Set(L"B", {L"/s/B", L"", 0});
    table->Set(L"b", {L"/s/b2", L"", 0});  // a later file with the same URL wins

    std::vector<std::wstring> urls;
    for (const auto& [url, entry] : table->All()) urls.push_back(url);
    // URLs are ordered by code unit, so uppercase sorts before lowercase and the result is B, a,
    // b; the second "b" replaced the first instead of adding a fourth entry.
    EXPECT_EQ(urls, (std::vector<std::wstring>{L"B", L"a", L"b"}));
    ASSERT_NE(table->Find(L"b"), nullptr);
    EXPECT_EQ(table->Find(L"b")->filePath, L"/s/b2");
    EXPECT_EQ(table->Find(L"a")->baseUrl, L"http://base/");
    EXPECT_EQ(table->Find(L"A"), nullptr);  // case-sensitive
    EXPECT_EQ(table->Size(), 3u);
}

TEST(SnapshotFileTable, FindByFilePathGivesTheFirstEntryInTableOrderIndexedOrNot) {
    SnapshotFileTablePtr table(new SnapshotFileTable);
    table->Set(L"http://h/b", {L"/s/shared", L"", 1252});
    table->Set(L"http://h/a", {L"/s/shared", L"", 65001});  // first in ordinal order
    table->Set(L"http://h/c", {L"/s/own", L"", 0});
    struct Case {
        const wchar_t* path;
        DWORD codePage;  // of the entry expected; ~0: none
    } cases[] = {{L"/s/shared", 65001}, {L"/s/own", 0}, {L"/s/OWN", ~0u}, {L"", ~0u}};
    // The same cases run before and after Publish, so the lookup without an index and the indexed
    // lookup must give the same answers.
    auto check = [&](const char* when) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << when << " " << c.path);
            const SnapshotFileEntry* entry = table->FindByFilePath(c.path);
            if (c.codePage == ~0u) {
                EXPECT_EQ(entry, nullptr);
            } else {
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(entry->codePage, c.codePage);
            }
        }
    };
    check("before publishing");
    SnapshotRegistry registry;
    ASSERT_EQ(registry.Publish(L"K", table.Get()), S_OK);  // indexes the table
    check("published");
    // A change drops the index instead of leaving it pointing at a replaced path.
    table->Set(L"http://h/a", {L"/s/moved", L"", 0});
    // Once "a" has moved to "/s/moved", only "b" still names "/s/shared", so its code page 1252 is
    // what is found.
    ASSERT_NE(table->FindByFilePath(L"/s/shared"), nullptr);
    EXPECT_EQ(table->FindByFilePath(L"/s/shared")->codePage, 1252u);
    EXPECT_NE(table->FindByFilePath(L"/s/moved"), nullptr);
}

TEST(SnapshotRegistry, KeysStartAtKestrin1AndAreNeverReused) {
    SnapshotRegistry registry;
    std::wstring first = registry.NewKey();
    EXPECT_EQ(first, L"Kestrin1");
    ASSERT_EQ(registry.Publish(first, MakeTable(L"t1").Get()), S_OK);
    // Removing a key does not give its number back; the counter moves on from where it was.
    ASSERT_EQ(registry.Remove(first), S_OK);
    EXPECT_EQ(registry.NewKey(), L"Kestrin2");
    EXPECT_EQ(registry.NewKey(), L"Kestrin3");

    SnapshotRegistry other;  // each registry counts for itself
    EXPECT_EQ(other.NewKey(), L"Kestrin1");
}

TEST(SnapshotRegistry, ProcessRegistryIsOneInstance) {
    SnapshotRegistry& registry = snapvue::ProcessSnapshotRegistry();
    EXPECT_EQ(&registry, &snapvue::ProcessSnapshotRegistry());
    std::wstring key = registry.NewKey();
    ASSERT_EQ(registry.Publish(key, MakeTable(L"p").Get()), S_OK);
    // Lookup returns a pointer holder that tests true only when a table is published under the
    // key.
    EXPECT_TRUE(snapvue::ProcessSnapshotRegistry().Lookup(key));
    // Left published for the teardown at exit to release.
}

TEST(SnapshotRegistry, PublishLookupAndOfflineFlags) {
    SnapshotRegistry registry;
    // The value 7 is a sentinel: if it survives, the out parameter was left untouched by the
    // failed lookup.
    BOOL offline = 7;
    EXPECT_FALSE(registry.Lookup(L"Kestrin1"));
    EXPECT_EQ(registry.GetOffline(L"Kestrin1", &offline), E_FAIL);
    EXPECT_EQ(offline, 7);
    // A null out pointer is reported as E_POINTER, not E_FAIL, even when the key is unknown.
    EXPECT_EQ(registry.GetOffline(L"Kestrin1", nullptr), E_POINTER);

    SnapshotFileTablePtr table = MakeTable(L"t1");
    EXPECT_EQ(registry.Publish(L"Kestrin1", nullptr), E_POINTER);
    EXPECT_EQ(registry.Publish(L"", table.Get()), E_INVALIDARG);
    EXPECT_EQ(registry.SetOffline(L"", TRUE), E_INVALIDARG);
    // None of the rejected calls above left anything in the registry.
    EXPECT_EQ(registry.Count(), 0u);

    ASSERT_EQ(registry.Publish(L"Kestrin1", table.Get()), S_OK);
    EXPECT_EQ(OtherReferences(table), 1u);  // the registry's
    ASSERT_EQ(registry.SetOffline(L"Kestrin1", TRUE), S_OK);
    ASSERT_EQ(registry.GetOffline(L"Kestrin1", &offline), S_OK);
    EXPECT_EQ(offline, TRUE);
    ASSERT_EQ(registry.SetOffline(L"Kestrin1", FALSE), S_OK);
    ASSERT_EQ(registry.GetOffline(L"Kestrin1", &offline), S_OK);
    EXPECT_EQ(offline, FALSE);

    SnapshotFileTablePtr found = registry.Lookup(L"Kestrin1");
    EXPECT_EQ(found.Get(), table.Get());
    // The table returned by the lookup holds its own reference alongside the registry's.
    EXPECT_EQ(OtherReferences(table), 2u);       // the registry's and the lookup's
    EXPECT_FALSE(registry.Lookup(L"kestrin1"));  // keys are case-sensitive
}

TEST(SnapshotRegistry, PublishReplacesAndReleasesTheEarlierTable) {
    SnapshotRegistry registry;
    SnapshotFileTablePtr earlier = MakeTable(L"earlier");
    SnapshotFileTablePtr later = MakeTable(L"later");
    ASSERT_EQ(registry.Publish(L"Kestrin1", earlier.Get()), S_OK);
    ASSERT_EQ(registry.Publish(L"Kestrin1", later.Get()), S_OK);
    // Replacing the table under a key releases the registry's reference on the earlier one, and
    // the key still counts once.
    EXPECT_EQ(OtherReferences(earlier), 0u);
    EXPECT_EQ(OtherReferences(later), 1u);
    EXPECT_EQ(registry.Lookup(L"Kestrin1").Get(), later.Get());
    EXPECT_EQ(registry.Count(), 1u);
}

TEST(SnapshotRegistry, RemoveErasesBothEntriesAndReportsUnknownKeys) {
    SnapshotRegistry registry;
    SnapshotFileTablePtr table = MakeTable(L"t");
    ASSERT_EQ(registry.Publish(L"Kestrin1", table.Get()), S_OK);
    ASSERT_EQ(registry.SetOffline(L"Kestrin1", TRUE), S_OK);
    ASSERT_EQ(registry.SetOffline(L"Kestrin2", TRUE), S_OK);  // a flag without a table

    EXPECT_EQ(registry.Remove(L"Kestrin1"), S_OK);
    // Remove has released the registry's reference, so only the test's own remains.
    EXPECT_EQ(OtherReferences(table), 0u);
    EXPECT_FALSE(registry.Lookup(L"Kestrin1"));
    BOOL offline = 0;
    EXPECT_EQ(registry.GetOffline(L"Kestrin1", &offline), E_FAIL);
    EXPECT_EQ(registry.Remove(L"Kestrin1"), E_INVALIDARG);

    // A key that has only an offline flag is reported as unknown, yet its flag is still erased.
    EXPECT_EQ(registry.Remove(L"Kestrin2"), E_INVALIDARG);
    EXPECT_EQ(registry.GetOffline(L"Kestrin2", &offline), E_FAIL);  // erased all the same
    EXPECT_EQ(registry.Remove(L""), E_INVALIDARG);
}

TEST(SnapshotRegistry, TableOutlivesRemoveWhileALookupHoldsIt) {
    SnapshotRegistry registry;
    {
        SnapshotFileTablePtr table = MakeTable(L"kept");
        ASSERT_EQ(registry.Publish(L"Kestrin1", table.Get()), S_OK);
    }
    SnapshotFileTablePtr held = registry.Lookup(L"Kestrin1");
    ASSERT_TRUE(held);
    ASSERT_EQ(registry.Remove(L"Kestrin1"), S_OK);
    // After the removal, the lookup's reference is the only one keeping the table alive.
    EXPECT_EQ(OtherReferences(held), 0u);
    // Still readable (AddressSanitizer reports a use after free otherwise).
    ASSERT_NE(held->Find(L"http://h/page.htm"), nullptr);
    EXPECT_EQ(held->Find(L"http://h/page.htm")->filePath, L"kept");
}

TEST(SnapshotRegistry, TeardownReleasesEveryRemainingTable) {
    SnapshotFileTablePtr first = MakeTable(L"1");
    SnapshotFileTablePtr second = MakeTable(L"2");
    // The registry lives on the heap so that it can be destroyed in the middle of the test and the
    // released references counted afterwards.
    auto registry = std::make_unique<SnapshotRegistry>();
    ASSERT_EQ(registry->Publish(registry->NewKey(), first.Get()), S_OK);
    ASSERT_EQ(registry->Publish(registry->NewKey(), second.Get()), S_OK);
    EXPECT_EQ(OtherReferences(first), 1u);
    registry.reset();
    EXPECT_EQ(OtherReferences(first), 0u);
    EXPECT_EQ(OtherReferences(second), 0u);
}

TEST(SnapshotRegistry, NewKeyFromManyThreadsGivesDistinctKeys) {
    SnapshotRegistry registry;
    constexpr int kThreads = 4;
    constexpr int kKeysEach = 200;
    std::vector<std::vector<std::wstring>> keys(kThreads);
    // The latch holds every thread until all have arrived, so that their NewKey calls overlap.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kKeysEach; ++i) keys[t].push_back(registry.NewKey());
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::wstring> all;
    for (const auto& list : keys) all.insert(list.begin(), list.end());
    // 4 threads × 200 keys gives 800 distinct keys. "Kestrin800" being present and the next key
    // being "Kestrin801" show that no number was skipped or handed out twice.
    EXPECT_EQ(all.size(), size_t{kThreads * kKeysEach});
    EXPECT_EQ(all.count(L"Kestrin" + std::to_wstring(kThreads * kKeysEach)), 1u);
    EXPECT_EQ(registry.NewKey(), L"Kestrin" + std::to_wstring(kThreads * kKeysEach + 1));
}

// Readers on protocol threads look tables up while a viewer thread publishes, replaces and
// removes them: a reader sees either no table or a whole one that belongs to the key it asked.
TEST(SnapshotRegistry, ReadersSeeWholeTablesWhileAWriterChangesThem) {
    SnapshotRegistry registry;
    const std::vector<std::wstring> keys = {L"Kestrin1", L"Kestrin2", L"Kestrin3"};
    constexpr int kReaders = 3;
    constexpr int kRounds = 300;
    std::atomic<bool> writerDone{false};
    std::atomic<int> tablesSeen{0};
    std::atomic<int> mismatches{0};
    std::latch start(kReaders + 1);

    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            start.arrive_and_wait();
            // Each reader also makes one pass after the writer is done, so every reader
            // reads at least the final state.
            bool last = false;
            while (!last) {
                last = writerDone.load();
                for (const auto& key : keys) {
                    SnapshotFileTablePtr table = registry.Lookup(key);
                    BOOL offline = 0;
                    // The offline query must report either a flag or an unknown key; any other
                    // result counts as a mismatch.
                    HRESULT hr = registry.GetOffline(key, &offline);
                    if (hr != S_OK && hr != E_FAIL) ++mismatches;
                    if (!table) continue;
                    ++tablesSeen;
                    const SnapshotFileEntry* entry = table->Find(L"http://h/page.htm");
                    // The writer marks each table's file path with key + "/" + round (for example
                    // "Kestrin2/4" for round 4), so the prefix test catches a table read under the
                    // wrong key.
                    if (entry == nullptr || entry->filePath.rfind(key + L"/", 0) != 0) {
                        ++mismatches;
                    }
                }
            }
        });
    }

    std::thread writer([&] {
        start.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round) {
            // The key rotates with the round: round 0 uses Kestrin1, round 1 Kestrin2, round 2
            // Kestrin3.
            const std::wstring& key = keys[round % keys.size()];
            // The table is local to the round; once published, the registry's reference keeps it
            // alive after this iteration.
            SnapshotFileTablePtr table = MakeTable(key + L"/" + std::to_wstring(round));
            registry.Publish(key, table.Get());
            registry.SetOffline(key, round % 2);
            // Every third round removes the next key, so readers see keys appear and vanish. The
            // last round, 299, removes Kestrin1 and leaves Kestrin2 and Kestrin3 published for the
            // readers' final pass.
            if (round % 3 == 2) registry.Remove(keys[(round + 1) % keys.size()]);
        }
        writerDone = true;
    });

    writer.join();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Without this check, the test would pass even if readers never saw any table at all.
    EXPECT_GT(tablesSeen.load(), 0);
}

}  // namespace
