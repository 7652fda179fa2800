// The product's class identities and ProgIDs (ours, fixed), as the class table of the module and
// its registration use them.
#pragma once

#include "platform/com/guid.h"

inline constexpr CLSID CLSID_MLFPHandler = {
    0x7C1B0201, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x21}};

inline constexpr const wchar_t* kMLFPHandlerProgId = L"Tervane.MLFPHandler.1";
inline constexpr const wchar_t* kMLFPHandlerVersionIndependentProgId = L"Tervane.MLFPHandler";
inline constexpr const wchar_t* kMLFPHandlerDescription = L"MLFPHandler Class";

// The module's file name as built; it is registered by its bare name.
inline constexpr const wchar_t* kProductModuleFileName = L"snapvue.so";
