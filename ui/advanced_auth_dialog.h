// The advanced authentication dialog: a small browser in which the user logs in to a site, so
// that the browser holds the site's login state when snapshots are shown. It opens at the
// address last used ("SnapShot", "AuthenticationUrl"), else at the host's start address for web
// testing (then stored as the address last used), else, with a blank address, at
// "AuthInitUrl". Go stores and opens the typed address; Close ends the dialog; Help shows its
// topic. The options object is the host's ("TestOptions").
#pragma once

#include <string>
#include <vector>

#include "platform/browser/exdisp.h"
#include "platform/user/dialog.h"
#include "snapvue/reg_object_interfaces.h"

namespace snapvue {

inline constexpr const wchar_t* kOptionsSection = L"SnapShot";
inline constexpr const wchar_t* kStartAddressSection = L"addin manager\\web\\startup settings\\url";
inline constexpr const wchar_t* kStartAddressName = L"_default";

// Reads and writes values of the host's options object as the control and the dialog do.
HRESULT ReadOption(ISettingsProvider* options, const wchar_t* section, const wchar_t* name,
                   VARIANT* value);
HRESULT WriteOption(ISettingsProvider* options, const wchar_t* section, const wchar_t* name,
                    const std::wstring& value);

// Null or white space only.
bool IsBlank(const VARIANT& value);
bool IsBlank(const std::wstring& text);

// The dialog answers the registered message "WM_ATLGETCONTROL" with its browser's IUnknown (no
// reference added; null without a browser).
// Runs the dialog modally (owner disabled meanwhile) and returns the id of the button that
// ended it, or -1 when it cannot be made.
INT_PTR ShowAdvancedAuthentication(HWND owner, ISettingsProvider* options);

// What a shown dialog has asked its browser to open, in order (for the container and tests).
// Empty for a window that is not an advanced authentication dialog.
std::vector<std::wstring> AdvancedAuthenticationNavigations(HWND dialog);

}  // namespace snapvue
