#include "components/profile_reader.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "components/component_classes.h"
#include "platform/base/utf8.h"
#include "tests/components/components_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::test::FixturePath;

constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(1168);  // ERROR_NOT_FOUND

class ProfileReaderTest : public snapvue::test::ComponentsTest {
protected:
    void SetUp() override {
        ComponentsTest::SetUp();
        m_reader = Create<IProfileReader>(kProfileReaderProgId);
        ASSERT_TRUE(m_reader);
    }

    // ReadString, checking that the out string is never null.
    HRESULT ReadString(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                       std::wstring* value) {
        Bstr out;
        HRESULT hr = m_reader->ReadString(Bstr(key).Get(), Bstr(section).Get(),
                                          Bstr(file.c_str()).Get(), out.Out());
        EXPECT_NE(out.Get(), nullptr);
        *value = out.ToWstring();
        return hr;
    }

    HRESULT ReadInt(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                    LONG* value) {
        return m_reader->ReadInt(Bstr(key).Get(), Bstr(section).Get(), Bstr(file.c_str()).Get(),
                                 value);
    }

    static std::wstring Fixture(const char* name) {
        return FixturePath(std::string("profiles/") + name).wstring();
    }

    ComPtr<IProfileReader> m_reader;
};

TEST_F(ProfileReaderTest, ReadsStringsAsWindowsToolsWriteThem) {
    struct Case {
        const char* file;
        const wchar_t* section;
        const wchar_t* key;
        HRESULT hr;
        const wchar_t* value;
    } cases[] = {
        // Byte-order mark, CRLF, spaces and tabs around "=", case of keys and sections.
        {"recorder.inf", L"Page12", L"FileName1", S_OK, L"Page12.htm"},
        {"recorder.inf", L"PAGE12", L"filename1", S_OK, L"Page12.htm"},
        {"recorder.inf", L"Page12", L"URL1", S_OK, L"http://example.com/index.html"},
        {"recorder.inf", L"Page12", L"FileName2", S_OK, L"Page12f1.htm"},
        {"recorder.inf", L"Page12", L"UseFrameIndex", S_OK, L"0"},
        // One pair of matching double or single quotes goes, the inside stays as it is.
        {"recorder.inf", L"Page12", L"URL2", S_OK, L"http://example.com/frame one.html"},
        {"recorder.inf", L"Page12", L"BaseURL2", S_OK, L"http://example.com/"},
        {"recorder.inf", L"Page12", L"Padded", S_OK, L"  padded  "},
        {"recorder.inf", L"Page12", L"Mismatched", S_OK, L"\"half'"},
        {"recorder.inf", L"Page12", L"LoneQuote", S_OK, L"\""},
        {"recorder.inf", L"Page12", L"Empty", S_OK, L""},
        // "#" starts no comment, ";" does (also indented); no inline comments.
        {"recorder.inf", L"Page12", L"#Hash", S_OK, L"hash is no comment"},
        {"recorder.inf", L"Page12", L"; Indented", kNotFound, L""},
        {"recorder.inf", L"Page12", L"Indented", kNotFound, L""},
        {"recorder.inf", L"Page12", L"Inline", S_OK, L"value ; not a comment"},
        {"recorder.inf", L"Page12", L"Equals", S_OK, L"a=b"},
        {"recorder.inf", L"Page12", L"NoEquals line", kNotFound, L""},
        // First key wins; a repeated section (in other case) is hidden behind the first.
        {"recorder.inf", L"Page12", L"Total", S_OK, L"3"},
        {"recorder.inf", L"Page12", L"Extra", kNotFound, L""},
        // Keys before the first section belong to none.
        {"recorder.inf", L"", L"Orphan", E_INVALIDARG, L""},
        {"recorder.inf", L"Page12", L"Orphan", kNotFound, L""},
        // Section names are trimmed, text after "]" ignored; blanks around the asked names too.
        {"recorder.inf", L"Numbers", L"Plus", S_OK, L"+42"},
        {"recorder.inf", L" numbers ", L" plus ", S_OK, L"+42"},
        // Non-ASCII text and Unicode case folding of names.
        {"recorder.inf", L"unicode", L"NAME", S_OK, L"Gr\u00f6\u00dfe \u540d\u524d"},
        {"recorder.inf", L"Unicode", L"stra\u00dfe", S_OK, L"folded"},
        // The last line has no line end.
        {"recorder.inf", L"Last", L"Key", S_OK, L"end of file"},
        {"recorder.inf", L"Missing", L"Key", kNotFound, L""},
        // UTF-16 with its mark, characters beyond the basic plane.
        {"utf16le.inf", L"Section", L"Key", S_OK, L"Wert \u00e4"},
        {"utf16le.inf", L"Section", L"Emoji", S_OK, L"\U0001F600"},
        // LF and lone CR line ends; an invalid UTF-8 byte becomes U+FFFD.
        {"mixed_endings.inf", L"S", L"Bad", S_OK, L"a\uFFFDb"},
        {"mixed_endings.inf", L"S", L"Classic", S_OK, L"mac"},
        {"mixed_endings.inf", L"S", L"After", S_OK, L"cr"},
        {"mixed_endings.inf", L"T", L"x", S_OK, L"1"},
        // Errors.
        {"missing.inf", L"S", L"Key", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L""},
        {"recorder.inf", L"Page12", L"", E_INVALIDARG, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " [" + snapvue::WideToUtf8(c.section) + "] " +
                     snapvue::WideToUtf8(c.key));
        std::wstring value = L"stale";
        EXPECT_EQ(ReadString(Fixture(c.file), c.section, c.key, &value), c.hr);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(ProfileReaderTest, ReadsIntegersFromTheirLeadingSignAndDigits) {
    struct Case {
        const wchar_t* key;
        HRESULT hr;
        LONG value;  // the result, or the preset that a failure keeps
    } cases[] = {
        {L"Plus", S_OK, 42},
        {L"Minus", S_OK, -17},
        {L"Junk", S_OK, 12},
        {L"Spaces", S_OK, 7},
        {L"Max", S_OK, 2147483647},
        {L"Min", S_OK, -2147483647 - 1},
        {L"Hex", S_OK, 0},
        {L"QuotedNumber", S_OK, 15},
        {L"Letters", DISP_E_TYPEMISMATCH, -5},
        {L"SignOnly", DISP_E_TYPEMISMATCH, -5},
        {L"EmptyNumber", DISP_E_TYPEMISMATCH, -5},
        {L"Huge", DISP_E_OVERFLOW, -5},
        {L"TooSmall", DISP_E_OVERFLOW, -5},
        {L"Absent", kNotFound, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.key));
        LONG value = -5;
        EXPECT_EQ(ReadInt(Fixture("recorder.inf"), L"Numbers", c.key, &value), c.hr);
        EXPECT_EQ(value, c.value);
    }
    LONG total = 0;
    EXPECT_EQ(ReadInt(Fixture("recorder.inf"), L"page12", L"TOTAL", &total), S_OK);
    EXPECT_EQ(total, 3);
}

TEST_F(ProfileReaderTest, RejectsMissingArguments) {
    Bstr file(Fixture("recorder.inf").c_str());
    Bstr section(L"Page12");
    Bstr key(L"Total");
    LONG number = 9;
    EXPECT_EQ(m_reader->ReadInt(key.Get(), section.Get(), file.Get(), nullptr), E_POINTER);
    EXPECT_EQ(m_reader->ReadInt(nullptr, section.Get(), file.Get(), &number), E_INVALIDARG);
    EXPECT_EQ(m_reader->ReadInt(key.Get(), nullptr, file.Get(), &number), E_INVALIDARG);
    EXPECT_EQ(m_reader->ReadInt(key.Get(), section.Get(), nullptr, &number), E_INVALIDARG);
    EXPECT_EQ(number, 9);

    EXPECT_EQ(m_reader->ReadString(key.Get(), section.Get(), file.Get(), nullptr), E_POINTER);
    Bstr text;
    EXPECT_EQ(m_reader->ReadString(key.Get(), section.Get(), nullptr, text.Out()), E_INVALIDARG);
    ASSERT_NE(text.Get(), nullptr);
    EXPECT_TRUE(text.Empty());
}

TEST_F(ProfileReaderTest, FoldersAndOtherNonFilesAreRefused) {
    snapvue::test::TempDir dir;
    std::wstring value;
    EXPECT_EQ(ReadString(dir.Path().wstring(), L"S", L"K", &value),
              HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    std::wstring fifo = (dir.Path() / "fifo").wstring();
    ASSERT_EQ(mkfifo(snapvue::WideToUtf8(fifo).c_str(), 0600), 0);
    EXPECT_EQ(ReadString(fifo, L"S", L"K", &value), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    std::wstring underFile = Fixture("recorder.inf") + L"/x.inf";
    EXPECT_EQ(ReadString(underFile, L"S", L"K", &value), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
}

// The cache must notice a file rewritten on disk, whether its size or only its time changed,
// and must forget a file that disappeared.
TEST_F(ProfileReaderTest, RereadsAFileChangedOnDisk) {
    snapvue::test::TempDir dir;
    std::filesystem::path path = dir.WriteFile("desc.inf", "[S]\nKey=first\n");
    std::wstring file = path.wstring();
    std::wstring value;
    ASSERT_EQ(ReadString(file, L"S", L"Key", &value), S_OK);
    EXPECT_EQ(value, L"first");

    // Another size.
    dir.WriteFile("desc.inf", "[S]\nKey=second value\n");
    ASSERT_EQ(ReadString(file, L"S", L"Key", &value), S_OK);
    EXPECT_EQ(value, L"second value");

    // Same size, only the modification time tells.
    auto time = std::filesystem::last_write_time(path);
    dir.WriteFile("desc.inf", "[S]\nKey=third  value\n");
    std::filesystem::last_write_time(path, time + std::chrono::seconds(5));
    ASSERT_EQ(ReadString(file, L"S", L"Key", &value), S_OK);
    EXPECT_EQ(value, L"third  value");

    // Replaced by another file of the same size and time (a new inode).
    std::filesystem::path other = dir.WriteFile("other.inf", "[S]\nKey=fourth value\n");
    std::filesystem::last_write_time(other, time + std::chrono::seconds(5));
    std::filesystem::rename(other, path);
    ASSERT_EQ(ReadString(file, L"S", L"Key", &value), S_OK);
    EXPECT_EQ(value, L"fourth value");

    std::filesystem::remove(path);
    EXPECT_EQ(ReadString(file, L"S", L"Key", &value), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    dir.WriteFile("desc.inf", "[S]\nKey=back\n");
    ASSERT_EQ(ReadString(file, L"S", L"Key", &value), S_OK);
    EXPECT_EQ(value, L"back");
}

// While a file keeps its size, time and inode, the parse made before is used: one parse serves
// every key of a description.
TEST_F(ProfileReaderTest, UsesTheCachedParseWhileTheFileLooksUnchanged) {
    snapvue::test::TempDir dir;
    std::filesystem::path path = dir.WriteFile("desc.inf", "[S]\nKey=cached\n");
    std::wstring value;
    ASSERT_EQ(ReadString(path.wstring(), L"S", L"Key", &value), S_OK);
    auto time = std::filesystem::last_write_time(path);
    dir.WriteFile("desc.inf", "[S]\nKey=edited\n");
    std::filesystem::last_write_time(path, time);
    ASSERT_EQ(ReadString(path.wstring(), L"S", L"Key", &value), S_OK);
    EXPECT_EQ(value, L"cached");
}

// More files than the cache holds, each read twice in turn: evicted files are read again.
TEST_F(ProfileReaderTest, KeepsAnsweringBeyondTheCacheCapacity) {
    snapvue::test::TempDir dir;
    std::vector<std::wstring> files;
    for (int i = 0; i < 100; ++i) {
        files.push_back(
            dir.WriteFile("f" + std::to_string(i) + ".inf", "[S]\nN=" + std::to_string(i) + "\n")
                .wstring());
    }
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 100; ++i) {
            LONG n = -1;
            ASSERT_EQ(ReadInt(files[i], L"S", L"N", &n), S_OK);
            EXPECT_EQ(n, i);
        }
    }
}

// Readers on several threads, each with its own object and a shared one, while another thread
// keeps rewriting a second file: every answer is one the file held.
TEST_F(ProfileReaderTest, ConcurrentReadersSeeWholeFiles) {
    snapvue::test::TempDir dir;
    std::string stable;
    for (int i = 0; i < 200; ++i)
        stable += "[S" + std::to_string(i) + "]\nK=" + std::to_string(i) + "\n";
    std::wstring stableFile = dir.WriteFile("stable.inf", stable).wstring();
    std::filesystem::path changing = dir.WriteFile("changing.inf", "[S]\nK=0\n");

    constexpr int kThreads = 4;
    std::latch start(kThreads + 1);
    std::atomic<int> failures{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            snapvue::ComInitializer com(COINIT_MULTITHREADED);
            ComPtr<IProfileReader> own = Create<IProfileReader>(kProfileReaderProgId);
            IProfileReader* reader = t % 2 == 0 ? own.Get() : m_reader.Get();
            Bstr stableName(stableFile.c_str()), changingName(changing.wstring().c_str());
            Bstr key(L"K"), s(L"S");
            start.arrive_and_wait();
            for (int i = 0; i < 400; ++i) {
                LONG value = -1;
                Bstr section((L"S" + std::to_wstring(i % 200)).c_str());
                if (reader == nullptr ||
                    reader->ReadInt(key.Get(), section.Get(), stableName.Get(), &value) != S_OK ||
                    value != i % 200) {
                    ++failures;
                }
                // Any of the written values, never a torn one.
                value = -1;
                HRESULT hr = reader->ReadInt(key.Get(), s.Get(), changingName.Get(), &value);
                if (hr != S_OK || value < 0 || value > 1000) ++failures;
            }
        });
    }
    std::thread writer([&] {
        start.arrive_and_wait();
        for (int i = 1; !stop.load() && i <= 1000; ++i) {
            std::filesystem::path next =
                dir.WriteFile("next.inf", "[S]\nK=" + std::to_string(i) + "\n");
            std::filesystem::rename(next, changing);
        }
    });
    for (std::thread& thread : threads) thread.join();
    stop = true;
    writer.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
