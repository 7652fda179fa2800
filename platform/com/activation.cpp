/*
 * Handles COM initialisation per thread and the activation of in-process servers found through
 * HKCR default values. Each thread keeps a thread-local nesting count and threading model, and a
 * process-wide counter of multithreaded-apartment threads lets uninitialised threads activate too.
 * CoGetClassObject reads the InprocServer32 file name. BeginCall then loads the module or finds it
 * in a shared table and raises its activeCalls, DllGetClassObject runs outside the table lock, and
 * EndCall lowers the count again. CoFreeUnusedLibraries frees modules with no call in progress
 * whose DllCanUnloadNow returns S_OK, and CoCreateInstance and the ProgID functions build on this
 * path.
 */
#include "platform/com/activation.h"

#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/registry/reg_key.h"
#include "platform/win/module.h"

namespace {

// ---- Apartments -------------------------------------------------------------------------------

// Threads currently in the multithreaded apartment; while there are any, uninitialised threads
// belong to it implicitly.
std::atomic<LONG> g_mtaThreads{0};

// count is the nesting depth of successful initialisations on this thread, and singleThreaded is
// the model fixed by the first of them.
struct ThreadApartment {
    ULONG count = 0;
    bool singleThreaded = false;

    // A thread that ends without balancing its calls leaves the MTA all the same.
    ~ThreadApartment() {
        if (count > 0 && !singleThreaded) g_mtaThreads.fetch_sub(1);
    }
};

// Being thread_local, each thread gets its own copy, and its destructor runs when that thread
// exits.
thread_local ThreadApartment t_apartment;

// ---- Registry ---------------------------------------------------------------------------------

// The default value of HKCR\<subKey> as text; false when the key or value is missing or not text.
bool ReadClassesDefault(const std::wstring& subKey, std::wstring* text) {
    snapvue::RegKey key;
    return key.Open(HKEY_CLASSES_ROOT, subKey.c_str()) == ERROR_SUCCESS &&
           key.QueryString(nullptr, *text) == ERROR_SUCCESS;
}

// ---- Modules loaded for activation ------------------------------------------------------------

struct ServerModule {
    // The table keeps exactly one LoadLibraryW reference to this handle, and CoFreeUnusedLibraries
    // releases it.
    HMODULE module;
    LPFNGETCLASSOBJECT getClassObject;
    LPFNCANUNLOADNOW canUnloadNow;  // null: never unloaded
    int activeCalls;                // DllGetClassObject calls in progress
};

// The mutex guards modules; callers receive copies of entries, never pointers into the vector.
struct ServerTable {
    std::mutex mutex;
    std::vector<ServerModule> modules;
};

ServerTable& Servers() {
    // Never deleted, so the table is still usable after static destruction starts.
    static ServerTable* table = new ServerTable;  // modules may call in during exit
    return *table;
}

// Loads (or finds) the module and marks a call in progress; the caller ends it with EndCall.
HRESULT BeginCall(const std::wstring& fileName, ServerModule* server) {
    // LoadLibraryW adds a reference on every call, even for a module that is already loaded, which
    // is why a module found in the table releases the extra one below.
    HMODULE module = LoadLibraryW(fileName.c_str());
    if (module == nullptr) return HRESULT_FROM_WIN32(static_cast<LONG>(GetLastError()));
    ServerTable& table = Servers();
    std::unique_lock lock(table.mutex);
    for (ServerModule& known : table.modules) {
        if (known.module == module) {
            ++known.activeCalls;
            *server = known;
            lock.unlock();
            // This only drops the reference taken above, because the table's own load keeps the
            // module mapped.
            FreeLibrary(module);  // the table holds the one load it keeps
            return S_OK;
        }
    }
    auto getClassObject =
        reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    if (getClassObject == nullptr) {
        lock.unlock();
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
    }
    auto canUnloadNow =
        reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
    // The load taken above becomes the table's kept reference, and the count starts at 1 for this
    // caller. A module without DllCanUnloadNow stays loaded for good.
    table.modules.push_back(ServerModule{module, getClassObject, canUnloadNow, 1});
    *server = table.modules.back();
    return S_OK;
}

// The entry is always found, because CoFreeUnusedLibraries never erases an entry whose activeCalls
// is above zero.
void EndCall(HMODULE module) {
    ServerTable& table = Servers();
    std::lock_guard lock(table.mutex);
    for (ServerModule& known : table.modules) {
        if (known.module == module) {
            --known.activeCalls;
            return;
        }
    }
}

}  // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
    constexpr DWORD kKnownFlags =
        COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;
    // COINIT_MULTITHREADED is 0, so it passes. For example, 0x6 (apartment plus no-DDE) is
    // accepted, while 0x1 gives E_INVALIDARG.
    if (reserved != nullptr || (coInit & ~kKnownFlags) != 0) return E_INVALIDARG;
    bool singleThreaded = (coInit & COINIT_APARTMENTTHREADED) != 0;
    ThreadApartment& apartment = t_apartment;
    if (apartment.count > 0) {
        // A thread in an STA that asks for the MTA (0) gets RPC_E_CHANGED_MODE, and its count
        // stays the same.
        if (apartment.singleThreaded != singleThreaded) return RPC_E_CHANGED_MODE;
        ++apartment.count;
        return S_FALSE;
    }
    apartment.count = 1;
    apartment.singleThreaded = singleThreaded;
    // Only a thread's first entry into the MTA is counted globally; nested calls only raise count.
    if (!singleThreaded) g_mtaThreads.fetch_add(1);
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    ThreadApartment& apartment = t_apartment;
    // Extra calls are ignored here so the unsigned count cannot wrap.
    if (apartment.count == 0) return;
    // Once count reaches 0, the thread's destructor will not subtract from the counter a second
    // time.
    if (--apartment.count == 0 && !apartment.singleThreaded) g_mtaThreads.fetch_sub(1);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, LPVOID /*serverInfo*/, REFIID riid,
                         LPVOID* object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!snapvue::IsComInitialized()) return CO_E_NOTINITIALIZED;
    // Only in-process servers are supported. CLSCTX_LOCAL_SERVER alone fails here, while
    // CLSCTX_ALL passes.
    if ((clsctx & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    try {
        std::wstring fileName;
        if (!ReadClassesDefault(L"CLSID\\" + snapvue::FormatGuid(clsid) + L"\\InprocServer32",
                                &fileName) ||
            fileName.empty()) {
            return REGDB_E_CLASSNOTREG;
        }
        ServerModule server{};
        HRESULT hr = BeginCall(fileName, &server);
        if (FAILED(hr)) return hr;
        // Outside the lock: the module may activate classes of its own meanwhile.
        hr = server.getClassObject(clsid, riid, object);
        // This runs whatever getClassObject returned, so the module can become unloadable again.
        EndCall(server.module);
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsctx, REFIID riid,
                         LPVOID* object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    snapvue::ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, clsctx, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(factory.GetAddressOf()));
    if (FAILED(hr)) return hr;
    // A call can succeed and still yield no factory, which is reported as E_NOINTERFACE.
    if (!factory) return E_NOINTERFACE;
    hr = factory->CreateInstance(outer, riid, object);
    // This clears whatever a failing CreateInstance may have left in *object.
    if (FAILED(hr)) *object = nullptr;
    return hr;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
    if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
    try {
        std::wstring text;
        GUID parsed;
        // An empty ProgID is rejected before any registry lookup. The result is read into a
        // temporary, so *clsid is written only on success.
        if (*progId == L'\0' || !ReadClassesDefault(std::wstring(progId) + L"\\CLSID", &text) ||
            !snapvue::ParseGuid(text, &parsed)) {
            return CO_E_CLASSSTRING;
        }
        *clsid = parsed;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
    if (progId == nullptr) return E_INVALIDARG;
    *progId = nullptr;
    try {
        std::wstring text;
        if (!ReadClassesDefault(L"CLSID\\" + snapvue::FormatGuid(clsid) + L"\\ProgID", &text) ||
            text.empty()) {
            return REGDB_E_CLASSNOTREG;
        }
        // The extra character holds the terminator, which the memcpy copies along with the text.
        auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
        if (copy == nullptr) return E_OUTOFMEMORY;
        std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
        *progId = copy;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void CoFreeUnusedLibraries() {
    std::vector<HMODULE> unload;
    {
        ServerTable& table = Servers();
        std::lock_guard lock(table.mutex);
        // Asked under the lock, so no activation of the same module can start in between;
        // a call in progress keeps its module.
        std::erase_if(table.modules, [&](const ServerModule& server) {
            // A module with calls in progress, or one without DllCanUnloadNow, is kept whatever it
            // would answer.
            if (server.activeCalls != 0 || server.canUnloadNow == nullptr ||
                server.canUnloadNow() != S_OK) {
                return false;
            }
            unload.push_back(server.module);
            return true;
        });
    }
    // Modules are freed only after the table mutex is released.
    for (HMODULE module : unload) FreeLibrary(module);
}

namespace snapvue {

bool IsComInitialized() {
    // The second test allows the implicit MTA: a thread that never initialised may still activate
    // while any thread is in the MTA.
    return t_apartment.count > 0 || g_mtaThreads.load() > 0;
}

HRESULT CreateInstanceByProgId(LPCOLESTR progId, DWORD clsctx, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // *object is cleared before this check, so it is null even when the result is E_INVALIDARG.
    if (progId == nullptr) return E_INVALIDARG;
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) return hr;
    hr = CoCreateInstance(clsid, nullptr, clsctx, riid, object);
    if (FAILED(hr)) *object = nullptr;
    return hr;
}

}  // namespace snapvue
