// What loading the module does to the process: its hosting window classes exist once it is
// loaded.
#include <gtest/gtest.h>

#include "platform/win/module.h"
#include "platform/win/window.h"

namespace {

bool ClassExists(const wchar_t* name) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    return GetClassInfoExW(nullptr, name, &info) != FALSE;
}

TEST(ModuleAttachment, HostWindowClassesExistOnceTheModuleIsLoaded) {
    const wchar_t* classes[] = {L"AtlAxWin71", L"AtlAxWinLic71"};
    ASSERT_EQ(GetModuleHandleW(L"snapvue.so"), nullptr);
    for (const wchar_t* name : classes) EXPECT_FALSE(ClassExists(name));

    HMODULE module = LoadLibraryW(L"snapvue.so");
    ASSERT_NE(module, nullptr);
    for (const wchar_t* name : classes) EXPECT_TRUE(ClassExists(name));
    // A second load of the same module registers nothing twice and keeps them.
    HMODULE again = LoadLibraryW(L"snapvue.so");
    EXPECT_EQ(again, module);
    FreeLibrary(again);
    for (const wchar_t* name : classes) EXPECT_TRUE(ClassExists(name));

    FreeLibrary(module);
    // The detach side (classes unregistered) runs when the module is really unmapped; the
    // dynamic linker keeps this module mapped after its last FreeLibrary (it exports unique
    // symbols of inline statics), so that happens only at process exit here.
}

}  // namespace
