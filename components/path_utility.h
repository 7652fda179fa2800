// "Tervane.FileSystemObjMng": POSIX paths and read-only files behind small handles.
//
// Paths: names recorded in snapshot descriptions may carry "\" separators; BuildPath and
// SplitPath take "\" as "/" where stated. Handles are numbers from 1 upwards, per object, never
// reused by the same object; every open file is closed when the object goes. Any thread may
// call; reads through one handle share its position.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "components/component_support.h"
#include "components/file_components.h"
#include "platform/com/object.h"

namespace snapvue::components {

// The parts of a path, as SplitPath gives them.
struct PathParts {
    std::wstring folder;
    std::wstring directory;
    std::wstring name;
    std::wstring extension;
};

// Joins directory and name: "\" in name becomes "/"; an absolute name is taken alone; an empty
// side gives the other; the result is lexically normalised ("." segments, "x/.." pairs and
// repeated "/" are removed; a trailing "/" stays).
std::wstring JoinPath(std::wstring_view directory, std::wstring_view name);

// Splits path ("\" counts as "/"): directory = everything up to and including the last "/"
// (empty without one); folder = that directory made absolute against the current directory,
// ending with "/" (empty for an empty path); name = the last component without its extension;
// extension = the text after the last "." of the last component, without the dot, empty when
// the component has no dot or only a leading one (".profile") or is "." or "..".
PathParts SplitPathParts(std::wstring_view path);

class PathUtility : public ComBase<IPathUtility, IFilePreparer> {
public:
    // Opens an existing regular file read-only. flags are accepted and ignored: every open is
    // a shared read-only open (the product passes 42). Null handle: E_POINTER. Null or empty
    // path: E_INVALIDARG. A missing file: HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) (or
    // ERROR_PATH_NOT_FOUND); a directory, device or unreadable file:
    // HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED). *handle is 0 on any failure.
    HRESULT STDMETHODCALLTYPE OpenFile(BSTR path, LONG flags, LONG* handle) override;
    // E_HANDLE for a handle this object did not give or already closed.
    HRESULT STDMETHODCALLTYPE CloseFile(LONG handle) override;
    // Reads up to count bytes from the current position, fewer only at the end of the file
    // (S_OK with 0 bytes there). E_POINTER for a null bytesRead, or a null destination with a
    // non-zero count; E_HANDLE for an unknown handle; a read error as HresultFromErrno.
    // *bytesRead (when not null) is 0 on failure.
    HRESULT STDMETHODCALLTYPE ReadBytes(LONG handle, BYTE* destination, ULONG count,
                                        ULONG* bytesRead) override;
    // The file's current size. E_POINTER, E_HANDLE; HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)
    // for 4 GiB or more. *size is 0 on failure.
    HRESULT STDMETHODCALLTYPE GetSize(LONG handle, ULONG* size) override;
    // JoinPath(directory, name); null strings count as empty. E_POINTER for a null path,
    // E_OUTOFMEMORY (*path null then).
    HRESULT STDMETHODCALLTYPE BuildPath(BSTR directory, BSTR name, BSTR* path) override;
    // SplitPathParts(path) into the outputs that are not null; a null path counts as empty
    // (every output empty). S_OK, or E_OUTOFMEMORY with every given output null.
    HRESULT STDMETHODCALLTYPE SplitPath(BSTR path, BSTR* folder, BSTR* directory, BSTR* name,
                                        BSTR* extension) override;
    // S_OK when name (a path, or a file: URL as the downloader takes it) is an existing,
    // readable regular file. Null or empty name: E_INVALIDARG; other failures as OpenFile, and
    // INET_E_DOWNLOAD_FAILURE for a URL of another scheme.
    HRESULT STDMETHODCALLTYPE Prepare(BSTR name) override;

private:
    std::shared_ptr<UniqueFd> Find(LONG handle);

    std::mutex m_mutex;
    std::map<LONG, std::shared_ptr<UniqueFd>> m_files;
    LONG m_lastHandle = 0;
};

}  // namespace snapvue::components
