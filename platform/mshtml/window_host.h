// The seam between a document's window and whoever shows the document (the browser). The
// browser implements one WindowHost per shown document and installs it with
// Document::SetWindowHost; the window (IHTMLWindow2, IHTMLLocation) asks it for its parent,
// its frames, its name, and hands it navigation requests.
//
// A document without a host (one made from bytes) is a top window: its parent is itself, it has
// no frames and no name, and its location answers replace and reload with S_OK and records the
// request (Document::Window().NavigationRequests()), which is what tests look at.
//
// Besides the host, the browser drives how a document is shown through Document::View()
// (document_view.h):
//   SetViewportSize   the size of the window showing the document (fires onresize on change)
//   SetScreenOrigin   the screen position of the window's client area (event screenX/Y)
//   SetClientEdge     the inset of the content (2 for a top document by default)
//   FrameViewport     the rectangle, in the document's client coordinates, in which a FRAME or
//                     IFRAME element shows its document: size the child browser's viewport
//                     from it, and offset its screen origin by its top left corner
//   HitTest           the element at a client point; when it is a FRAME or IFRAME, continue in
//                     the child document at the point minus the frame viewport's top left
//   DeliverMouse      synthetic mouse actions at a client point (events in a browser's order)
// The host is used on the document's thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/comptr.h"

struct IHTMLWindow2;

namespace snapvue::html {

class WindowHost {
public:
    virtual ~WindowHost() = default;

    // The window of the document that contains the frame showing this document, with an added
    // reference; null (S_OK) for a top-level document. A failure is passed to the caller.
    virtual HRESULT GetParentWindow(IHTMLWindow2** parent) = 0;
    // The windows of the frames of this document in document order (FRAME elements, or IFRAME
    // elements when there is no FRAME element), each with a reference.
    virtual HRESULT GetFrameWindows(std::vector<ComPtr<IHTMLWindow2>>* frames) = 0;
    // The name of the frame that shows this document (its NAME attribute); empty at the top.
    virtual std::wstring Name() = 0;
    // Starts a navigation of this window to url (as given; the browser resolves it). replace:
    // the current history entry is replaced instead of a new one added. The result is returned
    // by IHTMLLocation::replace.
    virtual HRESULT Navigate(std::wstring_view url, bool replace) = 0;
    // Loads the current document again; fromServer bypasses any cache.
    virtual HRESULT Reload(bool fromServer) = 0;
};

// A navigation request that a window without a host recorded.
struct NavigationRequest {
    enum class Kind { Navigate, Replace, Reload };
    Kind kind;
    std::wstring url;         // Navigate, Replace: the URL asked for
    bool fromServer = false;  // Reload: its flag
};

}  // namespace snapvue::html
