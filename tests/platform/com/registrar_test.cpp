// Registry scripts: parsing, replacement variables, and what register and unregister mode do to
// the registry.
#include "platform/com/registrar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/registry/reg_key.h"
#include "platform/win/resource.h"

namespace {

using snapvue::RegistrarReplacements;

// A %MODULE% or %NAME% in a script is replaced by these texts, so '%NAME% Class' reads back as
// 'Demo Class'.
const RegistrarReplacements kReplacements = {{L"MODULE", L"lib.so"}, {L"NAME", L"Demo"}};

// "<no key>", "<no value>", a string, or "dword:N".
std::wstring Read(HKEY root, const std::wstring& key, const wchar_t* name) {
    snapvue::RegKey opened;
    if (opened.Open(root, key.c_str()) != ERROR_SUCCESS) return L"<no key>";
    std::wstring text;
    // A string is tried before a DWORD, so a value of any other type reads as <no value>, the same
    // as a missing one.
    if (opened.QueryString(name, text) == ERROR_SUCCESS) return text;
    DWORD number = 0;
    if (opened.QueryDword(name, number) == ERROR_SUCCESS) {
        return L"dword:" + std::to_wstring(number);
    }
    return L"<no value>";
}

// One expected reading; a null name means the key's default value, and value holds one of Read's
// results, so '<no key>' asserts that the key is absent.
struct Expect {
    HKEY root;
    std::wstring key;
    const wchar_t* name;
    std::wstring value;
};

void Check(const std::vector<Expect>& expected) {
    for (const Expect& e : expected) {
        // Names the key and value in any failure, since all expectations run in one loop.
        SCOPED_TRACE(snapvue::WideToUtf8(e.key) + " " +
                     (e.name != nullptr ? snapvue::WideToUtf8(e.name) : std::string("(default)")));
        EXPECT_EQ(Read(e.root, e.key, e.name), e.value);
    }
}

TEST(Registrar, RegisterModeWritesKeysAndValues) {
    struct Case {
        const char* label;
        std::wstring script;
        std::vector<Expect> expected;
    } cases[] = {
        {"keys, values and variables",
         L"HKCR { Demo.Class.1 = s '%NAME% Class' { CLSID = s '{1}' } }\n"
         L"HKLM { NoRemove SOFTWARE { Vendor { val Path = s '%MODULE%' val Count = d '17' "
         L"val Mask = d '0x1F' } } }",
         {{HKEY_CLASSES_ROOT, L"Demo.Class.1", nullptr, L"Demo Class"},
          {HKEY_CLASSES_ROOT, L"Demo.Class.1\\CLSID", nullptr, L"{1}"},
          {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor", L"Path", L"lib.so"},
          {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor", L"Count", L"dword:17"},
          {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor", L"Mask", L"dword:31"}}},
        {"braced and quoted names, escapes, percent",
         L"HKEY_CURRENT_USER { {7C1B0201-3F2A-4E55-A110-5356434F4D21} = s 'it''s 100%%' "
         L"{ 'Two Words' = s '%MODULE%, 1' } }",
         {{HKEY_CURRENT_USER, L"{7C1B0201-3F2A-4E55-A110-5356434F4D21}", nullptr, L"it's 100%"},
          {HKEY_CURRENT_USER, L"{7C1B0201-3F2A-4E55-A110-5356434F4D21}\\Two Words", nullptr,
           L"lib.so, 1"}}},
        {"keywords without regard to case",
         L"hkcr { noremove Parent { forceremove Child VAL x = S 'y' } }",
         {{HKEY_CLASSES_ROOT, L"Parent\\Child", nullptr, L"<no value>"},
          {HKEY_CLASSES_ROOT, L"Parent", L"x", L"y"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Nothing is removed between cases, so each case uses its own keys. d '0x1F' reads back as
        // dword:31, so DWORD texts take hex as well as decimal. Inside quotes, '' yields one quote
        // and %% one percent sign. In the last case Child has no brace block, so the val after it
        // belongs to Parent.
        ASSERT_EQ(snapvue::RunRegistrarScript(c.script, kReplacements, true), S_OK);
        Check(c.expected);
    }
}

TEST(Registrar, ForceRemoveRecreatesAndDeleteRemoves) {
    const std::wstring script =
        L"HKCR { Root { ForceRemove Fresh = s 'new' { Inner } Kept = s 'k' Delete Old } }";
    snapvue::RegKey key;
    // Keys present before the run: one under the ForceRemove key, one under a plain key and one
    // under the Delete target.
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, L"Root\\Fresh\\Leftover"), ERROR_SUCCESS);
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, L"Root\\Kept\\Foreign"), ERROR_SUCCESS);
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, L"Root\\Old\\Deep"), ERROR_SUCCESS);
    key.Close();
    ASSERT_EQ(snapvue::RunRegistrarScript(script, {}, true), S_OK);
    // ForceRemove deleted Fresh with its subtree and then recreated it, so Leftover is gone while
    // Inner is new. The plain key Kept was merged into and keeps Foreign. Delete removed Old
    // together with Deep below it.
    Check({{HKEY_CLASSES_ROOT, L"Root\\Fresh", nullptr, L"new"},
           {HKEY_CLASSES_ROOT, L"Root\\Fresh\\Inner", nullptr, L"<no value>"},
           {HKEY_CLASSES_ROOT, L"Root\\Fresh\\Leftover", nullptr, L"<no key>"},
           {HKEY_CLASSES_ROOT, L"Root\\Kept", nullptr, L"k"},
           {HKEY_CLASSES_ROOT, L"Root\\Kept\\Foreign", nullptr, L"<no value>"},
           {HKEY_CLASSES_ROOT, L"Root\\Old", nullptr, L"<no key>"}});
}

TEST(Registrar, UnregisterModeRemovesWhatTheScriptOwns) {
    const std::wstring script =
        L"HKCR { NoRemove Shared { val Mine = s 'm' Plain = s 'p' { val V = s 'v' Leaf } "
        L"ForceRemove Forced { Sub } Busy = s 'b' { val Named = s 'n' } } }";
    // Registering first gives the unregister pass the script's own keys, including Leaf and the
    // value V under Plain.
    ASSERT_EQ(snapvue::RunRegistrarScript(script, {}, true), S_OK);
    snapvue::RegKey key;
    // Someone else's keys and values.
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, L"Shared\\Forced\\Foreign"), ERROR_SUCCESS);
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, L"Shared\\Busy\\Foreign"), ERROR_SUCCESS);
    ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, L"Shared\\Busy"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(L"Theirs", L"t"), ERROR_SUCCESS);
    ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, L"Shared\\Plain"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(L"Theirs", L"t"), ERROR_SUCCESS);
    key.Close();

    // false runs unregister mode over the same text, now with foreign keys and values mixed in.
    ASSERT_EQ(snapvue::RunRegistrarScript(script, {}, false), S_OK);
    Check({
        // NoRemove: descended into, kept with its values.
        {HKEY_CLASSES_ROOT, L"Shared", L"Mine", L"m"},
        // Plain without subkeys left: gone with every value, also foreign ones.
        {HKEY_CLASSES_ROOT, L"Shared\\Plain", nullptr, L"<no key>"},
        // ForceRemove: gone with everything below it.
        {HKEY_CLASSES_ROOT, L"Shared\\Forced", nullptr, L"<no key>"},
        // Plain with a foreign subkey: stays, loses only the script's values.
        {HKEY_CLASSES_ROOT, L"Shared\\Busy", nullptr, L"<no value>"},
        {HKEY_CLASSES_ROOT, L"Shared\\Busy", L"Named", L"<no value>"},
        {HKEY_CLASSES_ROOT, L"Shared\\Busy", L"Theirs", L"t"},
        {HKEY_CLASSES_ROOT, L"Shared\\Busy\\Foreign", nullptr, L"<no value>"},
    });
    // Unregistering again finds nothing to remove and succeeds.
    EXPECT_EQ(snapvue::RunRegistrarScript(script, {}, false), S_OK);
}

TEST(Registrar, BadScriptsFailBeforeAnythingIsWritten) {
    // 4294967296 is 2^32, one past the largest DWORD, 4294967295.
    const wchar_t* scripts[] = {
        L"HKCR { Written = s 'x' } HKXX { }",                // unknown root
        L"HKCR { Written = s 'x' Missing = s '%NOPE%' }",    // unknown variable
        L"HKCR { Written = s 'x' Open = s 'unterminated }",  // open quote
        L"HKCR { Written = s 'x' Number = d 'twelve' }",     // not a number
        L"HKCR { Written = s 'x' Big = d '4294967296' }",    // does not fit a DWORD
        L"HKCR { Written = s 'x' Kind = q 'x' }",            // unknown value type
        L"HKCR { Written = s 'x' { val = s 'y' } }",         // val without a name
        L"HKCR { Written = s 'x'",                           // unclosed brace
        L"HKCR { Written = s 'x' } }",                       // stray brace
        L"HKCR { Written = s 'x' 'a\\b' }",                  // separator in a name
        L"HKCR { Written = s 'x' Bad = s '%MODULE }",        // unclosed variable
    };
    for (const wchar_t* script : scripts) {
        SCOPED_TRACE(snapvue::WideToUtf8(script));
        // Written comes before the fault in every script, so its absence after a register run
        // shows that the whole text is parsed before anything is written; every kind of fault here
        // gives DISP_E_EXCEPTION.
        EXPECT_EQ(snapvue::ParseRegistrarScript(script, kReplacements), DISP_E_EXCEPTION);
        EXPECT_EQ(snapvue::RunRegistrarScript(script, kReplacements, true), DISP_E_EXCEPTION);
        EXPECT_EQ(Read(HKEY_CLASSES_ROOT, L"Written", nullptr), L"<no key>");
    }
    // An empty script and keys nested without values are both accepted.
    EXPECT_EQ(snapvue::ParseRegistrarScript(L"", {}), S_OK);
    EXPECT_EQ(snapvue::ParseRegistrarScript(L"HKCR { A { B } }", {}), S_OK);
}

TEST(Registrar, ResourcesOfAModule) {
    // The test programme embeds script #201 (resources.cmake).
    EXPECT_EQ(snapvue::RunRegistrarResource(nullptr, 201, {{L"RELATIVE_PATH", L"x.so"}}, true),
              S_OK);
    // The RELATIVE_PATH supplied by the caller ends up as the default value of the class's
    // InprocServer32 key.
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT,
                   L"CLSID\\{7C1B02F1-3F2A-4E55-A110-5356434F4DF1}"
                   L"\\InprocServer32",
                   nullptr),
              L"x.so");
    // An ID with no embedded script gives the resource-not-found error wrapped as an HRESULT, not
    // a script error.
    EXPECT_EQ(snapvue::RunRegistrarResource(nullptr, 999, {}, true),
              HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND));
}

}  // namespace
