// The module's entry points: class objects, unloading and a minimal self-registration of the
// protocol handler, until the registration scripts exist.
//
// DllRegisterServer writes (temporary, until the registration scripts exist):
//   HKCR\CLSID\{handler}                        (default) "MLFPHandler Class"
//   HKCR\CLSID\{handler}\InprocServer32         (default) the module's bare file name,
//                                               ThreadingModel = "Apartment"
//   HKCR\CLSID\{handler}\ProgID                 (default) "Tervane.MLFPHandler.1"
//   HKCR\CLSID\{handler}\VersionIndependentProgID (default) "Tervane.MLFPHandler"
//   HKCR\Tervane.MLFPHandler.1                  (default) description; \CLSID = {handler}
//   HKCR\Tervane.MLFPHandler                    (default) description; \CLSID = {handler},
//                                               \CurVer = "Tervane.MLFPHandler.1"
//   HKLM\SOFTWARE\Classes\PROTOCOLS\Handler\HTLFP  "CLSID" = {handler}
// and for the settings object:
//   HKCR\CLSID\{regobject}                      (default) "RegObject Class", \InprocServer32 as
//                                               above, \ProgID "Tervane.RegObject.1",
//                                               \VersionIndependentProgID "Tervane.RegObject",
//                                               \Programmable, \TypeLib = {SnapvueTypes}
//   HKCR\Snapvue.RegObject.1                    (default) description; \CLSID = {regobject}
//   HKCR\Snapvue.RegObject                      (default) description; \CLSID = {regobject},
//                                               \CurVer = "Snapvue.RegObject.1"
// DllUnregisterServer removes the class and ProgID keys and the "CLSID" value of the HTLFP key;
// that key itself stays.
#include <string>

#include "platform/com/class_factory.h"
#include "platform/registry/reg_key.h"
#include "platform/win/module.h"
#include "protocol/mlfp_handler.h"
#include "server/class_ids.h"
#include "viewer/reg_object.h"
#include "viewer/snapshot_registry.h"
#include "viewer/snapshot_viewer.h"

namespace {

constexpr const wchar_t* kHtlfpHandlerKey = L"SOFTWARE\\Classes\\PROTOCOLS\\Handler\\HTLFP";

const snapvue::ClassTableEntry kClasses[] = {
    snapvue::ClassEntry<snapvue::SnapshotViewer>(CLSID_SnapshotViewer),
    snapvue::ClassEntry<snapvue::MLFPHandler>(CLSID_MLFPHandler),
    snapvue::ClassEntry<snapvue::RegObject>(CLSID_RegObject),
};

// The bare file name of this module as loaded; the built name when the loader cannot tell.
std::wstring ModuleFileName() {
    wchar_t buffer[4096];
    DWORD length = GetModuleFileNameW(snapvue::ThisModule(), buffer, 4096);
    if (length == 0 || length >= 4096) return kProductModuleFileName;
    std::wstring path(buffer, length);
    std::size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

LONG SetValue(HKEY root, const std::wstring& subKey, const wchar_t* name,
              const std::wstring& value) {
    snapvue::RegKey key;
    LONG error = key.Create(root, subKey.c_str());
    if (error == ERROR_SUCCESS) error = key.SetString(name, value);
    return error;
}

LONG RegisterRegObject() {
    const std::wstring clsid = snapvue::FormatGuid(CLSID_RegObject);
    const std::wstring classKey = L"CLSID\\" + clsid;
    const std::wstring progId = kRegObjectProgId;
    const std::wstring independent = kRegObjectVersionIndependentProgId;
    const struct {
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    } values[] = {
        {classKey, nullptr, kRegObjectDescription},
        {classKey + L"\\InprocServer32", nullptr, ModuleFileName()},
        {classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {classKey + L"\\ProgID", nullptr, kRegObjectClsidProgId},
        {classKey + L"\\VersionIndependentProgID", nullptr,
         kRegObjectClsidVersionIndependentProgId},
        {classKey + L"\\TypeLib", nullptr, snapvue::FormatGuid(LIBID_SnapvueTypes)},
        {progId, nullptr, kRegObjectDescription},
        {progId + L"\\CLSID", nullptr, clsid},
        {independent, nullptr, kRegObjectDescription},
        {independent + L"\\CLSID", nullptr, clsid},
        {independent + L"\\CurVer", nullptr, progId},
    };
    for (const auto& entry : values) {
        LONG error = SetValue(HKEY_CLASSES_ROOT, entry.key, entry.name, entry.value);
        if (error != ERROR_SUCCESS) return error;
    }
    // "Programmable" is a key without values, recreated on each registration.
    const std::wstring programmable = classKey + L"\\Programmable";
    RegDeleteTreeW(HKEY_CLASSES_ROOT, programmable.c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, programmable.c_str());
    snapvue::RegKey key;
    return key.Create(HKEY_CLASSES_ROOT, programmable.c_str());
}

LONG RegisterViewer() {
    const std::wstring clsid = snapvue::FormatGuid(CLSID_SnapshotViewer);
    const std::wstring classKey = L"CLSID\\" + clsid;
    const std::wstring progId = kSnapshotViewerProgId;
    const std::wstring independent = kSnapshotViewerVersionIndependentProgId;
    const struct {
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    } values[] = {
        {classKey, nullptr, kSnapshotViewerDescription},
        {classKey + L"\\InprocServer32", nullptr, ModuleFileName()},
        {classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {classKey + L"\\ProgID", nullptr, progId},
        {classKey + L"\\VersionIndependentProgID", nullptr, independent},
        {progId, nullptr, kSnapshotViewerDescription},
        {progId + L"\\CLSID", nullptr, clsid},
        {independent, nullptr, kSnapshotViewerDescription},
        {independent + L"\\CLSID", nullptr, clsid},
        {independent + L"\\CurVer", nullptr, progId},
    };
    for (const auto& entry : values) {
        LONG error = SetValue(HKEY_CLASSES_ROOT, entry.key, entry.name, entry.value);
        if (error != ERROR_SUCCESS) return error;
    }
    return ERROR_SUCCESS;
}

LONG Register() {
    const std::wstring clsid = snapvue::FormatGuid(CLSID_MLFPHandler);
    const std::wstring classKey = L"CLSID\\" + clsid;
    const std::wstring progId = kMLFPHandlerProgId;
    const std::wstring independent = kMLFPHandlerVersionIndependentProgId;
    const struct {
        HKEY root;
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    } values[] = {
        {HKEY_CLASSES_ROOT, classKey, nullptr, kMLFPHandlerDescription},
        {HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", nullptr, ModuleFileName()},
        {HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {HKEY_CLASSES_ROOT, classKey + L"\\ProgID", nullptr, progId},
        {HKEY_CLASSES_ROOT, classKey + L"\\VersionIndependentProgID", nullptr, independent},
        {HKEY_CLASSES_ROOT, progId, nullptr, kMLFPHandlerDescription},
        {HKEY_CLASSES_ROOT, progId + L"\\CLSID", nullptr, clsid},
        {HKEY_CLASSES_ROOT, independent, nullptr, kMLFPHandlerDescription},
        {HKEY_CLASSES_ROOT, independent + L"\\CLSID", nullptr, clsid},
        {HKEY_CLASSES_ROOT, independent + L"\\CurVer", nullptr, progId},
        {HKEY_LOCAL_MACHINE, kHtlfpHandlerKey, L"CLSID", clsid},
    };
    for (const auto& entry : values) {
        LONG error = SetValue(entry.root, entry.key, entry.name, entry.value);
        if (error != ERROR_SUCCESS) return error;
    }
    LONG error = RegisterRegObject();
    return error == ERROR_SUCCESS ? RegisterViewer() : error;
}

LONG Unregister() {
    LONG result = ERROR_SUCCESS;
    auto note = [&](LONG error) {
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND && result == ERROR_SUCCESS) {
            result = error;
        }
    };
    const std::wstring keys[] = {kMLFPHandlerProgId,
                                 kMLFPHandlerVersionIndependentProgId,
                                 L"CLSID\\" + snapvue::FormatGuid(CLSID_MLFPHandler),
                                 kRegObjectProgId,
                                 kRegObjectVersionIndependentProgId,
                                 L"CLSID\\" + snapvue::FormatGuid(CLSID_RegObject),
                                 kSnapshotViewerProgId,
                                 kSnapshotViewerVersionIndependentProgId,
                                 L"CLSID\\" + snapvue::FormatGuid(CLSID_SnapshotViewer)};
    for (const std::wstring& subKey : keys) {
        LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, subKey.c_str());
        if (error == ERROR_SUCCESS) error = RegDeleteKeyW(HKEY_CLASSES_ROOT, subKey.c_str());
        note(error);
    }
    snapvue::RegKey handler;
    LONG error = handler.Open(HKEY_LOCAL_MACHINE, kHtlfpHandlerKey);
    if (error == ERROR_SUCCESS) error = RegDeleteValueW(handler.Get(), L"CLSID");
    note(error);
    return result;
}

}  // namespace

extern "C" SNAPVUE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    return snapvue::GetClassObjectFromTable(kClasses, clsid, riid, object);
}

extern "C" SNAPVUE_EXPORT HRESULT DllCanUnloadNow() {
    return snapvue::CanUnloadModuleNow();
}

// S_OK, or the first registry failure as an HRESULT (keys written before it stay).
extern "C" SNAPVUE_EXPORT HRESULT DllRegisterServer() {
    try {
        return HRESULT_FROM_WIN32(Register());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// S_OK when the keys and the value are gone (or were never there); otherwise the first registry
// failure as an HRESULT, after trying them all.
extern "C" SNAPVUE_EXPORT HRESULT DllUnregisterServer() {
    try {
        return HRESULT_FROM_WIN32(Unregister());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// The snapshot registry of this module, for a container or test in the same process that
// publishes snapshots without a viewer (the product's tables and handlers live here).
extern "C" SNAPVUE_EXPORT snapvue::SnapshotRegistry* SnapvueSnapshotRegistry() {
    return &snapvue::ProcessSnapshotRegistry();
}
