/*
 * Tests how the Java class path and options variables are built and set. JavaClassPathSetting and
 * JavaOptionsSetting are checked as plain string builders from given values. SetJavaEnvironment is
 * checked against the real process environment, with the program's folder taken from a registered
 * in-process path utility. The last test pins down GetShortPathNameW, which hands back paths
 * unchanged.
 */
#include "document/java_environment.h"

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/win/environment.h"
#include "platform/win/file.h"
#include "platform/win/module.h"
#include "tests/support/components.h"

namespace {

using snapvue::ComPtr;

// The folder is appended to the class path followed by ';'. A ';' is inserted before it only when
// the existing value lacks one; "/lib/a.jar" gives "/lib/a.jar;/opt/tool/bin;". The boot class
// path option is appended with one separating blank only when options already exist.
TEST(JavaEnvironment, SettingsFromTheCurrentValues) {
    struct Case {
        const wchar_t* classPath;
        const wchar_t* options;
        const wchar_t* folder;
        const wchar_t* classPathSetting;
        const wchar_t* optionsSetting;
    } cases[] = {
        {L"", L"", L"/opt/tool/bin", L"CLASSPATH=/opt/tool/bin;",
         L"_JAVA_OPTIONS=-Xbootclasspath/p:/opt/tool/bin"},
        {L"/lib/a.jar;", L"-Xmx64m", L"/opt/tool/bin", L"CLASSPATH=/lib/a.jar;/opt/tool/bin;",
         L"_JAVA_OPTIONS=-Xmx64m -Xbootclasspath/p:/opt/tool/bin"},
        {L"/lib/a.jar", L"-Xmx64m -Dx=1", L"/opt/tool/bin", L"CLASSPATH=/lib/a.jar;/opt/tool/bin;",
         L"_JAVA_OPTIONS=-Xmx64m -Dx=1 -Xbootclasspath/p:/opt/tool/bin"},
        // A folder that could not be had still gives its (empty) entry.
        {L"", L"", L"", L"CLASSPATH=;", L"_JAVA_OPTIONS=-Xbootclasspath/p:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.classPathSetting));
        EXPECT_EQ(snapvue::JavaClassPathSetting(c.classPath, c.folder), c.classPathSetting);
        EXPECT_EQ(snapvue::JavaOptionsSetting(c.options, c.folder), c.optionsSetting);
    }
}

// Returns "<unset>" for a missing variable, so expectations can tell an absent variable from an
// empty one.
std::wstring Variable(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value != nullptr ? value : L"<unset>";
}

// Through the real path utility: the program's folder, and every call lengthens both again.
TEST(JavaEnvironment, EachCallAppendsTheProgramsFolderAgain) {
    // COM stays initialised for the whole test. The components must be registered before the
    // ProgID can resolve to a class id.
    snapvue::ComInitializer com;
    ASSERT_TRUE(SUCCEEDED(com.Result()));
    ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(L"Tervane.FileSystemObjMng", &clsid), S_OK);
    ComPtr<IPathUtility> paths;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPathUtility,
                               reinterpret_cast<void**>(paths.GetAddressOf())),
              S_OK);
    // The folder is the first output of the path utility's SplitPath for the program.
    wchar_t program[261] = {};
    // A null module handle gives the running program's path; 0 means the call failed.
    ASSERT_GT(GetModuleFileNameW(nullptr, program, 261), 0u);
    snapvue::Bstr programPath(program), folderText;
    // Only the first SplitPath output, the folder, is requested; the other outputs are passed as
    // nullptr.
    ASSERT_EQ(paths->SplitPath(programPath.Get(), folderText.Out(), nullptr, nullptr, nullptr),
              S_OK);
    const std::wstring folder = folderText.ToWstring();
    ASSERT_FALSE(folder.empty());

    ASSERT_EQ(_wputenv(L"CLASSPATH=/lib/a.jar"), 0);
    // With _wputenv, "NAME=" removes the variable, so _JAVA_OPTIONS starts unset.
    ASSERT_EQ(_wputenv(L"_JAVA_OPTIONS="), 0);
    // Without a path utility there is no folder, and both variables are left exactly as they were.
    snapvue::SetJavaEnvironment(nullptr);
    EXPECT_EQ(Variable(L"CLASSPATH"), L"/lib/a.jar");
    EXPECT_EQ(Variable(L"_JAVA_OPTIONS"), L"<unset>");

    snapvue::SetJavaEnvironment(paths.Get());
    EXPECT_EQ(Variable(L"CLASSPATH"), L"/lib/a.jar;" + folder + L";");
    EXPECT_EQ(Variable(L"_JAVA_OPTIONS"), L"-Xbootclasspath/p:" + folder);
    // Nothing checks for an entry already present, so a second call appends the folder again to
    // both variables.
    snapvue::SetJavaEnvironment(paths.Get());
    EXPECT_EQ(Variable(L"CLASSPATH"), L"/lib/a.jar;" + folder + L";" + folder + L";");
    EXPECT_EQ(Variable(L"_JAVA_OPTIONS"),
              L"-Xbootclasspath/p:" + folder + L" -Xbootclasspath/p:" + folder);
}

TEST(JavaEnvironment, ShortPathsAreThePathsThemselves) {
    wchar_t buffer[260] = {};
    // On success the length is returned without the terminator (4 for "/tmp"). A buffer that is
    // too small gets the size needed including the terminator (5). A missing path or a null name
    // gives 0.
    EXPECT_EQ(GetShortPathNameW(L"/tmp", buffer, 260), 4u);
    EXPECT_STREQ(buffer, L"/tmp");
    EXPECT_EQ(GetShortPathNameW(L"/tmp", buffer, 4), 5u);  // too small: the size needed
    EXPECT_EQ(GetShortPathNameW(L"/no/such/folder/here", buffer, 260), 0u);
    EXPECT_EQ(GetShortPathNameW(nullptr, buffer, 260), 0u);
}

}  // namespace
