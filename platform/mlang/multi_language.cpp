#include "platform/mlang/multi_language.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/mlang/codepage.h"
#include "platform/registry/reg_key.h"

namespace snapvue {
namespace {

class MultiLanguage : public ComBase<IMultiLanguage> {
public:
    HRESULT STDMETHODCALLTYPE ConvertString(DWORD* /*pdwMode*/, DWORD dwSrcEncoding,
                                            DWORD dwDstEncoding, BYTE* pSrcStr, UINT* pcSrcSize,
                                            BYTE* pDstStr, UINT* pcDstSize) override {
        if (pcSrcSize == nullptr || pcDstSize == nullptr) return E_INVALIDARG;
        if (pSrcStr == nullptr && *pcSrcSize != 0) return E_INVALIDARG;
        if (!IsCodePageSupported(dwSrcEncoding) || !IsCodePageSupported(dwDstEncoding)) {
            return S_FALSE;
        }
        try {
            std::string out;
            std::string_view in(reinterpret_cast<const char*>(pSrcStr), *pcSrcSize);
            HRESULT hr = ConvertCodePage(dwSrcEncoding, dwDstEncoding, in, &out);
            if (hr == E_INVALIDARG) return S_FALSE;
            if (FAILED(hr)) return hr;
            if (pDstStr == nullptr) {
                if (out.size() > UINT_MAX) return E_FAIL;
                *pcDstSize = static_cast<UINT>(out.size());
                return S_OK;
            }
            if (out.size() > *pcDstSize) {
                *pcDstSize = 0;
                return E_FAIL;
            }
            if (!out.empty()) std::memcpy(pDstStr, out.data(), out.size());
            *pcDstSize = static_cast<UINT>(out.size());
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }
};

std::wstring ClassKey() {
    return L"CLSID\\" + FormatGuid(CLSID_CMultiLanguage);
}

}  // namespace

HRESULT CreateMultiLanguage(IMultiLanguage** object) {
    return CreateComObject<MultiLanguage>(object);
}

LONG RegisterMlangClasses() {
    try {
        RegKey key;
        LONG status = key.Create(HKEY_CLASSES_ROOT, ClassKey().c_str());
        if (status == ERROR_SUCCESS) status = key.SetString(nullptr, L"Multi Language Support");
        RegKey server;
        if (status == ERROR_SUCCESS) status = server.Create(key.Get(), L"InprocServer32");
        if (status == ERROR_SUCCESS) status = server.SetString(nullptr, kMlangModuleName);
        if (status == ERROR_SUCCESS) status = server.SetString(L"ThreadingModel", L"Both");
        return status;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

LONG UnregisterMlangClasses() {
    try {
        LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey().c_str());
        if (status == ERROR_SUCCESS) status = RegDeleteKeyW(HKEY_CLASSES_ROOT, ClassKey().c_str());
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

HRESULT GetMlangClassObject(REFCLSID clsid, REFIID riid, void** object) {
    static const ClassTableEntry kClasses[] = {
        ClassEntry<MultiLanguage>(CLSID_CMultiLanguage),
    };
    return GetClassObjectFromTable(kClasses, clsid, riid, object);
}

}  // namespace snapvue
