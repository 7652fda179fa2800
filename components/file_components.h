// The interfaces of the outside file components of the product family, as the viewer and the
// protocol handler call them. The components module (this folder) implements them; they are
// created by ProgID through the registry. Strings cross as BSTR; every operation returns an
// HRESULT. What each operation answers to bad input (null pointers, unknown handles, missing
// files) is written down with its implementation: components/profile_reader.h,
// path_utility.h, file_mapper.h and downloader.h.
#pragma once

#include "platform/com/unknown.h"

inline constexpr const wchar_t* kProfileReaderProgId = L"Tervane.VirtualPrivateProfileFunc";
inline constexpr const wchar_t* kPathUtilityProgId = L"Tervane.FileSystemObjMng";
inline constexpr const wchar_t* kFileMapperProgId = L"Tervane.SnapshotFilesMgrWrapper";
inline constexpr const wchar_t* kDownloaderProviderProgId = L"Tervane.DownloaderEncapsulatorEx";

// Reads profile ("inf") files: bracketed sections of key=value lines.
struct IProfileReader : IUnknown {
    // The integer value of key in section of file; a failure code when absent (*value is then
    // left as the caller preset it).
    virtual HRESULT STDMETHODCALLTYPE ReadInt(BSTR key, BSTR section, BSTR file, LONG* value) = 0;
    // The string value; a failure code or an empty string when absent.
    virtual HRESULT STDMETHODCALLTYPE ReadString(BSTR key, BSTR section, BSTR file,
                                                 BSTR* value) = 0;
};
SNAPVUE_INTERFACE_ID(IProfileReader, IUnknown,
                     {0x7C1B0001, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x01}})

// Paths and files.
struct IPathUtility : IUnknown {
    // Opens a file for reading: a non-zero handle, or a failure code.
    virtual HRESULT STDMETHODCALLTYPE OpenFile(BSTR path, LONG flags, LONG* handle) = 0;
    virtual HRESULT STDMETHODCALLTYPE CloseFile(LONG handle) = 0;
    // Reads up to count bytes from the current position.
    virtual HRESULT STDMETHODCALLTYPE ReadBytes(LONG handle, BYTE* destination, ULONG count,
                                                ULONG* bytesRead) = 0;
    // The whole size of the file in bytes.
    virtual HRESULT STDMETHODCALLTYPE GetSize(LONG handle, ULONG* size) = 0;
    // Joins a directory and a file name into a full path.
    virtual HRESULT STDMETHODCALLTYPE BuildPath(BSTR directory, BSTR name, BSTR* path) = 0;
    // Any out argument may be null: the folder that holds the file, the directory part (empty
    // when the path has none), the name without directory and extension, the extension without
    // its dot.
    virtual HRESULT STDMETHODCALLTYPE SplitPath(BSTR path, BSTR* folder, BSTR* directory,
                                                BSTR* name, BSTR* extension) = 0;
};
SNAPVUE_INTERFACE_ID(IPathUtility, IUnknown,
                     {0x7C1B0002, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x02}})

// The second interface of the path utility object.
struct IFilePreparer : IUnknown {
    // A failure code means that the file cannot be had.
    virtual HRESULT STDMETHODCALLTYPE Prepare(BSTR name) = 0;
};
SNAPVUE_INTERFACE_ID(IFilePreparer, IUnknown,
                     {0x7C1B0003, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x03}})

// Maps a snapshot file name to the file that really holds it.
struct IFileMapper : IUnknown {
    // The path of the file that really holds path, or an empty string to keep path.
    virtual HRESULT STDMETHODCALLTYPE MapFile(BSTR path, BSTR* mapped) = 0;
};
SNAPVUE_INTERFACE_ID(IFileMapper, IUnknown,
                     {0x7C1B0004, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x04}})

// Fetches a named resource into a local file.
struct IDownloader : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Download(BSTR name, BSTR* path) = 0;
};
SNAPVUE_INTERFACE_ID(IDownloader, IUnknown,
                     {0x7C1B0005, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x05}})

// Gives a downloader; callers ask the result for IDownloader.
struct IDownloaderProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDownloader(IUnknown** downloader) = 0;
};
SNAPVUE_INTERFACE_ID(IDownloaderProvider, IUnknown,
                     {0x7C1B0006, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x06}})
