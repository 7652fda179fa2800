/*
 * Checks the path component created by ProgId: BuildPath joins a folder with a name recorded with
 * backslashes, SplitPath breaks a path into folder, directory, name and extension, and OpenFile,
 * GetSize, ReadBytes and CloseFile read files through numeric handles. Each test gets a fresh
 * object from SetUp. File tests write their input into a TempDir so that every path is real.
 * Handles are opened, read and then closed on the object that issued them. One test counts the
 * process's descriptors to show that releasing the object closes files a caller left open, and the
 * last test reaches the same object through IFilePreparer.
 */
#include "components/path_utility.h"

#include <dirent.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "tests/components/components_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::WideToUtf8;

class PathUtilityTest : public snapvue::test::ComponentsTest {
protected:
    // The base SetUp runs first so the shared fixture is ready before Create is called. A fatal
    // failure in SetUp keeps gtest from running the test body, so no test reaches a null m_paths.
    void SetUp() override {
        ComponentsTest::SetUp();
        m_paths = Create<IPathUtility>(kPathUtilityProgId);
        ASSERT_TRUE(m_paths);
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void. The handle is returned even when the checks fail, so the caller goes on with
    // whatever came back.
    LONG Open(const std::filesystem::path& path) {
        LONG handle = 0;
        // The path's wide form is wrapped in a Bstr for the call. The handle is preset to 0, so a
        // call that writes nothing also fails the next check.
        EXPECT_EQ(m_paths->OpenFile(Bstr(path.wstring().c_str()).Get(), 42, &handle), S_OK);
        EXPECT_NE(handle, 0);
        return handle;
    }

    ComPtr<IPathUtility> m_paths;
};

TEST_F(PathUtilityTest, BuildPathJoinsRecordedNames) {
    struct Case {
        const wchar_t* directory;
        const wchar_t* name;
        const wchar_t* path;
    } cases[] = {
        {L"/snap", L"Page12.htm", L"/snap/Page12.htm"},
        {L"/snap/", L"Page12.htm", L"/snap/Page12.htm"},
        // Backslashes of names recorded on Windows separate folders.
        {L"/snap", L"sub\\Page12f1.htm", L"/snap/sub/Page12f1.htm"},
        {L"/snap", L".\\a\\..\\b.htm", L"/snap/b.htm"},
        {L"/snap//deep", L"..\\up.htm", L"/snap/up.htm"},
        // An absolute name stands alone.
        {L"/snap", L"/abs/x.htm", L"/abs/x.htm"},
        {L"/snap", L"\\abs\\x.htm", L"/abs/x.htm"},
        // An empty side gives the other; a trailing "/" stays.
        {L"", L"Page12.htm", L"Page12.htm"},
        {nullptr, L"Page12.htm", L"Page12.htm"},
        {L"/snap", L"", L"/snap"},
        {L"/snap/", nullptr, L"/snap/"},
        {L"", L"", L""},
        {L"rel", L"a.htm", L"rel/a.htm"},
        {L"rel", L"../..", L".."},
        {L"/", L"../x", L"/x"},
        {L"/snap", L"dir\\", L"/snap/dir/"},
    };
    for (const Case& c : cases) {
        // Labels each failure with both inputs. A null pointer is shown as "(null)" so that the
        // label is never built from nullptr.
        SCOPED_TRACE(WideToUtf8(c.directory ? c.directory : L"(null)") + " + " +
                     WideToUtf8(c.name ? c.name : L"(null)"));
        Bstr path;
        ASSERT_EQ(m_paths->BuildPath(Bstr(c.directory).Get(), Bstr(c.name).Get(), path.Out()),
                  S_OK);
        // Even an empty result (both sides empty) must come back as a non-null BSTR.
        ASSERT_NE(path.Get(), nullptr);
        EXPECT_EQ(path.ToWstring(), c.path);
    }
    // A null out pointer is refused with E_POINTER rather than dropping the result.
    EXPECT_EQ(m_paths->BuildPath(Bstr(L"/a").Get(), Bstr(L"b").Get(), nullptr), E_POINTER);
}

// The folder is absolute and normalized, while the directory is the path as written up to its last
// separator, with only backslashes changed. For example, "/snap/./a/../f.htm" gives the folder
// "/snap/" but the directory "/snap/./a/../". The extension follows the last dot of the name. A
// leading dot alone (".profile") is part of the name, a trailing dot leaves an empty extension,
// and ".." counts as a name.
TEST_F(PathUtilityTest, SplitPathGivesFolderDirectoryNameAndExtension) {
    // Read once, because relative inputs expect the folder to be the current directory with the
    // written part appended.
    const std::wstring cwd = std::filesystem::current_path().wstring();
    struct Case {
        const wchar_t* path;
        std::wstring folder;
        const wchar_t* directory;
        const wchar_t* name;
        const wchar_t* extension;
    } cases[] = {
        {L"/snap/Page12.inf", L"/snap/", L"/snap/", L"Page12", L"inf"},
        {L"/snap/archive.tar.gz", L"/snap/", L"/snap/", L"archive.tar", L"gz"},
        {L"/snap/README", L"/snap/", L"/snap/", L"README", L""},
        {L"/snap/.profile", L"/snap/", L"/snap/", L".profile", L""},
        {L"/snap/.hidden.htm", L"/snap/", L"/snap/", L".hidden", L"htm"},
        {L"/snap/name.", L"/snap/", L"/snap/", L"name", L""},
        {L"/x.y/file", L"/x.y/", L"/x.y/", L"file", L""},
        {L"/snap/sub/", L"/snap/sub/", L"/snap/sub/", L"", L""},
        {L"/snap/./a/../f.htm", L"/snap/", L"/snap/./a/../", L"f", L"htm"},
        {L"/snap/..", L"/snap/", L"/snap/", L"..", L""},
        {L"/", L"/", L"/", L"", L""},
        // Relative paths: the folder is made absolute, the directory stays as written.
        {L"sub\\Page12.HTM", cwd + L"/sub/", L"sub/", L"Page12", L"HTM"},
        {L"Page12.htm", cwd + L"/", L"", L"Page12", L"htm"},
        {L"", L"", L"", L"", L""},
        {nullptr, L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path ? c.path : L"(null)"));
        Bstr folder, directory, name, extension;
        ASSERT_EQ(m_paths->SplitPath(Bstr(c.path).Get(), folder.Out(), directory.Out(), name.Out(),
                                     extension.Out()),
                  S_OK);
        // Every output must be a non-null BSTR, including for an empty or null path.
        for (const Bstr* out : {&folder, &directory, &name, &extension}) {
            EXPECT_NE(out->Get(), nullptr);
        }
        EXPECT_EQ(folder.ToWstring(), c.folder);
        EXPECT_EQ(directory.ToWstring(), c.directory);
        EXPECT_EQ(name.ToWstring(), c.name);
        EXPECT_EQ(extension.ToWstring(), c.extension);
    }
}

// Each out pointer is optional: a null one is skipped, and asking for nothing at all still gives
// S_OK.
TEST_F(PathUtilityTest, SplitPathFillsOnlyTheOutputsAsked) {
    Bstr path(L"/snap/Page12.htm");
    Bstr extension;
    EXPECT_EQ(m_paths->SplitPath(path.Get(), nullptr, nullptr, nullptr, extension.Out()), S_OK);
    EXPECT_EQ(extension.ToWstring(), L"htm");
    Bstr folder;
    EXPECT_EQ(m_paths->SplitPath(path.Get(), folder.Out(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(folder.ToWstring(), L"/snap/");
    EXPECT_EQ(m_paths->SplitPath(path.Get(), nullptr, nullptr, nullptr, nullptr), S_OK);
}

TEST_F(PathUtilityTest, ReadsAFileThroughItsHandle) {
    snapvue::test::TempDir dir;
    std::string bytes;
    // The pattern i * 7 % 256 varies from byte to byte, so a chunk read twice or out of place
    // would not compare equal.
    for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
    std::filesystem::path path = dir.WriteFile("page.htm", bytes);

    LONG first = Open(path);
    LONG second = Open(path);
    // Two opens of the same file get distinct handles, each with its own read position.
    EXPECT_NE(first, second);
    ULONG size = 0;
    ASSERT_EQ(m_paths->GetSize(first, &size), S_OK);
    // The size is the whole file's size, whatever the handle's position.
    EXPECT_EQ(size, 10000u);

    // Reads go on from the current position, shorter at the end, then 0 bytes.
    std::string read;
    std::vector<ULONG> counts;
    for (;;) {
        BYTE buffer[4096];
        // The 12345 preset shows whether ReadBytes really wrote the count.
        ULONG got = 12345;
        ASSERT_EQ(m_paths->ReadBytes(first, buffer, sizeof buffer, &got), S_OK);
        counts.push_back(got);
        if (got == 0) break;
        read.append(reinterpret_cast<const char*>(buffer), got);
    }
    // 10000 bytes in 4096-byte reads gives 4096 + 4096 = 8192, then the remaining 10000 - 8192 =
    // 1808, then 0 at the end.
    EXPECT_EQ(counts, (std::vector<ULONG>{4096, 4096, 1808, 0}));
    EXPECT_EQ(read, bytes);

    // The second handle has a position of its own.
    BYTE head[3] = {};
    ULONG got = 0;
    // Although the first handle is at the end, the second still starts at offset 0.
    ASSERT_EQ(m_paths->ReadBytes(second, head, 3, &got), S_OK);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(head), 3), bytes.substr(0, 3));
    // A zero-length read may pass a null buffer and returns 0 bytes. With a length of 1, the same
    // null buffer gives E_POINTER.
    ASSERT_EQ(m_paths->ReadBytes(second, nullptr, 0, &got), S_OK);
    EXPECT_EQ(got, 0u);

    EXPECT_EQ(m_paths->CloseFile(first), S_OK);
    EXPECT_EQ(m_paths->CloseFile(second), S_OK);
    // A new open never reuses a closed handle.
    LONG third = Open(path);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(m_paths->CloseFile(third), S_OK);
}

TEST_F(PathUtilityTest, BadHandlesAndArguments) {
    snapvue::test::TempDir dir;
    std::filesystem::path empty = dir.WriteFile("empty.htm", "");
    LONG handle = Open(empty);
    // Presets of 7 prove that GetSize and ReadBytes write 0 for an empty file rather than leaving
    // the output untouched.
    ULONG size = 7;
    ASSERT_EQ(m_paths->GetSize(handle, &size), S_OK);
    EXPECT_EQ(size, 0u);
    BYTE buffer[8];
    ULONG got = 7;
    EXPECT_EQ(m_paths->ReadBytes(handle, buffer, sizeof buffer, &got), S_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(m_paths->ReadBytes(handle, buffer, sizeof buffer, nullptr), E_POINTER);
    EXPECT_EQ(m_paths->ReadBytes(handle, nullptr, 1, &got), E_POINTER);
    EXPECT_EQ(m_paths->GetSize(handle, nullptr), E_POINTER);
    EXPECT_EQ(m_paths->CloseFile(handle), S_OK);

    // Bad handles here are a closed one, 0, -1 and one that was never issued. Each one gives
    // E_HANDLE from all three calls, and the outputs are still set to 0.
    for (LONG bad : {handle, LONG{0}, LONG{-1}, handle + 100}) {
        SCOPED_TRACE(bad);
        got = 7;
        size = 7;
        EXPECT_EQ(m_paths->ReadBytes(bad, buffer, sizeof buffer, &got), E_HANDLE);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(m_paths->GetSize(bad, &size), E_HANDLE);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(m_paths->CloseFile(bad), E_HANDLE);
    }

    // A handle belongs to the object that gave it.
    ComPtr<IPathUtility> other = Create<IPathUtility>(kPathUtilityProgId);
    LONG mine = Open(empty);
    EXPECT_EQ(other->CloseFile(mine), E_HANDLE);
    EXPECT_EQ(m_paths->CloseFile(mine), S_OK);
}

// Failures map to Win32 codes. A missing file and a missing parent folder both give
// ERROR_FILE_NOT_FOUND. A regular file used as a folder gives ERROR_PATH_NOT_FOUND, and a folder
// opened as a file gives ERROR_ACCESS_DENIED. An empty path or one holding a NUL gives
// E_INVALIDARG.
TEST_F(PathUtilityTest, OpenFileFailures) {
    snapvue::test::TempDir dir;
    std::filesystem::path file = dir.WriteFile("page.htm", "x");
    struct Case {
        std::wstring path;
        HRESULT hr;
    } cases[] = {
        {(dir.Path() / "missing.htm").wstring(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {(dir.Path() / "no" / "such.htm").wstring(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {(file / "below.htm").wstring(), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {dir.Path().wstring(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {L"", E_INVALIDARG},
        {std::wstring(L"page\0.htm", 9), E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        // The preset of 99 checks that a failed open resets the handle to 0.
        LONG handle = 99;
        // The Bstr is built from a wstring_view rather than c_str(), which would stop at the
        // embedded NUL and hide that case.
        EXPECT_EQ(m_paths->OpenFile(Bstr(std::wstring_view(c.path)).Get(), 42, &handle), c.hr);
        EXPECT_EQ(handle, 0);
    }
    EXPECT_EQ(m_paths->OpenFile(Bstr(file.wstring().c_str()).Get(), 42, nullptr), E_POINTER);
}

// Counts this process's open descriptors by listing /proc/self/fd. The iterator holds its own
// descriptor while listing, but it does so on every call, so differences between counts stay
// exact.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Files left open by a caller are closed with the object.
TEST_F(PathUtilityTest, ReleasingTheObjectClosesItsFiles) {
    snapvue::test::TempDir dir;
    std::filesystem::path file = dir.WriteFile("page.htm", "x");
    const int before = OpenDescriptors();
    // The returned handles are deliberately not closed, leaving three descriptors that only the
    // object can release.
    for (int i = 0; i < 3; ++i) Open(file);
    EXPECT_EQ(OpenDescriptors(), before + 3);
    // Releasing the test's reference destroys the object, and the count falling back to before
    // shows that all three files were closed.
    m_paths.Reset();
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(PathUtilityTest, PrepareTellsWhetherAFileCanBeHad) {
    snapvue::test::TempDir dir;
    std::filesystem::path file = dir.WriteFile("saved page.htm", "x");
    ComPtr<IFilePreparer> preparer;
    // IFilePreparer comes from QueryInterface on the same object, with the same identity.
    ASSERT_EQ(m_paths.As(&preparer), S_OK);
    EXPECT_TRUE(snapvue::IsSameObject(preparer.Get(), m_paths.Get()));
    struct Case {
        std::wstring name;
        HRESULT hr;
    } cases[] = {
        {file.wstring(), S_OK},
        {L"file://" + (dir.Path() / "saved%20page.htm").wstring(), S_OK},
        {(dir.Path() / "missing.htm").wstring(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {dir.Path().wstring(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {L"http://example.com/page.htm", INET_E_DOWNLOAD_FAILURE},
        {L"", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        EXPECT_EQ(preparer->Prepare(Bstr(std::wstring_view(c.name)).Get()), c.hr);
    }
}

}  // namespace
