// The viewer's highlight, flash and frame-picking operations: arguments are checked here and
// handed to the ElementLocator, which finds the objects and has the HighlightPainter mark them.
#include "platform/com/bstr.h"
#include "viewer/snapshot_viewer.h"

namespace snapvue {

// Gives null for a null document or when the frame tree finds no hosting element, so the locator
// gets a pointer or nothing rather than a failure code.
ComPtr<IHTMLElement2> SnapshotViewer::FrameHostOf(IHTMLDocument2* document) {
    ComPtr<IHTMLElement2> host;
    if (document == nullptr || FAILED(m_frameTree.GetHostingFrameElement(document, &host)))
        return nullptr;
    return host;
}

// An empty key is refused before the frame tree is asked, and any lookup failure also gives null.
ComPtr<IHTMLDocument2> SnapshotViewer::FrameByKey(const std::wstring& key) {
    ComPtr<IHTMLDocument2> document;
    if (key.empty() || FAILED(m_frameTree.FindFrameDocument(key, &document))) return nullptr;
    return document;
}

HRESULT SnapshotViewer::ReadHighlightSection(BSTR section, LONG* sourceIndex,
                                             std::wstring* frameName, LONG* frameIndex) {
    // Needs a loaded description file and a profile reader; without either it fails before writing
    // any output.
    if (m_load.descriptionPath.empty() || !m_profileReader) return E_FAIL;
    const Bstr file(m_load.descriptionPath);
    // SourceIndex is required, and without it the whole read fails. FrameSetName is optional: when
    // it is missing, *frameName keeps whatever the caller set.
    if (FAILED(
            m_profileReader->ReadInt(Bstr(L"SourceIndex").Get(), section, file.Get(), sourceIndex)))
        return E_FAIL;
    Bstr name;
    if (SUCCEEDED(m_profileReader->ReadString(Bstr(L"FrameSetName").Get(), section, file.Get(),
                                              name.Out())))
        *frameName = BstrToWstring(name.Get());
    *frameIndex = -1;
    // FrameSetIndex is read into a local and copied only on success, so *frameIndex stays -1
    // unless that read succeeds.
    LONG index = -1;
    if (SUCCEEDED(
            m_profileReader->ReadInt(Bstr(L"FrameSetIndex").Get(), section, file.Get(), &index)))
        *frameIndex = index;
    return S_OK;
}

HRESULT SnapshotViewer::HighlightByArgs(LONG lSourceIndex, BSTR bstrFrameName, LONG lFrameIndex) {
    if (!m_locator) return E_FAIL;
    // Holds a reference on the viewer while the locator runs, so the viewer cannot be destroyed
    // during the call.
    ComPtr<IUnknown> keep(Identity());
    // This is the same locator call AddHighlight makes, but with both flags false; AddHighlight
    // passes true and the caller's colour choice.
    return m_locator->HighlightByArgs(lSourceIndex, BstrToWstring(bstrFrameName), lFrameIndex,
                                      false, false);
}

// Takes its arguments from a section of the loaded description file. For example, a section with
// SourceIndex=12 and no frame keys highlights source index 12 with an empty frame name and frame
// index -1.
HRESULT SnapshotViewer::Highlight(BSTR bstrInfSectionName) {
    if (!m_locator) return E_FAIL;
    ComPtr<IUnknown> keep(Identity());
    LONG sourceIndex = -1, frameIndex = -1;
    std::wstring frameName;
    if (FAILED(ReadHighlightSection(bstrInfSectionName, &sourceIndex, &frameName, &frameIndex)))
        return E_FAIL;
    return m_locator->HighlightByArgs(sourceIndex, frameName, frameIndex, false, false);
}

HRESULT SnapshotViewer::AddHighlight(BSTR bstrInfSection, LONG bUseSpecialColor) {
    if (!m_locator) return E_FAIL;
    ComPtr<IUnknown> keep(Identity());
    LONG sourceIndex = -1, frameIndex = -1;
    std::wstring frameName;
    if (FAILED(ReadHighlightSection(bstrInfSection, &sourceIndex, &frameName, &frameIndex)))
        return E_FAIL;
    // Any non-zero bUseSpecialColor selects the special colour.
    return m_locator->HighlightByArgs(sourceIndex, frameName, frameIndex, true,
                                      bUseSpecialColor != 0);
}

HRESULT SnapshotViewer::HighlightByArgs2(LONG lFrameHwnd, LONG lSourceIndex) {
    if (!m_locator) return E_FAIL;
    ComPtr<IUnknown> keep(Identity());
    // The frame window arrives as a LONG and is turned back into a handle for the locator.
    return m_locator->HighlightByWindow(LongToHandle(lFrameHwnd), lSourceIndex, false);
}

HRESULT SnapshotViewer::AddHighlight2(LONG lFrameHwnd, LONG lSourceIndex) {
    if (!m_locator) return E_FAIL;
    ComPtr<IUnknown> keep(Identity());
    return m_locator->HighlightByWindow(LongToHandle(lFrameHwnd), lSourceIndex, true);
}

// Needs only the painter, because nothing has to be located before the marks are reset.
HRESULT SnapshotViewer::ResetHighlight() {
    if (!m_painter) return E_FAIL;
    return m_painter->ResetHighlights();
}

HRESULT SnapshotViewer::Flash(LONG lSourceIndex, BSTR bstrFrameName, LONG lFrameIndex) {
    if (!m_locator) return E_FAIL;
    ComPtr<IUnknown> keep(Identity());
    return m_locator->Flash(lSourceIndex, BstrToWstring(bstrFrameName), lFrameIndex);
}

HRESULT SnapshotViewer::FrameFromPoint(VARIANT* vtFrameId, LONG x, LONG y) {
    if (vtFrameId == nullptr) return E_POINTER;
    // The out VARIANT is initialised before E_FAIL, so the caller never reads an unset value.
    if (!m_locator) {
        VariantInit(vtFrameId);
        return E_FAIL;
    }
    return m_locator->FrameFromPoint(vtFrameId, x, y);
}

HRESULT SnapshotViewer::GenHighlight(VARIANT Obj, VARIANT Frame, VARIANT addInfo) {
    if (!m_locator) return E_FAIL;
    ComPtr<IUnknown> keep(Identity());
    return m_locator->GenHighlight(Obj, Frame, addInfo);
}

HRESULT SnapshotViewer::HighlightByTag(const std::wstring& tag, const VARIANT& ordinal,
                                       const VARIANT& frame) {
    if (!m_locator) return E_FAIL;
    ComPtr<IUnknown> keep(Identity());
    return m_locator->HighlightByTag(tag, ordinal, frame);
}

}  // namespace snapvue
