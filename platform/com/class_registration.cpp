/*
 * Writes and removes a class's HKCR\CLSID key directly through RegKey and the registry API, or
 * loads a module and calls one of its exported registration entry points. The registry functions
 * turn a std::bad_alloc from building the key path into ERROR_NOT_ENOUGH_MEMORY instead of letting
 * it escape.
 */
#include "platform/com/class_registration.h"

#include <new>
#include <string>

#include "platform/registry/reg_key.h"
#include "platform/win/module.h"

namespace snapvue {
namespace {

std::wstring ClassKey(REFCLSID clsid) {
    return L"CLSID\\" + FormatGuid(clsid);
}

// The module stays loaded only for the length of the call; when the export is missing, nothing is
// called and the result is CO_E_ERRORINDLL.
HRESULT CallModuleEntryPoint(const wchar_t* fileName, const char* entryPoint) {
    HMODULE module = LoadLibraryW(fileName);
    if (module == nullptr) return HRESULT_FROM_WIN32(static_cast<LONG>(GetLastError()));
    using EntryPoint = HRESULT (*)();
    auto entry = reinterpret_cast<EntryPoint>(GetProcAddress(module, entryPoint));
    HRESULT hr = entry != nullptr ? entry() : CO_E_ERRORINDLL;
    FreeLibrary(module);
    return hr;
}

}  // namespace

LONG RegisterInprocClass(REFCLSID clsid, const wchar_t* description, const wchar_t* moduleFileName,
                         const wchar_t* threadingModel) {
    try {
        RegKey key;
        LONG status = key.Create(HKEY_CLASSES_ROOT, ClassKey(clsid).c_str());
        // Each step runs only if every earlier one succeeded, so the first failing status is
        // returned and the keys after it are not written.
        if (status == ERROR_SUCCESS) status = key.SetString(nullptr, description);
        RegKey server;
        if (status == ERROR_SUCCESS) status = server.Create(key.Get(), L"InprocServer32");
        if (status == ERROR_SUCCESS) status = server.SetString(nullptr, moduleFileName);
        if (status == ERROR_SUCCESS) status = server.SetString(L"ThreadingModel", threadingModel);
        return status;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

LONG UnregisterInprocClass(REFCLSID clsid) {
    try {
        const std::wstring key = ClassKey(clsid);
        LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
        if (status == ERROR_SUCCESS) status = RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
        // A key that is already gone (ERROR_FILE_NOT_FOUND from either call) counts as success, so
        // unregistering twice still returns ERROR_SUCCESS.
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

HRESULT RegisterServerModule(const wchar_t* fileName) {
    return CallModuleEntryPoint(fileName, "DllRegisterServer");
}

HRESULT UnregisterServerModule(const wchar_t* fileName) {
    return CallModuleEntryPoint(fileName, "DllUnregisterServer");
}

}  // namespace snapvue
