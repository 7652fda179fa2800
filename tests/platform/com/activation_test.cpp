/*
 * Exercises in-process activation where modules are shared objects loaded through the dynamic
 * linker. SetUpTestSuite writes the registry entries once, and every test in the suite reads them.
 * Each fixture test opens COM through its ComInitializer member. TearDown calls
 * CoFreeUnusedLibraries and requires both test modules to be unloaded, so a test that leaks an
 * object from either module fails there. The tests cover ProgID lookup, the error codes of each
 * failing step, lock counting, apartment rules, concurrent loading and unloading, and the class
 * table and factory template used directly in this program.
 */
#include "platform/com/activation.h"

#include <dlfcn.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "platform/registry/reg_key.h"
#include "platform/win/module.h"
#include "tests/fixtures/modules/testmodule/test_classes.h"

namespace {

using snapvue::ComPtr;

constexpr CLSID kCounter1 = testmodule::CounterClsid(1);
constexpr CLSID kGreeter1 = testmodule::GreeterClsid(1);
constexpr CLSID kCounter2 = testmodule::CounterClsid(2);
// Registered, but served by no module's class table.
constexpr CLSID kNotInTable = testmodule::CounterClsid(9);
// These IDs differ only in their last byte. SetUpTestSuite gives kMissingModule, kNoEntryPoint,
// kNoServerKey and kEmptyServer each a different broken registration, and never registers
// kUnregistered.
constexpr CLSID kMissingModule = {0x5E1F2001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr CLSID kNoEntryPoint = {0x5E1F2001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
constexpr CLSID kNoServerKey = {0x5E1F2001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};
constexpr CLSID kEmptyServer = {0x5E1F2001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 4}};
constexpr CLSID kUnregistered = {0x5E1F2001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 5}};

// The key is created if absent, and the unnamed default value is written. A failed ASSERT here
// returns only from this helper, but it still marks the calling test as failed.
void SetDefault(const std::wstring& subKey, const std::wstring& value) {
    snapvue::RegKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, subKey.c_str()), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(nullptr, value), ERROR_SUCCESS);
}

void RegisterServer(REFCLSID clsid, const std::wstring& module) {
    // The value is a bare file name, not a path, so the activation code must find the file itself.
    SetDefault(L"CLSID\\" + snapvue::FormatGuid(clsid) + L"\\InprocServer32", module);
}

void RegisterProgId(REFCLSID clsid, const std::wstring& progId) {
    // Writes both directions, so ProgIDFromCLSID and CLSIDFromProgID can each be served from their
    // own key.
    SetDefault(L"CLSID\\" + snapvue::FormatGuid(clsid) + L"\\ProgID", progId);
    SetDefault(progId + L"\\CLSID", snapvue::FormatGuid(clsid));
}

// Whether the dynamic linker still has a module of that file name mapped: the truth about
// unloading, beyond what the module layer remembers.
bool IsMapped(const wchar_t* fileName) {
    std::wstring path = snapvue::FindModuleFile(fileName);
    // An empty path means no file of that name was found, so it cannot be mapped either.
    if (path.empty()) return false;
    // RTLD_NOLOAD only probes and never loads, but a successful probe raises the linker's
    // reference count. The dlclose below is needed, or the probe itself would keep the module
    // mapped.
    void* handle = dlopen(snapvue::WideToUtf8(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

bool IsLoaded(const wchar_t* fileName) {
    // The answer comes from the module layer, while the EXPECT cross-checks it against the linker.
    // A disagreement fails the test without changing the result.
    bool known = GetModuleHandleW(fileName) != nullptr;
    EXPECT_EQ(known, IsMapped(fileName)) << snapvue::WideToUtf8(fileName);
    return known;
}

class Activation : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterServer(kCounter1, L"testmodule.so");
        RegisterServer(kGreeter1, L"testmodule.so");
        RegisterServer(kCounter2, L"testmodule2.so");
        RegisterServer(kNotInTable, L"testmodule.so");
        RegisterServer(kMissingModule, L"no-such-module.so");
        RegisterServer(kNoEntryPoint, L"plainmodule.so");
        // An empty module name must be reported as not registered rather than tried as a file.
        RegisterServer(kEmptyServer, L"");
        // The CLSID key exists, with a default value, but has no InprocServer32 subkey beneath it.
        SetDefault(L"CLSID\\" + snapvue::FormatGuid(kNoServerKey), L"no server key");
        RegisterProgId(kCounter1, L"Snapvue.TestCounter");
        RegisterProgId(kCounter2, L"Snapvue.TestCounter.2");
        // A ProgID whose CLSID value cannot be parsed as a GUID.
        SetDefault(L"Snapvue.BadClsid\\CLSID", L"not a guid");
    }

    void SetUp() override { ASSERT_EQ(m_com.Result(), S_OK); }
    // Each test starts and ends with no module loaded for activation.
    void TearDown() override {
        CoFreeUnusedLibraries();
        EXPECT_FALSE(IsLoaded(L"testmodule.so"));
        EXPECT_FALSE(IsLoaded(L"testmodule2.so"));
    }

    snapvue::ComInitializer m_com;
};

TEST_F(Activation, CreateByProgIdLoadsTheModuleByBareName) {
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(CLSIDFromProgID(L"Snapvue.TestCounter", &clsid), S_OK);
    EXPECT_EQ(clsid, kCounter1);
    // Resolving a ProgID reads only the registry and must not load the server.
    EXPECT_FALSE(IsLoaded(L"testmodule.so"));

    ComPtr<ICounter> first, second;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter,
                               reinterpret_cast<void**>(first.GetAddressOf())),
              S_OK);
    // CLSCTX_ALL also resolves to the in-process server here, because that is the only server
    // registered.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ICounter,
                               reinterpret_cast<void**>(second.GetAddressOf())),
              S_OK);
    LONG value = 0;
    EXPECT_EQ(first->Increment(&value), S_OK);
    EXPECT_EQ(first->Increment(&value), S_OK);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(second->Value(&value), S_OK);
    EXPECT_EQ(value, 0);  // separate objects
    EXPECT_FALSE(snapvue::IsSameObject(first.Get(), second.Get()));

    HMODULE module = GetModuleHandleW(L"testmodule.so");
    ASSERT_NE(module, nullptr);
    // The first word of an object is its vtable pointer. Mapping that address to a module shows
    // the object's code lives in testmodule.so.
    EXPECT_EQ(snapvue::ModuleFromAddress(*reinterpret_cast<void**>(first.Get())), module);
    auto lockCount = reinterpret_cast<testmodule::LockCountFunction>(
        GetProcAddress(module, testmodule::kLockCountExport));
    ASSERT_NE(lockCount, nullptr);
    EXPECT_EQ(lockCount(), 2);  // two live objects; the factories are gone
}

TEST_F(Activation, FailuresReportTheirCause) {
    struct Case {
        const char* label;
        CLSID clsid;
        DWORD clsctx;
        IID iid;
        bool aggregate;
        HRESULT expected;
    } cases[] = {
        {"works in process", kGreeter1, CLSCTX_INPROC_SERVER, IID_IGreeter, false, S_OK},
        {"works for CLSCTX_SERVER", kGreeter1, CLSCTX_SERVER, IID_IGreeter, false, S_OK},
        {"unregistered", kUnregistered, CLSCTX_ALL, IID_IUnknown, false, REGDB_E_CLASSNOTREG},
        {"no InprocServer32", kNoServerKey, CLSCTX_ALL, IID_IUnknown, false, REGDB_E_CLASSNOTREG},
        {"empty module name", kEmptyServer, CLSCTX_ALL, IID_IUnknown, false, REGDB_E_CLASSNOTREG},
        {"local server only", kGreeter1, CLSCTX_LOCAL_SERVER, IID_IUnknown, false,
         REGDB_E_CLASSNOTREG},
        {"module file missing", kMissingModule, CLSCTX_ALL, IID_IUnknown, false,
         HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"no DllGetClassObject", kNoEntryPoint, CLSCTX_ALL, IID_IUnknown, false, CO_E_ERRORINDLL},
        {"not in the class table", kNotInTable, CLSCTX_ALL, IID_IUnknown, false,
         CLASS_E_CLASSNOTAVAILABLE},
        {"aggregation", kGreeter1, CLSCTX_ALL, IID_IUnknown, true, CLASS_E_NOAGGREGATION},
        {"interface not implemented", kGreeter1, CLSCTX_ALL, IID_ICounter, false, E_NOINTERFACE},
    };
    // A live kCounter1 object that serves as a non-null outer for the aggregation case. It also
    // keeps testmodule.so loaded for the whole loop.
    ComPtr<IUnknown> outer;
    ASSERT_EQ(CoCreateInstance(kCounter1, nullptr, CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(outer.GetAddressOf())),
              S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A non-null sentinel, so the failure branch can prove that CoCreateInstance wrote null.
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(CoCreateInstance(c.clsid, c.aggregate ? outer.Get() : nullptr, c.clsctx, c.iid,
                                   &object),
                  c.expected);
        if (SUCCEEDED(c.expected)) {
            ASSERT_NE(object, nullptr);
            static_cast<IUnknown*>(object)->Release();
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
    // A null output pointer is rejected before any lookup.
    EXPECT_EQ(CoCreateInstance(kGreeter1, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
    // plainmodule was loaded to look for the entry point, and not kept.
    EXPECT_FALSE(IsLoaded(L"plainmodule.so"));
}

TEST_F(Activation, ProgIdsMapBothWays) {
    CLSID clsid = kGreeter1;
    struct Case {
        const wchar_t* progId;
        HRESULT expected;
        CLSID clsid;
    } cases[] = {
        {L"Snapvue.TestCounter", S_OK, kCounter1},
        {L"snapvue.testcounter.2", S_OK, kCounter2},  // keys ignore case
        {L"Snapvue.NoSuchClass", CO_E_CLASSSTRING, kGreeter1},
        {L"Snapvue.BadClsid", CO_E_CLASSSTRING, kGreeter1},
        {L"", CO_E_CLASSSTRING, kGreeter1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.progId));
        // Each case restarts from kGreeter1, so the failing cases can show that the output was
        // left untouched.
        clsid = kGreeter1;
        EXPECT_EQ(CLSIDFromProgID(c.progId, &clsid), c.expected);
        EXPECT_EQ(clsid, c.clsid);  // untouched on failure
    }
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromProgID(L"Snapvue.TestCounter", nullptr), E_INVALIDARG);

    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(kCounter2, &progId), S_OK);
    EXPECT_STREQ(progId, L"Snapvue.TestCounter.2");
    // The ProgID string is task memory owned by the caller.
    CoTaskMemFree(progId);
    // A sentinel that must be overwritten with null on failure. kGreeter1 has an InprocServer32
    // key but no ProgID key.
    progId = reinterpret_cast<LPOLESTR>(0x1);
    EXPECT_EQ(ProgIDFromCLSID(kGreeter1, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId, nullptr);
    EXPECT_EQ(ProgIDFromCLSID(kCounter1, nullptr), E_INVALIDARG);
}

TEST_F(Activation, CreateInstanceByProgIdGivesTheObjectOrTheFirstFailure) {
    struct Case {
        const wchar_t* progId;
        DWORD clsctx;
        IID iid;
        HRESULT expected;
    } cases[] = {
        {L"Snapvue.TestCounter", CLSCTX_INPROC_SERVER, IID_ICounter, S_OK},
        {L"Snapvue.NoSuchClass", CLSCTX_INPROC_SERVER, IID_ICounter, CO_E_CLASSSTRING},
        {L"Snapvue.TestCounter", CLSCTX_LOCAL_SERVER, IID_ICounter, REGDB_E_CLASSNOTREG},
        {L"Snapvue.TestCounter", CLSCTX_INPROC_SERVER, IID_IGreeter, E_NOINTERFACE},
        {nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId != nullptr ? snapvue::WideToUtf8(c.progId) : "null");
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(snapvue::CreateInstanceByProgId(c.progId, c.clsctx, c.iid, &object), c.expected);
        if (SUCCEEDED(c.expected)) {
            ASSERT_NE(object, nullptr);
            static_cast<IUnknown*>(object)->Release();
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
    EXPECT_EQ(snapvue::CreateInstanceByProgId(L"Snapvue.TestCounter", CLSCTX_INPROC_SERVER,
                                              IID_ICounter, nullptr),
              E_POINTER);
    ComPtr<ICounter> counter =
        snapvue::CreateByProgId<ICounter>(L"Snapvue.TestCounter", CLSCTX_INPROC_SERVER);
    ASSERT_TRUE(counter);
    // Starts at 7, so a result of 0 proves Value wrote a fresh object's count.
    LONG value = 7;
    EXPECT_EQ(counter->Value(&value), S_OK);
    EXPECT_EQ(value, 0);
    // The template reports failure only as an empty ComPtr, with no HRESULT.
    EXPECT_FALSE(snapvue::CreateByProgId<ICounter>(L"Snapvue.NoSuchClass", CLSCTX_ALL));
}

TEST_F(Activation, FreeUnusedLibrariesUnloadsOnlyModulesThatAgree) {
    ComPtr<ICounter> kept, dropped;
    ComPtr<IGreeter> greeter;
    ASSERT_EQ(CoCreateInstance(kCounter1, nullptr, CLSCTX_ALL, IID_ICounter,
                               reinterpret_cast<void**>(kept.GetAddressOf())),
              S_OK);
    ASSERT_EQ(CoCreateInstance(kGreeter1, nullptr, CLSCTX_ALL, IID_IGreeter,
                               reinterpret_cast<void**>(greeter.GetAddressOf())),
              S_OK);
    ASSERT_EQ(CoCreateInstance(kCounter2, nullptr, CLSCTX_ALL, IID_ICounter,
                               reinterpret_cast<void**>(dropped.GetAddressOf())),
              S_OK);
    // greeter and dropped are released, but kept still holds testmodule.so. testmodule2.so is left
    // with no objects.
    greeter = nullptr;
    dropped = nullptr;
    ASSERT_TRUE(IsLoaded(L"testmodule.so"));
    ASSERT_TRUE(IsLoaded(L"testmodule2.so"));

    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(L"testmodule.so"));  // one live object
    EXPECT_FALSE(IsLoaded(L"testmodule2.so"));
    LONG value = 0;
    // The surviving object still works after the other module was unmapped.
    EXPECT_EQ(kept->Increment(&value), S_OK);
    EXPECT_EQ(value, 1);

    kept = nullptr;
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(L"testmodule.so"));

    // Activation after an unload loads the module afresh.
    ASSERT_EQ(CoCreateInstance(kCounter2, nullptr, CLSCTX_ALL, IID_ICounter,
                               reinterpret_cast<void**>(dropped.GetAddressOf())),
              S_OK);
    // A new object's counter starts at 0, so one Increment gives 1.
    EXPECT_EQ(dropped->Increment(&value), S_OK);
    EXPECT_EQ(value, 1);
}

TEST_F(Activation, LockServerKeepsTheModuleLoaded) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(kCounter1, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(factory.GetAddressOf())),
              S_OK);
    // The server lock keeps the module loaded even after the factory that took it is released.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory = nullptr;
    CoFreeUnusedLibraries();
    ASSERT_TRUE(IsLoaded(L"testmodule.so"));

    ASSERT_EQ(CoGetClassObject(kCounter1, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(factory.GetAddressOf())),
              S_OK);
    // Unlocking through a second factory works, because the lock belongs to the module and not to
    // a factory object.
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(L"testmodule.so"));  // the factory itself is alive
    factory = nullptr;
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(L"testmodule.so"));
}

TEST_F(Activation, ThreadsOutsideComCannotActivate) {
    auto tryCreate = [] {
        ComPtr<ICounter> counter;
        HRESULT hr = CoCreateInstance(kCounter1, nullptr, CLSCTX_ALL, IID_ICounter,
                                      reinterpret_cast<void**>(counter.GetAddressOf()));
        // A success code with a null pointer is turned into E_UNEXPECTED, so the later checks on
        // hr also catch that case.
        if (SUCCEEDED(hr) && !counter) return E_UNEXPECTED;
        return hr;
    };
    HRESULT alone = S_OK;
    HRESULT alongsideMta = S_OK;
    HRESULT afterMta = S_OK;
    HRESULT classObject = S_OK;
    // This thread is in a single-threaded apartment: that makes no implicit MTA.
    std::thread([&] {
        alone = tryCreate();
        void* object = nullptr;
        classObject = CoGetClassObject(kCounter1, CLSCTX_ALL, nullptr, IID_IClassFactory, &object);
    }).join();
    // This thread never initialized COM, and no MTA exists yet, so both activation and
    // CoGetClassObject are refused.
    EXPECT_EQ(alone, CO_E_NOTINITIALIZED);
    EXPECT_EQ(classObject, CO_E_NOTINITIALIZED);

    // The latches fix the order. The MTA is entered before the first probe, and the MTA thread
    // leaves only after that probe. The second probe runs only after the MTA is gone.
    std::latch mtaEntered(1), probed(1), mtaLeft(1);
    std::thread mta([&] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        mtaEntered.count_down();
        probed.wait();
        CoUninitialize();
        mtaLeft.count_down();
    });
    std::thread([&] {
        mtaEntered.wait();
        // An uninitialized thread can activate while some other thread keeps an MTA alive.
        alongsideMta = tryCreate();
        probed.count_down();
        mtaLeft.wait();
        // Once the last MTA thread has uninitialized, the same thread is refused again.
        afterMta = tryCreate();
    }).join();
    mta.join();
    EXPECT_EQ(alongsideMta, S_OK);
    EXPECT_EQ(afterMta, CO_E_NOTINITIALIZED);
}

// Runs on a fresh thread with no fixture, so no other COM state on that thread affects the counts.
TEST(ComInitialize, CountsPerThreadAndKeepsItsModel) {
    struct Step {
        const char* label;
        int call;  // 0 CoInitialize, 1 CoInitializeEx(STA), 2 CoInitializeEx(MTA), 3 uninit
        HRESULT expected;
        // hr stays S_OK for the uninitialize steps, because CoUninitialize returns nothing. Those
        // steps check only initializedAfter.
        bool initializedAfter;
    } steps[] = {
        {"first", 0, S_OK, true},
        {"again", 1, S_FALSE, true},
        {"other model", 2, RPC_E_CHANGED_MODE, true},
        {"balance again", 3, S_OK, true},
        {"balance first", 3, S_OK, false},
        {"extra uninit ignored", 3, S_OK, false},
        {"new model after leaving", 2, S_OK, true},
        {"same model", 2, S_FALSE, true},
        {"other model", 0, RPC_E_CHANGED_MODE, true},
        {"balance", 3, S_OK, true},
        {"leave", 3, S_OK, false},
    };
    std::thread([&] {
        EXPECT_FALSE(snapvue::IsComInitialized());
        for (const Step& step : steps) {
            SCOPED_TRACE(step.label);
            HRESULT hr = S_OK;
            switch (step.call) {
                case 0:
                    hr = CoInitialize(nullptr);
                    break;
                case 1:
                    hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                    break;
                case 2:
                    hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                    break;
                default:
                    CoUninitialize();
                    break;
            }
            EXPECT_EQ(hr, step.expected);
            EXPECT_EQ(snapvue::IsComInitialized(), step.initializedAfter);
        }
        int reserved = 0;
        // A non-null reserved pointer and an unknown flag are both refused, and the thread stays
        // uninitialized.
        EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
        EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
        EXPECT_FALSE(snapvue::IsComInitialized());
    }).join();
}

TEST_F(Activation, ConcurrentActivationAndUnloading) {
    constexpr int kThreads = 3;
    constexpr int kRounds = 40;
    // One more than kThreads, because the unloader also waits, so unloading starts together with
    // the first activations.
    std::latch start(kThreads + 1);
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            snapvue::ComInitializer com(COINIT_MULTITHREADED);
            start.arrive_and_wait();
            for (int i = 0; i < kRounds; ++i) {
                ComPtr<ICounter> counter;
                // Threads alternate between the two modules with different phases. Loads of one
                // module therefore race with unloads of the other.
                const CLSID& clsid = (i + t) % 2 ? kCounter1 : kCounter2;
                LONG value = 0;
                // Each object is new, so a correct object must report exactly 1 after one
                // Increment. counter is released at the end of every round, which makes the
                // modules unloadable again and again.
                if (CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ICounter,
                                     reinterpret_cast<void**>(counter.GetAddressOf())) != S_OK ||
                    counter->Increment(&value) != S_OK || value != 1) {
                    ++failures;
                }
            }
        });
    }
    std::thread unloader([&] {
        start.arrive_and_wait();
        while (!done.load()) CoFreeUnusedLibraries();
    });
    for (std::thread& thread : threads) thread.join();
    // Stops the unloader only after every activation thread has finished.
    done = true;
    unloader.join();
    EXPECT_EQ(failures.load(), 0);
}

// The factory template and class table, used directly in this program.
class Local : public snapvue::ComBase<IGreeter> {
public:
    HRESULT STDMETHODCALLTYPE Greeting(const wchar_t** text) override {
        *text = L"local";
        return S_OK;
    }
};
// An ID for a class served only by this program's own table, not by any registered module.
constexpr CLSID kLocal = {0x5E1F3001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const snapvue::ClassTableEntry kLocalClasses[] = {snapvue::ClassEntry<Local>(kLocal)};

TEST(ClassFactory, CreatesPerRequestAndCountsLocks) {
    // Other live objects in this program may already hold locks, so every count is checked
    // relative to base.
    const LONG base = snapvue::ModuleLockCount().load();
    // CanUnloadModuleNow gives S_OK only when the lock count is zero.
    EXPECT_EQ(snapvue::CanUnloadModuleNow(), base == 0 ? S_OK : S_FALSE);

    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(
        snapvue::GetClassObjectFromTable(kLocalClasses, kCounter1, IID_IClassFactory, &object),
        CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(snapvue::GetClassObjectFromTable(kLocalClasses, kLocal, IID_ICounter, &object),
              E_NOINTERFACE);
    EXPECT_EQ(snapvue::GetClassObjectFromTable(kLocalClasses, kLocal, IID_IClassFactory, nullptr),
              E_POINTER);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(snapvue::GetClassObjectFromTable(kLocalClasses, kLocal, IID_IClassFactory,
                                               reinterpret_cast<void**>(factory.GetAddressOf())),
              S_OK);
    // Creating the factory takes one module lock.
    EXPECT_EQ(snapvue::ModuleLockCount().load(), base + 1);  // the factory is an object too
    EXPECT_EQ(snapvue::CanUnloadModuleNow(), S_FALSE);

    ComPtr<IGreeter> a, b;
    ASSERT_EQ(
        factory->CreateInstance(nullptr, IID_IGreeter, reinterpret_cast<void**>(a.GetAddressOf())),
        S_OK);
    ASSERT_EQ(
        factory->CreateInstance(nullptr, IID_IGreeter, reinterpret_cast<void**>(b.GetAddressOf())),
        S_OK);
    // Each CreateInstance builds a separate object.
    EXPECT_NE(a.Get(), b.Get());
    const wchar_t* text = nullptr;
    EXPECT_EQ(a->Greeting(&text), S_OK);
    EXPECT_STREQ(text, L"local");

    object = reinterpret_cast<void*>(0x1);
    // A non-null outer is refused, and the output is cleared.
    EXPECT_EQ(factory->CreateInstance(a.Get(), IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ICounter, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IGreeter, nullptr), E_POINTER);

    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    a = nullptr;
    b = nullptr;
    factory = nullptr;
    // With every object and the factory released, only the LockServer(TRUE) lock remains.
    EXPECT_EQ(snapvue::ModuleLockCount().load(), base + 1);  // the server lock alone
    EXPECT_EQ(snapvue::CanUnloadModuleNow(), S_FALSE);
    ASSERT_EQ(snapvue::GetClassObjectFromTable(kLocalClasses, kLocal, IID_IClassFactory,
                                               reinterpret_cast<void**>(factory.GetAddressOf())),
              S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory = nullptr;
    // Unlocking and releasing the second factory bring the count back to base.
    EXPECT_EQ(snapvue::ModuleLockCount().load(), base);
}

}  // namespace
