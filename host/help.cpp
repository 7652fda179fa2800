#include "host/help.h"

#include <cwctype>
#include <mutex>

#include "host/install_root.h"
#include "platform/registry/registry.h"
#include "platform/win/htmlhelp.h"
#include "platform/win/windows.h"

namespace snapvue {
namespace {

// Where an installed help control registers itself.
constexpr const wchar_t* kHelpControlKey =
    L"CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";

using HtmlHelpFunction = HWND (*)(HWND, LPCWSTR, UINT, DWORD_PTR);

// The registered help control's entry point if one is registered and loads, else the
// platform's own. Looked up once per process, whatever the outcome.
HtmlHelpFunction FindHtmlHelp() {
    static std::once_flag once;
    static HtmlHelpFunction function = nullptr;
    std::call_once(once, [] {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kHelpControlKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            wchar_t file[1024];
            DWORD bytes = sizeof file - sizeof(wchar_t);
            DWORD type = 0;
            if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(file),
                                 &bytes) == ERROR_SUCCESS &&
                type == REG_SZ) {
                file[bytes / sizeof(wchar_t)] = L'\0';
                // Modules here export by name, not by ordinal.
                if (HMODULE module = LoadLibraryW(file)) {
                    function =
                        reinterpret_cast<HtmlHelpFunction>(GetProcAddress(module, "HtmlHelpW"));
                }
            }
            RegCloseKey(key);
        }
        if (function == nullptr) function = &HtmlHelpW;
    });
    return function;
}

}  // namespace

std::optional<std::wstring> ComposeHelpPath(const std::wstring& installRoot, const wchar_t* topic,
                                            const wchar_t* helpFile) {
    std::wstring folder = installRoot + L"/Help";
    while (!folder.empty() && std::iswspace(folder.back())) folder.pop_back();
    if (folder.empty()) return std::nullopt;
    if (folder.back() != L'/' && folder.back() != L'\\') folder += L'/';

    const std::wstring topicText = topic != nullptr ? topic : L"";
    // "::\" separates the compiled help file from the file inside it, not folders on disk.
    std::wstring path = folder + L"GeneralHelp.chm" + L"::\\";
    if (helpFile != nullptr && *helpFile != L'\0') {
        path += helpFile;
    } else if (topicText.find(L"::\\") == std::wstring::npos) {
        path += L"MainUsersGuide.chm";
    }
    path += L"::\\" + topicText;
    return path;
}

void ShowHelp(HWND, const wchar_t* topic, const wchar_t* helpFile) {
    std::wstring root;
    if (!GetInstallRoot(&root)) return;
    std::optional<std::wstring> path = ComposeHelpPath(root, topic, helpFile);
    if (!path) return;
    std::wstring trace = L"CS Help: Help file: \"" + *path + L"\".";
    OutputDebugStringW(trace.c_str());
    FindHtmlHelp()(nullptr, path->c_str(), HH_DISPLAY_TOPIC, 0);
}

}  // namespace snapvue
