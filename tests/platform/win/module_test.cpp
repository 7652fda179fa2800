/*
 * Tests the Win32-style module calls (LoadLibraryW, GetModuleHandleW, GetProcAddress, FreeLibrary,
 * GetModuleFileNameW) as they run on top of the Linux dynamic linker. Small helpers read a
 * handle's path back, find the running executable through /proc/self/exe, and ask dlopen with
 * RTLD_NOLOAD whether a file is still mapped, so a test can see when the last FreeLibrary really
 * unloads. Each test loads and frees plainmodule.so in balanced pairs, since the handle is
 * reference counted and the unload checks depend on that balance. The last error is checked right
 * after each failing call, before another call can overwrite it.
 */
#include "platform/win/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "platform/win/environment.h"
#include "tests/support/temp_dir.h"

namespace {

using snapvue::Utf8ToWide;
using snapvue::WideToUtf8;

// Returns the path the platform layer records for a module; the length returned by
// GetModuleFileNameW sizes the string, so no terminator search is needed.
std::wstring FileNameOf(HMODULE module) {
    wchar_t buffer[4096];
    DWORD length = GetModuleFileNameW(module, buffer, 4096);
    return std::wstring(buffer, length);
}

// The kernel's link to the running binary, used as the reference path that the executable's module
// name must match.
std::string ExecutablePath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// True while the dynamic linker still has the file mapped.
bool IsMapped(const std::wstring& path) {
    // RTLD_NOLOAD only looks up an object that is already loaded and never maps the file, so the
    // probe cannot itself load the module; the reference it takes is dropped at once.
    void* handle = dlopen(WideToUtf8(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// Sets SNAPVUE_MODULE_PATH for one test and restores it afterwards.
class ScopedModulePath {
public:
    // Saves the old value before overwriting it; a null value removes the variable for the test's
    // scope.
    explicit ScopedModulePath(const wchar_t* value)
        : m_saved(snapvue::GetEnvironment(L"SNAPVUE_MODULE_PATH")) {
        SetEnvironmentVariableW(L"SNAPVUE_MODULE_PATH", value);
    }
    ~ScopedModulePath() {
        // An originally unset variable is restored as unset by passing null.
        SetEnvironmentVariableW(L"SNAPVUE_MODULE_PATH", m_saved ? m_saved->c_str() : nullptr);
    }
    const std::optional<std::wstring>& Saved() const { return m_saved; }

private:
    std::optional<std::wstring> m_saved;
};

using AnswerFunction = int (*)();

// Loading by bare name and by absolute path must reach the same module record, so the count
// becomes two and the first FreeLibrary leaves the module mapped.
TEST(Module, SameFileByNameOrPathSharesOneCountedHandle) {
    HMODULE byName = LoadLibraryW(L"plainmodule.so");
    ASSERT_NE(byName, nullptr);
    std::wstring path = FileNameOf(byName);
    EXPECT_EQ(std::filesystem::path(path).filename(), "plainmodule.so");
    EXPECT_TRUE(std::filesystem::path(path).is_absolute());

    HMODULE byPath = LoadLibraryW(path.c_str());
    EXPECT_EQ(byPath, byName);
    EXPECT_EQ(GetModuleHandleW(L"plainmodule.so"), byName);
    EXPECT_EQ(GetModuleHandleW(path.c_str()), byName);

    auto answer = reinterpret_cast<AnswerFunction>(GetProcAddress(byName, "PlainModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // ModuleFromAddress maps a code address back to the module that contains it.
    EXPECT_EQ(snapvue::ModuleFromAddress(reinterpret_cast<const void*>(answer)), byName);

    // One reference left: still loaded.
    EXPECT_TRUE(FreeLibrary(byName));
    EXPECT_EQ(GetModuleHandleW(L"plainmodule.so"), byName);
    EXPECT_NE(GetProcAddress(byName, "PlainModuleAnswer"), nullptr);
    EXPECT_TRUE(IsMapped(path));

    // Last reference: unloaded, and the handle is dead.
    EXPECT_TRUE(FreeLibrary(byPath));
    EXPECT_FALSE(IsMapped(path));
    EXPECT_EQ(GetModuleHandleW(L"plainmodule.so"), nullptr);
    // GetModuleHandleW takes no reference, so after the two frees it finds nothing and reports
    // ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // A handle whose count reached zero is rejected with ERROR_INVALID_HANDLE, and symbol lookups
    // through it fail too.
    EXPECT_FALSE(FreeLibrary(byName));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetProcAddress(byName, "PlainModuleAnswer"), nullptr);

    // Loading again gives a fresh handle; the stale one stays invalid.
    HMODULE again = LoadLibraryW(L"plainmodule.so");
    ASSERT_NE(again, nullptr);
    // The new handle must differ from the stale one, so the old value cannot alias the reloaded
    // module.
    EXPECT_NE(again, byName);
    EXPECT_TRUE(FreeLibrary(again));
}

TEST(Module, BareNamesFollowTheSearchPath) {
    HMODULE original = LoadLibraryW(L"plainmodule.so");
    ASSERT_NE(original, nullptr);
    std::wstring originalPath = FileNameOf(original);
    // Freed before the search-path cases so the bare name is resolved by searching rather than by
    // matching the already loaded module.
    ASSERT_TRUE(FreeLibrary(original));

    // A folder listed first in SNAPVUE_MODULE_PATH wins over the later ones.
    snapvue::test::TempDir dir;
    std::filesystem::copy_file(WideToUtf8(originalPath), dir.Path() / "plainmodule.so");
    {
        // A missing folder and an empty entry between the two separators come before the temp
        // folder, so the lookup must skip both to reach the copy.
        std::wstring list = L"/nonexistent-folder::" + Utf8ToWide(dir.Path().string());
        ScopedModulePath path(list.c_str());
        HMODULE copy = LoadLibraryW(L"plainmodule.so");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(FileNameOf(copy), Utf8ToWide((dir.Path() / "plainmodule.so").string()));
        EXPECT_TRUE(FreeLibrary(copy));
    }
    // Without the variable, the platform library's folder still finds the module.
    {
        // Null clears the variable, leaving only the default search locations.
        ScopedModulePath path(nullptr);
        HMODULE found = LoadLibraryW(L"plainmodule.so");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(FileNameOf(found), originalPath);
        EXPECT_TRUE(FreeLibrary(found));
    }
}

// Each failure returns null and sets its own error: bad arguments, nothing found by name or path,
// a folder instead of a file, and a file that is not a shared object.
TEST(Module, LoadFailuresReportWhy) {
    snapvue::test::TempDir dir;
    std::wstring junk = Utf8ToWide(dir.WriteFile("junk.so", "not a shared object").string());
    std::wstring folder = Utf8ToWide(dir.Path().string());
    struct Case {
        const wchar_t* name;
        LONG error;
    } cases[] = {
        {nullptr, ERROR_INVALID_PARAMETER},
        {L"", ERROR_INVALID_PARAMETER},
        {L"no-such-module.so", ERROR_MOD_NOT_FOUND},
        {L"/nonexistent-folder/plainmodule.so", ERROR_MOD_NOT_FOUND},
        {folder.c_str(), ERROR_MOD_NOT_FOUND},
        {junk.c_str(), ERROR_BAD_EXE_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? WideToUtf8(c.name) : "(null)");
        // Cleared first so an error left by an earlier case cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(c.name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
}

// Only symbols the module itself exports are found; hidden symbols and names that come from its
// dependencies, such as malloc, are not.
TEST(Module, GetProcAddressFindsOnlyTheModulesOwnExports) {
    HMODULE module = LoadLibraryW(L"plainmodule.so");
    ASSERT_NE(module, nullptr);
    struct Case {
        HMODULE module;
        LPCSTR name;
        LONG error;  // 0: found
    } cases[] = {
        {module, "PlainModuleAnswer", 0},
        {module, "PlainModuleHidden", ERROR_PROC_NOT_FOUND},  // not exported
        {module, "malloc", ERROR_PROC_NOT_FOUND},             // a dependency's symbol
        {module, "NoSuchExport", ERROR_PROC_NOT_FOUND},
        {module, nullptr, ERROR_PROC_NOT_FOUND},
        {module, reinterpret_cast<LPCSTR>(1), ERROR_PROC_NOT_FOUND},  // ordinals
        {nullptr, "PlainModuleAnswer", ERROR_INVALID_HANDLE},
        {reinterpret_cast<HMODULE>(0x12345670), "PlainModuleAnswer", ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        // Values below 0x10000 are ordinals in the Win32 convention and must not be printed as
        // strings; the null name falls into the same branch because it converts to 0.
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(c.name) < 0x10000 ? "(ordinal)" : c.name);
        SetLastError(0);
        FARPROC proc = GetProcAddress(c.module, c.name);
        // A case with error 0 must return a pointer; any other case must return null and set
        // exactly that error.
        EXPECT_EQ(proc != nullptr, c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
        }
    }
    EXPECT_TRUE(FreeLibrary(module));
}

// The executable and the platform library are present from startup, so GetModuleHandleW finds them
// without LoadLibraryW, and FreeLibrary on either does not unload it.
TEST(Module, ExecutableAndPlatformLibraryAreKnownWithoutLoading) {
    HMODULE executable = GetModuleHandleW(nullptr);
    ASSERT_NE(executable, nullptr);
    EXPECT_EQ(WideToUtf8(FileNameOf(executable)), ExecutablePath());
    // A null module means the executable.
    EXPECT_EQ(WideToUtf8(FileNameOf(nullptr)), ExecutablePath());
    std::wstring exeName = Utf8ToWide(std::filesystem::path(ExecutablePath()).filename().string());
    EXPECT_EQ(GetModuleHandleW(exeName.c_str()), executable);

    static const int marker = 0;
    EXPECT_EQ(snapvue::ModuleFromAddress(&marker), executable);
    EXPECT_EQ(snapvue::ThisModule(), executable);
    int onStack = 0;
    // Stack memory belongs to no module, and neither does null.
    EXPECT_EQ(snapvue::ModuleFromAddress(&onStack), nullptr);
    EXPECT_EQ(snapvue::ModuleFromAddress(nullptr), nullptr);
    // The executable is never unloaded.
    EXPECT_TRUE(FreeLibrary(executable));
    EXPECT_EQ(GetModuleHandleW(nullptr), executable);

    HMODULE platform = GetModuleHandleW(L"libplatform_win.so");
    ASSERT_NE(platform, nullptr);
    EXPECT_NE(platform, executable);
    EXPECT_EQ(std::filesystem::path(FileNameOf(platform)).filename(), "libplatform_win.so");
    // LoadLibraryW is defined in the platform library, so its address resolves there and not to
    // the executable.
    EXPECT_EQ(snapvue::ModuleFromAddress(reinterpret_cast<const void*>(&LoadLibraryW)), platform);
    EXPECT_EQ(LoadLibraryW(L"libplatform_win.so"), platform);
    EXPECT_TRUE(FreeLibrary(platform));
    EXPECT_EQ(GetModuleHandleW(L"libplatform_win.so"), platform);
}

// When the path fits, the result counts the characters without the terminator; when it does not,
// the result equals the size, the string is cut and terminated, and ERROR_INSUFFICIENT_BUFFER is
// set. With a 20-character path and size 20, 19 characters plus the terminator are written and 20
// is returned.
TEST(Module, GetModuleFileNameTruncatesLikeWindows) {
    const std::wstring full = Utf8ToWide(ExecutablePath());
    const DWORD length = static_cast<DWORD>(full.size());
    struct Case {
        const char* label;
        DWORD size;
        DWORD result;
        std::wstring text;
        bool insufficient;
    } cases[] = {
        {"roomy", length + 10, length, full, false},
        {"exact", length + 1, length, full, false},
        {"one short", length, length, full.substr(0, length - 1), true},
        {"one character", 1, 1, L"", true},
        {"two characters", 2, 2, full.substr(0, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // One extra guard slot filled with '#' catches any write beyond the size passed in.
        std::vector<wchar_t> buffer(c.size + 1, L'#');
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), c.size), c.result);
        EXPECT_EQ(std::wstring(buffer.data()), c.text);
        EXPECT_EQ(buffer[c.size], L'#');  // nothing written past size
        DWORD expectedError = c.insufficient ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS;
        EXPECT_EQ(GetLastError(), expectedError);
    }

    wchar_t untouched = L'#';
    // Size zero writes nothing, not even a terminator.
    EXPECT_EQ(GetModuleFileNameW(nullptr, &untouched, 0), 0u);
    EXPECT_EQ(untouched, L'#');
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(GetModuleFileNameW(nullptr, nullptr, 10), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    wchar_t buffer[16];
    // A value that is not a module handle fails with ERROR_MOD_NOT_FOUND rather than an
    // invalid-handle error.
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x7FFF0000), buffer, 16), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// Four threads each make 50 load/free pairs, alternating the full path and the bare name, while
// pin holds one reference; every load must return pin and every free must succeed.
TEST(Module, ConcurrentLoadsAndFreesBalance) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    HMODULE pin = LoadLibraryW(L"plainmodule.so");
    ASSERT_NE(pin, nullptr);
    std::wstring path = FileNameOf(pin);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    // Each thread counts into its own slot, so the counters need no locking.
    std::vector<int> mismatches(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // The latch releases all threads together so their loads and frees overlap.
            start.arrive_and_wait();
            for (int i = 0; i < kRounds; ++i) {
                HMODULE module = LoadLibraryW(i % 2 ? L"plainmodule.so" : path.c_str());
                if (module != pin) ++mismatches[t];
                if (!FreeLibrary(module)) ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    EXPECT_TRUE(IsMapped(path));
    EXPECT_TRUE(FreeLibrary(pin));
    // Dropping the pin must unmap the module; any unbalanced pair in the threads would keep it
    // mapped.
    EXPECT_FALSE(IsMapped(path));
}

}  // namespace
