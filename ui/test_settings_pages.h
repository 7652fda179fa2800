// TestSettingsSpecifier: names the user name and password page (UserPwdPP) for a host that
// shows the test settings.
#pragma once

#include "platform/com/object.h"
#include "platform/user/property_page.h"

namespace snapvue {

class TestSettingsSpecifier final : public ComBase<ISpecifyPropertyPages> {
public:
    // One page, CLSID_UserPwdPP (pElems from CoTaskMemAlloc). E_POINTER for null, E_OUTOFMEMORY.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;
};

}  // namespace snapvue
