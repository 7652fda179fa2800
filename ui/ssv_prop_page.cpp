/*
 * Implements the viewer options page on top of PropertyPageBase. OnInitDialog reads four on/off
 * properties and the script mode from the first object answering ISupplyProps, then sets the boxes
 * and the script list. OnCommand marks the page dirty on any of those edits, and Apply writes
 * every value back to each supplying object. The Java and ActiveX boxes also decide whether the
 * viewing-only note shows.
 */
#include "ui/ssv_prop_page.h"

#include "host/help.h"
#include "platform/com/variant.h"
#include "platform/win/module.h"
#include "snapvue/snapshot_viewer_interfaces.h"

namespace snapvue {
namespace {

// The combo's positions 0 to 2 are the stored webAutoRunScripts values, so the list order must
// follow these strings.
constexpr UINT kScriptModeStrings[] = {131, 132, 133};  // Always, Automatic, Never
constexpr LONG kDefaultScriptMode = 1;

// Only VT_BOOL and VT_I4 values can read as on; a value of any other type counts as off.
bool NonZero(const VARIANT& value) {
    switch (value.vt) {
        case VT_BOOL:
            return value.boolVal != VARIANT_FALSE;
        case VT_I4:
            return value.lVal != 0;
        default:
            return false;
    }
}

}  // namespace

SSVPropPage::SSVPropPage() : PropertyPageBase({L"SSVPROPPAGE", 106, 106, 108, SIZE{360, 220}}) {}

void SSVPropPage::OnInitDialog() {
    HWND dialog = Window();
    WPARAM boxes[4] = {BST_INDETERMINATE, BST_INDETERMINATE, BST_INDETERMINATE, BST_INDETERMINATE};
    const int boxIds[4] = {kLoadImagesBox, kLoadJavaBox, kLoadActiveXBox, kWorkOfflineBox};
    const SSVProps props[4] = {webLoadImages, webJavaApplets, webActiveXControls, webOffLine};
    LONG scripts = kDefaultScriptMode;
    for (const ComPtr<IUnknown>& object : Objects()) {
        ComPtr<ISupplyProps> supplier;
        if (FAILED(object->QueryInterface(IID_ISupplyProps,
                                          reinterpret_cast<void**>(supplier.GetAddressOf())))) {
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            Variant value;
            if (SUCCEEDED(supplier->GetPropSV(props[i], &value))) {
                // A property that cannot be read leaves its box indeterminate.
                boxes[i] = NonZero(value) ? BST_CHECKED : BST_UNCHECKED;
            }
        }
        Variant mode;
        if (SUCCEEDED(supplier->GetPropSV(webAutoRunScripts, &mode)) && mode.vt == VT_I4) {
            scripts = mode.lVal;
        }
        break;  // later objects are not read
    }
    for (int i = 0; i < 4; ++i) CheckDlgButton(dialog, boxIds[i], static_cast<UINT>(boxes[i]));
    // This runs after the boxes are set because the note depends on them; an indeterminate box
    // does not count as checked.
    UpdateNote();
    // The list is cleared first so that a repeated initialization does not list the modes twice.
    SendDlgItemMessageW(dialog, kRunScriptsList, CB_RESETCONTENT, 0, 0);
    for (UINT id : kScriptModeStrings) {
        std::wstring text = LoadResourceString(ThisModule(), id);
        SendDlgItemMessageW(dialog, kRunScriptsList, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(text.c_str()));
    }
    // An out-of-range mode falls back to Automatic, so a stored 7 selects position 1.
    if (scripts < 0 || scripts > 2) scripts = kDefaultScriptMode;
    SendDlgItemMessageW(dialog, kRunScriptsList, CB_SETCURSEL, static_cast<WPARAM>(scripts), 0);
}

void SSVPropPage::UpdateNote() {
    HWND dialog = Window();
    bool shown = IsDlgButtonChecked(dialog, kLoadJavaBox) == BST_CHECKED ||
                 IsDlgButtonChecked(dialog, kLoadActiveXBox) == BST_CHECKED;
    ShowWindow(GetDlgItem(dialog, kViewingOnlyNote), shown ? SW_SHOW : SW_HIDE);
}

void SSVPropPage::OnCommand(int id, WORD code) {
    if (code == BN_CLICKED && (id == kLoadImagesBox || id == kLoadJavaBox ||
                               id == kLoadActiveXBox || id == kWorkOfflineBox)) {
        SetDirty(true);
        // Only the Java and ActiveX boxes affect the note, so the other boxes skip the update.
        if (id == kLoadJavaBox || id == kLoadActiveXBox) UpdateNote();
    } else if (code == CBN_SELCHANGE && id == kRunScriptsList) {
        SetDirty(true);
    }
}

HRESULT SSVPropPage::Apply() {
    HWND dialog = Window();
    if (dialog == nullptr) return S_OK;  // never shown: nothing was edited
    auto checked = [dialog](int id) {
        return Variant(IsDlgButtonChecked(dialog, id) == BST_CHECKED);
    };
    // CB_ERR means no mode is selected, and then the stored script mode is left as it is.
    LRESULT selection = SendDlgItemMessageW(dialog, kRunScriptsList, CB_GETCURSEL, 0, 0);
    for (const ComPtr<IUnknown>& object : Objects()) {
        ComPtr<ISupplyProps> supplier;
        if (FAILED(object->QueryInterface(IID_ISupplyProps,
                                          reinterpret_cast<void**>(supplier.GetAddressOf())))) {
            continue;
        }
        // Failures of the individual writes are ignored, and the page is marked clean regardless.
        supplier->SetPropSV(webActiveXControls, checked(kLoadActiveXBox));
        supplier->SetPropSV(webJavaApplets, checked(kLoadJavaBox));
        supplier->SetPropSV(webLoadImages, checked(kLoadImagesBox));
        supplier->SetPropSV(webOffLine, checked(kWorkOfflineBox));
        if (selection != CB_ERR) {
            supplier->SetPropSV(webAutoRunScripts, Variant(static_cast<LONG>(selection)));
        }
    }
    SetDirty(false);
    return S_OK;
}

HRESULT SSVPropPage::Help(LPCOLESTR) {
    ShowHelp(nullptr, L"Options_-_ShotPane_tab.htm", nullptr);
    return S_OK;
}

}  // namespace snapvue
