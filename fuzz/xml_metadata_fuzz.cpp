// libFuzzer target of XML snapshot metadata: any bytes are parsed by the XML document object,
// and a document that parses is read by the XML loader. Every load ends in a code, never a
// crash; a failed load leaves no snapshot published.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/xml_metadata.h"
#include "platform/com/bstr.h"

namespace {

// Host stub that answers each viewer query with a fixed value and accepts every navigation, so a
// load's outcome depends only on the XML and the path stub.
class NavigationStub final : public snapvue::XmlMetadataHost {
public:
    LONG AllFramesSavedSetting() override { return 1; }
    LONG AutoScriptsRunMode() override { return 1; }
    HRESULT GetProp(LONG, LONG* value) override {
        *value = 0;
        return S_OK;
    }
    DWORD DownloadControlFlags() override { return 0x710; }
    void SetDownloadControlFlags(DWORD) override {}
    HRESULT Navigate(const std::wstring&) override { return S_OK; }
};

// Joins and splits POSIX paths; touches no file.
class Paths final : public snapvue::ComBase<IPathUtility> {
public:
    // File access is refused with E_NOTIMPL. Only BuildPath and SplitPath do any work, so nothing
    // the loader asks of this utility reaches a real file.
    HRESULT STDMETHODCALLTYPE OpenFile(BSTR, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CloseFile(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReadBytes(LONG, BYTE*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(LONG, ULONG*) override { return E_NOTIMPL; }
    // Adds exactly one "/" between the parts, and only when the directory is non-empty and lacks
    // one. For example, "/snaps/x" and "a.htm" give "/snaps/x/a.htm", while an empty directory
    // gives the name alone.
    HRESULT STDMETHODCALLTYPE BuildPath(BSTR directory, BSTR name, BSTR* path) override {
        std::wstring joined = snapvue::BstrToWstring(directory);
        if (!joined.empty() && joined.back() != L'/') joined += L'/';
        joined += snapvue::BstrToWstring(name);
        *path = SysAllocString(joined.c_str());
        return *path != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    // The folder keeps its trailing slash and the extension drops its dot. The name and the third
    // out-parameter are never written. For example, "/snaps/x/snapshot.xml" gives "/snaps/x/" and
    // "xml"; "/a.b/c" gives no extension because its last dot lies before the last slash; text
    // without a slash gives an empty folder.
    HRESULT STDMETHODCALLTYPE SplitPath(BSTR path, BSTR* folder, BSTR*, BSTR*,
                                        BSTR* extension) override {
        std::wstring text = snapvue::BstrToWstring(path);
        size_t slash = text.rfind(L'/');
        size_t dot = text.rfind(L'.');
        std::wstring base = slash == std::wstring::npos ? L"" : text.substr(0, slash + 1);
        std::wstring type =
            dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)
                ? L""
                : text.substr(dot + 1);
        if (folder != nullptr) *folder = SysAllocString(base.c_str());
        if (extension != nullptr) *extension = SysAllocString(type.c_str());
        return S_OK;
    }
};

}  // namespace

// Only bytes that the XML document object parses with S_OK go on to the loader; anything else ends
// the run with 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    snapvue::ComPtr<IXmlNode> document;
    if (snapvue::ParseXmlDocument(text, L"/snaps/x/snapshot.xml", document.GetAddressOf(),
                                  nullptr) != S_OK) {
        return 0;
    }
    NavigationStub host;
    snapvue::SnapshotRegistry registry;
    snapvue::SnapshotLoadState state;
    auto paths = snapvue::MakeComObject<Paths>();
    // No mapper factory is passed, yet the loader must still return a code on every input rather
    // than crash.
    snapvue::XmlMetadataReader reader(paths.Get(), host, registry, {});
    HRESULT hr = reader.Load(document.Get(), state);
    // A failed load must leave nothing published. A snapshot registered before a later step failed
    // would still be counted here and stop the run.
    if (FAILED(hr) && registry.Count() != 0) std::abort();
    return 0;
}
