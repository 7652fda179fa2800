/*
 * Registers a fake viewer class in HKCR under its CLSID and the viewer ProgID, with links both
 * ways. It loads fakeviewer.so to reach and reset the Control record its accessor returns.
 * Tear-down checks that no viewer is still alive, then frees the module and deletes those keys.
 * Run drives the load command with captured streams, and OutLines splits what it printed.
 */
#include "tests/tools/container_fixture.h"

#include "platform/com/class_registration.h"
#include "platform/registry/reg_key.h"
#include "platform/win/module.h"
#include "tools/snapvue/load_command.h"

namespace containertest {
namespace {

// The HKCR subkey of the fake viewer's class, built from its formatted GUID.
const std::wstring kClsidKey = L"CLSID\\" + snapvue::FormatGuid(fakeviewer::kFakeViewerClsid);

// Create opens or makes the key, and a null name writes its default value. A failed ASSERT here
// returns only from this helper, not from SetUp.
void SetDefault(const std::wstring& subKey, const std::wstring& value) {
    snapvue::RegKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, subKey.c_str()), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(nullptr, value), ERROR_SUCCESS);
}

}  // namespace

void ContainerTest::SetUp() {
    ASSERT_EQ(m_com.Result(), S_OK);
    ASSERT_EQ(snapvue::RegisterInprocClass(fakeviewer::kFakeViewerClsid, L"Fake viewer",
                                           L"fakeviewer.so", L"Apartment"),
              ERROR_SUCCESS);
    // The class names its ProgID and the ProgID names the class, so lookups work from either side.
    SetDefault(kClsidKey + L"\\ProgID", L"Tervane.SnapshotViewer");
    SetDefault(L"Tervane.SnapshotViewer\\CLSID", snapvue::FormatGuid(fakeviewer::kFakeViewerClsid));
    // Loaded here so the test can reach the module's Control record for as long as the test runs.
    m_module = LoadLibraryW(L"fakeviewer.so");
    ASSERT_NE(m_module, nullptr);
    auto accessor = reinterpret_cast<fakeviewer::ControlAccessor>(
        GetProcAddress(m_module, fakeviewer::kControlAccessorName));
    ASSERT_NE(accessor, nullptr);
    m_control = accessor();
    *m_control = fakeviewer::Control{};
}

void ContainerTest::TearDown() {
    if (m_control != nullptr) {
        // A nonzero count means the container did not release every viewer it created.
        EXPECT_EQ(m_control->liveViewers, 0) << "the container kept the viewer";
    }
    // The count is read before FreeLibrary, because m_control points into the module.
    if (m_module != nullptr) FreeLibrary(m_module);
    Unregister();
}

void ContainerTest::Unregister() {
    // Results are ignored, so this also cleans up after a SetUp that stopped partway.
    snapvue::UnregisterInprocClass(fakeviewer::kFakeViewerClsid);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Tervane.SnapshotViewer");
}

int ContainerTest::Run(const std::vector<std::string>& args) {
    return snapvue::tool::RunLoadCommand(args, m_out, m_err);
}

// Splits the captured stdout with getline, so a final newline adds no empty line.
std::vector<std::string> ContainerTest::OutLines() const {
    std::vector<std::string> lines;
    std::istringstream in(m_out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Keeps the calls in order, each at most once even when several prefixes match.
std::vector<std::wstring> CallsStartingWith(const std::vector<std::wstring>& calls,
                                            std::initializer_list<const wchar_t*> prefixes) {
    std::vector<std::wstring> found;
    for (const std::wstring& call : calls) {
        for (const wchar_t* prefix : prefixes) {
            if (call.rfind(prefix, 0) == 0) {
                found.push_back(call);
                break;
            }
        }
    }
    return found;
}

}  // namespace containertest
