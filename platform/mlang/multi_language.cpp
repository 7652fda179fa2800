/*
 * Implements the multi-language COM object. Its one method, ConvertString, wraps ConvertCodePage
 * and fits the result into the caller's buffer, either measuring it or copying it. The file also
 * provides direct creation, registry registration and the class-object lookup for the module.
 */
#include "platform/mlang/multi_language.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/base/guid.h"
#include "platform/com/class_registration.h"
#include "platform/mlang/codepage.h"

namespace snapvue {
namespace {

class MultiLanguage : public ComBase<IMultiLanguage> {
public:
    HRESULT STDMETHODCALLTYPE ConvertString(DWORD* /*pdwMode*/, DWORD dwSrcEncoding,
                                            DWORD dwDstEncoding, BYTE* pSrcStr, UINT* pcSrcSize,
                                            BYTE* pDstStr, UINT* pcDstSize) override {
        // The size pointers are dereferenced before anything else, so they are checked first;
        // pdwMode is never read.
        if (pcSrcSize == nullptr || pcDstSize == nullptr) return E_INVALIDARG;
        if (pSrcStr == nullptr && *pcSrcSize != 0) return E_INVALIDARG;
        // Unknown code pages give S_FALSE rather than an error; an E_INVALIDARG from
        // ConvertCodePage is mapped to S_FALSE in the same way below.
        if (!IsCodePageSupported(dwSrcEncoding) || !IsCodePageSupported(dwDstEncoding)) {
            return S_FALSE;
        }
        try {
            std::string out;
            std::string_view in(reinterpret_cast<const char*>(pSrcStr), *pcSrcSize);
            HRESULT hr = ConvertCodePage(dwSrcEncoding, dwDstEncoding, in, &out);
            if (hr == E_INVALIDARG) return S_FALSE;
            if (FAILED(hr)) return hr;
            // Measuring mode: a null destination only reports the byte count of the full result.
            if (pDstStr == nullptr) {
                if (out.size() > UINT_MAX) return E_FAIL;
                *pcDstSize = static_cast<UINT>(out.size());
                return S_OK;
            }
            // E.g. a 3-byte result with a capacity of 2 copies nothing, sets *pcDstSize to 0 and
            // returns E_FAIL.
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

}  // namespace

HRESULT CreateMultiLanguage(IMultiLanguage** object) {
    return CreateComObject<MultiLanguage>(object);
}

LONG RegisterMlangClasses() {
    // The class is registered with ThreadingModel "Both" and kMlangModuleName as its in-process
    // server.
    return RegisterInprocClass(CLSID_CMultiLanguage, L"Multi Language Support", kMlangModuleName,
                               L"Both");
}

LONG UnregisterMlangClasses() {
    return UnregisterInprocClass(CLSID_CMultiLanguage);
}

HRESULT GetMlangClassObject(REFCLSID clsid, REFIID riid, void** object) {
    // A function-local static, built once on the first call; it lists MultiLanguage as its only
    // class.
    static const ClassTableEntry kClasses[] = {
        ClassEntry<MultiLanguage>(CLSID_CMultiLanguage),
    };
    return GetClassObjectFromTable(kClasses, clsid, riid, object);
}

}  // namespace snapvue
