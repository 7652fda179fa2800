// Loads a snapshot described by XML metadata (LoadFromXml): a root element holding
// "WebMetaData" (attributes "StaticSave", "HasUnknownEncoding") and "Resources" with one
// "Resource" per saved file ("FileName", "URL", "FrameDOMHierarchy", "FrameName", "BaseURL",
// "CodePage", "Style"), the first being the main page. It fills the snapshot's file table and
// the viewer's lookup maps, publishes the table under a fresh key and navigates to the main page.
// The XML is read through the XML document object's node interface (IXmlNode).
#pragma once

#include <functional>
#include <string>

#include "components/file_components.h"
#include "platform/com/comptr.h"
#include "platform/xml/xml_document.h"
#include "snapshot/snapshot_load_state.h"
#include "snapshot/snapshot_loader_host.h"
#include "snapshot/snapshot_registry.h"

namespace snapvue {

// What the loader needs from the viewer.
using XmlMetadataHost = SnapshotLoaderHost;

// Creates the description-file mapper (a plain-file main page is mapped through it).
using XmlFileMapperFactory = std::function<HRESULT(IFileMapper** mapper)>;

// The first child element of element named name; null when there is none or it cannot be had.
ComPtr<IXmlNode> FindChild(IXmlNode* element, const wchar_t* name);

class XmlMetadataReader {
public:
    // pathUtility may be null (Load then answers E_UNEXPECTED); host and registry must outlive
    // the reader.
    XmlMetadataReader(IPathUtility* pathUtility, XmlMetadataHost& host, SnapshotRegistry& registry,
                      XmlFileMapperFactory createMapper);

    // E_POINTER for a null xml; E_UNEXPECTED without a path utility; E_NOINTERFACE when xml does
    // not answer IXmlNode; E_FAIL for no source name, no root, no "WebMetaData" (or unreadable
    // attributes), no "Resources" or "Resource" list, an empty snapshot folder, no main page;
    // E_OUTOFMEMORY; the failing step's code; otherwise the navigation's result. Nothing is
    // navigated on failure. Never throws.
    HRESULT Load(IDispatch* xml, SnapshotLoadState& state);

    // Reads "WebMetaData" of root into state (UseFrameIndex = 1, the static-save and
    // unknown-encoding flags). False when it is missing or an attribute present is unreadable
    // or empty.
    static bool ReadWebMetaData(IXmlNode* root, SnapshotLoadState& state);

    // Reads the resources (1-based) into the state and table under key: E_POINTER for a null
    // list or main; E_FAIL for an empty list; a mapper that cannot be made for a plain-file main
    // page gives E_FAIL. *main is the main page's htlfp URL, or a plain file's path (then
    // state.singleDocumentLoad is set), or empty when no first resource was usable.
    HRESULT ReadResources(IXmlNode* list, const std::wstring& folder, const std::wstring& key,
                          SnapshotFileTable* table, SnapshotLoadState& state, std::wstring* main);

private:
    HRESULT LoadUnguarded(IDispatch* xml, SnapshotLoadState& state);

    ComPtr<IPathUtility> m_pathUtility;
    XmlMetadataHost& m_host;
    SnapshotRegistry& m_registry;
    XmlFileMapperFactory m_createMapper;
};

}  // namespace snapvue
