// AuthenticationInfo: the composite control that edits the user name and password kept in the
// host's options object ("TestOptions", asked of the control's container through its site's
// IOleItemContainer). Its window is a dialog with the user name edit (130), the password edit
// (131), their labels (236, 237) and the Advanced button (220), which opens the advanced
// authentication dialog. Every change notification of either edit fires
// _IAuthenticationInfoEvents::OnAuthenticationInfoChanged on the connected sinks.
// Apartment-threaded.
#pragma once

#include <memory>

#include "platform/browser/exdisp.h"
#include "platform/com/connection_point.h"
#include "platform/com/dual_interface.h"
#include "platform/user/dialog.h"
#include "snapvue/authentication_interfaces.h"
#include "snapvue/reg_object_interfaces.h"

namespace snapvue {

inline constexpr int kAuthUserNameEdit = 130;
inline constexpr int kAuthPasswordEdit = 131;
inline constexpr int kAuthUserNameLabel = 236;
inline constexpr int kAuthPasswordLabel = 237;
inline constexpr int kAuthAdvancedButton = 220;
inline constexpr const wchar_t* kOptionsObjectName = L"TestOptions";

class AuthenticationInfo final : public ComBase<DualInterface<IAuthenticationInfo2>, IOleObject,
                                                IOleWindow, IConnectionPointContainer> {
public:
    // Throws std::bad_alloc.
    AuthenticationInfo();
    ~AuthenticationInfo() override;

    // ---- IAuthenticationInfo / IAuthenticationInfo2 ------------------------------------------
    // E_FAIL without a window or an options object; a failed read's code (edits unchanged).
    HRESULT STDMETHODCALLTYPE GetText() override;
    // E_POINTER for null outputs; E_FAIL without a window. Stores only with an options object.
    HRESULT STDMETHODCALLTYPE SetText(BSTR* bstrUsername, BSTR* bstrPasswd) override;
    HRESULT STDMETHODCALLTYPE ChangeReadOnly(BOOL bReadOnly) override;

    // ---- IOleObject --------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) override;
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) override;
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    // Destroys the window.
    HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) override;
    // OLEIVERB_INPLACEACTIVATE, OLEIVERB_SHOW, OLEIVERB_PRIMARY: creates the window in
    // hwndParent (once; the options object is looked up again afterwards) and moves it to
    // lprcPosRect. E_FAIL when the window cannot be made; OLEOBJ_S_INVALIDVERB for others.
    HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite,
                                     LONG lindex, HWND hwndParent, LPCRECT lprcPosRect) override;
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }

    // ---- IOleWindow --------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return S_OK; }

    // ---- IConnectionPointContainer: _IAuthenticationInfoEvents -------------------------------
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    HWND Window() const { return m_window; }

private:
    static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    ISettingsProvider* Options();
    void OnCommand(int id, WORD code);

    ComPtr<IOleClientSite> m_site;
    ComPtr<ISettingsProvider> m_options;
    std::unique_ptr<ConnectionPointSet> m_points;
    HWND m_window = nullptr;
};

}  // namespace snapvue
