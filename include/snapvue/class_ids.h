// The product's class identities and ProgIDs (ours, fixed), as the class table of the module and
// its registration use them.
#pragma once

#include "platform/base/guid.h"

inline constexpr CLSID CLSID_SnapshotViewer = {
    0x7C1B0202, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x22}};

inline constexpr const wchar_t* kSnapshotViewerProgId = L"Tervane.SnapshotViewer.1";
inline constexpr const wchar_t* kSnapshotViewerVersionIndependentProgId = L"Tervane.SnapshotViewer";
inline constexpr const wchar_t* kSnapshotViewerDescription = L"SnapshotViewer";

inline constexpr CLSID CLSID_MLFPHandler = {
    0x7C1B0201, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x21}};

inline constexpr const wchar_t* kMLFPHandlerProgId = L"Tervane.MLFPHandler.1";
inline constexpr const wchar_t* kMLFPHandlerVersionIndependentProgId = L"Tervane.MLFPHandler";
inline constexpr const wchar_t* kMLFPHandlerDescription = L"MLFPHandler Class";

// The module's file name as built; it is registered by its bare name.
inline constexpr const wchar_t* kProductModuleFileName = L"snapvue.so";

inline constexpr CLSID CLSID_RegObject = {
    0x7C1B0209, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x29}};

// The settings object's ProgID keys carry the product's name; the values under its CLSID key
// keep the family's older names, and both are registered so.
inline constexpr const wchar_t* kRegObjectProgId = L"Snapvue.RegObject.1";
inline constexpr const wchar_t* kRegObjectVersionIndependentProgId = L"Snapvue.RegObject";
inline constexpr const wchar_t* kRegObjectClsidProgId = L"Tervane.RegObject.1";
inline constexpr const wchar_t* kRegObjectClsidVersionIndependentProgId = L"Tervane.RegObject";
inline constexpr const wchar_t* kRegObjectDescription = L"RegObject Class";

// The library identifier of the module's type library (SnapvueTypes 1.0).
inline constexpr GUID LIBID_SnapvueTypes = {
    0x7C1B0200, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x20}};

// The other classes of the family this module registers: their identities are fixed so that
// their registry scripts and the type library can name them.
inline constexpr CLSID CLSID_SSVHtmlEvents = {
    0x7C1B0203, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x23}};
inline constexpr CLSID CLSID_SSVPropPage = {
    0x7C1B0204, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x24}};
inline constexpr CLSID CLSID_SecurityManager = {
    0x7C1B0205, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x25}};
inline constexpr CLSID CLSID_UserPwdPP = {
    0x7C1B0206, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x26}};
inline constexpr CLSID CLSID_TestSettingsSpecifier = {
    0x7C1B0207, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x27}};
inline constexpr CLSID CLSID_AuthenticationInfo = {
    0x7C1B0208, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x28}};

// The library the authentication control's registration names (not this module's own).
inline constexpr GUID LIBID_AuthenticationInfoTypes = {
    0x7C1B020A, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x2A}};

// The type library's version and locale.
inline constexpr WORD kSnapvueTypesMajor = 1;
inline constexpr WORD kSnapvueTypesMinor = 0;
inline constexpr LCID kSnapvueTypesLcid = 0x409;
