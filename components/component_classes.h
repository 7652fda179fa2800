// The classes of the components module: their CLSIDs (ours, fixed), ProgIDs and descriptions,
// as the module registers them and as tests find them.
#pragma once

#include "components/file_components.h"
#include "platform/base/guid.h"

// Reads profile files (IProfileReader).
inline constexpr CLSID CLSID_VirtualPrivateProfileFunc = {
    0x7C1B0101, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x11}};
// Paths and files (IPathUtility, IFilePreparer).
inline constexpr CLSID CLSID_FileSystemObjMng = {
    0x7C1B0102, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x12}};
// Maps snapshot file names (IFileMapper).
inline constexpr CLSID CLSID_SnapshotFilesMgrWrapper = {
    0x7C1B0103, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x13}};
// Gives downloaders (IDownloaderProvider).
inline constexpr CLSID CLSID_DownloaderEncapsulatorEx = {
    0x7C1B0104, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x14}};

namespace snapvue::components {

// The file name under which the module is built and registered (InprocServer32).
inline constexpr const wchar_t* kModuleFileName = L"snapvue_components.so";

struct ComponentClass {
    const CLSID* clsid;
    const wchar_t* progId;
    const wchar_t* description;
};

inline constexpr ComponentClass kComponentClasses[] = {
    {&CLSID_VirtualPrivateProfileFunc, kProfileReaderProgId, L"Virtual private profile reader"},
    {&CLSID_FileSystemObjMng, kPathUtilityProgId, L"File system object manager"},
    {&CLSID_SnapshotFilesMgrWrapper, kFileMapperProgId, L"Snapshot files manager"},
    {&CLSID_DownloaderEncapsulatorEx, kDownloaderProviderProgId, L"Downloader provider"},
};

}  // namespace snapvue::components
