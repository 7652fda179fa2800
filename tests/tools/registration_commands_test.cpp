// snapvue reg query, register and unregister: what installers and support read.
#include "tools/snapvue/registration_commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/registry/reg_key.h"
#include "snapvue/class_ids.h"
#include "tests/support/registry_probe.h"

namespace {

// The exit status and the two streams of one in-process reg command.
struct CommandRun {
    int status;
    std::string out, err;
};

CommandRun Reg(std::vector<std::string> args) {
    std::ostringstream out, err;
    // The command runs in this process, so it sees the same registry that the test writes to.
    int status = snapvue::tool::RunReg(args, out, err);
    return {status, out.str(), err.str()};
}

// The key gets a default value, a DWORD and an expandable string, plus one subkey. The expected
// output then lists the values in the order they were set, followed by the full path of each
// subkey.
TEST(RegQuery, PrintsValuesThenSubkeysAsTheRegToolDoes) {
    snapvue::RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Software\\Probe"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(nullptr, L"default text"), ERROR_SUCCESS);
    // 26 is printed in hex as 0x1a.
    ASSERT_EQ(key.SetDword(L"RefCount", 26), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(L"Path", L"%HOME%/x", REG_EXPAND_SZ), ERROR_SUCCESS);
    snapvue::RegKey child;
    ASSERT_EQ(child.Create(key.Get(), L"Child"), ERROR_SUCCESS);

    // The key's name is printed under the root's long name, as it was typed.
    auto expected = [](const std::string& name) {
        // The layout is a blank line and the key name, then each value indented by four spaces
        // with four-space gaps between name, type and data, then a blank line, then each subkey's
        // full path.
        return "\n" + name + "\n" +
               "    (Default)    REG_SZ    default text\n"
               "    RefCount    REG_DWORD    0x1a\n"
               "    Path    REG_EXPAND_SZ    %HOME%/x\n"
               "\n" +
               name + "\\Child\n";
    };
    // An abbreviated root is printed by its long name and a trailing backslash is dropped; a root
    // in lower case is made canonical, while the rest of the path keeps the case it was typed in.
    struct Case {
        const char* key;
        const char* printed;
    } cases[] = {
        {"HKCU\\Software\\Probe", "HKEY_CURRENT_USER\\Software\\Probe"},
        {"HKEY_CURRENT_USER\\Software\\Probe\\", "HKEY_CURRENT_USER\\Software\\Probe"},
        {"hkcu\\software\\probe", "HKEY_CURRENT_USER\\software\\probe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CommandRun run = Reg({"query", c.key});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, expected(c.printed));
        EXPECT_EQ(run.err, "");
    }
}

// Every failure writes to err only. A missing key gives 1, and a bad root or bad usage gives 2;
// any subcommand other than query gets the query usage line.
TEST(RegQuery, MissingKeysAndBadUsageSayWhy) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"query", "HKCU\\Software\\Nothing"},
         1,
         "ERROR: The system was unable to find the specified registry key or value.\n"},
        {{"query", "HKXX\\Software"}, 2, "ERROR: Invalid key name.\n"},
        {{"query"}, 2, "usage: snapvue reg query KEY\n"},
        {{"add", "HKCU\\Software"}, 2, "usage: snapvue reg query KEY\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CommandRun run = Reg(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
    }
}

// Registering twice raises the InprocServer32 reference count to 2, and each unregister lowers it
// by one. After the second unregister RefCount reports -1 and the ProgID key is gone.
TEST(RegisterCommand, CountsRegistrationsOfEveryModule) {
    std::ostringstream out, err;
    ASSERT_EQ(snapvue::tool::RunRegistration(true, out, err), 0) << err.str();
    ASSERT_EQ(snapvue::tool::RunRegistration(true, out, err), 0) << err.str();
    EXPECT_EQ(out.str().find("registered snapvue.so\n") != std::string::npos, true);
    const std::wstring viewerServer =
        L"CLSID\\" + snapvue::FormatGuid(CLSID_SnapshotViewer) + L"\\InprocServer32";
    EXPECT_EQ(snapvue::test::RefCount(viewerServer), 2);

    // A fresh stream, so the order check sees only the unregister lines.
    std::ostringstream unregistered;
    ASSERT_EQ(snapvue::tool::RunRegistration(false, unregistered, err), 0) << err.str();
    EXPECT_EQ(snapvue::test::RefCount(viewerServer), 1);
    // Unregistered in the reverse order: the product first, the platform last.
    EXPECT_LT(unregistered.str().find("unregistered snapvue.so"),
              unregistered.str().find("unregistered urlmon.so"));
    ASSERT_EQ(snapvue::tool::RunRegistration(false, unregistered, err), 0) << err.str();
    EXPECT_EQ(snapvue::test::RefCount(viewerServer), -1);
    EXPECT_FALSE(snapvue::test::KeyExists(HKEY_CLASSES_ROOT, kSnapshotViewerProgId));
}

}  // namespace
