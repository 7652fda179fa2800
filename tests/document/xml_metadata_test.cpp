// The XML snapshot loader over the platform's XML document object and the real path utility and
// file mapper components.
#include "document/xml_metadata.h"

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "protocol/htlfp_url.h"
#include "tests/support/components.h"
#include "tests/support/temp_dir.h"

namespace {

using snapvue::ComPtr;
using snapvue::SnapshotLoadState;

// A host stub for the loader: a fixed frames setting and zeroed properties. The download flags can
// be read and written, and every navigation is recorded instead of performed.
class RecordingHost final : public snapvue::XmlMetadataHost {
public:
    LONG AllFramesSavedSetting() override { return 1; }
    LONG AutoScriptsRunMode() override { return scriptsMode; }
    HRESULT GetProp(LONG, LONG* value) override {
        *value = 0;
        return S_OK;
    }
    DWORD DownloadControlFlags() override { return flags; }
    void SetDownloadControlFlags(DWORD value) override { flags = value; }
    // Always succeeds, so a test can compare the recorded URLs with what the loader chose to open.
    HRESULT Navigate(const std::wstring& url) override {
        navigations.push_back(url);
        return S_OK;
    }

    LONG scriptsMode = 1;
    // The flags the loader starts from unless a test sets others; they are compared bit for bit
    // afterwards.
    DWORD flags = 0x710;
    std::vector<std::wstring> navigations;
};

class XmlMetadataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The COM member is initialized before SetUp runs, so this only checks its result.
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(kPathUtilityProgId, &clsid), S_OK);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPathUtility,
                                   reinterpret_cast<void**>(m_paths.GetAddressOf())),
                  S_OK);
    }

    // Loads the XML text as if it were the file snapshot.xml of the temporary folder.
    HRESULT Load(const std::string& xml, IPathUtility* paths = nullptr) {
        ComPtr<IXmlNode> document;
        snapvue::XmlLoadError error;
        HRESULT hr = snapvue::ParseXmlDocument(xml, Folder() + L"/snapshot.xml",
                                               document.GetAddressOf(), &error);
        EXPECT_EQ(hr, S_OK) << snapvue::WideToUtf8(error.message);
        // A new reader for each call, while m_state, m_registry and m_host are fixture members
        // kept across calls within one test. The factory creates a file mapper through its ProgID
        // only when the reader asks for one.
        snapvue::XmlMetadataReader reader(
            paths != nullptr ? paths : m_paths.Get(), m_host, m_registry, [](IFileMapper** mapper) {
                CLSID clsid{};
                HRESULT hr = CLSIDFromProgID(kFileMapperProgId, &clsid);
                if (FAILED(hr)) return hr;
                return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IFileMapper,
                                        reinterpret_cast<void**>(mapper));
            });
        return reader.Load(document.Get(), m_state);
    }
    std::wstring Folder() const { return snapvue::Utf8ToWide(m_dir.Path().string()); }
    // Reads the snapshot key from m_state, so it gives the expected URL only after a Load has set
    // that key.
    std::wstring Htlfp(const char* file, const char* url) const {
        return snapvue::BuildHtlfpUrl(m_state.snapshotKey,
                                      Folder() + L"/" + snapvue::Utf8ToWide(file),
                                      snapvue::Utf8ToWide(url), L"");
    }
    // The table for the current key is stored in m_table, so the entry pointer is read from the
    // table the fixture holds. The result is null when there is no table or no entry for that URL.
    const snapvue::SnapshotFileEntry* Entry(const char* url) {
        m_table = m_registry.Lookup(m_state.snapshotKey);
        return m_table ? m_table->Find(snapvue::Utf8ToWide(url)) : nullptr;
    }

    // Members are built in this order and destroyed in reverse, so COM is set up before the path
    // utility is created and outlives its release.
    snapvue::ComInitializer m_com;
    snapvue::test::TempDir m_dir;
    ComPtr<IPathUtility> m_paths;
    RecordingHost m_host;
    snapvue::SnapshotRegistry m_registry;
    snapvue::SnapshotFileTablePtr m_table;
    SnapshotLoadState m_state;
};

// An automation object that is not an XML node.
class PlainDispatch final : public snapvue::ComBase<IDispatch> {
public:
    // Every call is refused. The object still answers QueryInterface through ComBase, but it is
    // not an XML node.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
};

std::string Resource(const std::string& inner) {
    return "<Resource>" + inner + "</Resource>";
}

// The metadata element comes before the Resources element, both inside the Snap root.
std::string Snapshot(const std::string& metaData, const std::string& resources) {
    return "<Snap>" + metaData + "<Resources>" + resources + "</Resources></Snap>";
}

// A frameset page and its three frames: every rule of a resource in one load.
TEST_F(XmlMetadataTest, ResourcesFillTheTableAndTheFrameMaps) {
    // Five resources: the main page at hierarchy 0, and a menu frame with a code page and a style.
    // Then one with an empty BaseURL and one without a URL, both skipped. Last, a frame whose code
    // page has a leading space and trailing text.
    const std::string xml =
        Snapshot("<WebMetaData StaticSave='1' HasUnknownEncoding='0'/>",
                 Resource("<FileName>index.htm</FileName><URL>http://s.example/</URL>"
                          "<FrameDOMHierarchy>0</FrameDOMHierarchy>") +
                     Resource("<FileName>menu.htm</FileName><URL>http://s.example/menu.html</URL>"
                              "<FrameDOMHierarchy>0.0</FrameDOMHierarchy><CodePage>1252</CodePage>"
                              "<Style>body { color: red }</Style>") +
                     // An empty optional element skips the whole resource.
                     Resource("<FileName>gone.htm</FileName><URL>http://s.example/gone.html</URL>"
                              "<BaseURL></BaseURL><FrameDOMHierarchy>0.1</FrameDOMHierarchy>") +
                     // A missing URL skips it too.
                     Resource("<FileName>nourl.htm</FileName>") +
                     Resource("<FileName>jp.htm</FileName><URL>http://s.example/jp.html</URL>"
                              "<FrameDOMHierarchy>0.2</FrameDOMHierarchy><CodePage> 932x</CodePage>"
                              "<BaseURL>http://s.example/jp/</BaseURL>"));
    ASSERT_EQ(Load(xml), S_OK);
    EXPECT_EQ(m_state.useFrameIndex, 1);
    EXPECT_TRUE(m_state.staticSave);
    EXPECT_FALSE(m_state.unknownEncoding);
    // The first resource is an HTML page, so the whole frame set is loaded rather than one plain
    // file.
    EXPECT_FALSE(m_state.singleDocumentLoad);
    const std::wstring main = Htlfp("index.htm", "http://s.example/");
    // Exactly one navigation, to the main page's htlfp URL.
    EXPECT_EQ(m_host.navigations, std::vector<std::wstring>{main});
    EXPECT_EQ(m_state.startUrl, main);
    EXPECT_EQ(m_state.descriptionPath, Folder() + L"/snapshot.xml");
    EXPECT_EQ(m_host.flags, 0x710u & ~0x80u);  // statically saved: scripts may run

    // The keys are the FrameDOMHierarchy texts. Hierarchy 0.1 is absent because its resource was
    // skipped.
    const std::map<std::wstring, std::wstring> frames = {
        {L"0", main},
        {L"0.0", Htlfp("menu.htm", "http://s.example/menu.html")},
        {L"0.2", Htlfp("jp.htm", "http://s.example/jp.html")},
    };
    EXPECT_EQ(m_state.expectedFrameUrls, frames);
    EXPECT_EQ(m_state.xmlFrameUrls, frames);
    // Styles are keyed by the resource's htlfp URL; only the menu has one.
    EXPECT_EQ(m_state.resourceStyles,
              (std::map<std::wstring, std::wstring>{
                  {Htlfp("menu.htm", "http://s.example/menu.html"), L"body { color: red }"}}));
    // Three entries: index, menu and jp. The two skipped resources are not mapped.
    EXPECT_EQ(m_state.fileToUrl.size(), 3u);
    EXPECT_EQ(m_state.fileToUrl[Folder() + L"/jp.htm"], L"http://s.example/jp.html");

    ASSERT_EQ(m_registry.Count(), 1u);
    const snapvue::SnapshotFileEntry* menu = Entry("http://s.example/menu.html");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->codePage, 1252u);
    const snapvue::SnapshotFileEntry* jp = Entry("http://s.example/jp.html");
    ASSERT_NE(jp, nullptr);
    // " 932x" is read as 932, so the leading space and the trailing letter do not make the value
    // fail.
    EXPECT_EQ(jp->codePage, 932u);
    EXPECT_EQ(jp->baseUrl, L"http://s.example/jp/");
    // The skipped resource is not in the registry table either.
    EXPECT_EQ(Entry("http://s.example/gone.html"), nullptr);
}

TEST_F(XmlMetadataTest, MetaDataFlagsAndTheScriptDecision) {
    const std::string main = Resource("<FileName>index.htm</FileName><URL>http://s.example/</URL>");
    struct Case {
        const char* metaData;
        HRESULT result;
        bool staticSave;
        bool unknownEncoding;
        DWORD flags;
    } cases[] = {
        {"<WebMetaData/>", S_OK, true, true, 0x710},
        {"<WebMetaData StaticSave='0' HasUnknownEncoding='TRUE'/>", S_OK, false, false, 0x790},
        {"<WebMetaData StaticSave='1' HasUnknownEncoding='1'/>", S_OK, true, true, 0x710},
        {"<WebMetaData StaticSave=''/>", E_FAIL, true, false, 0x790},
        {"<WebMetaData HasUnknownEncoding=''/>", E_FAIL, true, false, 0x790},
        {"", E_FAIL, true, false, 0x790},  // no WebMetaData at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metaData);
        // The flags are reset before each case, so each case shows on its own whether the loader
        // cleared a bit.
        m_host.flags = 0x790;
        m_host.navigations.clear();
        EXPECT_EQ(Load(Snapshot(c.metaData, main)), c.result);
        EXPECT_EQ(m_state.staticSave, c.staticSave);
        EXPECT_EQ(m_state.unknownEncoding, c.unknownEncoding);
        EXPECT_EQ(m_host.flags, c.flags);
        // A failing load navigates nowhere.
        EXPECT_EQ(m_host.navigations.size(), c.result == S_OK ? 1u : 0u);
    }
}

// A first resource that is not an HTML page is shown as it is; the rest is not read.
TEST_F(XmlMetadataTest, AnImageFirstIsShownAsAPlainFile) {
    // The image has no URL and is still accepted as the first resource. The second resource, a
    // page, is never read.
    ASSERT_EQ(Load(Snapshot("<WebMetaData/>",
                            Resource("<FileName>shot.png</FileName>") +
                                Resource("<FileName>a.htm</FileName><URL>http://s/a</URL>"))),
              S_OK);
    // The navigation goes to the file's own path, not to an htlfp URL.
    EXPECT_EQ(m_host.navigations, std::vector<std::wstring>{Folder() + L"/shot.png"});
    EXPECT_TRUE(m_state.singleDocumentLoad);
    EXPECT_TRUE(m_state.fileToUrl.empty());
}

TEST_F(XmlMetadataTest, LoadsThatFailNavigateNowhere) {
    const std::string good = Resource("<FileName>index.htm</FileName><URL>http://s.example/</URL>");
    struct Case {
        const char* name;
        std::string xml;
        HRESULT result;
    } cases[] = {
        {"no resources", "<Snap><WebMetaData/></Snap>", E_FAIL},
        {"empty resources", Snapshot("<WebMetaData/>", ""), E_FAIL},
        // The first item has no file name: there is no main page.
        {"no main page",
         Snapshot("<WebMetaData/>", Resource("<URL>http://s.example/</URL>") + good), E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.navigations.clear();
        EXPECT_EQ(Load(c.xml), c.result);
        EXPECT_TRUE(m_host.navigations.empty());
    }

    // A reader with no path utility and no mapper factory.
    snapvue::XmlMetadataReader noPaths(nullptr, m_host, m_registry, {});
    ComPtr<IXmlNode> document;
    ASSERT_EQ(snapvue::ParseXmlDocument(Snapshot("<WebMetaData/>", good), L"/s/x.xml",
                                        document.GetAddressOf(), nullptr),
              S_OK);
    // The null document is refused with E_POINTER before the missing path utility is noticed.
    EXPECT_EQ(noPaths.Load(nullptr, m_state), E_POINTER);
    // A valid document with no path utility gives E_UNEXPECTED.
    EXPECT_EQ(noPaths.Load(document.Get(), m_state), E_UNEXPECTED);
    snapvue::XmlMetadataReader reader(m_paths.Get(), m_host, m_registry, {});
    auto notXml = snapvue::MakeComObject<PlainDispatch>();
    // An object that is not an XML node gives E_NOINTERFACE.
    EXPECT_EQ(reader.Load(notXml.Get(), m_state), E_NOINTERFACE);
}

}  // namespace
