/*
 * Tests the Win32 resource calls FindResourceW, LoadResource, LockResource and SizeofResource
 * against testmodule.so, plainmodule.so and the test executable. ResourceBytes runs the full
 * lookup chain and returns the bytes, which are compared with fixture files read from disk, so
 * each case names the file its resource must match. The ModuleResources fixture loads
 * testmodule.so before each test and frees it afterwards. Failure tests clear the last error and
 * check the code that tells which part of the lookup missed.
 */
#include "platform/win/resource.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "tests/support/temp_dir.h"

namespace {

// Reads the fixture in binary mode so every byte is compared as stored.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(snapvue::test::FixturePath("resources/" + name), std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Describe(LPCWSTR key) {
    // Integer IDs are shown as #n so the trace reads like the string spelling;
    // MAKEINTRESOURCEW(101) prints as #101.
    if (IS_INTRESOURCE(key)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(key));
    return snapvue::WideToUtf8(key);
}

// The bytes of a resource, through the whole Find/Load/Lock/Sizeof sequence.
std::string ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC resource = FindResourceW(module, name, type);
    EXPECT_NE(resource, nullptr) << "last error " << GetLastError();
    // Returns a marker string so the byte comparison fails visibly instead of going on with a null
    // handle.
    if (resource == nullptr) return "(missing)";
    HGLOBAL loaded = LoadResource(module, resource);
    EXPECT_NE(loaded, nullptr);
    const void* bytes = LockResource(loaded);
    EXPECT_NE(bytes, nullptr);
    if (bytes == nullptr) return "(unlocked)";
    // The length comes from SizeofResource rather than a terminator, so embedded zero bytes and
    // empty resources compare correctly.
    return std::string(static_cast<const char*>(bytes), SizeofResource(module, resource));
}

struct Case {
    LPCWSTR name;
    LPCWSTR type;
    const char* file;
};

class ModuleResources : public testing::Test {
protected:
    void SetUp() override {
        m_module = LoadLibraryW(L"testmodule.so");
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override {
        if (m_module != nullptr) FreeLibrary(m_module);
    }

    HMODULE m_module = nullptr;
};

// Names and types match whether given as an integer ID, its #n string or a name in any letter
// case; #23 is the same type as RT_HTML.
TEST_F(ModuleResources, BytesEqualTheSourceFilesWhateverTheSpelling) {
    const Case cases[] = {
        {MAKEINTRESOURCEW(101), RT_HTML, "page.htm"},
        {L"#101", RT_HTML, "page.htm"},
        {L"#101", L"#23", "page.htm"},
        {L"page.htm", RT_HTML, "page.htm"},
        {L"PAGE.HTM", RT_HTML, "page.htm"},
        {L"TestModule", L"registry", "registry.rgs"},
        {L"TESTMODULE", L"REGISTRY", "registry.rgs"},
        {L"blob", RT_RCDATA, "blob.bin"},
        {MAKEINTRESOURCEW(1), L"TYPELIB", "all_bytes.bin"},
        {L"Empty", MAKEINTRESOURCEW(300), "empty.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.name) + " / " + Describe(c.type));
        EXPECT_EQ(ResourceBytes(m_module, c.name, c.type), ReadFixture(c.file));
    }
}

// Both a null module and GetModuleHandleW(nullptr) must resolve to the executable's own resources.
TEST(ExecutableResources, NullModuleMeansTheProgram) {
    const Case cases[] = {
        {L"main.htm", RT_HTML, "main.htm"},
        {MAKEINTRESOURCEW(7), MAKEINTRESOURCEW(5), "blob.bin"},
        {L"EMPTY", L"binary", "empty.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.name) + " / " + Describe(c.type));
        std::string expected = ReadFixture(c.file);
        EXPECT_EQ(ResourceBytes(nullptr, c.name, c.type), expected);
        EXPECT_EQ(ResourceBytes(GetModuleHandleW(nullptr), c.name, c.type), expected);
    }
}

// An empty resource still locks to a non-null pointer, so only its size of 0 shows that it is
// empty.
TEST_F(ModuleResources, EmptyResourceHasAnAddressAndNoBytes) {
    HRSRC resource = FindResourceW(m_module, L"Empty", MAKEINTRESOURCEW(300));
    ASSERT_NE(resource, nullptr);
    EXPECT_NE(LockResource(LoadResource(m_module, resource)), nullptr);
    EXPECT_EQ(SizeofResource(m_module, resource), 0u);
}

// The error tells which level failed: an unknown type gives TYPE_NOT_FOUND, a known type without
// that name gives NAME_NOT_FOUND, and a module with no resources gives DATA_NOT_FOUND.
TEST_F(ModuleResources, MissingResourcesSayWhatIsMissing) {
    HMODULE plain = LoadLibraryW(L"plainmodule.so");
    ASSERT_NE(plain, nullptr);
    struct Miss {
        HMODULE module;
        LPCWSTR name;
        LPCWSTR type;
        LONG error;
    } cases[] = {
        {m_module, L"nothing", RT_HTML, ERROR_RESOURCE_NAME_NOT_FOUND},
        {m_module, L"101", RT_HTML, ERROR_RESOURCE_NAME_NOT_FOUND},  // a string, not #101
        {m_module, MAKEINTRESOURCEW(102), RT_HTML, ERROR_RESOURCE_NAME_NOT_FOUND},
        {m_module, L"Blob", RT_HTML, ERROR_RESOURCE_NAME_NOT_FOUND},
        {m_module, L"page.htm", L"HTML", ERROR_RESOURCE_TYPE_NOT_FOUND},  // HTML is 23
        {m_module, L"Blob", MAKEINTRESOURCEW(99), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {m_module, L"#70000", L"#99999", ERROR_RESOURCE_TYPE_NOT_FOUND},
        // The program's resources are not the module's and the other way round.
        {m_module, L"main.htm", RT_HTML, ERROR_RESOURCE_NAME_NOT_FOUND},
        {nullptr, L"page.htm", RT_HTML, ERROR_RESOURCE_NAME_NOT_FOUND},
        {nullptr, L"TestModule", L"REGISTRY", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {plain, L"page.htm", RT_HTML, ERROR_RESOURCE_DATA_NOT_FOUND},
        {m_module, nullptr, RT_HTML, ERROR_INVALID_PARAMETER},
        {m_module, L"page.htm", nullptr, ERROR_INVALID_PARAMETER},
        {reinterpret_cast<HMODULE>(0x7FFF0000), L"page.htm", RT_HTML, ERROR_INVALID_HANDLE},
    };
    for (const Miss& c : cases) {
        SCOPED_TRACE((c.name ? Describe(c.name) : "(null)") + " / " +
                     (c.type ? Describe(c.type) : "(null)"));
        SetLastError(0);
        EXPECT_EQ(FindResourceW(c.module, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
    EXPECT_TRUE(FreeLibrary(plain));
}

// An HRSRC is accepted only together with the module it came from and only when it points exactly
// at an entry.
TEST_F(ModuleResources, ResourceHandlesBelongToTheirModule) {
    HRSRC resource = FindResourceW(m_module, L"Blob", RT_RCDATA);
    ASSERT_NE(resource, nullptr);
    SetLastError(0);
    EXPECT_EQ(LoadResource(nullptr, resource), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A size query through the wrong module yields 0, the same value an empty resource gives.
    EXPECT_EQ(SizeofResource(nullptr, resource), 0u);
    // An address inside the entry, but not the entry itself.
    auto inside = reinterpret_cast<HRSRC>(reinterpret_cast<char*>(resource) + 1);
    EXPECT_EQ(LoadResource(m_module, inside), nullptr);
    EXPECT_EQ(LoadResource(m_module, nullptr), nullptr);
    EXPECT_EQ(LockResource(nullptr), nullptr);
}

}  // namespace
