// UserPwdPP: the page for the user name and password used on password-protected pages, kept in
// the viewer's settings object ("UserName", "Password"). When the host application is the
// sibling product "Orbel Stresser" the page has its own title and information text. The frame
// window that holds the page is titled with the test settings caption.
#pragma once

#include "snapvue/reg_object_interfaces.h"
#include "ui/property_page_base.h"

namespace snapvue {

inline constexpr int kUserNameEdit = 130;
inline constexpr int kPasswordEdit = 131;
inline constexpr int kUserPageInformation = 207;
inline constexpr const wchar_t* kStresserAppName = L"Orbel Stresser";

class UserPwdPP final : public PropertyPageBase {
public:
    UserPwdPP();

    // Also takes the settings object of the first object that gives one
    // (ISnapshotViewer5::GetRegObj) and asks it for the host application's name.
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG cObjects, IUnknown** ppUnk) override;
    // E_FAIL without a settings object; else both values are written (user name first) and the
    // page is clean: S_OK.
    HRESULT STDMETHODCALLTYPE Apply() override;
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR pszHelpDir) override;

    bool ForStresser() const { return m_stresser; }

private:
    UINT TitleString() const override { return m_stresser ? 129 : 124; }
    void OnInitDialog() override;
    void OnCommand(int id, WORD code) override;
    void TakeSettingsObject();

    ComPtr<IRegObject> m_settings;
    bool m_stresser = false;
    bool m_filled = false;
};

}  // namespace snapvue
