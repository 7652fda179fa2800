// Throwaway folders and fixture paths for tests.
#pragma once

#include <filesystem>
#include <string>

namespace snapvue::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Writes bytes to a file below the folder (creating folders on the way); returns its path.
    std::filesystem::path WriteFile(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path m_path;
};

// A file or folder below tests/fixtures.
std::filesystem::path FixturePath(const std::string& relative);

}  // namespace snapvue::test
