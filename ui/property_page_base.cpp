/*
 * Implements the shared IPropertyPage behaviour. The frame sets the site and the objects, and
 * Activate builds the page's dialog, whose procedure binds it to the object and calls the
 * subclass's OnInitDialog. WM_COMMAND goes to the subclass's OnCommand, and Deactivate destroys
 * the dialog. The dirty flag answers IsPageDirty and, when it is set, notifies the site.
 */
#include "ui/property_page_base.h"

#include <new>

#include "platform/win/module.h"

namespace snapvue {

// Copies the text and a terminating null into task memory, which the receiver frees with
// CoTaskMemFree; an empty string gives a one-character buffer holding only the null.
LPOLESTR CoTaskMemString(const std::wstring& text) {
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (copy == nullptr) return nullptr;
    text.copy(copy, text.size());
    copy[text.size()] = L'\0';
    return copy;
}

PropertyPageBase::~PropertyPageBase() {
    if (m_window != nullptr && IsWindow(m_window)) DestroyWindow(m_window);
}

HRESULT PropertyPageBase::SetPageSite(IPropertyPageSite* pPageSite) {
    m_site = pPageSite;
    return S_OK;
}

HRESULT PropertyPageBase::Activate(HWND hWndParent, LPCRECT pRect, BOOL) {
    // A second Activate without a Deactivate in between is refused.
    if (m_window != nullptr) return E_UNEXPECTED;
    // WM_INITDIALOG sets m_window and runs OnInitDialog inside this call, so the page is filled
    // before it is moved.
    HWND window = CreateDialogParamW(ThisModule(), m_texts.dialog, hWndParent, &DialogProc,
                                     reinterpret_cast<LPARAM>(this));
    if (window == nullptr) return E_FAIL;
    if (pRect != nullptr) Move(pRect);
    return S_OK;
}

HRESULT PropertyPageBase::Deactivate() {
    if (m_window != nullptr && IsWindow(m_window)) DestroyWindow(m_window);
    m_window = nullptr;
    return S_OK;
}

HRESULT PropertyPageBase::GetPageInfo(PROPPAGEINFO* pPageInfo) {
    if (pPageInfo == nullptr) return E_POINTER;
    HINSTANCE module = ThisModule();
    try {
        PROPPAGEINFO info{};
        info.cb = sizeof info;
        info.size = m_texts.size;
        info.pszTitle = CoTaskMemString(LoadResourceString(module, TitleString()));
        info.pszDocString = CoTaskMemString(LoadResourceString(module, m_texts.description));
        info.pszHelpFile = CoTaskMemString(LoadResourceString(module, m_texts.helpFile));
        // If any string is missing, the others are freed (CoTaskMemFree accepts null) so nothing
        // leaks; on success the caller owns all three.
        if (info.pszTitle == nullptr || info.pszDocString == nullptr ||
            info.pszHelpFile == nullptr) {
            CoTaskMemFree(info.pszTitle);
            CoTaskMemFree(info.pszDocString);
            CoTaskMemFree(info.pszHelpFile);
            return E_OUTOFMEMORY;
        }
        *pPageInfo = info;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT PropertyPageBase::SetObjects(ULONG cObjects, IUnknown** ppUnk) {
    if (cObjects > 0 && ppUnk == nullptr) return E_POINTER;
    try {
        // The list is built separately and moved in at the end, so a failure keeps the previous
        // objects; null entries are skipped.
        std::vector<ComPtr<IUnknown>> objects;
        for (ULONG i = 0; i < cObjects; ++i) {
            if (ppUnk[i] != nullptr) objects.emplace_back(ppUnk[i]);
        }
        m_objects = std::move(objects);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT PropertyPageBase::Show(UINT nCmdShow) {
    if (m_window == nullptr) return E_UNEXPECTED;
    ShowWindow(m_window, static_cast<int>(nCmdShow));
    return S_OK;
}

HRESULT PropertyPageBase::Move(LPCRECT pRect) {
    if (pRect == nullptr) return E_POINTER;
    if (m_window == nullptr) return E_UNEXPECTED;
    MoveWindow(m_window, pRect->left, pRect->top, pRect->right - pRect->left,
               pRect->bottom - pRect->top, TRUE);
    return S_OK;
}

HRESULT PropertyPageBase::IsPageDirty() {
    return m_dirty ? S_OK : S_FALSE;
}

void PropertyPageBase::SetDirty(bool dirty) {
    m_dirty = dirty;
    // Only a change to dirty is reported; marking the page clean sends nothing to the site.
    if (dirty && m_site) m_site->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
}

INT_PTR PropertyPageBase::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* page = reinterpret_cast<PropertyPageBase*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == WM_INITDIALOG) {
        page = reinterpret_cast<PropertyPageBase*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        page->m_window = dialog;
        page->OnInitDialog();
        return TRUE;
    }
    // Messages before WM_INITDIALOG have no page and get default handling.
    if (page == nullptr) return FALSE;
    if (message == WM_COMMAND) {
        page->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

}  // namespace snapvue
