// The multi-language object (CLSID_CMultiLanguage): the COM face of the code-page conversion in
// codepage.h. Only IMultiLanguage::ConvertString is declared; it is what the product calls.
//
// Creating it: CoCreateInstance(CLSID_CMultiLanguage, ...) once RegisterMlangClasses has written
// its class key (InprocServer32 = kMlangModuleName, the module mlang.so that hands out the class
// objects of this file), or CreateMultiLanguage directly.
#pragma once

#include "platform/com/class_factory.h"

struct IMultiLanguage : IUnknown {
    // Converts *pcSrcSize bytes of pSrcStr from dwSrcEncoding to dwDstEncoding (code pages of
    // codepage.h). pdwMode carries no state here and may be null. On entry *pcDstSize is the
    // capacity of pDstStr in bytes; a null pDstStr only measures. On success *pcSrcSize is the
    // number of bytes consumed (all of them) and *pcDstSize the number of bytes written (or
    // needed). E_INVALIDARG for null sizes or a null source with a non-zero size; S_FALSE when
    // either code page is unknown; E_FAIL when the result does not fit (nothing written,
    // *pcDstSize 0); E_OUTOFMEMORY. On failure *pcSrcSize is left unchanged.
    virtual HRESULT STDMETHODCALLTYPE ConvertString(DWORD* pdwMode, DWORD dwSrcEncoding,
                                                    DWORD dwDstEncoding, BYTE* pSrcStr,
                                                    UINT* pcSrcSize, BYTE* pDstStr,
                                                    UINT* pcDstSize) = 0;
};
SNAPVUE_INTERFACE_ID(IMultiLanguage, IUnknown,
                     {0x275C23E1, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}})

inline constexpr CLSID CLSID_CMultiLanguage = {
    0x275C23E2, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};

namespace snapvue {

inline constexpr wchar_t kMlangModuleName[] = L"mlang.so";

// A new multi-language object. E_POINTER for a null out-parameter, E_OUTOFMEMORY.
HRESULT CreateMultiLanguage(IMultiLanguage** object);

// Writes HKCR\CLSID\{CLSID_CMultiLanguage} with InprocServer32 = kMlangModuleName and
// ThreadingModel "Both". A registry error code, ERROR_SUCCESS when done.
LONG RegisterMlangClasses();
// Removes that key; a missing key is fine.
LONG UnregisterMlangClasses();
// DllGetClassObject of mlang.so: the class table holds CLSID_CMultiLanguage only.
HRESULT GetMlangClassObject(REFCLSID clsid, REFIID riid, void** object);

}  // namespace snapvue
