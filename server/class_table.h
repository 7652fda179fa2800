// The classes this module serves, in the order they are registered, each with the number of its
// registry script (resource "REGISTRY" #n, server/registry/<n>.rgs). The family's full order is
//   SnapshotViewer 102, MLFPHandler 103, SSVHtmlEvents 104, SSVPropPage 109,
//   SecurityManager 111, UserPwdPP 127, TestSettingsSpecifier 129, AuthenticationInfo 214,
//   RegObject 135;
// a class has an entry once its C++ class exists, at its place in that order. The tests check
// the registration of exactly the classes listed here.
#pragma once

#include "highlight/ssv_html_events.h"
#include "platform/com/class_factory.h"
#include "protocol/mlfp_handler.h"
#include "protocol/security_manager.h"
#include "snapvue/class_ids.h"
#include "ui/authentication_info.h"
#include "ui/ssv_prop_page.h"
#include "ui/test_settings_pages.h"
#include "ui/user_pwd_page.h"
#include "viewer/reg_object.h"
#include "viewer/snapshot_viewer.h"

namespace snapvue {

inline constexpr ClassTableEntry kServerClasses[] = {
    ClassEntry<SnapshotViewer>(CLSID_SnapshotViewer, 102),
    ClassEntry<MLFPHandler>(CLSID_MLFPHandler, 103),
    ClassEntry<SSVHtmlEvents>(CLSID_SSVHtmlEvents, 104),
    ClassEntry<SSVPropPage>(CLSID_SSVPropPage, 109),
    ClassEntry<SecurityManager>(CLSID_SecurityManager, 111),
    ClassEntry<UserPwdPP>(CLSID_UserPwdPP, 127),
    ClassEntry<TestSettingsSpecifier>(CLSID_TestSettingsSpecifier, 129),
    ClassEntry<AuthenticationInfo>(CLSID_AuthenticationInfo, 214),
    ClassEntry<RegObject>(CLSID_RegObject, 135),
};

}  // namespace snapvue
