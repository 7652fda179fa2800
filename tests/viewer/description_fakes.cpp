/*
 * Holds in-memory versions of the file components and the viewer host used by the description
 * reader tests. Profile text is parsed into file → section → key maps and every lookup is logged,
 * whether or not it finds a value. Paths are joined and split on "/" with failures that can be
 * chosen per name. Mapping answers empty for unknown paths. The host's Navigate records each URL
 * and clears the description path of the SnapshotLoadState it shares with the test, as the
 * viewer's navigation does.
 */
#include "tests/viewer/description_fakes.h"

#include <algorithm>
#include <sstream>

namespace snapvue::test {

// Lines before any header go into the section named by the empty string. A header creates its
// section even with no keys. Lines without '=' are skipped, and the key is split at the first '=',
// so "a=b=c" stores key "a" with value "b=c". No text is trimmed, a repeated key keeps its last
// value, and a second AddFile for the same path merges into the existing sections.
void FakeProfileReader::AddFile(const std::wstring& path, const std::wstring& text) {
    auto& sections = m_files[path];
    std::wistringstream lines(text);
    std::wstring line, section;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        if (line.front() == L'[' && line.back() == L']') {
            section = line.substr(1, line.size() - 2);
            sections[section];
            continue;
        }
        size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) continue;
        sections[section][line.substr(0, equals)] = line.substr(equals + 1);
    }
}

// The ask is logged before the lookup, so Asked and Asks also see keys that were not found.
const std::wstring* FakeProfileReader::Find(BSTR key, BSTR section, BSTR file) {
    m_asks.push_back({BstrToWstring(key), BstrToWstring(section), BstrToWstring(file)});
    auto f = m_files.find(BstrToWstring(file));
    if (f == m_files.end()) return nullptr;
    auto s = f->second.find(BstrToWstring(section));
    if (s == f->second.end()) return nullptr;
    auto k = s->second.find(BstrToWstring(key));
    return k == s->second.end() ? nullptr : &k->second;
}

// std::stol reads a leading integer and ignores the rest, so "12px" yields 12. Text that does not
// start with a number, or that is out of range, throws, and the catch turns that into E_FAIL with
// value untouched.
HRESULT FakeProfileReader::ReadInt(BSTR key, BSTR section, BSTR file, LONG* value) {
    const std::wstring* text = Find(key, section, file);
    if (text == nullptr) return E_FAIL;
    try {
        *value = static_cast<LONG>(std::stol(*text));
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT FakeProfileReader::ReadString(BSTR key, BSTR section, BSTR file, BSTR* value) {
    *value = nullptr;
    const std::wstring* text = Find(key, section, file);
    if (text == nullptr) return E_FAIL;
    *value = SysAllocString(text->c_str());
    return S_OK;
}

// rfind(prefix, 0) == 0 is a starts-with test. An empty prefix matches as soon as any key has been
// asked for.
bool FakeProfileReader::Asked(const std::wstring& prefix) const {
    return std::any_of(m_asks.begin(), m_asks.end(),
                       [&](const Ask& ask) { return ask.key.rfind(prefix, 0) == 0; });
}

HRESULT FakePathUtility::BuildPath(BSTR directory, BSTR name, BSTR* path) {
    std::wstring file = BstrToWstring(name);
    // Only the name decides the failure. The directory part is ignored when matching
    // failBuildPath.
    if (std::find(failBuildPath.begin(), failBuildPath.end(), file) != failBuildPath.end()) {
        return kBuildPathError;
    }
    *path = SysAllocString((BstrToWstring(directory) + L"/" + file).c_str());
    return S_OK;
}

HRESULT FakePathUtility::SplitPath(BSTR path, BSTR* folder, BSTR* directory, BSTR* name,
                                   BSTR* extension) {
    std::wstring text = BstrToWstring(path);
    if (std::find(failSplitPath.begin(), failSplitPath.end(), text) != failSplitPath.end()) {
        return kSplitPathError;
    }
    // For "a/b/c.d.txt", folder and directory are both "a/b", name is "c.d" and extension is
    // "txt". Without a slash the directory is empty, and the dot is looked for only in the part
    // after the last slash.
    size_t slash = text.rfind(L'/');
    std::wstring dir = slash == std::wstring::npos ? L"" : text.substr(0, slash);
    std::wstring file = slash == std::wstring::npos ? text : text.substr(slash + 1);
    size_t dot = file.rfind(L'.');
    std::wstring stem = dot == std::wstring::npos ? file : file.substr(0, dot);
    std::wstring ext = dot == std::wstring::npos ? L"" : file.substr(dot + 1);
    if (folder != nullptr) *folder = SysAllocString(dir.c_str());
    if (directory != nullptr) *directory = SysAllocString(dir.c_str());
    if (name != nullptr) *name = SysAllocString(stem.c_str());
    if (extension != nullptr) *extension = SysAllocString(ext.c_str());
    return S_OK;
}

HRESULT FakeFileMapper::MapFile(BSTR path, BSTR* mapped) {
    std::wstring text = BstrToWstring(path);
    asked.push_back(text);
    auto it = mapping.find(text);
    *mapped = SysAllocString(it == mapping.end() ? L"" : it->second.c_str());
    return S_OK;
}

HRESULT FakeReaderHost::GetProp(LONG prop, LONG* value) {
    // Only property 0 is answered. A failing getPropResult is returned only for that property, and
    // value is left unset.
    if (prop != 0) return E_FAIL;
    if (FAILED(getPropResult)) return getPropResult;
    *value = webOffLine;
    return S_OK;
}

HRESULT FakeReaderHost::Navigate(const std::wstring& url) {
    navigated.push_back(url);
    // The path is cleared even when navigateResult reports a failure.
    m_state.descriptionPath.clear();
    return navigateResult;
}

}  // namespace snapvue::test
