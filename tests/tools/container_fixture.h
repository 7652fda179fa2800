// The container's tests: the fake viewer module registered under the viewer's ProgID, its
// script and record, and `snapvue load` run in this process with its output captured.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "tests/fixtures/modules/fakeviewer/fake_viewer_control.h"

namespace containertest {

// Registers fakeviewer.so as "Tervane.SnapshotViewer" and resets its script and record.
class ContainerTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `snapvue load ARGS`; the exit code, with out and err filled.
    int Run(const std::vector<std::string>& args);
    // The lines of out.
    std::vector<std::string> OutLines() const;
    // Removes the viewer's registration again.
    void Unregister();

    snapvue::ComInitializer m_com;
    HMODULE m_module = nullptr;
    fakeviewer::Control* m_control = nullptr;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

// The calls of the record whose text starts with one of the prefixes, in order.
std::vector<std::wstring> CallsStartingWith(const std::vector<std::wstring>& calls,
                                            std::initializer_list<const wchar_t*> prefixes);

}  // namespace containertest
