/*
 * Implements the register and unregister commands and `reg query`. RunRegistration walks kModules
 * forward to register and backward to unregister, calling each module's server registration and
 * carrying on past failures. RunReg checks usage and passes the path to Query. Query splits off
 * the root name, opens the key, prints its values using TypeName and FormatData, and then prints
 * its direct subkeys.
 */
#include "tools/snapvue/registration_commands.h"

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/base/wide_string.h"
#include "platform/com/class_registration.h"
#include "platform/registry/reg_key.h"

namespace snapvue::tool {
namespace {

// Registered in this order, unregistered in the reverse one.
constexpr const wchar_t* kModules[] = {L"urlmon.so", L"mlang.so", L"browser.so",
                                       L"snapvue_components.so", L"snapvue.so"};

// A root is matched by either of its names, without regard to case.
struct Root {
    const wchar_t* shortName;
    const wchar_t* longName;
    HKEY key;
};

const Root kRoots[] = {
    {L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
};

void Print(std::ostream& out, const std::wstring& line) {
    out << WideToUtf8(line) << '\n';
}

// size is the byte count RegEnumValueW returned and can be smaller than data. Strings keep size/2
// characters with trailing nulls dropped, so L"ab\0" in 6 bytes prints "ab". A DWORD is read only
// when exactly 4 bytes arrived, otherwise it prints 0x0; 255 prints "0xff". Every other type
// prints two upper-case hex digits per byte, so bytes 01 AB print "01AB".
std::wstring FormatData(DWORD type, const std::vector<BYTE>& data, DWORD size) {
    wchar_t buffer[16];
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            std::wstring text(reinterpret_cast<const wchar_t*>(data.data()),
                              size / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0') text.pop_back();
            return text;
        }
        case REG_DWORD: {
            DWORD value = 0;
            if (size == sizeof(value)) std::memcpy(&value, data.data(), sizeof(value));
            std::swprintf(buffer, 16, L"0x%x", static_cast<unsigned>(value));
            return buffer;
        }
        default: {
            std::wstring hex;
            for (DWORD i = 0; i < size; ++i) {
                std::swprintf(buffer, 16, L"%02X", static_cast<unsigned>(data[i]));
                hex += buffer;
            }
            return hex;
        }
    }
}

std::wstring TypeName(DWORD type) {
    switch (type) {
        case REG_NONE:
            return L"REG_NONE";
        case REG_SZ:
            return L"REG_SZ";
        case REG_EXPAND_SZ:
            return L"REG_EXPAND_SZ";
        case REG_BINARY:
            return L"REG_BINARY";
        case REG_DWORD:
            return L"REG_DWORD";
        default:
            return L"REG_0x" + std::to_wstring(type);
    }
}

// For L"HKCU\\Software\\Snapvue\\" the root is "HKCU" and the subkey "Software\\Snapvue", since
// trailing backslashes are removed. A path with no backslash opens the root itself.
int Query(const std::wstring& path, std::ostream& out, std::ostream& err) {
    std::size_t separator = path.find(L'\\');
    const std::wstring rootName = path.substr(0, separator);
    std::wstring subKey = separator == std::wstring::npos ? L"" : path.substr(separator + 1);
    while (!subKey.empty() && subKey.back() == L'\\') subKey.pop_back();
    const Root* root = nullptr;
    for (const Root& candidate : kRoots) {
        if (EqualsIgnoringCase(rootName, candidate.shortName) ||
            EqualsIgnoringCase(rootName, candidate.longName)) {
            root = &candidate;
        }
    }
    if (root == nullptr) {
        err << "ERROR: Invalid key name.\n";
        return 2;
    }
    RegKey key;
    // Any failure to open, including a missing key, returns 1 with the same message.
    if (key.Open(root->key, subKey.c_str()) != ERROR_SUCCESS) {
        err << "ERROR: The system was unable to find the specified registry key or value.\n";
        return 1;
    }
    const std::wstring fullName =
        std::wstring(root->longName) + (subKey.empty() ? L"" : L"\\" + subKey);
    // maxName is in characters without the terminator and maxData is in bytes, hence the extra
    // character and extra wchar_t of room below. The call's result is not checked, so on failure
    // both stay 0.
    DWORD maxName = 0, maxData = 0;
    RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     &maxName, &maxData, nullptr, nullptr);
    Print(out, L"");
    Print(out, fullName);
    std::vector<wchar_t> name(maxName + 1);
    std::vector<BYTE> data(maxData + sizeof(wchar_t));
    // The listing ends at the first call that does not return ERROR_SUCCESS, whether that is the
    // end of the values or any other error.
    for (DWORD index = 0;; ++index) {
        // Both counts are reset on every pass because RegEnumValueW overwrites them with the
        // lengths it returned.
        DWORD nameChars = maxName + 1;
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(data.size());
        if (RegEnumValueW(key.Get(), index, name.data(), &nameChars, nullptr, &type, data.data(),
                          &size) != ERROR_SUCCESS) {
            break;
        }
        // The unnamed default value is the one whose name comes back with zero characters.
        const std::wstring valueName = nameChars == 0 ? L"(Default)" : name.data();
        Print(out, L"    " + valueName + L"    " + TypeName(type) + L"    " +
                       FormatData(type, data, size));
    }
    Print(out, L"");
    std::vector<std::wstring> subKeys;
    wchar_t keyName[256];
    for (DWORD index = 0;; ++index) {
        // 256 characters cover the registry's limit of 255 characters for a key name plus the
        // terminator.
        DWORD chars = 256;
        if (RegEnumKeyExW(key.Get(), index, keyName, &chars, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        Print(out, fullName + L"\\" + keyName);
    }
    return 0;
}

}  // namespace

// Every module is attempted even after a failure. Only an exact S_OK counts as success; any other
// HRESULT is printed as 0x followed by eight upper-case hex digits and makes the result 1.
int RunRegistration(bool registering, std::ostream& out, std::ostream& err) {
    int status = 0;
    const std::size_t count = sizeof(kModules) / sizeof(kModules[0]);
    for (std::size_t i = 0; i < count; ++i) {
        const wchar_t* module = registering ? kModules[i] : kModules[count - 1 - i];
        HRESULT hr = registering ? RegisterServerModule(module) : UnregisterServerModule(module);
        if (hr == S_OK) {
            out << (registering ? "registered " : "unregistered ") << WideToUtf8(module) << '\n';
        } else {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
            err << WideToUtf8(module) << ": "
                << (registering ? "DllRegisterServer" : "DllUnregisterServer") << " failed with "
                << code << '\n';
            status = 1;
        }
    }
    return status;
}

int RunReg(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Exactly two words are accepted, and the first must be "query".
    if (args.size() != 2 || args[0] != "query") {
        err << "usage: snapvue reg query KEY\n";
        return 2;
    }
    return Query(Utf8ToWide(args[1]), out, err);
}

}  // namespace snapvue::tool
