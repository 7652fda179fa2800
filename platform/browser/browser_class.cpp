#include "platform/browser/browser_class.h"

#include <new>
#include <string>

#include "platform/browser/web_browser.h"
#include "platform/registry/reg_key.h"

namespace snapvue {
namespace {

std::wstring ClassKey() {
    return L"CLSID\\" + FormatGuid(CLSID_WebBrowser);
}

}  // namespace

LONG RegisterBrowserClasses() {
    try {
        RegKey key;
        LONG status = key.Create(HKEY_CLASSES_ROOT, ClassKey().c_str());
        if (status == ERROR_SUCCESS) status = key.SetString(nullptr, L"WebBrowser");
        RegKey server;
        if (status == ERROR_SUCCESS) status = server.Create(key.Get(), L"InprocServer32");
        if (status == ERROR_SUCCESS) status = server.SetString(nullptr, kBrowserModuleName);
        if (status == ERROR_SUCCESS) status = server.SetString(L"ThreadingModel", L"Apartment");
        return status;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

LONG UnregisterBrowserClasses() {
    try {
        LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey().c_str());
        if (status == ERROR_SUCCESS) status = RegDeleteKeyW(HKEY_CLASSES_ROOT, ClassKey().c_str());
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

HRESULT GetBrowserClassObject(REFCLSID clsid, REFIID riid, void** object) {
    static const ClassTableEntry kClasses[] = {
        ClassEntry<WebBrowser>(CLSID_WebBrowser),
    };
    return GetClassObjectFromTable(kClasses, clsid, riid, object);
}

}  // namespace snapvue
