/*
 * Reads a snapshot's XML description through IXmlNode and prepares the viewer to show it. Load
 * wraps LoadUnguarded, which resets the SnapshotLoadState, reads the WebMetaData attributes and
 * drops the previously registered snapshot key. ReadResources then fills a SnapshotFileTable and
 * the state maps (fileToUrl, the frame maps, resourceStyles) from the Resource elements. Only
 * after the table is published and marked offline under a new registry key does the state take
 * that key. The script bit of the download-control flags is then adjusted and the host navigates
 * to the main resource.
 */
#include "document/xml_metadata.h"

#include <cwctype>
#include <exception>
#include <new>
#include <utility>

#include "platform/base/wide_string.h"
#include "platform/com/bstr.h"
#include "protocol/htlfp_url.h"

namespace snapvue {
namespace {

constexpr LONG kWebOffLineProp = 0;
constexpr DWORD kDownloadControlNoScripts = 0x80;

// The text of a node; false when it cannot be read.
bool TextOf(IXmlNode* node, std::wstring* text) {
    Bstr value;
    if (node == nullptr || FAILED(node->get_text(value.Out()))) return false;
    *text = value.ToWstring();
    return true;
}

// An optional child element: absent (nothing to use), present with text, or present but empty
// or unreadable (the resource is skipped).
enum class Optional { Absent, Present, Unusable };

Optional ReadOptional(IXmlNode* element, const wchar_t* name, std::wstring* text) {
    // text is cleared first, so an Absent result always leaves empty text for the caller to test.
    text->clear();
    ComPtr<IXmlNode> child = FindChild(element, name);
    if (!child) return Optional::Absent;
    // A child that exists but is empty counts as Unusable, which makes ReadResources skip the
    // whole resource.
    if (!TextOf(child.Get(), text) || text->empty()) return Optional::Unusable;
    return Optional::Present;
}

// The attribute's text: absent (false, *present false), read (true), unreadable or empty
// (false, *present true).
bool ReadAttribute(IXmlNode* attributes, const wchar_t* name, bool* present, std::wstring* text) {
    ComPtr<IXmlNode> attribute;
    Bstr attributeName(name);
    *present = false;
    if (FAILED(attributes->getNamedItem(attributeName.Get(), attribute.GetAddressOf())) ||
        !attribute) {
        return false;
    }
    *present = true;
    return TextOf(attribute.Get(), text) && !text->empty();
}

// As _wtoi reads it: blanks, a sign, then digits up to the first other character; 0 for none.
DWORD DecimalCodePage(const std::wstring& text) {
    // For " -12x", the blank is skipped, the sign is read, and the digits stop at "x", giving -12.
    // Cast to a DWORD, that is 4294967284. "1252" gives 1252, and an empty text gives 0.
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Clamping inside the loop keeps value from overflowing on long digit runs, and keeps the
        // result within a LONG.
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
    }
    return static_cast<DWORD>(static_cast<LONG>(negative ? -value : value));
}

}  // namespace

ComPtr<IXmlNode> FindChild(IXmlNode* element, const wchar_t* name) {
    ComPtr<IXmlNode> list;
    ComPtr<IXmlNode> first;
    if (element == nullptr) return first;
    Bstr tag(name);
    if (FAILED(element->getChildElementsByTagName(tag.Get(), list.GetAddressOf())) || !list) {
        return first;
    }
    // The child at position 1 of the matching list is taken, the same position ReadResources
    // starts its loop at. On failure the pointer is reset, so null is returned.
    if (FAILED(list->item(1, first.GetAddressOf()))) first.Reset();
    return first;
}

XmlMetadataReader::XmlMetadataReader(IPathUtility* pathUtility, XmlMetadataHost& host,
                                     SnapshotRegistry& registry, XmlFileMapperFactory createMapper)
    : m_pathUtility(pathUtility),
      m_host(host),
      m_registry(registry),
      m_createMapper(std::move(createMapper)) {}

HRESULT XmlMetadataReader::Load(IDispatch* xml, SnapshotLoadState& state) {
    try {
        // Exceptions are turned into HRESULTs here: bad_alloc into E_OUTOFMEMORY, and any other
        // std::exception into E_FAIL.
        return LoadUnguarded(xml, state);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

bool XmlMetadataReader::ReadWebMetaData(IXmlNode* root, SnapshotLoadState& state) {
    ComPtr<IXmlNode> metaData = FindChild(root, L"WebMetaData");
    if (!metaData) return false;
    ComPtr<IXmlNode> attributes;
    if (FAILED(metaData->get_attributes(attributes.GetAddressOf())) || !attributes) return false;
    // Set as soon as the element and its attributes exist, even when an attribute below then makes
    // the load fail.
    state.useFrameIndex = 1;
    bool present = false;
    std::wstring text;
    if (ReadAttribute(attributes.Get(), L"StaticSave", &present, &text)) {
        // Only a text equal to "1", in any case, means true. An absent StaticSave keeps the true
        // that LoadUnguarded set.
        state.staticSave = EqualsIgnoringCase(text, L"1");
    } else if (present) {
        return false;
    }
    if (ReadAttribute(attributes.Get(), L"HasUnknownEncoding", &present, &text)) {
        state.unknownEncoding = EqualsIgnoringCase(text, L"1");
    } else if (present) {
        return false;
    } else {
        // A missing HasUnknownEncoding counts as unknown, unlike a missing StaticSave.
        state.unknownEncoding = true;
    }
    return true;
}

HRESULT XmlMetadataReader::LoadUnguarded(IDispatch* xml, SnapshotLoadState& state) {
    if (xml == nullptr) return E_POINTER;
    if (!m_pathUtility) return E_UNEXPECTED;
    ComPtr<IXmlNode> document;
    HRESULT hr =
        xml->QueryInterface(IID_IXmlNode, reinterpret_cast<void**>(document.GetAddressOf()));
    if (FAILED(hr) || !document) return E_NOINTERFACE;

    // Every state field this reader fills is reset before anything is read, so a failed load
    // cannot mix with the previous snapshot's maps.
    state.allFramesSaved = m_host.AllFramesSavedSetting();
    state.testFamily = 0;
    state.unknownEncoding = false;
    state.staticSave = true;
    state.singleDocumentLoad = false;
    state.fileToUrl.clear();
    state.frameNames.clear();
    state.expectedFrameUrls.clear();
    state.xmlFrameUrls.clear();
    state.resourceStyles.clear();

    Bstr sourceName;
    // The source name is the XML file's path. Its folder, split below, is where the resources'
    // FileNames are resolved.
    if (FAILED(document->get_sourceName(sourceName.Out())) || sourceName.Empty()) return E_FAIL;
    ComPtr<IXmlNode> root;
    if (FAILED(document->get_rootElement(root.GetAddressOf())) || !root) return E_FAIL;
    if (!ReadWebMetaData(root.Get(), state)) return E_FAIL;

    // The previous snapshot's registration is removed before the new one is built, so after any
    // later failure the state has no snapshot key.
    if (!state.snapshotKey.empty()) {
        m_registry.Remove(state.snapshotKey);
        state.snapshotKey.clear();
    }
    const std::wstring key = m_registry.NewKey();
    SnapshotFileTablePtr table(new (std::nothrow) SnapshotFileTable);
    if (!table) return E_OUTOFMEMORY;

    ComPtr<IXmlNode> resources = FindChild(root.Get(), L"Resources");
    if (!resources) return E_FAIL;
    ComPtr<IXmlNode> list;
    Bstr resourceTag(L"Resource");
    if (FAILED(resources->getChildElementsByTagName(resourceTag.Get(), list.GetAddressOf())) ||
        !list) {
        return E_FAIL;
    }

    Bstr folder;
    if (FAILED(
            m_pathUtility->SplitPath(sourceName.Get(), folder.Out(), nullptr, nullptr, nullptr)) ||
        folder.Empty()) {
        return E_FAIL;
    }

    std::wstring main;
    // The key is needed before reading, because every htlfp URL ReadResources stores embeds it.
    hr = ReadResources(list.Get(), folder.ToWstring(), key, table.Get(), state, &main);
    if (FAILED(hr)) return hr;
    // An empty main means the first Resource was skipped, so the load fails.
    if (main.empty()) return E_FAIL;

    LONG offline = 0;
    // The result of GetProp is not checked. offline stays 0 unless GetProp writes it.
    m_host.GetProp(kWebOffLineProp, &offline);
    hr = key.empty() ? E_FAIL : m_registry.Publish(key, table.Get());
    if (SUCCEEDED(hr)) {
        hr = m_registry.SetOffline(key, offline != 0 ? TRUE : FALSE);
        // If marking offline fails, the just-published key is removed again, so no table stays
        // registered for a failed load.
        if (FAILED(hr)) m_registry.Remove(key);
    }
    // The local reference is dropped on success and failure alike.
    table.Reset();
    if (FAILED(hr)) {
        // On failure the maps are cleared, so they hold no htlfp URLs of a key that is not
        // registered.
        state.fileToUrl.clear();
        state.frameNames.clear();
        state.expectedFrameUrls.clear();
        state.xmlFrameUrls.clear();
        state.resourceStyles.clear();
        return hr;
    }
    state.snapshotKey = key;

    const LONG scriptsMode = m_host.AutoScriptsRunMode();
    // -1 leaves the flags alone. 0 allows scripts. 1 allows them only for a static save and
    // forbids them otherwise. 2 forbids them. Any other value writes the flags back unchanged.
    if (scriptsMode != -1) {
        DWORD flags = m_host.DownloadControlFlags();
        if (scriptsMode == 0 || (scriptsMode == 1 && state.staticSave)) {
            flags &= ~kDownloadControlNoScripts;
        } else if (scriptsMode == 1 || scriptsMode == 2) {
            flags |= kDownloadControlNoScripts;
        }
        m_host.SetDownloadControlFlags(flags);
    }

    // A single-document load keeps the earlier startUrl, since main is then a file path, not an
    // htlfp URL.
    if (!state.singleDocumentLoad) state.startUrl = main;
    hr = m_host.Navigate(main);
    // The container hears of the load under the XML file's name.
    if (SUCCEEDED(hr)) state.descriptionPath = sourceName.ToWstring();
    return hr;
}

HRESULT XmlMetadataReader::ReadResources(IXmlNode* list, const std::wstring& folder,
                                         const std::wstring& key, SnapshotFileTable* table,
                                         SnapshotLoadState& state, std::wstring* main) {
    if (list == nullptr || main == nullptr || table == nullptr) return E_POINTER;
    main->clear();
    LONG count = 0;
    HRESULT hr = list->get_length(&count);
    if (FAILED(hr)) return hr;
    // An empty list is E_FAIL, because the first resource is what gives the main document.
    if (count < 1) return E_FAIL;
    const Bstr folderText(folder);

    // Items are read at positions 1 to count. An item that cannot be read, or that lacks FileName
    // or URL, is skipped without failing the load.
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IXmlNode> resource;
        if (FAILED(list->item(i, resource.GetAddressOf())) || !resource) continue;

        std::wstring fileName;
        if (!TextOf(FindChild(resource.Get(), L"FileName").Get(), &fileName) || fileName.empty()) {
            continue;
        }
        const Bstr fileNameText(fileName);

        // Only the first resource decides the kind of load. A first file that is not HTML ends
        // reading at once, with nothing put in the table or the state maps.
        if (i == 1) {
            Bstr extension;
            hr = m_pathUtility->SplitPath(fileNameText.Get(), nullptr, nullptr, nullptr,
                                          extension.Out());
            if (FAILED(hr)) return hr;
            if (!EqualsIgnoringCase(extension.View(), L"HTML") &&
                !EqualsIgnoringCase(extension.View(), L"HTM")) {
                // A plain file (an image, a text): shown as it is.
                ComPtr<IFileMapper> mapper;
                if (!m_createMapper || FAILED(m_createMapper(mapper.GetAddressOf())) || !mapper) {
                    return E_FAIL;
                }
                Bstr path;
                hr = m_pathUtility->BuildPath(folderText.Get(), fileNameText.Get(), path.Out());
                if (FAILED(hr)) return hr;
                Bstr mapped;
                // The mapped path replaces the joined one only when mapping succeeds with a
                // nonempty result.
                if (SUCCEEDED(mapper->MapFile(path.Get(), mapped.Out())) && !mapped.Empty()) {
                    path = std::move(mapped);
                }
                *main = path.ToWstring();
                state.singleDocumentLoad = true;
                return S_OK;
            }
        }

        std::wstring url;
        if (!TextOf(FindChild(resource.Get(), L"URL").Get(), &url) || url.empty()) continue;

        std::wstring frame, baseUrl, codePage, style;
        // The frame comes from FrameName when frames are matched by name, and from
        // FrameDOMHierarchy otherwise. ReadWebMetaData has set useFrameIndex before this runs.
        const wchar_t* frameElement =
            state.useFrameIndex == 0 ? L"FrameName" : L"FrameDOMHierarchy";
        if (ReadOptional(resource.Get(), frameElement, &frame) == Optional::Unusable ||
            ReadOptional(resource.Get(), L"BaseURL", &baseUrl) == Optional::Unusable ||
            ReadOptional(resource.Get(), L"CodePage", &codePage) == Optional::Unusable ||
            ReadOptional(resource.Get(), L"Style", &style) == Optional::Unusable) {
            // One unusable optional element skips the resource entirely, including its table entry
            // and its styles.
            continue;
        }

        Bstr fullPath;
        if (FAILED(
                m_pathUtility->BuildPath(folderText.Get(), fileNameText.Get(), fullPath.Out())) ||
            fullPath.Empty()) {
            continue;
        }
        const std::wstring path = fullPath.ToWstring();
        // The same htlfp URL keys resourceStyles and becomes main, so ApplyResourceStyles and the
        // navigation see one form.
        const std::wstring htlfp = BuildHtlfpUrl(key, path, url, std::wstring());

        if (!style.empty()) state.resourceStyles[htlfp] = style;
        // The table is keyed by the resource's original URL. An absent CodePage gives 0 through
        // DecimalCodePage.
        table->Set(url, SnapshotFileEntry{path, baseUrl, DecimalCodePage(codePage)});
        // The navigation filter lets through only files it knows.
        state.fileToUrl[path] = url;
        // main is set only for item 1. If that item was skipped, main stays empty and the load
        // fails.
        if (i == 1) *main = htlfp;

        if (state.useFrameIndex == 0 && !frame.empty()) {
            // The bare FileName is stored, not the full path. GetFrameFileUrl matches it against
            // the page's stem and joins it with the folder.
            state.frameNames[frame].push_back(fileName);
        } else if (!frame.empty()) {
            // With frame keys, the htlfp URL goes into both the expected and the XML frame maps
            // under the same key.
            state.expectedFrameUrls[frame] = htlfp;
            state.xmlFrameUrls[frame] = htlfp;
        }
    }
    return S_OK;
}

}  // namespace snapvue
