/*
 * These tests cover a DescriptionReader that reads an INI-style snapshot description through a
 * profile reader. On a page load it builds a table of saved files keyed by captured URL, publishes
 * that table in a SnapshotRegistry under a fresh key and fills the shared SnapshotLoadState. It
 * then tells the host to navigate to a start URL, or, for a plain page, straight to the file. Each
 * test puts description text into the fake profile, runs Read through the Harness and then checks
 * the state, the registry, the host's navigations and the list of profile keys asked.
 */
#include "viewer/description_reader.h"

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "protocol/htlfp_url.h"
#include "tests/support/components.h"
#include "tests/viewer/description_fakes.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::DescriptionReader;
using snapvue::MakeComObject;
using snapvue::SnapshotFileTablePtr;
using snapvue::SnapshotLoadState;
using snapvue::SnapshotRegistry;
using snapvue::test::FakeFileMapper;
using snapvue::test::FakePathUtility;
using snapvue::test::FakeProfileReader;
using snapvue::test::FakeReaderHost;

using StringMap = std::map<std::wstring, std::wstring>;
using NameLists = std::map<std::wstring, std::vector<std::wstring>>;

// One viewer's worth of reader collaborators: the description files live in the fake profile
// under "/s/<name>", saved pages are joined to the path argument "/s".
struct Harness {
    // The fake profile serves description text by path and records every lookup with its file,
    // section and key, so the tests can prove which keys a load read and which it skipped.
    ComPtr<FakeProfileReader> profile = MakeComObject<FakeProfileReader>();
    ComPtr<FakePathUtility> paths = MakeComObject<FakePathUtility>();
    // The fake mapper turns a path into another through its mapping table and records each path it
    // was asked about in asked.
    ComPtr<FakeFileMapper> mapper = MakeComObject<FakeFileMapper>();
    // When this holds a failure, the factory lambda returns it with a null mapper, and the reader
    // then reads the description from its unmapped path.
    HRESULT mapperResult = S_OK;  // a failure: the mapper cannot be created
    SnapshotRegistry registry;
    SnapshotLoadState state;
    // The host is built over the same state object that Load later hands to Read, so the host and
    // the reader see one SnapshotLoadState.
    FakeReaderHost host{state};

    // A new reader is built on every call, while registry, state and host live in the Harness, so
    // consecutive loads in one test share keys and previous snapshots.
    DescriptionReader Reader() {
        return DescriptionReader(profile.Get(), paths.Get(), host, registry,
                                 [this](IFileMapper** out) {
                                     *out = nullptr;
                                     // The out pointer was already cleared, so a failed factory
                                     // always yields null along with its code.
                                     if (FAILED(mapperResult)) return mapperResult;
                                     *out = mapper.Get();
                                     (*out)->AddRef();
                                     // The mapper is handed over with an extra reference, so
                                     // whatever the reader releases leaves the Harness's own
                                     // reference intact.
                                     return S_OK;
                                 });
    }

    // With the defaults the description resolves to "/s/snap.inf", the path the tests register
    // text under.
    HRESULT Load(const wchar_t* section, const wchar_t* file = L"snap.inf",
                 const wchar_t* path = L"/s") {
        Bstr s(section), f(file), p(path);
        return Reader().Read(s.Get(), f.Get(), p.Get(), state);
    }

    // This returns null when the current key was removed, was never published or is empty.
    SnapshotFileTablePtr Published() { return registry.Lookup(state.snapshotKey); }
};

// "[Main]" with n HTML files a<i>.htm recorded as http://h/a<i>.html.
std::wstring Simple(int n, const std::wstring& extra = L"") {
    std::wstring text = L"[Main]\nTotal=" + std::to_wstring(n) + L"\n" + extra;
    for (int i = 1; i <= n; ++i) {
        std::wstring k = std::to_wstring(i);
        text += L"FileName" + k + L"=a" + k + L".htm\nURL" + k + L"=http://h/a" + k + L".html\n";
    }
    return text;
}

TEST(DescriptionReader, ReadsASectionPublishesItAndNavigatesToTheFirstPage) {
    Harness h;
    h.host.webOffLine = 1;
    h.profile->AddFile(L"/s/snap.inf",
                       L"[Main]\n"
                       L"Total=3\n"
                       L"AllFramesSaved=0\n"
                       L"SiebelTest=1\n"
                       L"FileName1=top.htm\n"
                       L"URL1=http://h/index.html#top\n"
                       L"BaseURL1=http://h/\n"
                       L"FileName2=left.htm\n"
                       L"URL2=http://h/left.html\n"
                       L"FrameName2=nav\n"
                       L"FileName3=sub/right.htm\n"
                       L"URL3=http://h/right.html\n"
                       L"FrameName3=main\n");
    ASSERT_EQ(h.Load(L"Main"), S_OK);

    // A fresh registry hands out Kestrin1 as its first key.
    EXPECT_EQ(h.state.snapshotKey, L"Kestrin1");
    SnapshotFileTablePtr table = h.Published();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->Size(), 3u);
    const snapvue::SnapshotFileEntry* top = table->Find(L"http://h/index.html#top");
    ASSERT_NE(top, nullptr);
    // The file path is the path argument "/s" joined with FileName1. The table key keeps the URL's
    // "#top" fragment.
    EXPECT_EQ(top->filePath, L"/s/top.htm");
    EXPECT_EQ(top->baseUrl, L"http://h/");
    EXPECT_EQ(top->codePage, 0u);
    ASSERT_NE(table->Find(L"http://h/right.html"), nullptr);
    EXPECT_EQ(table->Find(L"http://h/right.html")->filePath, L"/s/sub/right.htm");
    // With no BaseURL3 key, the base URL stays empty.
    EXPECT_EQ(table->Find(L"http://h/right.html")->baseUrl, L"");

    BOOL offline = 0;
    ASSERT_EQ(h.registry.GetOffline(L"Kestrin1", &offline), S_OK);
    // The offline flag follows the host's webOffLine of 1, set at the top of the test.
    EXPECT_EQ(offline, TRUE);

    EXPECT_EQ(h.state.fileToUrl, (StringMap{{L"/s/top.htm", L"http://h/index.html#top"},
                                            {L"/s/left.htm", L"http://h/left.html"},
                                            {L"/s/sub/right.htm", L"http://h/right.html"}}));
    // Frame names map to the raw FileName values, not the joined paths. File 1 has no FrameName,
    // so it adds nothing.
    EXPECT_EQ(h.state.frameNames,
              (NameLists{{L"nav", {L"left.htm"}}, {L"main", {L"sub/right.htm"}}}));
    EXPECT_TRUE(h.state.expectedFrameUrls.empty());

    // The start URL takes apart into the key, the saved file and the captured address.
    EXPECT_EQ(snapvue::GetHtlfpKey(h.state.startUrl, false), L"Kestrin1");
    EXPECT_EQ(snapvue::GetHtlfpFileName(h.state.startUrl, false), L"/s/top.htm");
    EXPECT_EQ(snapvue::GetHtlfpContentType(h.state.startUrl, false), L"");
    // The captured address drops the "#top" fragment that the table key still carries.
    EXPECT_EQ(snapvue::GetCapturedUrl(h.state.startUrl), L"http://h/index.html");
    EXPECT_EQ(h.host.navigated, std::vector<std::wstring>{h.state.startUrl});

    EXPECT_EQ(h.state.descriptionPath, L"/s/snap.inf");
    EXPECT_EQ(h.state.useFrameIndex, 0);
    EXPECT_EQ(h.state.allFramesSaved, 0);
    // testFamily comes from the test-family key in the section, here 1.
    EXPECT_EQ(h.state.testFamily, 1);
    EXPECT_EQ(h.state.frameDownload, 1);
    EXPECT_FALSE(h.state.singleDocumentLoad);
}

// Every case shows that an argument or component check fails before any profile read, navigation
// or publish happens.
TEST(DescriptionReader, MissingArgumentsAndComponents) {
    struct Case {
        const char* name;
        const wchar_t *section, *file, *path;
        bool withProfile, withPaths;
        HRESULT expected;
    } cases[] = {
        {"null section", nullptr, L"snap.inf", L"/s", true, true, E_FAIL},
        {"null file", L"Main", nullptr, L"/s", true, true, E_FAIL},
        {"null path", L"Main", L"snap.inf", nullptr, true, true, E_FAIL},
        {"arguments checked first", nullptr, L"snap.inf", L"/s", false, false, E_FAIL},
        {"no profile reader", L"Main", L"snap.inf", L"/s", false, true, E_UNEXPECTED},
        {"no path utility", L"Main", L"snap.inf", L"/s", true, false, E_UNEXPECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.profile->AddFile(L"/s/snap.inf", Simple(1));
        DescriptionReader reader(c.withProfile ? h.profile.Get() : nullptr,
                                 c.withPaths ? h.paths.Get() : nullptr, h.host, h.registry,
                                 nullptr);
        Bstr s(c.section), f(c.file), p(c.path);
        EXPECT_EQ(reader.Read(s.Get(), f.Get(), p.Get(), h.state), c.expected);
        // No profile key was asked, so the description was never opened.
        EXPECT_TRUE(h.profile->Asks().empty());
        EXPECT_TRUE(h.host.navigated.empty());
        EXPECT_EQ(h.registry.Count(), 0u);
    }
}

// Case by case: if the named section has no usable Total, the reader falls back to the section
// named after the file's base name. For example, "Other" with Page12.inf reads [Page12]. Total=0
// counts as unusable even when FileName1 is present. The load fails when both sections fail, when
// Total is missing or unreadable, or when the file is absent.
TEST(DescriptionReader, TotalDecidesTheSectionOrFailsTheLoad) {
    const std::wstring oneFile = L"FileName1=a1.htm\nURL1=http://h/a1.html\n";
    struct Case {
        const char* name;
        const wchar_t* file;
        const wchar_t* section;
        std::wstring text;
        HRESULT expected;
        const wchar_t* sectionRead;  // the section the file keys come from
    } cases[] = {
        {"named section", L"snap.inf", L"Main", L"[Main]\nTotal=1\n" + oneFile, S_OK, L"Main"},
        {"section named after the file", L"Page12.inf", L"Other", L"[Page12]\nTotal=1\n" + oneFile,
         S_OK, L"Page12"},
        {"Total 0 falls back to the file's section", L"Page12.inf", L"Main",
         L"[Main]\nTotal=0\n" + oneFile + L"[Page12]\nTotal=1\n" + oneFile, S_OK, L"Page12"},
        {"Total 0 with FileName1", L"snap.inf", L"Main", L"[Main]\nTotal=0\n" + oneFile, E_FAIL,
         nullptr},
        {"no Total", L"snap.inf", L"Main", L"[Main]\n" + oneFile, E_FAIL, nullptr},
        {"unreadable Total", L"snap.inf", L"Main", L"[Main]\nTotal=many\n" + oneFile, E_FAIL,
         nullptr},
        {"file's section has Total 0", L"Page12.inf", L"Other", L"[Page12]\nTotal=0\n" + oneFile,
         E_FAIL, nullptr},
        {"no such file", L"missing.inf", L"Main", L"", E_FAIL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        if (!c.text.empty()) h.profile->AddFile(std::wstring(L"/s/") + c.file, c.text);
        // A snapshot shown before: a load that fails at Total leaves it alone.
        SnapshotFileTablePtr previous(new snapvue::SnapshotFileTable);
        // A table is published under Kestrin99 and made current, so each case can show whether the
        // load removed it.
        ASSERT_EQ(h.registry.Publish(L"Kestrin99", previous.Get()), S_OK);
        h.state.snapshotKey = L"Kestrin99";
        h.state.fileToUrl = {{L"/old/f.htm", L"http://old/"}};

        EXPECT_EQ(h.Load(c.section, c.file), c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(h.state.snapshotKey, L"Kestrin1");
            // A successful load removes the previous key and replaces fileToUrl entirely, dropping
            // the old entry.
            EXPECT_FALSE(h.registry.Lookup(L"Kestrin99"));
            EXPECT_EQ(h.state.fileToUrl, (StringMap{{L"/s/a1.htm", L"http://h/a1.html"}}));
            EXPECT_TRUE(h.profile->Asked(L"FileName"));
            for (const auto& ask : h.profile->Asks()) {
                // rfind with position 0 is a prefix test, so every FileName<i> lookup must have
                // gone to the section the Total rule chose.
                if (ask.key.rfind(L"FileName", 0) == 0) {
                    EXPECT_EQ(ask.section, c.sectionRead);
                }
            }
        } else {
            // A failure at Total happens before anything is touched: the old key, its table and
            // fileToUrl survive, and no FileName key is read and no navigation happens.
            EXPECT_EQ(h.state.snapshotKey, L"Kestrin99");
            EXPECT_TRUE(h.registry.Lookup(L"Kestrin99"));
            EXPECT_EQ(h.state.fileToUrl.size(), 1u);
            EXPECT_FALSE(h.profile->Asked(L"FileName"));
            EXPECT_TRUE(h.host.navigated.empty());
        }
    }
}

TEST(DescriptionReader, AFileRecordedTwiceUnderOneUrlKeepsTheLaterFile) {
    Harness h;
    h.profile->AddFile(L"/s/snap.inf",
                       L"[Main]\nTotal=3\n"
                       L"FileName1=top.htm\nURL1=http://h/\n"
                       L"FileName2=first.htm\nURL2=http://h/f.html\n"
                       L"FileName3=second.htm\nURL3=http://h/f.html\n");
    ASSERT_EQ(h.Load(L"Main"), S_OK);
    SnapshotFileTablePtr table = h.Published();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Size(), 2u);
    ASSERT_NE(table->Find(L"http://h/f.html"), nullptr);
    EXPECT_EQ(table->Find(L"http://h/f.html")->filePath, L"/s/second.htm");
    // Both files still map back to the URL.
    EXPECT_EQ(h.state.fileToUrl.size(), 3u);
    EXPECT_EQ(h.state.fileToUrl[L"/s/first.htm"], L"http://h/f.html");
}

// UseFrameIndex=1 makes the reader read FrameIndex keys and fill expectedFrameUrls. An absent key
// or 0 makes it read FrameName keys and fill frameNames. Exactly one of the two key families is
// read.
TEST(DescriptionReader, UseFrameIndexDecidesWhichFrameKeysAreRead) {
    const std::wstring files =
        L"FileName1=top.htm\nURL1=http://h/\nFrameIndex1=\nFrameName1=\n"
        L"FileName2=a.htm\nURL2=http://h/a\nFrameIndex2=0_1\nFrameName2=left\n"
        L"FileName3=b.htm\nURL3=http://h/b\nFrameIndex3=0_2\nFrameName3=right\n"
        L"FileName4=c.htm\nURL4=http://h/c\nFrameIndex4=0_2\nFrameName4=right\n";
    struct Case {
        const char* name;
        std::wstring flagLine;
        bool byIndex;
    } cases[] = {
        {"absent", L"", false},
        {"zero", L"UseFrameIndex=0\n", false},
        {"one", L"UseFrameIndex=1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.profile->AddFile(L"/s/snap.inf", L"[Main]\nTotal=4\n" + c.flagLine + files);
        ASSERT_EQ(h.Load(L"Main"), S_OK);
        EXPECT_EQ(h.state.useFrameIndex, c.byIndex ? 1 : 0);
        EXPECT_EQ(h.profile->Asked(L"FrameIndex"), c.byIndex);
        EXPECT_EQ(h.profile->Asked(L"FrameName"), !c.byIndex);
        if (c.byIndex) {
            EXPECT_TRUE(h.state.frameNames.empty());
            // Three non-empty indices name two slots, 0_1 and 0_2; the empty FrameIndex1 adds
            // none.
            ASSERT_EQ(h.state.expectedFrameUrls.size(), 2u);
            const std::wstring& left = h.state.expectedFrameUrls[L"0_1"];
            const std::wstring& right = h.state.expectedFrameUrls[L"0_2"];
            EXPECT_EQ(snapvue::GetHtlfpKey(left, false), h.state.snapshotKey);
            EXPECT_EQ(snapvue::GetHtlfpFileName(left, false), L"/s/a.htm");
            // The later file with the same index wins.
            EXPECT_EQ(snapvue::GetHtlfpFileName(right, false), L"/s/c.htm");
            // Each expected frame URL carries the snapshot key, the joined file path and the
            // captured URL, and can be taken apart with the htlfp helpers.
            EXPECT_EQ(snapvue::GetCapturedUrl(right), L"http://h/c");
        } else {
            EXPECT_TRUE(h.state.expectedFrameUrls.empty());
            // Raw names, in file order; an empty frame name records nothing.
            EXPECT_EQ(h.state.frameNames,
                      (NameLists{{L"left", {L"a.htm"}}, {L"right", {L"b.htm", L"c.htm"}}}));
        }
    }
}

// Only ".htm" and ".html" on FileName1, in any letter case, make a snapshot. ".htmx", ".txt",
// ".gif" and a missing extension all give a plain-page load, which navigates directly, publishes
// nothing and never reads URL keys.
TEST(DescriptionReader, FirstFileExtensionDecidesBetweenSnapshotAndPlainPage) {
    struct Case {
        const wchar_t* fileName;
        bool html;
    } cases[] = {
        {L"page.HTM", true},   {L"page.htm", true}, {L"index.Html", true}, {L"page.txt", false},
        {L"image.gif", false}, {L"page", false},    {L"page.htmx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << snapvue::WideToUtf8(c.fileName));
        Harness h;
        h.profile->AddFile(L"/s/snap.inf", std::wstring(L"[Main]\nTotal=2\nFileName1=") +
                                               c.fileName +
                                               L"\nURL1=http://h/1\n"
                                               L"FileName2=f.htm\nURL2=http://h/2\n");
        ASSERT_EQ(h.Load(L"Main"), S_OK);
        EXPECT_EQ(h.state.singleDocumentLoad, !c.html);
        EXPECT_EQ(h.state.descriptionPath, L"/s/snap.inf");
        ASSERT_EQ(h.host.navigated.size(), 1u);
        if (c.html) {
            EXPECT_EQ(h.state.snapshotKey, L"Kestrin1");
            EXPECT_EQ(h.registry.Count(), 1u);
            EXPECT_EQ(h.host.navigated[0], h.state.startUrl);
        } else {
            // The fake mapper has no entry here, so the plain page is navigated to its joined path
            // unchanged.
            EXPECT_EQ(h.host.navigated[0], std::wstring(L"/s/") + c.fileName);
            EXPECT_EQ(h.state.snapshotKey, L"");
            EXPECT_EQ(h.registry.Count(), 0u);
            EXPECT_FALSE(h.profile->Asked(L"URL"));
        }
    }
}

// A plain-page load returns the navigation's own HRESULT. S_FALSE keeps descriptionPath like S_OK
// does, and a failure clears it to empty.
TEST(DescriptionReader, PlainPageIsMappedAndKeepsThePathOnlyWhenNavigationSucceeds) {
    struct Case {
        const char* name;
        HRESULT navigation;
        const wchar_t* expectedPath;
    } cases[] = {
        {"navigation succeeds", S_OK, L"/s/plain.inf"},
        {"navigation answers S_FALSE", S_FALSE, L"/s/plain.inf"},
        {"navigation fails", E_ABORT, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.profile->AddFile(L"/s/snap.inf", Simple(1));
        ASSERT_EQ(h.Load(L"Main"), S_OK);
        ASSERT_EQ(h.state.snapshotKey, L"Kestrin1");

        // This description has no URL1. That would fail a snapshot load, but a plain page never
        // reads URL keys.
        h.profile->AddFile(L"/s/plain.inf", L"[Main]\nTotal=1\nFileName1=notes.txt\n");
        h.mapper->mapping[L"/s/notes.txt"] = L"/cache/notes.txt";
        h.host.navigateResult = c.navigation;
        EXPECT_EQ(h.Load(L"Main", L"plain.inf"), c.navigation);
        // Unlike saved snapshot pages, the plain page goes through the mapper before navigation.
        EXPECT_EQ(h.host.navigated.back(), L"/cache/notes.txt");
        EXPECT_EQ(h.state.descriptionPath, c.expectedPath);
        EXPECT_TRUE(h.state.singleDocumentLoad);
        // The previous snapshot is gone and nothing new is published.
        EXPECT_EQ(h.state.snapshotKey, L"");
        EXPECT_EQ(h.registry.Count(), 0u);
    }
}

// Keys count up per registry: one.inf gets Kestrin1 and two.inf gets Kestrin2. The old key is
// removed, so the registry holds exactly one table.
TEST(DescriptionReader, EveryLoadTakesAFreshKeyAndRemovesThePreviousOne) {
    Harness h;
    h.profile->AddFile(L"/s/one.inf", Simple(2));
    h.profile->AddFile(L"/s/two.inf", L"[Main]\nTotal=1\nFileName1=b.htm\nURL1=http://h/b\n");
    ASSERT_EQ(h.Load(L"Main", L"one.inf"), S_OK);
    EXPECT_EQ(h.state.snapshotKey, L"Kestrin1");
    ASSERT_EQ(h.Load(L"Main", L"two.inf"), S_OK);
    EXPECT_EQ(h.state.snapshotKey, L"Kestrin2");
    EXPECT_FALSE(h.registry.Lookup(L"Kestrin1"));
    EXPECT_EQ(h.registry.Count(), 1u);
    EXPECT_EQ(h.state.fileToUrl, (StringMap{{L"/s/b.htm", L"http://h/b"}}));
    EXPECT_EQ(h.state.descriptionPath, L"/s/two.inf");
    // Loading the same description again still takes a new key.
    ASSERT_EQ(h.Load(L"Main", L"two.inf"), S_OK);
    // Reloading an unchanged description still moves to Kestrin3, and the start URL carries the
    // new key.
    EXPECT_EQ(h.state.snapshotKey, L"Kestrin3");
    EXPECT_EQ(snapvue::GetHtlfpKey(h.state.startUrl, false), L"Kestrin3");
}

// Before reading, every load resets the per-snapshot fields set here to stale values: frame index
// use, test family, single-document flag and all three frame maps. allFramesSaved starts from the
// host's setting.
TEST(DescriptionReader, PresetsComeFromTheSettingsAndEveryLoadResetsThePerSnapshotState) {
    Harness h;
    h.host.allFramesSaved = 0;
    h.state.useFrameIndex = 1;
    h.state.testFamily = 1;
    h.state.singleDocumentLoad = true;
    h.state.frameNames = {{L"old", {L"old.htm"}}};
    h.state.expectedFrameUrls = {{L"0_1", L"htlfp:old"}};
    h.state.xmlFrameUrls = {{L"0", L"htlfp:old"}};
    h.profile->AddFile(L"/s/snap.inf", Simple(1));
    ASSERT_EQ(h.Load(L"Main"), S_OK);
    EXPECT_EQ(h.state.allFramesSaved, 0);
    EXPECT_EQ(h.state.useFrameIndex, 0);
    EXPECT_EQ(h.state.testFamily, 0);
    EXPECT_EQ(h.state.frameDownload, 1);
    EXPECT_FALSE(h.state.singleDocumentLoad);
    EXPECT_TRUE(h.state.frameNames.empty());
    EXPECT_TRUE(h.state.expectedFrameUrls.empty());
    EXPECT_TRUE(h.state.xmlFrameUrls.empty());

    Harness keyed;
    keyed.host.allFramesSaved = 0;
    // An AllFramesSaved key in the section overrides the host's preset of 0.
    keyed.profile->AddFile(L"/s/snap.inf", Simple(1, L"AllFramesSaved=1\n"));
    ASSERT_EQ(keyed.Load(L"Main"), S_OK);
    EXPECT_EQ(keyed.state.allFramesSaved, 1);
}

// The registry's offline flag copies the host's webOffLine property, and it is FALSE whenever
// reading that property fails, even though webOffLine is 1.
TEST(DescriptionReader, OfflineFlagIsTheViewersWebOffLineProperty) {
    struct Case {
        const char* name;
        LONG webOffLine;
        HRESULT getProp;
        BOOL expected;
    } cases[] = {
        {"online", 0, S_OK, FALSE},
        {"offline", 1, S_OK, TRUE},
        {"property unreadable", 1, E_FAIL, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.host.webOffLine = c.webOffLine;
        h.host.getPropResult = c.getProp;
        h.profile->AddFile(L"/s/snap.inf", Simple(1));
        ASSERT_EQ(h.Load(L"Main"), S_OK);
        // The value 5 is neither TRUE nor FALSE, so the assertion proves GetOffline wrote the
        // flag.
        BOOL offline = 5;
        ASSERT_EQ(h.registry.GetOffline(h.state.snapshotKey, &offline), S_OK);
        EXPECT_EQ(offline, c.expected);
    }
}

// The before and after values differ only in bit 0x80. Mode 0 clears the bit and mode 2 sets it.
// Mode 1 reads StaticSave: "0" sets the bit, while absent, "1" and "5" clear it. Mode -1 neither
// changes nor writes the flags. Mode 7 writes them back unchanged. StaticSave is read only in mode
// 1.
TEST(DescriptionReader, AutoScriptsRunDecidesTheNoScriptsBit) {
    struct Case {
        LONG mode;
        const wchar_t* staticSave;  // null: no key
        DWORD before, after;
        bool written;
    } cases[] = {
        {0, nullptr, 0x790, 0x710, true}, {0, L"0", 0x710, 0x710, true},
        {1, nullptr, 0x790, 0x710, true}, {1, L"1", 0x790, 0x710, true},
        {1, L"0", 0x710, 0x790, true},    {1, L"5", 0x790, 0x710, true},
        {2, nullptr, 0x710, 0x790, true}, {2, L"1", 0x710, 0x790, true},
        {-1, L"0", 0x710, 0x710, false},  {-1, nullptr, 0x790, 0x790, false},
        {7, L"0", 0x710, 0x710, true},    {7, nullptr, 0x790, 0x790, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " StaticSave "
                     << (c.staticSave ? snapvue::WideToUtf8(c.staticSave) : std::string("absent")));
        Harness h;
        h.host.autoScriptsRun = c.mode;
        h.host.flags = c.before;
        std::wstring extra =
            c.staticSave ? std::wstring(L"StaticSave=") + c.staticSave + L"\n" : std::wstring();
        h.profile->AddFile(L"/s/snap.inf", Simple(1, extra));
        ASSERT_EQ(h.Load(L"Main"), S_OK);
        EXPECT_EQ(h.host.flags, c.after);
        EXPECT_EQ(h.host.flagWrites, c.written ? 1 : 0);
        // Asked reports whether the StaticSave key was looked up at all, which happens only when
        // the mode is 1.
        EXPECT_EQ(h.profile->Asked(L"StaticSave"), c.mode == 1);
    }
}

// Each case first loads snap.inf successfully and then loads next.inf. Failures in the file keys,
// in joining a page path or in splitting the first file name return their code after the previous
// key is removed. A failure joining the description path itself comes earlier and keeps the
// previous snapshot.
TEST(DescriptionReader, FailuresReturnTheirCodeAfterRemovingThePreviousKey) {
    struct Case {
        const char* name;
        std::wstring text;
        const wchar_t* failBuildPath;
        const wchar_t* failSplitPath;
        HRESULT expected;
        bool previousRemoved;
    } cases[] = {
        {"FileName2 missing", L"[Main]\nTotal=2\nFileName1=a.htm\nURL1=http://h/a\n", nullptr,
         nullptr, E_FAIL, true},
        {"FileName1 empty", L"[Main]\nTotal=1\nFileName1=\nURL1=http://h/a\n", nullptr, nullptr,
         E_FAIL, true},
        {"URL2 missing", L"[Main]\nTotal=2\nFileName1=a.htm\nURL1=http://h/a\nFileName2=b.htm\n",
         nullptr, nullptr, E_FAIL, true},
        {"URL1 empty", L"[Main]\nTotal=1\nFileName1=a.htm\nURL1=\n", nullptr, nullptr, E_FAIL,
         true},
        {"joining a saved page fails", Simple(2), L"a2.htm", nullptr,
         FakePathUtility::kBuildPathError, true},
        {"joining a plain page fails", L"[Main]\nTotal=1\nFileName1=a.txt\n", L"a.txt", nullptr,
         FakePathUtility::kBuildPathError, true},
        {"splitting the first file name fails", Simple(1), nullptr, L"a1.htm",
         FakePathUtility::kSplitPathError, true},
        {"joining the description fails", Simple(1), L"next.inf", nullptr,
         FakePathUtility::kBuildPathError, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.profile->AddFile(L"/s/snap.inf", Simple(1));
        ASSERT_EQ(h.Load(L"Main"), S_OK);
        ASSERT_EQ(h.state.snapshotKey, L"Kestrin1");

        h.profile->AddFile(L"/s/next.inf", c.text);
        // The fake path utility fails the listed name with its own error code, so the test can
        // tell that code apart from E_FAIL.
        if (c.failBuildPath) h.paths->failBuildPath.push_back(c.failBuildPath);
        if (c.failSplitPath) h.paths->failSplitPath.push_back(c.failSplitPath);
        EXPECT_EQ(h.Load(L"Main", L"next.inf"), c.expected);
        EXPECT_EQ(h.host.navigated.size(), 1u);  // only the first load navigated
        // A failed load never records its description path, so the first load's path stays.
        EXPECT_EQ(h.state.descriptionPath, L"/s/snap.inf");
        if (c.previousRemoved) {
            EXPECT_EQ(h.state.snapshotKey, L"");
            EXPECT_EQ(h.registry.Count(), 0u);
            // The key taken by the failed load is not reused either.
            EXPECT_EQ(h.registry.NewKey(), L"Kestrin3");
        } else {
            EXPECT_EQ(h.state.snapshotKey, L"Kestrin1");
            EXPECT_TRUE(h.registry.Lookup(L"Kestrin1"));
        }
    }
}

// A failed navigation is returned as the result, yet the table stays published under Kestrin1.
// Only descriptionPath is cleared, as in the plain-page case.
TEST(DescriptionReader, FailedNavigationKeepsThePublishedSnapshotButNotThePath) {
    Harness h;
    h.host.navigateResult = E_ACCESSDENIED;
    h.profile->AddFile(L"/s/snap.inf", Simple(1));
    EXPECT_EQ(h.Load(L"Main"), E_ACCESSDENIED);
    EXPECT_EQ(h.state.snapshotKey, L"Kestrin1");
    EXPECT_TRUE(h.Published());
    EXPECT_EQ(h.state.descriptionPath, L"");
    EXPECT_EQ(h.host.navigated, std::vector<std::wstring>{h.state.startUrl});
}

// When the mapper maps the description, every profile read and the recorded descriptionPath use
// the mapped file. Saved page paths are still joined from the "/s" argument.
TEST(DescriptionReader, OnlyTheDescriptionFileIsMapped) {
    Harness h;
    h.mapper->mapping[L"/s/snap.inf"] = L"/real/snap-copy.inf";
    h.mapper->mapping[L"/s/a1.htm"] = L"/real/a1.htm";  // saved pages are never mapped
    h.profile->AddFile(L"/real/snap-copy.inf", Simple(1));
    ASSERT_EQ(h.Load(L"Main"), S_OK);
    EXPECT_EQ(h.state.descriptionPath, L"/real/snap-copy.inf");
    for (const auto& ask : h.profile->Asks()) EXPECT_EQ(ask.file, L"/real/snap-copy.inf");
    EXPECT_EQ(h.mapper->asked, std::vector<std::wstring>{L"/s/snap.inf"});
    ASSERT_TRUE(h.Published());
    EXPECT_EQ(h.Published()->Find(L"http://h/a1.html")->filePath, L"/s/a1.htm");
}

// The Total fallback derives its section from the mapped file's base name, so it reads [snap-copy]
// and not [snap].
TEST(DescriptionReader, BaseNameFallbackUsesTheMappedDescription) {
    // [snap-copy] is the section named after the file actually read.
    Harness h;
    h.mapper->mapping[L"/s/snap.inf"] = L"/real/snap-copy.inf";
    h.profile->AddFile(L"/real/snap-copy.inf",
                       L"[snap-copy]\nTotal=1\nFileName1=a.htm\nURL1=http://h/a\n");
    ASSERT_EQ(h.Load(L"Other"), S_OK);
    EXPECT_EQ(h.profile->Asks().back().section, L"snap-copy");
}

TEST(DescriptionReader, AMissingMapperIsNotAnError) {
    Harness h;
    h.mapperResult = REGDB_E_CLASSNOTREG;
    h.profile->AddFile(L"/s/snap.inf", Simple(1));
    ASSERT_EQ(h.Load(L"Main"), S_OK);
    // The factory failed, so no mapper was consulted and the description was read from its own
    // path.
    EXPECT_TRUE(h.mapper->asked.empty());
    EXPECT_EQ(h.state.descriptionPath, L"/s/snap.inf");

    // The product's factory, with nothing registered under the mapper's ProgID (whatever
    // another test of this program registered before).
    snapvue::ComInitializer com;
    snapvue::test::UnregisterComponents();
    // The out pointer starts at a non-null sentinel, so the check below proves the factory clears
    // it on failure.
    IFileMapper* raw = reinterpret_cast<IFileMapper*>(1);
    HRESULT hr = snapvue::CreateFileMapperByProgId(&raw);
    ComPtr<IFileMapper> mapper;
    // The pointer is attached only on success, so a failing call can never make the ComPtr release
    // the sentinel.
    if (SUCCEEDED(hr)) mapper.Attach(raw);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(raw, nullptr);
    // A null out pointer is rejected with E_POINTER.
    EXPECT_EQ(snapvue::CreateFileMapperByProgId(nullptr), E_POINTER);

    Harness byProgId;
    byProgId.profile->AddFile(L"/s/snap.inf", Simple(1));
    // The four-argument constructor uses the ProgID factory. With nothing registered, the load
    // must still succeed without a mapper.
    DescriptionReader reader(byProgId.profile.Get(), byProgId.paths.Get(), byProgId.host,
                             byProgId.registry);
    Bstr s(L"Main"), f(L"snap.inf"), p(L"/s");
    EXPECT_EQ(reader.Read(s.Get(), f.Get(), p.Get(), byProgId.state), S_OK);
}

}  // namespace
