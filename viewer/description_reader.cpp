/*
 * Turns one section of a snapshot description file into a loaded snapshot. Read wraps
 * ReadUnguarded so exceptions become HRESULTs. ReadUnguarded joins and maps the file's path, finds
 * a section with a non-zero Total, resets the load state, then reads each numbered entry's
 * FileName, URL and frame keys into a new file table and the state's maps. A first file without an
 * HTML extension is navigated to directly and nothing is published; otherwise the table is
 * published under a new key, the offline and script flags are set, and the start URL is loaded.
 */
#include "viewer/description_reader.h"

#include <cwctype>
#include <exception>
#include <new>
#include <utility>

#include "platform/base/wide_string.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "protocol/htlfp_url.h"

namespace snapvue {
namespace {

// Property id asked of the host; its value becomes the registry's offline flag for the new key.
constexpr LONG kWebOffLineProp = 0;

bool IsHtmlExtension(std::wstring_view extension) {
    // Whole, case-insensitive match: "htm" and "Html" pass, "shtml" does not.
    return EqualsIgnoringCase(extension, L"HTML") || EqualsIgnoringCase(extension, L"HTM");
}

// "FileName" and 3 -> "FileName3".
Bstr NumberedKey(const wchar_t* name, DWORD n) {
    return Bstr(std::wstring(name) + std::to_wstring(n));
}

// The keys of one section of one description file.
class SectionReader {
public:
    // Keeps the raw pointers without references, so the reader and the file string must outlive
    // this object.
    SectionReader(IProfileReader* reader, BSTR file) : m_reader(reader), m_file(file) {}

    void SetSection(BSTR section) { m_section = section; }

    // The preset stays in *value when the key cannot be read.
    HRESULT ReadInt(const Bstr& key, LONG* value) {
        return m_reader->ReadInt(key.Get(), m_section, m_file, value);
    }
    // Empty when the key cannot be read; the reader's failure code comes back.
    HRESULT ReadString(const Bstr& key, std::wstring* value) {
        Bstr text;
        HRESULT hr = m_reader->ReadString(key.Get(), m_section, m_file, text.Out());
        *value = SUCCEEDED(hr) ? text.ToWstring() : std::wstring();
        return hr;
    }

private:
    IProfileReader* m_reader;
    BSTR m_section = nullptr;
    BSTR m_file;
};

// path as the mapper answers it, or path itself when there is no mapper or no answer.
Bstr MapPath(IFileMapper* mapper, Bstr path) {
    if (mapper == nullptr) return path;
    Bstr mapped;
    // An empty answer counts as no answer, so the original path is kept.
    if (SUCCEEDED(mapper->MapFile(path.Get(), mapped.Out())) && !mapped.Empty()) return mapped;
    return path;
}

}  // namespace

HRESULT CreateFileMapperByProgId(IFileMapper** mapper) {
    if (mapper == nullptr) return E_POINTER;
    *mapper = nullptr;
    return CreateInstanceByProgId(kFileMapperProgId, CLSCTX_INPROC_SERVER, IID_IFileMapper,
                                  reinterpret_cast<void**>(mapper));
}

DescriptionReader::DescriptionReader(IProfileReader* profileReader, IPathUtility* pathUtility,
                                     DescriptionReaderHost& host, SnapshotRegistry& registry,
                                     FileMapperFactory createMapper)
    : m_profileReader(profileReader),
      m_pathUtility(pathUtility),
      m_host(host),
      m_registry(registry),
      m_createMapper(std::move(createMapper)) {}

HRESULT DescriptionReader::Read(BSTR section, BSTR file, BSTR path, SnapshotLoadState& state) {
    try {
        return ReadUnguarded(section, file, path, state);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

HRESULT DescriptionReader::ReadUnguarded(BSTR section, BSTR file, BSTR path,
                                         SnapshotLoadState& state) {
    if (section == nullptr || file == nullptr || path == nullptr) return E_FAIL;
    if (!m_profileReader || !m_pathUtility) return E_UNEXPECTED;

    // A mapper that cannot be had is not an error: names are then used as they are.
    ComPtr<IFileMapper> mapper;
    // On failure the pointer is reset, and the rest of the read uses names unmapped.
    if (m_createMapper && FAILED(m_createMapper(mapper.GetAddressOf()))) mapper.Reset();

    Bstr joined;
    HRESULT hr = m_pathUtility->BuildPath(path, file, joined.Out());
    if (FAILED(hr)) return hr;
    const Bstr descriptionPath = MapPath(mapper.Get(), std::move(joined));

    SectionReader keys(m_profileReader.Get(), descriptionPath.Get());
    keys.SetSection(section);
    LONG total = 0;
    hr = keys.ReadInt(Bstr(L"Total"), &total);
    // A description often names its section after the file itself (Page12.inf -> [Page12]).
    Bstr baseName;
    // A failed read and a Total of 0 both send the read to the section named after the base name;
    // that section must then give a non-zero Total itself.
    if (FAILED(hr) || total == 0) {
        hr = m_pathUtility->SplitPath(descriptionPath.Get(), nullptr, nullptr, baseName.Out(),
                                      nullptr);
        if (FAILED(hr)) return E_FAIL;
        keys.SetSection(baseName.Get());
        total = 0;
        hr = keys.ReadInt(Bstr(L"Total"), &total);
        if (FAILED(hr) || total == 0) return E_FAIL;
    }
    const DWORD fileCount = static_cast<DWORD>(total);

    LONG useFrameIndex = 0;
    // A missing UseFrameIndex means entries are matched to frames by FrameName.
    if (FAILED(keys.ReadInt(Bstr(L"UseFrameIndex"), &useFrameIndex))) useFrameIndex = 0;

    state.useFrameIndex = useFrameIndex;
    state.allFramesSaved = m_host.AllFramesSavedSetting();
    state.testFamily = 0;
    state.frameDownload = 1;
    state.singleDocumentLoad = false;
    state.fileToUrl.clear();
    state.frameNames.clear();
    state.expectedFrameUrls.clear();
    state.xmlFrameUrls.clear();
    state.resourceStyles.clear();

    // The host's setting is the preset, so a missing AllFramesSaved key keeps it; the test family
    // likewise stays 0 without its key.
    LONG value = state.allFramesSaved;
    if (SUCCEEDED(keys.ReadInt(Bstr(L"AllFramesSaved"), &value))) state.allFramesSaved = value;
    value = state.testFamily;
    if (SUCCEEDED(keys.ReadInt(Bstr(L"SiebelTest"), &value))) state.testFamily = value;

    // The previous snapshot is withdrawn before any entry is read, so a failure from here on
    // leaves the viewer with no snapshot registered.
    if (!state.snapshotKey.empty()) {
        m_registry.Remove(state.snapshotKey);
        state.snapshotKey.clear();
    }

    // nothrow new yields null instead of throwing, which is reported as E_OUTOFMEMORY.
    SnapshotFileTablePtr table(new (std::nothrow) SnapshotFileTable);
    if (!table) return E_OUTOFMEMORY;
    // The key is the viewer's only once its table is published: until then no snapshot is.
    const std::wstring key = m_registry.NewKey();

    // 64-bit counter: a Total near 2^32 must not wrap the loop.
    for (unsigned long long n = 1; n <= fileCount; ++n) {
        // Cannot truncate, since n never exceeds fileCount, a DWORD.
        const DWORD number = static_cast<DWORD>(n);
        std::wstring fileName;
        if (FAILED(keys.ReadString(NumberedKey(L"FileName", number), &fileName)) ||
            fileName.empty()) {
            return E_FAIL;
        }
        const Bstr fileNameText(fileName);

        // Only the first file decides between a set of HTML pages and a single plain page.
        if (n == 1) {
            Bstr extension;
            hr = m_pathUtility->SplitPath(fileNameText.Get(), nullptr, nullptr, nullptr,
                                          extension.Out());
            if (FAILED(hr)) return hr;
            if (!IsHtmlExtension(extension.View())) {
                // A plain page (text, image, ...): shown as it is, nothing is published.
                Bstr pagePath;
                hr = m_pathUtility->BuildPath(path, fileNameText.Get(), pagePath.Out());
                if (FAILED(hr)) return hr;
                const Bstr page = MapPath(mapper.Get(), std::move(pagePath));
                state.singleDocumentLoad = true;
                // The table is dropped unpublished; the new key stays unused and state.snapshotKey
                // stays empty.
                table.Reset();
                hr = m_host.Navigate(page.ToWstring());
                if (SUCCEEDED(hr)) state.descriptionPath = descriptionPath.ToWstring();
                return hr;
            }
        }

        std::wstring url;
        if (FAILED(keys.ReadString(NumberedKey(L"URL", number), &url)) || url.empty()) {
            return E_FAIL;
        }
        std::wstring frameIndex, frameName, baseUrl;
        if (useFrameIndex != 0) {
            // Frame keys and BaseURL are optional: a missing one leaves its string empty, and the
            // entry is then not mapped to a frame.
            keys.ReadString(NumberedKey(L"FrameIndex", number), &frameIndex);
        } else {
            keys.ReadString(NumberedKey(L"FrameName", number), &frameName);
        }
        keys.ReadString(NumberedKey(L"BaseURL", number), &baseUrl);

        Bstr fullPath;
        hr = m_pathUtility->BuildPath(path, fileNameText.Get(), fullPath.Out());
        if (FAILED(hr)) return hr;
        std::wstring filePath = fullPath.ToWstring();

        // A later entry with the same file path or URL overwrites the earlier one in these maps.
        state.fileToUrl[filePath] = url;
        table->Set(url, SnapshotFileEntry{filePath, std::move(baseUrl), 0});
        // The start URL always comes from entry 1 and is built with the new key before that key is
        // published.
        if (n == 1) state.startUrl = BuildHtlfpUrl(key, filePath, url, std::wstring());
        if (useFrameIndex != 0) {
            if (!frameIndex.empty()) {
                state.expectedFrameUrls[frameIndex] =
                    BuildHtlfpUrl(key, filePath, url, std::wstring());
            }
        } else if (!frameName.empty()) {
            // Several files can share one frame name; they are kept in entry order, as the file
            // names from the description rather than the joined paths.
            state.frameNames[frameName].push_back(std::move(fileName));
        }
    }

    LONG offline = 0;
    m_host.GetProp(kWebOffLineProp, &offline);
    // An empty key from NewKey counts as failure, and nothing is published.
    hr = key.empty() ? E_FAIL : m_registry.Publish(key, table.Get());
    if (SUCCEEDED(hr)) {
        hr = m_registry.SetOffline(key, offline != 0 ? TRUE : FALSE);
        // If the offline flag cannot be set, the table is withdrawn again.
        if (FAILED(hr)) m_registry.Remove(key);
    }
    // On failure no key is recorded and the file maps are emptied.
    if (FAILED(hr)) {
        state.snapshotKey.clear();
        table.Reset();
        state.fileToUrl.clear();
        state.frameNames.clear();
        return hr;
    }
    state.snapshotKey = key;
    // Drops this reader's own reference to the table once it is published.
    table.Reset();

    const LONG scriptsMode = m_host.AutoScriptsRunMode();
    // -1 leaves the download flags alone. 0 lets scripts run and 2 stops them. 1 follows the
    // description's StaticSave key: a missing key counts as 1 and lets scripts run, while 0 stops
    // them. Any other mode writes the flags back unchanged.
    if (scriptsMode != -1) {
        DWORD flags = m_host.DownloadControlFlags();
        switch (scriptsMode) {
            case 0:
                flags &= ~kDownloadControlNoScripts;
                break;
            case 1: {
                LONG staticSave = 1;
                if (FAILED(keys.ReadInt(Bstr(L"StaticSave"), &staticSave))) staticSave = 1;
                if (staticSave != 0) {
                    flags &= ~kDownloadControlNoScripts;
                } else {
                    flags |= kDownloadControlNoScripts;
                }
                break;
            }
            case 2:
                flags |= kDownloadControlNoScripts;
                break;
            default:
                break;
        }
        m_host.SetDownloadControlFlags(flags);
    }

    // Runs only after the key is published and the script flags are set, so the first page loads
    // under them.
    hr = m_host.Navigate(state.startUrl);
    // descriptionPath is recorded only when navigation succeeds, here and for a single plain page.
    if (SUCCEEDED(hr)) state.descriptionPath = descriptionPath.ToWstring();
    return hr;
}

}  // namespace snapvue
