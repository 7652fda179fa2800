// The viewer's numbered properties (SetProp/GetProp, SetPropSV/GetPropSV) and the ambient
// download-control flags they map to.
#pragma once

#include "platform/browser/exdisp.h"

enum SSVProps : LONG {
    webOffLine = 0,
    webLoadImages = 1,
    webScripts = 2,
    webJavaApplets = 3,
    webActiveXControls = 4,
    UserName = 5,
    Password = 6,
    PersistUserPassowrd = 7,
    DisableExtraFunctionality = 8,
    webAutoRunScripts = 9,
};

namespace snapvue {

// Images on, Java off, ActiveX off, scripts on, online.
inline constexpr DWORD kInitialDownloadControl = 0x710;

// When scripts run (webAutoRunScripts, "AutoScriptsRun").
enum AutoScriptsRunMode : LONG {
    kAutoScriptsFollowFlag = -1,  // follows webScripts
    kAutoScriptsAlways = 0,
    kAutoScriptsForStaticSave = 1,  // only snapshots whose description says "StaticSave"
    kAutoScriptsNever = 2,
};

// The viewer's mouse-hook state ("UseMouseHooking").
enum MouseHookMode : LONG {
    kMouseHookInitial = 0,
    kMouseHookRequested = 1,
    kMouseHookOff = 2,
    kMouseHookInstalled = 3,
    kMouseHookRemoved = 4,
};

}  // namespace snapvue
