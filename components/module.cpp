// The module's entry points: class objects, unloading, and self-registration of its classes.
//
// DllRegisterServer writes, for each class of component_classes.h:
//   HKCR\<ProgID>                       (default) description
//   HKCR\<ProgID>\CLSID                 (default) {clsid}
//   HKCR\CLSID\{clsid}                  (default) description
//   HKCR\CLSID\{clsid}\InprocServer32   (default) the module's bare file name,
//                                       ThreadingModel = "Apartment"
//   HKCR\CLSID\{clsid}\ProgID           (default) ProgID
// DllUnregisterServer removes HKCR\<ProgID> and HKCR\CLSID\{clsid} with everything below them;
// keys already missing are fine.
#include <string>

#include "components/component_classes.h"
#include "components/downloader.h"
#include "components/file_mapper.h"
#include "components/path_utility.h"
#include "components/profile_reader.h"
#include "platform/com/class_factory.h"
#include "platform/registry/reg_key.h"
#include "platform/win/module.h"

namespace {

using namespace snapvue::components;

const snapvue::ClassTableEntry kClasses[] = {
    snapvue::ClassEntry<ProfileReader>(CLSID_VirtualPrivateProfileFunc),
    snapvue::ClassEntry<PathUtility>(CLSID_FileSystemObjMng),
    snapvue::ClassEntry<FileMapper>(CLSID_SnapshotFilesMgrWrapper),
    snapvue::ClassEntry<DownloaderProvider>(CLSID_DownloaderEncapsulatorEx),
};

// The bare file name of this module as loaded (it is registered by file name, found through
// the module search path); the built name when the loader cannot tell.
std::wstring ModuleFileName() {
    wchar_t buffer[4096];
    DWORD length = GetModuleFileNameW(snapvue::ThisModule(), buffer, 4096);
    if (length == 0 || length >= 4096) return kModuleFileName;
    std::wstring path(buffer, length);
    std::size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

LONG SetDefault(const std::wstring& subKey, const std::wstring& value,
                const wchar_t* extraName = nullptr, const wchar_t* extraValue = nullptr) {
    snapvue::RegKey key;
    LONG error = key.Create(HKEY_CLASSES_ROOT, subKey.c_str());
    if (error == ERROR_SUCCESS) error = key.SetString(nullptr, value);
    if (error == ERROR_SUCCESS && extraName != nullptr)
        error = key.SetString(extraName, extraValue);
    return error;
}

LONG RegisterClass(const ComponentClass& entry, const std::wstring& moduleName) {
    const std::wstring clsid = snapvue::FormatGuid(*entry.clsid);
    const std::wstring progId = entry.progId;
    const std::wstring classKey = L"CLSID\\" + clsid;
    LONG error = SetDefault(progId, entry.description);
    if (error == ERROR_SUCCESS) error = SetDefault(progId + L"\\CLSID", clsid);
    if (error == ERROR_SUCCESS) error = SetDefault(classKey, entry.description);
    if (error == ERROR_SUCCESS) {
        error =
            SetDefault(classKey + L"\\InprocServer32", moduleName, L"ThreadingModel", L"Apartment");
    }
    if (error == ERROR_SUCCESS) error = SetDefault(classKey + L"\\ProgID", progId);
    return error;
}

LONG UnregisterClass(const ComponentClass& entry) {
    LONG result = ERROR_SUCCESS;
    const std::wstring keys[] = {entry.progId, L"CLSID\\" + snapvue::FormatGuid(*entry.clsid)};
    for (const std::wstring& subKey : keys) {
        LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, subKey.c_str());
        if (error == ERROR_SUCCESS) error = RegDeleteKeyW(HKEY_CLASSES_ROOT, subKey.c_str());
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND && result == ERROR_SUCCESS) {
            result = error;
        }
    }
    return result;
}

}  // namespace

extern "C" SNAPVUE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    return snapvue::GetClassObjectFromTable(kClasses, clsid, riid, object);
}

extern "C" SNAPVUE_EXPORT HRESULT DllCanUnloadNow() {
    return snapvue::CanUnloadModuleNow();
}

// S_OK, or the first registry failure as an HRESULT (classes before it stay registered).
extern "C" SNAPVUE_EXPORT HRESULT DllRegisterServer() {
    try {
        const std::wstring moduleName = ModuleFileName();
        for (const ComponentClass& entry : kComponentClasses) {
            LONG error = RegisterClass(entry, moduleName);
            if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// S_OK when every class's keys are gone (or were never there); otherwise the first registry
// failure as an HRESULT, after trying every class.
extern "C" SNAPVUE_EXPORT HRESULT DllUnregisterServer() {
    try {
        LONG result = ERROR_SUCCESS;
        for (const ComponentClass& entry : kComponentClasses) {
            LONG error = UnregisterClass(entry);
            if (result == ERROR_SUCCESS) result = error;
        }
        return HRESULT_FROM_WIN32(result);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
