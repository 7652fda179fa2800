// The common part of the module's property pages: the page site, the objects the frame hands
// over, the page's dialog (created as a child of the frame's window on Activate), its title and
// help strings from the string table, and the dirty flag the frame hears of through
// IPropertyPageSite::OnStatusChange. A page class supplies its dialog, its reactions and Apply.
#pragma once

#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/user/dialog.h"
#include "platform/user/property_page.h"

namespace snapvue {

struct PageTexts {
    const wchar_t* dialog;  // the dialog template's resource name
    UINT title;
    UINT helpFile;
    UINT description;
    SIZE size;
};

class PropertyPageBase : public ComBase<IPropertyPage> {
public:
    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* pPageSite) override;
    // Creates the dialog (hidden) in hWndParent at pRect. E_FAIL when it cannot be made;
    // E_UNEXPECTED when already active.
    HRESULT STDMETHODCALLTYPE Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal) override;
    HRESULT STDMETHODCALLTYPE Deactivate() override;
    // Title, description and help file as CoTaskMemAlloc strings. E_POINTER.
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* pPageInfo) override;
    // Keeps the objects (an empty list releases them). E_POINTER for a null list with a count.
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG cObjects, IUnknown** ppUnk) override;
    HRESULT STDMETHODCALLTYPE Show(UINT nCmdShow) override;
    HRESULT STDMETHODCALLTYPE Move(LPCRECT pRect) override;
    // S_OK when dirty, S_FALSE when clean.
    HRESULT STDMETHODCALLTYPE IsPageDirty() override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }

    HWND Window() const { return m_window; }
    bool Dirty() const { return m_dirty; }

protected:
    explicit PropertyPageBase(const PageTexts& texts) : m_texts(texts) {}
    ~PropertyPageBase() override;

    virtual UINT TitleString() const { return m_texts.title; }
    virtual void OnInitDialog() = 0;
    virtual void OnCommand(int id, WORD code) = 0;

    // Marks the page dirty (and tells the site) or clean.
    void SetDirty(bool dirty);
    const std::vector<ComPtr<IUnknown>>& Objects() const { return m_objects; }

private:
    static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    PageTexts m_texts;
    ComPtr<IPropertyPageSite> m_site;
    std::vector<ComPtr<IUnknown>> m_objects;
    HWND m_window = nullptr;
    bool m_dirty = false;
};

// A copy of text allocated with CoTaskMemAlloc (null when memory runs out).
LPOLESTR CoTaskMemString(const std::wstring& text);

}  // namespace snapvue
