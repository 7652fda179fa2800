/*
 * Puts the program's folder, in its short form, into the Java variables of the process
 * environment. SetJavaEnvironment finds the folder, reads the current CLASSPATH and _JAVA_OPTIONS,
 * and hands both to the two setting builders, whose strings go to _wputenv.
 */
#include "document/java_environment.h"

#include <new>
#include <string>

#include "platform/com/bstr.h"
#include "platform/win/environment.h"
#include "platform/win/file.h"
#include "platform/win/module.h"

namespace snapvue {
namespace {

constexpr DWORD kModuleNameCapacity = 261;
constexpr DWORD kShortPathCapacity = 260;

std::wstring Current(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value != nullptr ? value : L"";
}

}  // namespace

// A trailing ";" on the current value is kept rather than doubled: "C:\lib" with folder "C:\P"
// gives "CLASSPATH=C:\lib;C:\P;", and "C:\lib;" gives the same result.
std::wstring JavaClassPathSetting(const std::wstring& classPath, const std::wstring& folder) {
    if (classPath.empty()) return L"CLASSPATH=" + folder + L";";
    if (classPath.back() == L';') return L"CLASSPATH=" + classPath + folder + L";";
    return L"CLASSPATH=" + classPath + L";" + folder + L";";
}

// The boot class path option is added after any existing options, separated by one space.
std::wstring JavaOptionsSetting(const std::wstring& options, const std::wstring& folder) {
    if (options.empty()) return L"_JAVA_OPTIONS=-Xbootclasspath/p:" + folder;
    return L"_JAVA_OPTIONS=" + options + L" -Xbootclasspath/p:" + folder;
}

void SetJavaEnvironment(IPathUtility* pathUtility) {
    wchar_t program[kModuleNameCapacity] = {};
    GetModuleFileNameW(GetModuleHandleW(nullptr), program, kModuleNameCapacity);
    if (pathUtility == nullptr) return;
    try {
        Bstr path(program);
        BSTR folder = nullptr;
        pathUtility->SplitPath(path.Get(), &folder, nullptr, nullptr, nullptr);
        Bstr folderText;
        folderText.Attach(folder);
        wchar_t shortFolder[kShortPathCapacity] = {};
        // When SplitPath gives no folder or GetShortPathNameW fails, shortFolder stays zeroed and
        // an empty folder is written into both variables.
        if (folder != nullptr) GetShortPathNameW(folder, shortFolder, kShortPathCapacity);
        const std::wstring s = shortFolder;
        // Both are read before either is written.
        const std::wstring options = Current(L"_JAVA_OPTIONS");
        const std::wstring classPath = Current(L"CLASSPATH");
        _wputenv(JavaClassPathSetting(classPath, s).c_str());
        _wputenv(JavaOptionsSetting(options, s).c_str());
    } catch (const std::bad_alloc&) {
        // The environment stays as it was.
    }
}

}  // namespace snapvue
