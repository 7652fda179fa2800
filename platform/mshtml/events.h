// HTML events: the event dispinterfaces of documents and windows with the engine's published
// identities and DISPIDs, and the event object that window.event gives while an event fires.
//
// A document is a connection point container for HTMLDocumentEvents (members without
// arguments: sinks read window.event) and HTMLDocumentEvents2 (each member gets the event
// object as its one argument, VT_DISPATCH); its window likewise for HTMLWindowEvents and
// HTMLWindowEvents2. Sinks are called through IDispatch::Invoke (DISPATCH_METHOD); what they
// return is ignored. Which events fire and in which order: document_view.h.
#pragma once

#include <string>

#include "platform/com/connection_point.h"
#include "platform/mshtml/dispatch_tables.h"

// Published event-interface identities.
inline constexpr IID DIID_HTMLDocumentEvents = {
    0x3050F260, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr IID DIID_HTMLDocumentEvents2 = {
    0x3050F613, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr IID DIID_HTMLWindowEvents = {
    0x96A0A4E0, 0xD062, 0x11CF, {0x94, 0xB6, 0x00, 0xAA, 0x00, 0x60, 0x27, 0x5C}};
inline constexpr IID DIID_HTMLWindowEvents2 = {
    0x3050F625, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};

// DISPIDs of the document events (the same in HTMLDocumentEvents and HTMLDocumentEvents2). The
// engine fires the mouse events and oncontextmenu; the others are listed for sinks that
// recognise them.
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONHELP = static_cast<DISPID>(0x8001100A);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONCLICK = -600;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONDBLCLICK = -601;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONKEYDOWN = -602;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONKEYPRESS = -603;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONKEYUP = -604;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONMOUSEDOWN = -605;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONMOUSEMOVE = -606;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONMOUSEUP = -607;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONREADYSTATECHANGE = -609;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONMOUSEOUT = static_cast<DISPID>(0x80011001);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONMOUSEOVER = static_cast<DISPID>(0x80011000);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONBEFOREUPDATE = static_cast<DISPID>(0x80011004);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONAFTERUPDATE = static_cast<DISPID>(0x80011005);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONROWEXIT = static_cast<DISPID>(0x80011006);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONROWENTER = static_cast<DISPID>(0x80011007);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONERRORUPDATE = static_cast<DISPID>(0x80011009);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONDRAGSTART = static_cast<DISPID>(0x8001100B);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONSELECTSTART = static_cast<DISPID>(0x8001100C);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS_ONCONTEXTMENU = 1023;

// DISPIDs of the window events. The engine fires onscroll and onresize.
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS_ONLOAD = 1003;
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS_ONUNLOAD = 1008;
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS_ONERROR = 1002;
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS_ONSCROLL = 1014;
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS_ONRESIZE = 1016;
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS_ONBEFOREUNLOAD = 1017;

// The menu a document asks its UI handler to show on a right click.
inline constexpr DWORD CONTEXT_MENU_DEFAULT = 0;

namespace snapvue::html {

// window.event: the facts of one firing, fixed when it is made.
class EventObject final : public DispatchImpl<IHTMLEventObj> {
public:
    // source may be null (window events).
    EventObject(std::wstring type, IHTMLElement* source, LONG button, POINT client, POINT screen)
        : m_type(std::move(type)),
          m_source(source),
          m_button(button),
          m_client(client),
          m_screen(screen) {}

    HRESULT STDMETHODCALLTYPE get_srcElement(IHTMLElement** p) override;
    HRESULT STDMETHODCALLTYPE get_button(LONG* p) override { return Number(m_button, p); }
    HRESULT STDMETHODCALLTYPE get_type(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_clientX(LONG* p) override { return Number(m_client.x, p); }
    HRESULT STDMETHODCALLTYPE get_clientY(LONG* p) override { return Number(m_client.y, p); }
    HRESULT STDMETHODCALLTYPE get_screenX(LONG* p) override { return Number(m_screen.x, p); }
    HRESULT STDMETHODCALLTYPE get_screenY(LONG* p) override { return Number(m_screen.y, p); }

private:
    static HRESULT Number(LONG value, LONG* p) {
        if (p == nullptr) return E_POINTER;
        *p = value;
        return S_OK;
    }

    std::wstring m_type;
    ComPtr<IHTMLElement> m_source;
    LONG m_button;
    POINT m_client;
    POINT m_screen;
};

}  // namespace snapvue::html
