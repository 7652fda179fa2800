/*
 * Implements the reader's two COM reads over the process-wide profile cache. Find checks the
 * arguments, gets the parsed file from ProfileCache and looks up section and key; ReadInt and
 * ReadString turn the found text into an integer or a BSTR and turn thrown exceptions into
 * HRESULTs.
 */
#include "components/profile_reader.h"

#include <new>

#include "components/component_support.h"
#include "components/profile_file.h"

namespace snapvue::components {

HRESULT ProfileReader::Find(BSTR key, BSTR section, BSTR file, std::wstring* value) {
    // SysStringLen gives 0 for a null BSTR, so this one test rejects null and empty arguments
    // alike.
    if (SysStringLen(key) == 0 || SysStringLen(section) == 0 || SysStringLen(file) == 0) {
        return E_INVALIDARG;
    }
    std::shared_ptr<const ProfileFile> profile;
    HRESULT hr = ProfileCache::Instance().Get(BstrView(file), &profile);
    if (FAILED(hr)) return hr;
    std::optional<std::wstring_view> found = profile->Find(BstrView(section), BstrView(key));
    // A missing section and a missing key give the same result, and value is not touched.
    if (!found) return kNotFoundResult;
    value->assign(*found);
    return S_OK;
}

HRESULT ProfileReader::ReadInt(BSTR key, BSTR section, BSTR file, LONG* value) {
    if (value == nullptr) return E_POINTER;
    try {
        std::wstring text;
        HRESULT hr = Find(key, section, file, &text);
        if (FAILED(hr)) return hr;
        // ParseProfileInt writes straight into the caller's value, so it changes only when both
        // the lookup and the parse succeed.
        return ParseProfileInt(text, value);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT ProfileReader::ReadString(BSTR key, BSTR section, BSTR file, BSTR* value) {
    if (value == nullptr) return E_POINTER;
    HRESULT hr;
    std::wstring text;
    try {
        hr = Find(key, section, file, &text);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_FAIL;
    }
    // On failure the caller still gets a string, and clearing text makes it always an empty one.
    if (FAILED(hr)) text.clear();
    HRESULT stored = StoreBstr(text, value);
    // A failed lookup's result wins over StoreBstr's; after a successful lookup StoreBstr's own
    // result, such as an allocation failure, is returned.
    return FAILED(hr) ? hr : stored;
}

}  // namespace snapvue::components
