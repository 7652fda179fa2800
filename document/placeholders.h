// Placeholders for applets and ActiveX objects the viewer's settings keep from running: each
// such element becomes an IMG named "TERVANE_FICTION_OBJ" of the element's size and spacing,
// showing one of the module's own pictures. Also the two things done to every browser or frame
// when its navigation completes (a script-error handler on its window and one reload of pages
// with Java applets), and the module's blank page.
#pragma once

#include <set>
#include <string>

#include "document/document_host.h"

namespace snapvue {

// The name placeholders carry; highlighting and picking recognise them by it.
inline constexpr wchar_t kPlaceholderName[] = L"TERVANE_FICTION_OBJ";
// The module's resources (type HTML).
inline constexpr wchar_t kAppletPicture[] = L"APPLET_BG";
inline constexpr wchar_t kActiveXPicture[] = L"ACX_BG";
inline constexpr wchar_t kBlankPage[] = L"CLEAR";
// The picture used when no resource is named: a file of this name in the module's folder.
inline constexpr wchar_t kFallbackPicture[] = L"fennabkg.gif";

// The full path of the module that holds this code (at most 260 characters).
std::wstring ComponentModulePath();
// "res://" + ComponentModulePath() + "/" + name.
std::wstring ResourceUrl(const std::wstring& name);

// The placeholder's markup for element: its Width, Height (the rendered size when missing or
// empty), hspace and vspace, and the picture: the resource when resource is not null, else
// kFallbackPicture in the module's folder. E_POINTER for a null element or out; otherwise the
// failure of reading an attribute or the rendered size.
HRESULT BuildPlaceholderMarkup(IHTMLElement* element, const wchar_t* resource, std::wstring* out);
// Replaces every tag element of the document of browser (from the last to the first) by its
// placeholder. S_FALSE when browser has no document or no such element; E_FAIL when the
// elements cannot be listed or one of them could not be replaced (the others still are).
HRESULT ReplaceElementsByPlaceholder(IUnknown* browser, const wchar_t* tag,
                                     const wchar_t* resource);
// APPLET elements when flags forbid Java, OBJECT elements when they forbid ActiveX (running or
// downloading). S_OK, or the failure of the last replacement that failed.
HRESULT ReplaceEmbeddedObjects(IUnknown* browser, DWORD flags);
// Sets the window's onerror of the browser's document to a handler that swallows script
// errors. S_OK (also without a document), E_FAIL without a window, or the failing code.
HRESULT InstallErrorHandler(IUnknown* browser);

// Orders references by the objects they point at.
struct ComPtrLess {
    bool operator()(const ComPtr<IUnknown>& a, const ComPtr<IUnknown>& b) const {
        return a.Get() < b.Get();
    }
};

// The one reload of pages that hold a Java applet (the first load does not start them).
class JavaPageReloader {
public:
    // Reloads browser's page once when it holds a Java applet: an APPLET element, an element
    // whose codetype is "application/java", or one whose classid begins with "java:" (case
    // matters). The completion of that reload is recognised and leaves the page alone.
    // S_OK or E_FAIL.
    HRESULT ReloadJavaPages(IUnknown* browser);
    // At every navigation of the viewer.
    void Clear() { m_reloaded.clear(); }
    size_t Count() const { return m_reloaded.size(); }

private:
    std::set<ComPtr<IUnknown>, ComPtrLess> m_reloaded;  // identities
};

}  // namespace snapvue
