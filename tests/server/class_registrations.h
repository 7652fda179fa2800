// What each of the family's nine classes registers, as the tests expect it: the ProgID keys, the
// values under the CLSID key and the exact list of subkeys of the CLSID key.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "highlight/ssv_html_events_interface.h"
#include "platform/base/guid.h"
#include "platform/urlmon/urlmon.h"
#include "snapvue/class_ids.h"
#include "snapvue/snapshot_viewer_interfaces.h"

namespace snapvue::test {

// A value the registration writes; no value (nullopt): the key exists without a default value.
struct ExpectedValue {
    std::wstring key;     // below HKCR, or below HKLM when inMachine
    const wchar_t* name;  // null: the default value
    std::optional<std::wstring> value;
    bool inMachine = false;
};

struct ExpectedClass {
    const CLSID* clsid;
    WORD script;
    const wchar_t* progId;             // the version-dependent ProgID key
    const wchar_t* independentProgId;  // the version-independent ProgID key
    const wchar_t* description;
    const wchar_t* clsidProgId;  // the ProgID value under the CLSID key, or null
    const wchar_t* clsidIndependentProgId;
    // Further subkeys of the CLSID key: name and default value (null: no value).
    std::vector<std::pair<std::wstring, const wchar_t*>> extraSubKeys;
    // The interface a new object must answer (the coclass's default interface).
    const IID* defaultInterface = &IID_IUnknown;
};

inline const std::vector<ExpectedClass>& ExpectedClasses() {
    static const std::wstring lib = FormatGuid(LIBID_SnapvueTypes);
    static const std::wstring authLib = FormatGuid(LIBID_AuthenticationInfoTypes);
    static const std::vector<ExpectedClass> classes = {
        {&CLSID_SnapshotViewer,
         102,
         L"Tervane.SnapshotViewer.1",
         L"Tervane.SnapshotViewer",
         L"SnapshotViewer",
         L"Tervane.SnapshotViewer.1",
         L"Tervane.SnapshotViewer",
         {{L"Programmable", nullptr},
          {L"Control", nullptr},
          {L"ToolboxBitmap32", L"snapvue.so, 1"},
          {L"MiscStatus", L"0"},
          {L"MiscStatus\\1", L"131473"},
          {L"TypeLib", lib.c_str()},
          {L"Version", L"1.0"}},
         &IID_ISnapshotViewer7},
        {&CLSID_MLFPHandler,
         103,
         L"Tervane.MLFPHandler.1",
         L"Tervane.MLFPHandler",
         L"MLFPHandler Class",
         L"Tervane.MLFPHandler.1",
         L"Tervane.MLFPHandler",
         {{L"Programmable", nullptr}},
         &IID_IInternetProtocol},
        {&CLSID_SSVHtmlEvents,
         104,
         L"Tervane.SSVHtmlEvents.1",
         L"Tervane.SSVHtmlEvents",
         L"SSVHtmlEvents Class",
         L"Tervane.SSVHtmlEvents.1",
         L"Tervane.SSVHtmlEvents",
         {{L"Programmable", nullptr}},
         &IID_ISSVHtmlEvents},
        {&CLSID_SSVPropPage,
         109,
         L"Tervane.SSVPropPage.1",
         L"Tervane.SSVPropPage",
         L"SSVPropPage Class",
         nullptr,
         nullptr,
         {{L"Programmable", nullptr}}},
        {&CLSID_SecurityManager,
         111,
         L"Tervane.SecurityManager.1",
         L"Tervane.SecurityManager",
         L"SecurityManager Class",
         L"Tervane.SecurityManager.1",
         L"Tervane.SecurityManager",
         {{L"Programmable", nullptr}, {L"TypeLib", lib.c_str()}},
         &IID_IInternetSecurityManager},
        {&CLSID_UserPwdPP,
         127,
         L"Tervane.UserPwdPP.1",
         L"Tervane.UserPwdPP",
         L"UserPwdPP Class",
         nullptr,
         nullptr,
         {{L"Programmable", nullptr}}},
        {&CLSID_TestSettingsSpecifier,
         129,
         L"Tervane.TestSettingsSpecifier.1",
         L"Tervane.TestSettingsSpecifier",
         L"TestSettingsSpecifier Class",
         L"Tervane.TestSettingsSpecifier.1",
         L"Tervane.TestSettingsSpecifier",
         {{L"TypeLib", lib.c_str()}}},
        {&CLSID_AuthenticationInfo,
         214,
         L"Tervane.AuthenticationInfo.1",
         L"Tervane.AuthenticationInfo",
         L"AuthenticationInfo Class",
         L"Tervane.AuthenticationInfo.1",
         L"Tervane.AuthenticationInfo",
         {{L"Programmable", nullptr},
          {L"Control", nullptr},
          {L"Insertable", nullptr},
          {L"ToolboxBitmap32", L"snapvue.so, 135"},
          {L"MiscStatus", L"0"},
          {L"MiscStatus\\1", L"131473"},
          {L"Version", L"1.0"},
          {L"TypeLib", authLib.c_str()}}},
        {&CLSID_RegObject,
         135,
         L"Snapvue.RegObject.1",
         L"Snapvue.RegObject",
         L"RegObject Class",
         L"Tervane.RegObject.1",
         L"Tervane.RegObject",
         {{L"Programmable", nullptr}, {L"TypeLib", lib.c_str()}},
         &IID_IRegObject},
    };
    return classes;
}

// The class's entry above; null for a CLSID that is not one of the nine.
inline const ExpectedClass* FindExpectedClass(REFCLSID clsid) {
    for (const ExpectedClass& expected : ExpectedClasses()) {
        if (IsEqualCLSID(*expected.clsid, clsid)) return &expected;
    }
    return nullptr;
}

// Every value the class's registration writes (module registered as "snapvue.so").
inline std::vector<ExpectedValue> ExpectedValues(const ExpectedClass& c) {
    const std::wstring clsid = FormatGuid(*c.clsid);
    const std::wstring classKey = L"CLSID\\" + clsid;
    std::vector<ExpectedValue> values = {
        {c.progId, nullptr, c.description},
        {std::wstring(c.progId) + L"\\CLSID", nullptr, clsid},
        {c.independentProgId, nullptr, c.description},
        {std::wstring(c.independentProgId) + L"\\CLSID", nullptr, clsid},
        {std::wstring(c.independentProgId) + L"\\CurVer", nullptr, c.progId},
        {classKey, nullptr, c.description},
        {classKey + L"\\InprocServer32", nullptr, L"snapvue.so"},
        {classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
    };
    if (c.clsidProgId != nullptr) {
        values.push_back({classKey + L"\\ProgID", nullptr, c.clsidProgId});
        values.push_back(
            {classKey + L"\\VersionIndependentProgID", nullptr, c.clsidIndependentProgId});
    }
    for (const auto& [subKey, value] : c.extraSubKeys) {
        values.push_back({classKey + L"\\" + subKey, nullptr,
                          value != nullptr ? std::optional<std::wstring>(value) : std::nullopt});
    }
    if (IsEqualCLSID(*c.clsid, CLSID_MLFPHandler)) {
        values.push_back({L"SOFTWARE\\Classes\\PROTOCOLS\\Handler\\HTLFP", L"CLSID", clsid, true});
    }
    return values;
}

// The direct subkeys the CLSID key must have, sorted without regard to case.
inline std::vector<std::wstring> ExpectedClassSubKeys(const ExpectedClass& c) {
    std::vector<std::wstring> keys = {L"InprocServer32"};
    if (c.clsidProgId != nullptr) {
        keys.push_back(L"ProgID");
        keys.push_back(L"VersionIndependentProgID");
    }
    for (const auto& entry : c.extraSubKeys) {
        if (entry.first.find(L'\\') == std::wstring::npos) keys.push_back(entry.first);
    }
    return keys;
}

}  // namespace snapvue::test
