#include "viewer/file_list_loader.h"

#include <cwctype>
#include <exception>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/com/safearray.h"
#include "protocol/htlfp_url.h"
#include "viewer/page_helpers.h"

namespace snapvue {
namespace {

constexpr VARTYPE kVariantArray = VT_ARRAY | VT_VARIANT;
// Marks a file-to-URL value that names a saved file instead of a recorded URL.
constexpr const wchar_t* kRebasedFileMarker = L"***";

// One file of the load as the arguments give it.
struct FileRow {
    std::wstring file;
    std::wstring url;
    std::wstring frameName;
    std::wstring frameIndex;
};

struct Bounds {
    LONG lower = 0;
    LONG upper = -1;
    // 64-bit: a dimension may span all of LONG.
    long long Count() const { return static_cast<long long>(upper) - lower + 1; }
};

Bounds DimensionBounds(SAFEARRAY* psa, UINT dim) {
    Bounds bounds;
    SafeArrayGetLBound(psa, dim, &bounds.lower);
    SafeArrayGetUBound(psa, dim, &bounds.upper);
    return bounds;
}

// The array v holds when it is an array of VARIANTs with dims dimensions; null otherwise. The
// element type is checked on the array itself too: a mislabelled array of strings would be read
// as VARIANTs past its end.
SAFEARRAY* VariantArray(const VARIANT& v, UINT dims) {
    if (v.vt != kVariantArray || v.parray == nullptr) return nullptr;
    VARTYPE elementType = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(v.parray, &elementType)) || elementType != VT_VARIANT ||
        SafeArrayGetElemsize(v.parray) != sizeof(VARIANT) || SafeArrayGetDim(v.parray) != dims) {
        return nullptr;
    }
    return v.parray;
}

// v as text; empty when it cannot be converted. Throws std::bad_alloc when memory runs out.
std::wstring VariantText(const VARIANT& v) {
    if (v.vt == VT_BSTR) return BstrToWstring(v.bstrVal);
    Variant text;
    const HRESULT hr = VariantChangeType(&text, &v, 0, VT_BSTR);
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(hr) || text.vt != VT_BSTR) return std::wstring();
    return BstrToWstring(text.bstrVal);
}

// The element at indices (one per dimension, within bounds) as text.
std::wstring ElementText(SAFEARRAY* psa, std::initializer_list<long long> indices) {
    LONG at[3] = {};
    size_t n = 0;
    for (long long index : indices) at[n++] = static_cast<LONG>(index);
    void* element = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(psa, at, &element))) return std::wstring();
    return VariantText(*static_cast<const VARIANT*>(element));
}

// The single form: one file, rows of (name, value). E_INVALIDARG for malformed arguments.
HRESULT ReadSingleFile(const VARIANT& fileName, const VARIANT& properties,
                       std::vector<FileRow>* files) {
    SAFEARRAY* table = VariantArray(properties, 2);
    if (table == nullptr) return E_INVALIDARG;
    const Bounds rows = DimensionBounds(table, 1);
    const Bounds pair = DimensionBounds(table, 2);
    if (pair.Count() != 2) return E_INVALIDARG;

    bool found = false;
    std::wstring url;
    for (long long row = rows.lower; row <= rows.upper && !found; ++row) {
        if (EqualsIgnoringCase(ElementText(table, {row, pair.lower}), L"url")) {
            url = ElementText(table, {row, pair.upper});
            found = true;
        }
    }
    if (url.empty()) return E_INVALIDARG;

    FileRow file{BstrToWstring(fileName.bstrVal), std::move(url), {}, {}};
    if (file.file.empty()) return E_INVALIDARG;
    files->push_back(std::move(file));
    return S_OK;
}

// The multi-file form: files in dimension 1 of both arrays, rows in dimension 2 of properties,
// (name, value) in its dimension 3. E_INVALIDARG for malformed arguments.
HRESULT ReadManyFiles(const VARIANT& fileName, const VARIANT& properties,
                      std::vector<FileRow>* files) {
    SAFEARRAY* names = VariantArray(fileName, 1);
    SAFEARRAY* table = VariantArray(properties, 3);
    if (names == nullptr || table == nullptr) return E_INVALIDARG;
    const Bounds fileBounds = DimensionBounds(names, 1);
    const Bounds tableFiles = DimensionBounds(table, 1);
    const Bounds rows = DimensionBounds(table, 2);
    const Bounds pair = DimensionBounds(table, 3);
    if (tableFiles.lower != fileBounds.lower || tableFiles.upper != fileBounds.upper ||
        pair.Count() != 2 || fileBounds.Count() < 1) {
        return E_INVALIDARG;
    }

    for (long long i = fileBounds.lower; i <= fileBounds.upper; ++i) {
        FileRow file;
        file.file = ElementText(names, {i});
        if (file.file.empty()) return E_INVALIDARG;
        for (long long row = rows.lower; row <= rows.upper; ++row) {
            const std::wstring name = ElementText(table, {i, row, pair.lower});
            std::wstring* target = nullptr;
            if (EqualsIgnoringCase(name, L"url")) {
                target = &file.url;
            } else if (EqualsIgnoringCase(name, L"FrameName")) {
                target = &file.frameName;
            } else if (EqualsIgnoringCase(name, L"FrameIndex")) {
                target = &file.frameIndex;
            }
            if (target != nullptr) *target = ElementText(table, {i, row, pair.upper});
        }
        if (file.url.empty()) return E_INVALIDARG;
        files->push_back(std::move(file));
    }
    return S_OK;
}

// Forgets every per-snapshot lookup of the state; the key is the caller's business.
void ClearSnapshotMaps(SnapshotLoadState& state) {
    state.fileToUrl.clear();
    state.frameNames.clear();
    state.expectedFrameUrls.clear();
    state.xmlFrameUrls.clear();
    state.resourceStyles.clear();
    state.startUrl.clear();
    state.fileNamePrefix.clear();
}

// What a load builds before it is handed to the state in one piece.
struct Snapshot {
    std::wstring key;
    SnapshotFileTablePtr table;
    std::map<std::wstring, std::wstring> fileToUrl;
    std::map<std::wstring, std::vector<std::wstring>> frameNames;
    std::map<std::wstring, std::wstring> expectedFrameUrls;
    std::wstring startUrl;
    std::wstring navigateUrl;  // startUrl again: the state's copy may change during navigation
    std::wstring fileNamePrefix;
};

// Fills snapshot (whose key is taken) from files. Throws std::bad_alloc when memory runs out.
void BuildSnapshot(const std::vector<FileRow>& files, bool manyFiles, Snapshot& snapshot) {
    std::vector<std::wstring> names;
    names.reserve(files.size());
    for (size_t k = 0; k < files.size(); ++k) {
        const FileRow& file = files[k];
        std::wstring stemPath;
        names.push_back(SplitFileName(file.file, &stemPath));
        if (k == 0) {
            snapshot.startUrl = BuildHtlfpUrl(snapshot.key, file.file, file.url, std::wstring());
            snapshot.navigateUrl = snapshot.startUrl;
            if (manyFiles) snapshot.fileNamePrefix = std::move(stemPath);
        }
        snapshot.fileToUrl[file.file] = file.url;
        snapshot.table->Set(file.url, SnapshotFileEntry{file.file, std::wstring(), 0});
        if (!file.frameName.empty()) snapshot.frameNames[file.frameName].push_back(names.back());
        if (!file.frameIndex.empty()) {
            snapshot.expectedFrameUrls[file.frameIndex] =
                BuildHtlfpUrl(snapshot.key, file.file, file.url, std::wstring());
        }
    }
    if (!manyFiles) return;
    // Later files saved under another name are reachable under the name the base name would
    // have given them. Such a name never displaces a file's own entry.
    const std::wstring& base = snapshot.fileNamePrefix;
    for (size_t k = 1; k < files.size(); ++k) {
        if (files[k].file.compare(0, base.size(), base) == 0) continue;
        snapshot.fileToUrl.emplace(RebaseFileName(names[k], base), kRebasedFileMarker + names[k]);
    }
}

}  // namespace

HRESULT FileListLoader::Load(const VARIANT& fileName, const VARIANT& properties,
                             SnapshotLoadState& state) {
    state.singleDocumentLoad = false;

    std::vector<FileRow> files;
    bool manyFiles = false;
    try {
        HRESULT hr = E_INVALIDARG;
        if (properties.vt != kVariantArray) {
            hr = E_INVALIDARG;
        } else if (fileName.vt == VT_BSTR) {
            hr = ReadSingleFile(fileName, properties, &files);
        } else if (fileName.vt == kVariantArray) {
            manyFiles = true;
            hr = ReadManyFiles(fileName, properties, &files);
        }
        if (FAILED(hr)) return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_FAIL;
    }

    // From here on the previous snapshot is gone whatever happens.
    if (!state.snapshotKey.empty()) {
        m_registry.Remove(state.snapshotKey);
        state.snapshotKey.clear();
    }
    ClearSnapshotMaps(state);

    Snapshot snapshot;
    try {
        snapshot.table = SnapshotFileTablePtr(new (std::nothrow) SnapshotFileTable);
        if (!snapshot.table) return E_OUTOFMEMORY;
        snapshot.key = m_registry.NewKey();
        BuildSnapshot(files, manyFiles, snapshot);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_FAIL;
    }

    const BOOL offline = m_host.WebOffLine() != 0 ? TRUE : FALSE;
    HRESULT hr =
        snapshot.key.empty() ? E_FAIL : m_registry.Publish(snapshot.key, snapshot.table.Get());
    if (SUCCEEDED(hr)) {
        hr = m_registry.SetOffline(snapshot.key, offline);
        if (FAILED(hr)) m_registry.Remove(snapshot.key);
    }
    if (FAILED(hr)) return hr;

    state.snapshotKey = std::move(snapshot.key);
    state.fileToUrl.swap(snapshot.fileToUrl);
    state.frameNames.swap(snapshot.frameNames);
    state.expectedFrameUrls.swap(snapshot.expectedFrameUrls);
    state.startUrl = std::move(snapshot.startUrl);
    state.fileNamePrefix = std::move(snapshot.fileNamePrefix);

    // Nothing is allocated after the state took the snapshot, so no failure can part them.
    try {
        return m_host.Navigate(snapshot.navigateUrl);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

}  // namespace snapvue
