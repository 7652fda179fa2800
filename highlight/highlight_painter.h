// Marks page objects inside the shown documents: a frame of four absolutely positioned bars
// round an element (or along the visible area of a frame window) and one flash image centred
// on an element. The marks are ordinary markup of the document, so the browser draws, scrolls
// and clips them; they are found again only by their ids. One painter per viewer, used on the
// viewer's thread only.
#pragma once

#include <vector>

#include "highlight/highlight_geometry.h"
#include "include/snapvue/reg_object_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/mshtml/mshtml.h"
#include "platform/win/window.h"

namespace snapvue {

class HighlightPainter {
public:
    HighlightPainter() = default;
    HighlightPainter(const HighlightPainter&) = delete;
    HighlightPainter& operator=(const HighlightPainter&) = delete;

    // Keeps settings and reads the pen settings from it; E_FAIL for null.
    HRESULT SetSettingsSource(IRegObject* settings);
    // "PenColor", "PenColor2", "PenWidth", "MakeHighlight" (each kept when missing or not an
    // integer) and "HighlightZIndex" (100 when missing). Always S_OK.
    HRESULT ReloadSettings();

    // Adds element (or frameWindow when element is null) to the marks and draws all marks,
    // scrolling the new one into view. E_FAIL when the repaint window cannot be chosen from
    // frameHwnd or a mark cannot be drawn. S_OK without doing anything while highlighting is off.
    HRESULT Highlight(HWND frameHwnd, IHTMLElement* element, IHTMLWindow2* frameWindow,
                      IHTMLElement2* frameHost, bool useSpecialColour);
    // ResetHighlights, then Highlight in the ordinary colour.
    HRESULT ResetAndHighlight(HWND frameHwnd, IHTMLElement* element, IHTMLWindow2* frameWindow,
                              IHTMLElement2* frameHost);
    // Removes every bar and forgets the marks. Always S_OK.
    HRESULT ResetHighlights();
    // Draws every mark again without scrolling (after the page scrolled or resized). S_OK.
    HRESULT RedrawHighlights();
    // Shows the flash image centred on element (scrolled into view), replacing the last one;
    // works whether highlighting is on or off. E_FAIL for a null element, a bad window or an
    // element without a rectangle.
    HRESULT Flash(HWND frameHwnd, IHTMLElement* element, IHTMLElement2* frameHost);
    // Removes the flash image, if any. S_OK.
    HRESULT RemoveFlash();
    // True when a mouse event on the element with this id hit one of the marks: a bar beeps, the
    // flash image goes away. Any other id also removes the flash image and gives false.
    bool IsOverlayElement(std::wstring_view elementId);

    // The rectangle of element in its document's coordinates (an AREA at the image using its
    // map) and the document's body; scrolls it into view when scroll is set. E_FAIL when it has
    // no size, cannot be measured, or its document is a frameset (rect and body are still
    // filled as far as they were computed).
    HRESULT ElementRect(IHTMLElement* element, IHTMLElement2* frameHost, bool scroll,
                        MarkRect* rect, ComPtr<IHTMLElement>* body);

    HWND RepaintWindow() const { return m_repaintWindow; }
    size_t MarkCount() const { return m_marks.size(); }
    bool HighlightingEnabled() const { return m_enabled; }
    LONG PenWidth() const { return m_penWidth; }
    DWORD PenColour() const { return m_penColour; }
    DWORD SpecialPenColour() const { return m_specialPenColour; }
    LONG ZIndex() const { return m_zIndex; }

private:
    struct Mark {
        ComPtr<IUnknown> object;
        ComPtr<IHTMLElement2> frameHost;
    };

    HRESULT RemoveOverlays();
    HRESULT ChooseRepaintWindow(HWND frameHwnd);
    HRESULT DrawAll(bool scroll);
    HRESULT DrawElement(IHTMLElement* element, IHTMLElement2* frameHost, bool scroll);
    HRESULT DrawWindow(IHTMLWindow2* window);
    HRESULT DrawFrame(MarkRect rect, IHTMLElement* body, bool outside);
    void ScrollIntoView(IHTMLElement* element, IHTMLElement* body, const MarkRect& rect);

    HWND m_repaintWindow = nullptr;
    std::vector<Mark> m_marks;
    ComPtr<IHTMLElement> m_flashAnchor;
    LONG m_penWidth = 4;
    DWORD m_penColour = 0xFF00FF;
    DWORD m_specialPenColour = 0xFF0000;
    DWORD m_currentColour = 0xFF00FF;
    bool m_enabled = true;
    LONG m_zIndex = 100;
    LONG m_lastScrollTop = -1;
    LONG m_lastScrollLeft = -1;
    ComPtr<IRegObject> m_settings;
};

// The document that holds element, or null.
ComPtr<IHTMLDocument2> DocumentOfElement(IHTMLElement* element);
// Removes every element with this id from document; failures end the removal quietly.
void RemoveElementsById(IHTMLDocument2* document, const wchar_t* id);

}  // namespace snapvue
