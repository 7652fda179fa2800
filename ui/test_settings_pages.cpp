/*
 * Reports CLSID_UserPwdPP as the single page to show.
 */
#include "ui/test_settings_pages.h"

#include "snapvue/class_ids.h"

namespace snapvue {

HRESULT TestSettingsSpecifier::GetPages(CAUUID* pPages) {
    return GetSinglePage(CLSID_UserPwdPP, pPages);
}

}  // namespace snapvue
