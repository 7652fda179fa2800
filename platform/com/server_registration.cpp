/*
 * Registers and unregisters an in-process server's classes and its type library under HKCR,
 * keeping a RefCount per class and one for the library so that repeated installations balance out.
 * RegisterServer runs every class script through UpdateClassRegistry, then loads the module's type
 * library, registers it (retrying once after the hook's wait) and raises the library's count.
 * UnregisterServer works the other way round: it lowers the library count first, lets each class
 * drop its own count, then removes the library or registers it again depending on what is left.
 * Null hooks fall back to RegisterTypeLib and Sleep.
 */
#include "platform/com/server_registration.h"

#include <cstdio>
#include <new>

#include "platform/com/registrar.h"
#include "platform/com/typelib.h"
#include "platform/registry/reg_key.h"
#include "platform/win/thread.h"

namespace snapvue {
namespace {

// Size in characters of the module path buffer; a path that fills it is treated as cut off.
constexpr DWORD kPathChars = 4096;

std::wstring ModulePath(HMODULE module) {
    std::wstring buffer(kPathChars, L'\0');
    DWORD length = GetModuleFileNameW(module, buffer.data(), kPathChars);
    // GetModuleFileNameW returns the buffer size when the path was truncated, so length >=
    // kPathChars means a cut path; that case and a failure both give an empty string.
    if (length == 0 || length >= kPathChars) return L"";
    buffer.resize(length);
    return buffer;
}

// The only script variable: for C:\bin\viewer.dll, RELATIVE_PATH becomes viewer.dll.
RegistrarReplacements Replacements(HMODULE module) {
    return {{L"RELATIVE_PATH", RelativeModulePath(ModulePath(module))}};
}

HRESULT RegisterTypeLibDefault(ITypeLib* library, LPCOLESTR fullPath, LPCOLESTR helpDir) {
    return RegisterTypeLib(library, fullPath, helpDir);
}

void WaitDefault(DWORD milliseconds) {
    Sleep(milliseconds);
}

// Resolves each hook once so that the call sites never test for null.
struct Hooks {
    explicit Hooks(const ServerRegistrationHooks& given)
        : registerTypeLib(given.registerTypeLib != nullptr ? given.registerTypeLib
                                                           : &RegisterTypeLibDefault),
          wait(given.wait != nullptr ? given.wait : &WaitDefault) {}
    HRESULT (*registerTypeLib)(ITypeLib*, LPCOLESTR, LPCOLESTR);
    void (*wait)(DWORD);
};

// "TypeLib\{libid}\M.m\<lcid>\Win32", the key of the library's RefCount.
std::wstring TypeLibCountKey(const TLIBATTR& attr) {
    wchar_t tail[64];
    // Version and lcid are printed in decimal, matching VersionKey and LocaleName: version 1.0 at
    // lcid 0 gives \1.0\0\Win32.
    std::swprintf(tail, 64, L"\\%d.%d\\%d\\Win32", static_cast<int>(attr.wMajorVerNum),
                  static_cast<int>(attr.wMinorVerNum), static_cast<int>(attr.lcid));
    return L"TypeLib\\" + FormatGuid(attr.guid) + tail;
}

// Copies the attributes out and releases the library's block at once, so callers never pair
// GetLibAttr with ReleaseTLibAttr themselves.
HRESULT LibraryAttributes(ITypeLib* library, TLIBATTR* out) {
    TLIBATTR* attr = nullptr;
    HRESULT hr = library->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    *out = *attr;
    library->ReleaseTLibAttr(attr);
    return S_OK;
}

}  // namespace

std::wstring RelativeModulePath(std::wstring_view fullPath) {
    std::size_t separator = fullPath.find_last_of(L"\\/");
    if (separator == std::wstring_view::npos) return std::wstring(fullPath);
    return std::wstring(fullPath.substr(separator + 1));
}

HRESULT AdjustRegistrationCount(HKEY key, bool registering, DWORD* count) {
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExW(key, L"RefCount", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS ||
        size != sizeof(value)) {
        // A partial or failed read resets value, so whatever the query wrote into it is never
        // trusted.
        value = 0;
    }
    LONG error = ERROR_SUCCESS;
    if (registering) {
        ++value;
        error = RegSetValueExW(key, L"RefCount", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value),
                               sizeof(value));
    } else if (value >= 2) {
        --value;
        error = RegSetValueExW(key, L"RefCount", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value),
                               sizeof(value));
    } else if (value == 1) {
        value = 0;
        error = RegDeleteValueW(key, L"RefCount");
    }
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    if (count != nullptr) *count = value;
    return S_OK;
}

HRESULT UpdateClassRegistry(HMODULE module, const ClassTableEntry& entry, bool registering) {
    if (entry.clsid == nullptr || entry.registryScript == 0) return E_INVALIDARG;
    try {
        // Built once and used for the register run and, later, the unregister run of the same
        // script.
        const RegistrarReplacements replacements = Replacements(module);
        HRESULT result = S_OK;
        if (registering) {
            // The script runs before the count is touched, so a failed script leaves the count as
            // it was.
            result = RunRegistrarResource(module, entry.registryScript, replacements, true);
            if (FAILED(result)) return result;
        }
        RegKey server;
        // The per-class count lives under CLSID\{clsid}\InprocServer32, a key the register script
        // is expected to have created.
        const std::wstring key = L"CLSID\\" + FormatGuid(*entry.clsid) + L"\\InprocServer32";
        if (server.Open(HKEY_CLASSES_ROOT, key.c_str()) != ERROR_SUCCESS) return E_FAIL;
        DWORD count = 0;
        HRESULT hr = AdjustRegistrationCount(server.Get(), registering, &count);
        // The handle is closed before the unregister script runs, so the script works on keys this
        // function no longer holds open.
        server.Close();
        if (FAILED(hr)) return hr;
        // From 1 the value is deleted and count becomes 0, so the script runs; from 2 the count
        // drops to 1, the script is skipped and S_OK is returned.
        if (!registering && count == 0) {
            result = RunRegistrarResource(module, entry.registryScript, replacements, false);
        }
        return result;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RegisterServer(HMODULE module, std::span<const ClassTableEntry> classes,
                       const ServerRegistrationHooks& given) {
    // The hooks are resolved outside the try, before any registry work.
    const Hooks hooks(given);
    try {
        // A class failure returns before the library is loaded, so the library count is not raised
        // then.
        for (const ClassTableEntry& entry : classes) {
            HRESULT hr = UpdateClassRegistry(module, entry, true);
            if (FAILED(hr)) return hr;
        }
        ComPtr<ITypeLib> library;
        HRESULT hr = LoadTypeLibFromModule(module, library.GetAddressOf());
        if (FAILED(hr)) return hr;
        const std::wstring name = RelativeModulePath(ModulePath(module));
        // The library is registered under the bare file name from RelativeModulePath, not the full
        // path.
        hr = hooks.registerTypeLib(library.Get(), name.c_str(), L"");
        if (FAILED(hr)) {
            hooks.wait(kTypeLibRetryMilliseconds);
            hr = hooks.registerTypeLib(library.Get(), name.c_str(), L"");
        }
        if (FAILED(hr)) return hr;
        TLIBATTR attr{};
        hr = LibraryAttributes(library.Get(), &attr);
        if (FAILED(hr)) return hr;
        RegKey key;
        if (key.Open(HKEY_CLASSES_ROOT, TypeLibCountKey(attr).c_str()) != ERROR_SUCCESS) {
            return E_FAIL;
        }
        // The new count is not needed here, so no out-parameter is passed.
        return AdjustRegistrationCount(key.Get(), true, nullptr);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnregisterServer(HMODULE module, std::span<const ClassTableEntry> classes,
                         const ServerRegistrationHooks& given) {
    const Hooks hooks(given);
    try {
        ComPtr<ITypeLib> library;
        HRESULT hr = LoadTypeLibFromModule(module, library.GetAddressOf());
        if (FAILED(hr)) return hr;
        TLIBATTR attr{};
        hr = LibraryAttributes(library.Get(), &attr);
        if (FAILED(hr)) return hr;
        RegKey key;
        if (key.Open(HKEY_CLASSES_ROOT, TypeLibCountKey(attr).c_str()) != ERROR_SUCCESS) {
            return E_FAIL;
        }
        DWORD remaining = 0;
        // The library count is lowered before any class is touched; if this fails, no class is
        // unregistered.
        hr = AdjustRegistrationCount(key.Get(), false, &remaining);
        if (FAILED(hr)) return hr;
        // Each class's result is ignored, so one failing class does not stop the others.
        for (const ClassTableEntry& entry : classes) UpdateClassRegistry(module, entry, false);
        // Closed before UnRegisterTypeLib, which may delete this key's tree.
        key.Close();
        if (remaining == 0) {
            // Count 0: the library's keys and the interfaces it registered are removed.
            UnRegisterTypeLib(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum, attr.lcid,
                              attr.syskind);
            return S_OK;
        }
        const std::wstring name = RelativeModulePath(ModulePath(module));
        // Registrations remain: the library is registered again (result ignored), and S_FALSE
        // tells the caller so.
        hooks.registerTypeLib(library.Get(), name.c_str(), L"");
        return S_FALSE;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue
