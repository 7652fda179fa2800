// COM initialisation per thread and activation of in-process servers through the registry:
//   HKCR\CLSID\{clsid}\InprocServer32  (default value) the module's file name; a bare name is
//                                      looked for in the module search path (see module.h)
//   HKCR\CLSID\{clsid}\ProgID          (default value) the class's ProgID
//   HKCR\<ProgID>\CLSID                (default value) the class's CLSID in braces
// A module loaded for activation stays loaded (one load per module per process) until
// CoFreeUnusedLibraries finds that its DllCanUnloadNow agrees.
#pragma once

#include "platform/com/class_factory.h"
#include "platform/com/memory.h"

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER =
    CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

// Enters the calling thread into COM: single-threaded apartment (COINIT_APARTMENTTHREADED) or
// the multithreaded apartment. S_OK the first time, S_FALSE (counted: balance it with
// CoUninitialize) when already in the same model, RPC_E_CHANGED_MODE (not counted) for the other
// model, E_INVALIDARG for a non-null reserved pointer or unknown flags. While any thread is in
// the multithreaded apartment, threads that never initialised may activate too (implicit MTA).
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
// CoInitializeEx(reserved, COINIT_APARTMENTTHREADED).
HRESULT CoInitialize(LPVOID reserved);
// Balances one successful CoInitialize(Ex); ignored on a thread that is not initialised.
void CoUninitialize();

// The class object (usually IClassFactory) of a registered in-process class. Any clsctx that
// includes CLSCTX_INPROC_SERVER uses the in-process server; serverInfo is ignored.
//   E_POINTER            null object
//   CO_E_NOTINITIALIZED  the thread is not in COM (and there is no implicit MTA)
//   REGDB_E_CLASSNOTREG  no CLSID or InprocServer32 key, an empty file name, or clsctx without
//                        CLSCTX_INPROC_SERVER
//   HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)   the module file is not found
//   HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT)  the file is found but does not load
//   CO_E_ERRORINDLL      the module exports no DllGetClassObject
//   otherwise what the module's DllGetClassObject returns.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, LPVOID serverInfo, REFIID riid,
                         LPVOID* object);

// A new object through the class object's IClassFactory::CreateInstance: E_POINTER for a null
// object, the errors of CoGetClassObject, then CreateInstance's result (*object null on failure).
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsctx, REFIID riid,
                         LPVOID* object);

// The CLSID registered for a ProgID. E_INVALIDARG for a null argument; CO_E_CLASSSTRING for an
// unknown ProgID or one whose CLSID value is not a braced GUID (*clsid untouched then).
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);

// The ProgID registered for a class, allocated with CoTaskMemAlloc (free it with
// CoTaskMemFree). E_INVALIDARG for a null out-parameter, REGDB_E_CLASSNOTREG when the class has
// no ProgID, E_OUTOFMEMORY.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

// Asks each module loaded by activation whether it can be unloaded (its DllCanUnloadNow) and
// unloads those answering S_OK, and only those. Thread-safe. A module's DllCanUnloadNow must not
// call back into activation.
void CoFreeUnusedLibraries();

namespace snapvue {

// CLSIDFromProgID then CoCreateInstance(clsid, null, clsctx, riid): the first failure is
// returned as is (CO_E_CLASSSTRING for an unknown ProgID, then CoCreateInstance's codes);
// E_POINTER for a null object, E_INVALIDARG for a null ProgID. *object is null on failure.
HRESULT CreateInstanceByProgId(LPCOLESTR progId, DWORD clsctx, REFIID riid, void** object);

// The same for an interface type: the object, or null on any failure.
template <class I>
ComPtr<I> CreateByProgId(LPCOLESTR progId, DWORD clsctx) {
    ComPtr<I> object;
    CreateInstanceByProgId(progId, clsctx, uuidof<I>(),
                           reinterpret_cast<void**>(object.GetAddressOf()));
    return object;
}

// True when the calling thread may activate classes (initialised, or an implicit MTA exists).
bool IsComInitialized();

// CoInitializeEx for a scope: balances a successful call when it ends.
class ComInitializer {
public:
    explicit ComInitializer(DWORD coInit = COINIT_APARTMENTTHREADED)
        : m_result(CoInitializeEx(nullptr, coInit)) {}
    ~ComInitializer() {
        if (SUCCEEDED(m_result)) CoUninitialize();
    }
    ComInitializer(const ComInitializer&) = delete;
    ComInitializer& operator=(const ComInitializer&) = delete;

    HRESULT Result() const { return m_result; }

private:
    HRESULT m_result;
};

}  // namespace snapvue
