/*
 * Tests FileListLoader, which turns a file name and a property table, both passed as VARIANTs,
 * into a published snapshot. The result is a registry entry keyed "KestrinN" whose table maps each
 * captured URL to its saved file, plus the fileToUrl, frame and start-URL maps in
 * SnapshotLoadState, then one navigation to the start URL. The single form takes a text name and a
 * 2-D (row, name/value) table; the multi-file form takes a vector of names and a 3-D (file, row,
 * name/value) table, both built by the helpers below. Each test uses a fresh Harness, often seeded
 * by ShowPrevious, and checks that a load replaces the old snapshot wholly or, on bad input or
 * lack of memory, leaves either it or nothing.
 */
#include "viewer/file_list_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/com/safearray.h"
#include "protocol/htlfp_url.h"
#include "tests/viewer/allocation_failure.h"

namespace {

using snapvue::BuildHtlfpUrl;
using snapvue::FileListLoader;
using snapvue::FileListLoaderHost;
using snapvue::SnapshotFileTablePtr;
using snapvue::SnapshotLoadState;
using snapvue::SnapshotRegistry;
using snapvue::Variant;
using snapvue::test::AllocationFailure;

using StringMap = std::map<std::wstring, std::wstring>;
using NameLists = std::map<std::wstring, std::vector<std::wstring>>;

// One (name, value) row of a property table.
struct Row {
    // Any VARIANT, so cases can put numbers, nulls, references or arrays where the loader expects
    // text.
    Variant name;
    Variant value;
};
using Rows = std::vector<Row>;

// Lower bounds and the size of the (name, value) dimension of a property table.
struct Layout {
    // Lower bound of the file dimension; only Table3D uses it.
    LONG fileLower = 0;
    LONG rowLower = 0;
    LONG pairLower = 0;
    // Size of the last dimension: a well-formed table has 2 (name, value), and cases set 1 or 3 to
    // build malformed ones.
    ULONG pairCount = 2;
};

// Indices follow SafeArrayPutElement's order, first dimension first; a failed ASSERT returns from
// this helper only, not from the calling test.
void Put(SAFEARRAY* psa, std::vector<LONG> indices, const VARIANT& value) {
    ASSERT_EQ(SafeArrayPutElement(psa, indices.data(), const_cast<VARIANT*>(&value)), S_OK);
}

// The single form's table: rows in dimension 1, (name, value) in dimension 2.
Variant Table2D(const Rows& rows, Layout layout = {}) {
    // With layout {0, -3, 7} and two rows, the rows land at indices -3 and -2, names in column 7
    // and values in column 8.
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows.size()), layout.rowLower},
                                {layout.pairCount, layout.pairLower}};
    SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (size_t r = 0; r < rows.size(); ++r) {
        const LONG row = layout.rowLower + static_cast<LONG>(r);
        Put(psa, {row, layout.pairLower}, rows[r].name);
        // With pairCount 1 there is no value column; with 3 the extra column is left VT_EMPTY.
        if (layout.pairCount > 1) Put(psa, {row, layout.pairLower + 1}, rows[r].value);
    }
    return Variant::FromSafeArray(psa);
}

// The multi-file form's table: files in dimension 1, rows in 2, (name, value) in 3. Files with
// fewer rows than the longest leave their last rows empty.
Variant Table3D(const std::vector<Rows>& files, Layout layout = {}) {
    size_t rowCount = 0;
    // The row dimension must fit the longest file, since a SAFEARRAY's dimensions are rectangular.
    for (const Rows& rows : files) rowCount = std::max(rowCount, rows.size());
    SAFEARRAYBOUND bounds[3] = {{static_cast<ULONG>(files.size()), layout.fileLower},
                                {static_cast<ULONG>(rowCount), layout.rowLower},
                                {layout.pairCount, layout.pairLower}};
    SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, 3, bounds);
    for (size_t f = 0; f < files.size(); ++f) {
        const LONG file = layout.fileLower + static_cast<LONG>(f);
        for (size_t r = 0; r < files[f].size(); ++r) {
            const LONG row = layout.rowLower + static_cast<LONG>(r);
            Put(psa, {file, row, layout.pairLower}, files[f][r].name);
            if (layout.pairCount > 1)
                Put(psa, {file, row, layout.pairLower + 1}, files[f][r].value);
        }
    }
    return Variant::FromSafeArray(psa);
}

Variant FileList(const std::vector<Variant>& names, LONG lower = 0) {
    // The lower bound is settable so it can match the table's file dimension, as ManyFiles does
    // with 1 on both, or differ from it.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, lower, static_cast<ULONG>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) Put(psa, {lower + static_cast<LONG>(i)}, names[i]);
    return Variant::FromSafeArray(psa);
}

Variant Text(const wchar_t* text) {
    return Variant(text);
}

// An array of strings that claims to be an array of VARIANTs.
Variant MislabelledStrings(UINT dims) {
    // Only the first dims bounds are used: dims 1 gives one BSTR, dims 2 a 1 x 1 array.
    SAFEARRAYBOUND bounds[3] = {{1, 0}, {1, 0}, {2, 0}};
    Variant v = Variant::FromSafeArray(SafeArrayCreate(VT_BSTR, dims, bounds));
    // Only the VARIANT's tag changes; the array's own element type stays BSTR, and every case that
    // uses it expects E_INVALIDARG.
    v.vt = VT_ARRAY | VT_VARIANT;
    return v;
}

// A VT_BYREF|VT_BSTR value pointing at text.
Variant ByReference(BSTR* text) {
    Variant v;
    v.vt = VT_BYREF | VT_BSTR;
    // VariantClear leaves what a VT_BYREF value points at alone, so the BSTR stays owned by the
    // caller, which must outlive this Variant.
    v.pbstrVal = text;
    return v;
}

// A value no conversion turns into text.
Variant Unconvertible() {
    // A one-element VARIANT array; cases use it as a name, value or file name that must be
    // rejected.
    return Variant::FromSafeArray(SafeArrayCreateVector(VT_VARIANT, 0, 1));
}

// The viewer's side: the webOffLine setting and the navigations asked for. Navigate clears the
// state's description path as the viewer's navigation does.
class FakeHost : public FileListLoaderHost {
public:
    explicit FakeHost(SnapshotLoadState& state) : m_state(state) {}

    // Returned by WebOffLine; the loader flags the snapshot offline for any nonzero value, as the
    // webOffLine test shows with 1 and -1.
    LONG webOffLine = 0;
    // Returned from Navigate; Load passes it back to its caller, as the failed-navigation test
    // checks.
    HRESULT navigateResult = S_OK;
    // Every URL passed to Navigate, in order; each successful load adds exactly one.
    std::vector<std::wstring> navigated;

    LONG WebOffLine() override { return webOffLine; }
    HRESULT Navigate(const std::wstring& url) override {
        snapvue::test::AllocationFailurePause pause;
        navigated.push_back(url);
        // Clearing it here lets a test read from descriptionPath whether a navigation ran.
        m_state.descriptionPath.clear();
        return navigateResult;
    }

private:
    SnapshotLoadState& m_state;
};

// Members are built in declaration order, so registry and state exist before host and loader take
// references to them.
struct Harness {
    SnapshotRegistry registry;
    SnapshotLoadState state;
    FakeHost host{state};
    FileListLoader loader{host, registry};

    HRESULT Load(const VARIANT& fileName, const VARIANT& properties) {
        return loader.Load(fileName, properties, state);
    }
    // The table published under the key the last load set, or empty if none.
    SnapshotFileTablePtr Published() { return registry.Lookup(state.snapshotKey); }

    // A snapshot shown before, as a description load leaves it.
    void ShowPrevious() {
        // Published under a fixed key distinct from the keys a fresh harness's first loads
        // produce, so tests can tell the old snapshot from a new one.
        SnapshotFileTablePtr previous(new snapvue::SnapshotFileTable);
        ASSERT_EQ(registry.Publish(L"Kestrin99", previous.Get()), S_OK);
        state.snapshotKey = L"Kestrin99";
        state.fileToUrl = {{L"/old/a.htm", L"http://old/a"}};
        state.frameNames = {{L"top", {L"a.htm"}}};
        state.expectedFrameUrls = {{L"0", L"htlfp:Kestrin99*/old/a.htm*http*old/a"}};
        state.xmlFrameUrls = {{L"k", L"htlfp:Kestrin99*/old/x.htm*http*old/x"}};
        state.startUrl = L"htlfp:Kestrin99*/old/a.htm*http*old/a";
        state.fileNamePrefix = L"/old/a";
        state.descriptionPath = L"/old/snap.inf";
    }
    // Checks that a load touched nothing: the same key still resolves, no second table was
    // published, each map kept its single entry and no navigation ran.
    void ExpectPreviousShown() {
        EXPECT_EQ(state.snapshotKey, L"Kestrin99");
        EXPECT_TRUE(registry.Lookup(L"Kestrin99"));
        EXPECT_EQ(registry.Count(), 1u);
        EXPECT_EQ(state.fileToUrl, (StringMap{{L"/old/a.htm", L"http://old/a"}}));
        EXPECT_EQ(state.frameNames.size(), 1u);
        EXPECT_EQ(state.expectedFrameUrls.size(), 1u);
        EXPECT_EQ(state.xmlFrameUrls.size(), 1u);
        EXPECT_EQ(state.fileNamePrefix, L"/old/a");
        EXPECT_EQ(state.descriptionPath, L"/old/snap.inf");
        EXPECT_TRUE(host.navigated.empty());
    }
    // The state after a failure that struck once the old snapshot was gone: no key, no table,
    // every map empty and no navigation.
    void ExpectNothingShown() {
        EXPECT_EQ(state.snapshotKey, L"");
        EXPECT_EQ(registry.Count(), 0u);
        EXPECT_TRUE(state.fileToUrl.empty());
        EXPECT_TRUE(state.frameNames.empty());
        EXPECT_TRUE(state.expectedFrameUrls.empty());
        EXPECT_TRUE(state.xmlFrameUrls.empty());
        EXPECT_EQ(state.startUrl, L"");
        EXPECT_EQ(state.fileNamePrefix, L"");
        EXPECT_TRUE(host.navigated.empty());
    }
};

// An htlfp URL taken apart again names key, file and captured address.
void ExpectHtlfpUrlOf(const std::wstring& url, const std::wstring& key, const std::wstring& file,
                      const std::wstring& captured) {
    EXPECT_EQ(snapvue::GetHtlfpKey(url, false), key) << snapvue::WideToUtf8(url);
    EXPECT_EQ(snapvue::GetHtlfpFileName(url, false), file) << snapvue::WideToUtf8(url);
    EXPECT_EQ(snapvue::GetCapturedUrl(url), captured) << snapvue::WideToUtf8(url);
}

// Single form: the first row named url, in any case, supplies the URL; the value is read as text,
// through a reference or from a number, and any other outcome rejects the load.
TEST(FileListLoader, SingleFileTakesTheFirstUrlRowWhateverItsCase) {
    // Owns the BSTR that the by-reference case points at; it outlives every case.
    const snapvue::Bstr referenced(L"http://h/by-reference");
    BSTR referencedUrl = referenced.Get();
    struct Case {
        const char* name;
        Rows rows;
        Layout layout;
        HRESULT expected;
        const wchar_t* url;
    } cases[] = {
        {"url", {{Text(L"url"), Text(L"http://h/a.html")}}, {}, S_OK, L"http://h/a.html"},
        {"URL in capitals then another name",
         {{Text(L"URL"), Text(L"http://h/a.html")}, {Text(L"Title"), Text(L"A")}},
         {},
         S_OK,
         L"http://h/a.html"},
        {"Url after other rows, any lower bounds",
         {{Text(L"FrameName"), Text(L"top")}, {Text(L"Url"), Text(L"http://h/b.html")}},
         {0, -3, 7},
         S_OK,
         L"http://h/b.html"},
        {"the first of two url rows wins",
         {{Text(L"url"), Text(L"http://h/first")}, {Text(L"URL"), Text(L"http://h/second")}},
         {},
         S_OK,
         L"http://h/first"},
        {"a value held by reference",
         {{Text(L"url"), ByReference(&referencedUrl)}},
         {},
         S_OK,
         L"http://h/by-reference"},
        {"a number value is read as text",
         {{Text(L"url"), Variant(LONG{1234})}},
         {},
         S_OK,
         L"1234"},
        {"no url row", {{Text(L"Title"), Text(L"A")}}, {}, E_INVALIDARG, nullptr},
        {"no rows", {}, {}, E_INVALIDARG, nullptr},
        {"a name that is not text never matches",
         {{Unconvertible(), Text(L"http://h/a")}, {Variant(LONG{1}), Text(L"http://h/b")}},
         {},
         E_INVALIDARG,
         nullptr},
        {"the first url row is empty",
         {{Text(L"url"), Text(L"")}, {Text(L"url"), Text(L"x")}},
         {},
         E_INVALIDARG,
         nullptr},
        {"the url cannot be read", {{Text(L"url"), Unconvertible()}}, {}, E_INVALIDARG, nullptr},
        {"a null url",
         {{Text(L"url"), Variant(static_cast<const wchar_t*>(nullptr))}},
         {},
         E_INVALIDARG,
         nullptr},
        {"name/value dimension of three",
         {{Text(L"url"), Text(L"http://h/a")}},
         {0, 0, 0, 3},
         E_INVALIDARG,
         nullptr},
        {"name/value dimension of one",
         {{Text(L"url"), Text(L"http://h/a")}},
         {0, 0, 0, 1},
         E_INVALIDARG,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.ShowPrevious();
        // Set before each load so the next check proves Load clears it whether it succeeds or
        // fails.
        h.state.singleDocumentLoad = true;
        const Variant file(L"/s/page.htm");
        EXPECT_EQ(h.Load(file, Table2D(c.rows, c.layout)), c.expected);
        EXPECT_FALSE(h.state.singleDocumentLoad);
        // On failure nothing but the flag may change, so the previous snapshot must still be
        // whole.
        if (c.expected != S_OK) {
            h.ExpectPreviousShown();
            continue;
        }
        // A fresh harness's first load gets key Kestrin1, and the old Kestrin99 entry is
        // withdrawn, leaving exactly one.
        EXPECT_EQ(h.state.snapshotKey, L"Kestrin1");
        EXPECT_FALSE(h.registry.Lookup(L"Kestrin99"));
        EXPECT_EQ(h.registry.Count(), 1u);
        EXPECT_EQ(h.state.fileToUrl, (StringMap{{L"/s/page.htm", c.url}}));
        SnapshotFileTablePtr table = h.Published();
        ASSERT_TRUE(table);
        ASSERT_EQ(table->Size(), 1u);
        // The table is keyed by the captured URL; for example the number case serves "1234" from
        // "/s/page.htm".
        ASSERT_NE(table->Find(c.url), nullptr);
        EXPECT_EQ(table->Find(c.url)->filePath, L"/s/page.htm");
        EXPECT_EQ(table->Find(c.url)->baseUrl, L"");
        EXPECT_EQ(table->Find(c.url)->codePage, 0u);
        // The single form has no base URL, so the start URL is built with an empty last part, and
        // it is the one URL the host was asked to open.
        const std::wstring start = BuildHtlfpUrl(L"Kestrin1", L"/s/page.htm", c.url, L"");
        EXPECT_EQ(h.state.startUrl, start);
        EXPECT_EQ(h.host.navigated, std::vector<std::wstring>{start});
        // The previous snapshot's frame lookups and base name do not outlive it.
        EXPECT_TRUE(h.state.frameNames.empty());
        EXPECT_TRUE(h.state.expectedFrameUrls.empty());
        EXPECT_TRUE(h.state.xmlFrameUrls.empty());
        EXPECT_EQ(h.state.fileNamePrefix, L"");
        // Empty because FakeHost::Navigate cleared it, which shows that the navigation ran.
        EXPECT_EQ(h.state.descriptionPath, L"");
    }
}

// Each malformed input must return E_INVALIDARG, clear singleDocumentLoad and leave the previous
// snapshot as ShowPrevious set it.
TEST(FileListLoader, MalformedArgumentsChangeNothingButTheSingleDocumentFlag) {
    const Rows urlRow = {{Text(L"url"), Text(L"http://h/a")}};
    const std::vector<Rows> twoFiles = {urlRow, urlRow};
    const Variant twoNames = FileList({Text(L"/s/a.htm"), Text(L"/s/b.htm")});
    Variant byRef;
    byRef.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
    // Detached so the array outlives the temporary Variant; byRef only points at it, so the test
    // destroys it at the end.
    SAFEARRAY* referenced = Table2D(urlRow).Detach().parray;
    byRef.pparray = &referenced;
    // A VT_ARRAY tag with no array behind it.
    Variant nullArray;
    nullArray.vt = VT_ARRAY | VT_VARIANT;
    nullArray.parray = nullptr;
    SAFEARRAYBOUND oneBound = {1, 0};

    struct Case {
        const char* name;
        Variant fileName;
        Variant properties;
    } cases[] = {
        {"properties empty", Text(L"/s/a.htm"), Variant()},
        {"properties a string", Text(L"/s/a.htm"), Text(L"url")},
        {"properties an array of strings", Text(L"/s/a.htm"),
         Variant::FromSafeArray(SafeArrayCreate(VT_BSTR, 1, &oneBound))},
        {"properties by reference", Text(L"/s/a.htm"), byRef},
        {"properties a null array", Text(L"/s/a.htm"), nullArray},
        {"properties mislabelled strings", Text(L"/s/a.htm"), MislabelledStrings(2)},
        {"file name a number", Variant(LONG{1}), Table2D(urlRow)},
        {"file name empty", Variant(), Table2D(urlRow)},
        {"single: empty file name", Text(L""), Table2D(urlRow)},
        {"single: null file name", Variant(static_cast<const wchar_t*>(nullptr)), Table2D(urlRow)},
        {"single: one-dimensional table", Text(L"/s/a.htm"),
         Variant::FromSafeArray(SafeArrayCreateVector(VT_VARIANT, 0, 2))},
        {"single: three-dimensional table", Text(L"/s/a.htm"), Table3D({urlRow})},
        {"many: three positions in the third dimension", twoNames, Table3D(twoFiles, {0, 0, 0, 3})},
        {"many: one position in the third dimension", twoNames, Table3D(twoFiles, {0, 0, 0, 1})},
        {"many: two-dimensional table", twoNames, Table2D(urlRow)},
        {"many: file names two-dimensional", Table2D(urlRow), Table3D({urlRow})},
        {"many: file names mislabelled", MislabelledStrings(1), Table3D({urlRow})},
        {"many: lower bounds differ", twoNames, Table3D(twoFiles, {1, 0, 0, 2})},
        {"many: more files in the table", twoNames, Table3D({urlRow, urlRow, urlRow})},
        {"many: fewer files in the table", twoNames, Table3D({urlRow})},
        {"many: no files", FileList({}), Table3D({})},
        {"many: a file without url", twoNames,
         Table3D({urlRow, {{Text(L"FrameName"), Text(L"x")}}})},
        {"many: a later empty url row overrides", twoNames,
         Table3D({urlRow, {{Text(L"url"), Text(L"http://h/b")}, {Text(L"URL"), Text(L"")}}})},
        {"many: a file without rows", twoNames, Table3D({urlRow, {}})},
        {"many: an empty file name", FileList({Text(L"/s/a.htm"), Text(L"")}), Table3D(twoFiles)},
        {"many: a file name that is not text", FileList({Text(L"/s/a.htm"), Unconvertible()}),
         Table3D(twoFiles)},
    };
    // The single form takes the first url row, but a file in the multi-file form takes its last
    // one, so a trailing empty url makes that file invalid. The name vector and the table's file
    // dimension must also agree in count and lower bound; 2 names against 3 or 1 table files fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.ShowPrevious();
        h.state.singleDocumentLoad = true;
        EXPECT_EQ(h.Load(c.fileName, c.properties), E_INVALIDARG);
        EXPECT_FALSE(h.state.singleDocumentLoad);
        h.ExpectPreviousShown();
    }
    // Frees the array byRef pointed at, since no Variant owned it.
    SafeArrayDestroy(referenced);
}

// Files saved under the snapshot's base name "/s/main" and others.
struct ManyFiles {
    // Lower bound 1 matches fileLower in the properties' layout.
    Variant names = FileList({Text(L"/s/main.htm"), Text(L"/s/mainf1.htm"), Text(L"/t/menu.htm"),
                              Text(L"/s/other_x.htm"), Text(L"/u/pagef2.htm")},
                             1);
    // Layout {1, -2, 5, 2} gives files 1 to 5, rows -2 to 1 for the longest file's four rows,
    // names at 5 and values at 6. The first file's path without its extension, "/s/main", becomes
    // the base name.
    Variant properties = Table3D(
        {
            {{Text(L"url"), Text(L"http://h/main.html")}, {Text(L"FrameIndex"), Text(L"0")}},
            {{Text(L"FRAMENAME"), Text(L"left")},
             {Text(L"URL"), Text(L"http://h/f1.html")},
             {Text(L"frameindex"), Text(L"1")}},
            {{Text(L"Url"), Text(L"http://h/menu.html")},
             {Text(L"FrameName"), Text(L"left")},
             {Text(L"FrameIndex"), Variant(LONG{2})}},
            // A later row of the same name wins, an empty frame name or index adds nothing.
            {{Text(L"url"), Text(L"http://h/old.html")},
             {Text(L"FrameName"), Text(L"")},
             {Text(L"url"), Text(L"http://h/x.html")},
             {Text(L"FrameIndex"), Text(L"")}},
            {{Text(L"url"), Text(L"http://h/p2.html")}, {Text(L"FrameName"), Text(L"right")}},
        },
        {1, -2, 5, 2});
};

// All five files are read: each URL maps to its file, frame names collect bare file names, frame
// indexes map to htlfp URLs, and the table serves each URL once.
TEST(FileListLoader, ManyFilesFillTheMapsAndPublishEveryFile) {
    Harness h;
    h.ShowPrevious();
    ManyFiles files;
    ASSERT_EQ(h.Load(files.names, files.properties), S_OK);
    const std::wstring key = L"Kestrin1";
    EXPECT_EQ(h.state.snapshotKey, key);
    EXPECT_FALSE(h.registry.Lookup(L"Kestrin99"));
    EXPECT_EQ(h.registry.Count(), 1u);

    EXPECT_EQ(h.state.fileToUrl,
              (StringMap{
                  {L"/s/main.htm", L"http://h/main.html"},
                  {L"/s/mainf1.htm", L"http://h/f1.html"},
                  {L"/t/menu.htm", L"http://h/menu.html"},
                  {L"/s/other_x.htm", L"http://h/x.html"},
                  {L"/u/pagef2.htm", L"http://h/p2.html"},
                  // Later files not under the base name, by the name the base name gives them.
                  // "/t/menu.htm" rebases to "/s/main.htm", which stays the first file's.
                  {L"/s/main_x.htm", L"***other_x.htm"},
                  {L"/s/mainf2.htm", L"***pagef2.htm"},
              }));
    // The lists hold names without folders, in file order. The fifth file has no FrameIndex, so
    // "right" appears here but adds no entry to expectedFrameUrls.
    EXPECT_EQ(h.state.frameNames,
              (NameLists{{L"left", {L"mainf1.htm", L"menu.htm"}}, {L"right", {L"pagef2.htm"}}}));
    // Keys are the FrameIndex values as text; the third file's LONG 2 becomes "2".
    ASSERT_EQ(h.state.expectedFrameUrls.size(), 3u);
    ExpectHtlfpUrlOf(h.state.expectedFrameUrls[L"0"], key, L"/s/main.htm", L"http://h/main.html");
    ExpectHtlfpUrlOf(h.state.expectedFrameUrls[L"1"], key, L"/s/mainf1.htm", L"http://h/f1.html");
    ExpectHtlfpUrlOf(h.state.expectedFrameUrls[L"2"], key, L"/t/menu.htm", L"http://h/menu.html");
    // The xml entry ShowPrevious planted goes with the old snapshot.
    EXPECT_TRUE(h.state.xmlFrameUrls.empty());
    EXPECT_EQ(h.state.fileNamePrefix, L"/s/main");

    SnapshotFileTablePtr table = h.Published();
    ASSERT_TRUE(table);
    StringMap served;
    // Rebased names are absent here: the table has one entry per file.
    for (const auto& [url, entry] : table->All()) {
        served[url] = entry.filePath;
        EXPECT_EQ(entry.baseUrl, L"");
        EXPECT_EQ(entry.codePage, 0u);
    }
    EXPECT_EQ(served, (StringMap{{L"http://h/main.html", L"/s/main.htm"},
                                 {L"http://h/f1.html", L"/s/mainf1.htm"},
                                 {L"http://h/menu.html", L"/t/menu.htm"},
                                 {L"http://h/x.html", L"/s/other_x.htm"},
                                 {L"http://h/p2.html", L"/u/pagef2.htm"}}));

    // The start URL names the first file.
    ExpectHtlfpUrlOf(h.state.startUrl, key, L"/s/main.htm", L"http://h/main.html");
    EXPECT_EQ(h.host.navigated, std::vector<std::wstring>{h.state.startUrl});
    EXPECT_EQ(h.state.descriptionPath, L"");
}

// A later file whose name does not start with the base name also gets a fileToUrl entry under the
// base name plus its own tail, valued "***" plus its file name. The published table is unchanged.
TEST(FileListLoader, LaterFilesOutsideTheBaseNameAreAlsoFoundByTheRebasedName) {
    using Pairs = StringMap;
    struct Case {
        const char* name;
        std::vector<const wchar_t*> files;
        const wchar_t* prefix;
        Pairs rebased;  // the pairs besides each file's own
    } cases[] = {
        {"bare names",
         {L"main.htm", L"mainf1.htm", L"otherf2.htm"},
         L"main",
         Pairs{{L"mainf2.htm", L"***otherf2.htm"}}},
        {"a base name with an f is not rebased onto itself",
         {L"/s/frame.htm", L"/s/framef1.htm"},
         L"/s/frame",
         Pairs{}},
        {"the first file rebased to a name wins",
         {L"/s/main.htm", L"/a/xf1.htm", L"/b/yf1.htm"},
         L"/s/main",
         Pairs{{L"/s/mainf1.htm", L"***xf1.htm"}}},
        {"a file's own entry is never displaced",
         {L"/s/main.htm", L"/s/mainf1.htm", L"/t/pf1.htm"},
         L"/s/main",
         Pairs{}},
        {"backslashes separate folders",
         {L"C:\\s\\main.htm", L"C:\\t\\x_1.htm"},
         L"C:\\s\\main",
         Pairs{{L"C:\\s\\main_1.htm", L"***x_1.htm"}}},
        {"no extension", {L"/s/main", L"/t/xf1"}, L"/s/main", Pairs{{L"/s/mainf1", L"***xf1"}}},
    };
    // In the first-file-wins case, both "/a/xf1.htm" and "/b/yf1.htm" rebase to "/s/mainf1.htm",
    // and only the first is kept. In the never-displaced case, "/t/pf1.htm" would land on the
    // existing "/s/mainf1.htm".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Variant> names;
        std::vector<Rows> properties;
        Pairs expected = c.rebased;
        for (size_t i = 0; i < c.files.size(); ++i) {
            const std::wstring url = L"http://h/" + std::to_wstring(i);
            names.push_back(Text(c.files[i]));
            properties.push_back({{Text(L"url"), Variant(std::wstring_view(url))}});
            expected[c.files[i]] = url;
        }
        Harness h;
        // No ShowPrevious here: only the maps this load builds are compared.
        ASSERT_EQ(h.Load(FileList(names), Table3D(properties)), S_OK);
        EXPECT_EQ(h.state.fileNamePrefix, c.prefix);
        EXPECT_EQ(h.state.fileToUrl, expected);
        // The rebased names are lookups only: the table serves each file once.
        EXPECT_EQ(h.Published()->Size(), c.files.size());
    }
}

// One harness, three loads: keys count up from Kestrin1, each load withdraws the last key, and
// each clears the maps that the last load or the viewer filled.
TEST(FileListLoader, EveryLoadReplacesThePreviousSnapshot) {
    Harness h;
    ManyFiles files;
    ASSERT_EQ(h.Load(files.names, files.properties), S_OK);
    // Planted as a viewer would between loads, to check that the next load drops it.
    h.state.xmlFrameUrls[L"k"] = L"htlfp:Kestrin1*/s/x.htm*http*h/x";
    ASSERT_EQ(h.Load(Text(L"/s/one.htm"), Table2D({{Text(L"url"), Text(L"http://h/one")}})), S_OK);
    EXPECT_EQ(h.state.snapshotKey, L"Kestrin2");
    EXPECT_FALSE(h.registry.Lookup(L"Kestrin1"));
    EXPECT_EQ(h.registry.Count(), 1u);
    EXPECT_EQ(h.state.fileToUrl, (StringMap{{L"/s/one.htm", L"http://h/one"}}));
    EXPECT_TRUE(h.state.frameNames.empty());
    EXPECT_TRUE(h.state.expectedFrameUrls.empty());
    EXPECT_TRUE(h.state.xmlFrameUrls.empty());
    EXPECT_EQ(h.state.fileNamePrefix, L"");

    h.state.xmlFrameUrls[L"k"] = L"htlfp:Kestrin2*/s/x.htm*http*h/x";
    ASSERT_EQ(h.Load(files.names, files.properties), S_OK);
    EXPECT_EQ(h.state.snapshotKey, L"Kestrin3");
    EXPECT_FALSE(h.registry.Lookup(L"Kestrin2"));
    ASSERT_TRUE(h.Published());
    EXPECT_EQ(h.Published()->Size(), 5u);
    EXPECT_TRUE(h.state.xmlFrameUrls.empty());
    EXPECT_EQ(h.state.fileNamePrefix, L"/s/main");
    ExpectHtlfpUrlOf(h.state.expectedFrameUrls[L"1"], L"Kestrin3", L"/s/mainf1.htm",
                     L"http://h/f1.html");
    // One navigation per load, collected across loads by the shared host.
    EXPECT_EQ(h.host.navigated.size(), 3u);
}

// Any nonzero webOffLine, negative included, marks the published snapshot offline in both forms.
TEST(FileListLoader, TheSnapshotIsFlaggedWithTheWebOffLineSetting) {
    struct Case {
        LONG webOffLine;
        BOOL expected;
    } cases[] = {{0, FALSE}, {1, TRUE}, {-1, TRUE}};
    for (const Case& c : cases) {
        for (bool manyFiles : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "webOffLine " << c.webOffLine << " many " << manyFiles);
            Harness h;
            h.host.webOffLine = c.webOffLine;
            ManyFiles files;
            const HRESULT hr =
                manyFiles ? h.Load(files.names, files.properties)
                          : h.Load(Text(L"/s/a.htm"), Table2D({{Text(L"url"), Text(L"http://h")}}));
            ASSERT_EQ(hr, S_OK);
            // Starts at a value that is neither FALSE nor TRUE, so the check fails if GetOffline
            // never writes it.
            BOOL offline = 7;
            ASSERT_EQ(h.registry.GetOffline(h.state.snapshotKey, &offline), S_OK);
            EXPECT_EQ(offline, c.expected);
        }
    }
}

// Navigate is the last step: its failure, S_FALSE included, is returned as is, yet the key, table,
// maps and recorded URL all stay.
TEST(FileListLoader, AFailedNavigationIsReturnedAndTheSnapshotStaysPublished) {
    for (HRESULT failure : {E_ACCESSDENIED, E_FAIL, HRESULT{S_FALSE}}) {
        SCOPED_TRACE(failure);
        Harness h;
        h.host.navigateResult = failure;
        ManyFiles files;
        EXPECT_EQ(h.Load(files.names, files.properties), failure);
        EXPECT_EQ(h.state.snapshotKey, L"Kestrin1");
        EXPECT_TRUE(h.Published());
        EXPECT_EQ(h.host.navigated, std::vector<std::wstring>{h.state.startUrl});
        // Seven: the five files' own entries plus the two rebased ones.
        EXPECT_EQ(h.state.fileToUrl.size(), 7u);
    }
}

// Walks each load through every allocation it makes. A failure the loader sees gives
// E_OUTOFMEMORY and leaves either the previous snapshot (arguments not yet read) or none at all,
// never a key without its table (a failed publish) or a table without its key; a failure that
// code below absorbs must still give the whole snapshot.
TEST(FileListLoader, RunningOutOfMemoryAnywhereLeavesAWholeSnapshotOrNone) {
    for (bool manyFiles : {false, true}) {
        SCOPED_TRACE(manyFiles ? "many files" : "single file");
        ManyFiles files;
        const Variant single(L"/s/a.htm");
        const Variant singleTable = Table2D({{Text(L"url"), Text(L"http://h/a")}});
        auto load = [&](Harness& h) {
            return manyFiles ? h.Load(files.names, files.properties) : h.Load(single, singleTable);
        };
        // An undisturbed load in its own harness gives the expected maps; each run below also
        // starts fresh, so keys match.
        Harness reference;
        ASSERT_EQ(load(reference), S_OK);

        bool completed = false;
        int previousKept = 0, nothingLeft = 0;
        // Each run moves the injected failure one allocation later. The walk ends with the first
        // run in which it never fired, so the load finished before reaching it; 10000 is the cap.
        for (size_t failAt = 0; failAt < 10000 && !completed; ++failAt) {
            SCOPED_TRACE(testing::Message() << "allocation " << failAt);
            Harness h;
            h.ShowPrevious();
            HRESULT hr;
            bool triggered;
            {
                AllocationFailure failure(failAt);
                hr = load(h);
                // Read inside the scope, before the failure object goes away.
                triggered = failure.Triggered();
            }
            completed = !triggered;
            // S_OK even when the failure fired means code below absorbed it, so the result must
            // equal the reference in full.
            if (hr == S_OK) {
                EXPECT_EQ(h.state.snapshotKey, reference.state.snapshotKey);
                EXPECT_EQ(h.registry.Count(), 1u);
                ASSERT_TRUE(h.Published());
                EXPECT_EQ(h.Published()->All().size(), reference.Published()->All().size());
                EXPECT_EQ(h.state.fileToUrl, reference.state.fileToUrl);
                EXPECT_EQ(h.state.frameNames, reference.state.frameNames);
                EXPECT_EQ(h.state.expectedFrameUrls, reference.state.expectedFrameUrls);
                EXPECT_EQ(h.state.startUrl, reference.state.startUrl);
                EXPECT_EQ(h.host.navigated, reference.host.navigated);
                continue;
            }
            EXPECT_TRUE(triggered);
            EXPECT_EQ(hr, E_OUTOFMEMORY);
            // A key still Kestrin99 means the failure struck before the old snapshot went;
            // otherwise the key must be empty with nothing published.
            if (h.state.snapshotKey == L"Kestrin99") {
                h.ExpectPreviousShown();
                ++previousKept;
            } else {
                h.ExpectNothingShown();
                ++nothingLeft;
            }
        }
        // Proves the walk reached a run with no failure within the cap.
        EXPECT_TRUE(completed);
        // Both kinds of failure were met: while reading and after the old snapshot went.
        EXPECT_GT(previousKept, 0);
        EXPECT_GT(nothingLeft, 0);
    }
}

}  // namespace
