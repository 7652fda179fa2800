/*
 * Joins and splits "/"-separated paths, and keeps read-only files open behind numeric handles.
 * JoinPath and SplitPathParts both pass their result through NormalizePath, and SplitPathParts
 * reads the process's current directory to make a relative directory absolute. PathUtility maps
 * each handle to a shared descriptor in m_files under m_mutex. ReadBytes and GetSize copy the
 * pointer out through Find and then work without the lock. Prepare only checks a name through
 * FindLocalFile and keeps nothing open.
 */
#include "components/path_utility.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <vector>

#include "components/local_file.h"
#include "platform/base/utf8.h"

namespace snapvue::components {
namespace {

// Lexical normalisation of a "/"-separated path, as std::filesystem's lexically_normal does it.
std::wstring NormalizePath(std::wstring_view path) {
    if (path.empty()) return {};
    bool absolute = path.front() == L'/';
    std::vector<std::wstring_view> segments;
    bool trailingSlash = false;
    std::size_t start = 0;
    // Using <= makes the loop also visit the empty segment after a trailing "/", and that segment
    // is what sets trailingSlash.
    while (start <= path.size()) {
        std::size_t end = std::min(path.find(L'/', start), path.size());
        std::wstring_view segment = path.substr(start, end - start);
        bool last = end == path.size();
        // The flag is recomputed for every segment, but only the last segment's value survives:
        // "a/b/" and "a/." keep a trailing "/", while "a/b" does not.
        trailingSlash = last && (segment.empty() || segment == L"." || segment == L"..");
        if (segment == L"..") {
            // A ".." cancels the previous real segment. In a relative path with nothing to cancel
            // it is kept, so "../a/../.." gives "../..". In an absolute path it is dropped at the
            // root, so "/.." gives "/".
            if (!segments.empty() && segments.back() != L"..") {
                segments.pop_back();
            } else if (!absolute) {
                segments.push_back(segment);
                trailingSlash = false;
            }
        } else if (!segment.empty() && segment != L".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::wstring result = absolute ? L"/" : L"";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) result += L'/';
        result += segments[i];
    }
    // An empty result, from "." or "a/..", becomes ".".
    if (result.empty()) return L".";
    // No "/" is appended after a closing "..", so "a/../../" gives ".." rather than "../".
    if (trailingSlash && result.back() != L'/' &&
        !(segments.size() > 0 && segments.back() == L"..")) {
        result += L'/';
    }
    return result;
}

std::wstring CurrentDirectory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        // The buffer is doubled only while getcwd reports ERANGE, up to about 1 MiB. Any other
        // failure returns empty, which makes SplitPathParts build the folder from the root as "/"
        // + directory.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
    return Utf8ToWide(buffer.data());
}

}  // namespace

std::wstring JoinPath(std::wstring_view directory, std::wstring_view name) {
    std::wstring relative(name);
    std::replace(relative.begin(), relative.end(), L'\\', L'/');
    std::wstring joined;
    // Backslashes are converted before the absolute check, so a name "\x" counts as absolute and
    // replaces directory; directory itself is not converted.
    if (relative.starts_with(L'/') || directory.empty()) {
        joined = relative;
    } else if (relative.empty()) {
        joined = directory;
    } else {
        joined = directory;
        if (!joined.ends_with(L'/')) joined += L'/';
        joined += relative;
    }
    return NormalizePath(joined);
}

PathParts SplitPathParts(std::wstring_view path) {
    PathParts parts;
    if (path.empty()) return parts;
    std::wstring text(path);
    std::replace(text.begin(), text.end(), L'\\', L'/');
    std::size_t slash = text.rfind(L'/');
    std::wstring_view view = text;
    std::wstring_view last = view;
    if (slash != std::wstring::npos) {
        // The directory keeps its trailing "/": "a\b\c.txt" gives directory "a/b/", name "c" and
        // extension "txt".
        parts.directory = text.substr(0, slash + 1);
        last = view.substr(slash + 1);
    }
    std::size_t dot = last.rfind(L'.');
    // rfind takes only the last dot, so "x.tar.gz" gives name "x.tar" and extension "gz", and "a."
    // gives an empty extension. A dot at position 0, as in ".profile", leaves the whole component
    // as the name.
    if (last == L"." || last == L".." || dot == std::wstring_view::npos || dot == 0) {
        parts.name = last;
    } else {
        parts.name = last.substr(0, dot);
        parts.extension = last.substr(dot + 1);
    }
    // With no "/" in the path the directory is empty, and the folder becomes the current directory
    // itself.
    std::wstring folder = parts.directory.starts_with(L'/')
                              ? parts.directory
                              : CurrentDirectory() + L"/" + parts.directory;
    parts.folder = NormalizePath(folder);
    if (!parts.folder.ends_with(L'/')) parts.folder += L'/';
    return parts;
}

std::shared_ptr<UniqueFd> PathUtility::Find(LONG handle) {
    std::lock_guard lock(m_mutex);
    auto found = m_files.find(handle);
    return found != m_files.end() ? found->second : nullptr;
}

HRESULT PathUtility::OpenFile(BSTR path, LONG /*flags*/, LONG* handle) {
    if (handle == nullptr) return E_POINTER;
    *handle = 0;
    if (SysStringLen(path) == 0) return E_INVALIDARG;
    try {
        // The descriptor is held through a shared_ptr, so a read that copied it out through Find
        // keeps it alive after CloseFile erases the entry.
        auto fd = std::make_shared<UniqueFd>();
        HRESULT hr = OpenRegularFile(BstrView(path), fd.get(), nullptr);
        if (FAILED(hr)) return hr;
        std::lock_guard lock(m_mutex);
        // Handles are never reused. Once m_lastHandle reaches the LONG maximum, every later open
        // fails even if earlier handles were closed, and the file just opened is released with fd.
        if (m_lastHandle == std::numeric_limits<LONG>::max()) {
            return HRESULT_FROM_WIN32(4);  // ERROR_TOO_MANY_OPEN_FILES
        }
        // The entry is inserted before the counter is bumped, so an emplace that throws leaves
        // m_lastHandle unchanged and *handle at 0.
        m_files.emplace(m_lastHandle + 1, std::move(fd));
        *handle = ++m_lastHandle;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT PathUtility::CloseFile(LONG handle) {
    std::shared_ptr<UniqueFd> file;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_files.find(handle);
        if (found == m_files.end()) return E_HANDLE;
        // Moving the pointer out lets its last reference drop after the lock is released rather
        // than under it.
        file = std::move(found->second);
        m_files.erase(found);
    }
    // A read still running on another thread keeps the descriptor until it returns.
    return S_OK;
}

HRESULT PathUtility::ReadBytes(LONG handle, BYTE* destination, ULONG count, ULONG* bytesRead) {
    if (bytesRead == nullptr) return E_POINTER;
    *bytesRead = 0;
    if (destination == nullptr && count != 0) return E_POINTER;
    std::shared_ptr<UniqueFd> file;
    try {
        file = Find(handle);
    } catch (...) {
        return E_FAIL;
    }
    if (!file) return E_HANDLE;
    ULONG total = 0;
    while (total < count) {
        // Each read asks for at most 1 GiB, which keeps the request well inside ssize_t. A short
        // read simply loops, and EINTR retries the same chunk.
        std::size_t chunk = std::min<std::size_t>(count - total, 1u << 30);
        ssize_t got = read(file->Get(), destination + total, chunk);
        if (got < 0 && errno == EINTR) continue;
        // An error after a partial read still returns the error with *bytesRead at 0, even though
        // destination may already hold some bytes.
        if (got < 0) return HresultFromErrno(errno);
        // End of file ends the loop with S_OK and the count read so far.
        if (got == 0) break;
        total += static_cast<ULONG>(got);
    }
    *bytesRead = total;
    return S_OK;
}

HRESULT PathUtility::GetSize(LONG handle, ULONG* size) {
    if (size == nullptr) return E_POINTER;
    *size = 0;
    std::shared_ptr<UniqueFd> file;
    try {
        file = Find(handle);
    } catch (...) {
        return E_FAIL;
    }
    if (!file) return E_HANDLE;
    struct stat info {};
    if (fstat(file->Get(), &info) != 0) return HresultFromErrno(errno);
    // Only sizes above the ULONG maximum fail, so a size of exactly the maximum still fits.
    if (info.st_size > static_cast<off_t>(std::numeric_limits<ULONG>::max())) {
        return kFileTooLargeResult;
    }
    *size = static_cast<ULONG>(info.st_size);
    return S_OK;
}

HRESULT PathUtility::BuildPath(BSTR directory, BSTR name, BSTR* path) {
    if (path == nullptr) return E_POINTER;
    *path = nullptr;
    try {
        return StoreBstr(JoinPath(BstrView(directory), BstrView(name)), path);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT PathUtility::SplitPath(BSTR path, BSTR* folder, BSTR* directory, BSTR* name,
                               BSTR* extension) {
    BSTR* outputs[] = {folder, directory, name, extension};
    for (BSTR* out : outputs) {
        if (out != nullptr) *out = nullptr;
    }
    try {
        PathParts parts = SplitPathParts(BstrView(path));
        const std::wstring* values[] = {&parts.folder, &parts.directory, &parts.name,
                                        &parts.extension};
        for (std::size_t i = 0; i < 4; ++i) {
            if (outputs[i] == nullptr) continue;
            // A failed store is turned into bad_alloc so that the handler below frees the strings
            // already stored and nulls every output.
            if (FAILED(StoreBstr(*values[i], outputs[i]))) throw std::bad_alloc();
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        for (BSTR* out : outputs) {
            if (out != nullptr) {
                // Outputs not yet reached are still null from the first loop, and SysFreeString
                // accepts null.
                SysFreeString(*out);
                *out = nullptr;
            }
        }
        return E_OUTOFMEMORY;
    }
}

HRESULT PathUtility::Prepare(BSTR name) {
    if (SysStringLen(name) == 0) return E_INVALIDARG;
    try {
        std::wstring path;
        // The resolved path is thrown away; only whether the file could be opened matters.
        return FindLocalFile(BstrView(name), &path);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue::components
