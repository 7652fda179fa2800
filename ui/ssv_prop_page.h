// SSVPropPage: the viewer's options page. It shows, from the first of its objects that supplies
// properties (ISupplyProps), whether images, Java applets and ActiveX controls load, whether the
// viewer works offline (a hidden box) and when scripts run; Apply writes them to every object
// that supplies properties. Boxes stay indeterminate when no object supplies them.
#pragma once

#include "ui/property_page_base.h"

namespace snapvue {

// The page's controls.
inline constexpr int kLoadImagesBox = 201;
inline constexpr int kLoadJavaBox = 202;
inline constexpr int kLoadActiveXBox = 203;
inline constexpr int kRunScriptsBox = 204;
inline constexpr int kWorkOfflineBox = 205;
inline constexpr int kRunScriptsList = 214;
inline constexpr int kViewingOnlyNote = 219;

class SSVPropPage final : public PropertyPageBase {
public:
    SSVPropPage();

    // Writes the boxes (checked: true; unchecked or indeterminate: false) and the selected
    // script mode to every object that supplies properties; the page is clean. Always S_OK.
    HRESULT STDMETHODCALLTYPE Apply() override;
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR pszHelpDir) override;

private:
    void OnInitDialog() override;
    void OnCommand(int id, WORD code) override;
    void UpdateNote();
};

}  // namespace snapvue
