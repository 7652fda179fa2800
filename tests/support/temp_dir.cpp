/*
 * Makes a uniquely named folder with mkdtemp, writes files below it and removes it recursively on
 * destruction. Fixture paths come from an environment variable or a build-time source path.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace snapvue::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "snapvue-test-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so the string's own buffer is passed and then
    // becomes the final path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TempDir::WriteFile(const std::string& relative,
                                         const std::string& bytes) const {
    std::filesystem::path path = m_path / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checking the stream after the write catches both a failed open and a short write.
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::filesystem::path FixturePath(const std::string& relative) {
    const char* root = getenv("SNAPVUE_FIXTURES");
    std::filesystem::path base = root != nullptr ? root : SNAPVUE_SOURCE_DIR "/tests/fixtures";
    return base / relative;
}

}  // namespace snapvue::test
