// The XML document object a container hands to the viewer: an automation object over a parsed
// XML file (pugixml underneath). Every node of it -- the document, an element, a list of
// elements, an element's attribute collection, an attribute -- answers the one node interface,
// IXmlNode; an operation that does not belong to a node's kind answers E_NOTIMPL.
//
//   document             sourceName (the file's absolute path), rootElement
//   element              text (all text inside it, in order), attributes,
//                        getChildElementsByTagName (its child elements with that exact name)
//   list of elements     length, item (1-based; S_FALSE and null outside 1..length)
//   attribute collection length, getNamedItem (S_FALSE and null when absent)
//   attribute            text (its value)
// Out parameters: E_POINTER when null. Nodes keep their document alive. Apartment-threaded.
#pragma once

#include <string>

#include "platform/com/dispatch.h"

struct IXmlNode : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_sourceName(BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_rootElement(IXmlNode** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_text(BSTR* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_attributes(IXmlNode** attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE getChildElementsByTagName(BSTR name, IXmlNode** list) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_length(LONG* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE item(LONG index, IXmlNode** node) = 0;
    virtual HRESULT STDMETHODCALLTYPE getNamedItem(BSTR name, IXmlNode** attribute) = 0;
};
SNAPVUE_INTERFACE_ID(IXmlNode, IDispatch,
                     {0x7C1B0240, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x60}})

namespace snapvue {

inline constexpr DispMemberInfo kXmlNodeMembers[] = {
    DispMember::PropertyGet<&IXmlNode::get_sourceName>(L"sourceName", 1),
    DispMember::PropertyGet<&IXmlNode::get_rootElement>(L"rootElement", 2),
    DispMember::PropertyGet<&IXmlNode::get_text>(L"text", 3),
    DispMember::PropertyGet<&IXmlNode::get_attributes>(L"attributes", 4),
    DispMember::Method<&IXmlNode::getChildElementsByTagName>(L"getChildElementsByTagName", 5,
                                                             {L"name", DispArg::Retval(L"list")}),
    DispMember::PropertyGet<&IXmlNode::get_length>(L"length", 6),
    DispMember::Method<&IXmlNode::item>(L"item", 7, {L"index", DispArg::Retval(L"node")}),
    DispMember::Method<&IXmlNode::getNamedItem>(L"getNamedItem", 8,
                                                {L"name", DispArg::Retval(L"attribute")}),
};
inline constexpr DispInterfaceInfo kXmlNodeInfo =
    MakeDispInterface<IXmlNode>(L"IXmlNode", kXmlNodeMembers);

// Why a file could not be had as a document.
struct XmlLoadError {
    std::wstring message;  // the parser's message, or why the file could not be read
    LONG line = 0;         // 1-based line of a parse error; 0 when the file was not read
};

// Reads and parses the file at path. S_OK with the document node; otherwise *document is null,
// error (when given) says why, and the result is HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) or
// E_ACCESSDENIED for a file that cannot be read (or is not a regular file: a fifo or a device is
// refused before anything is read, with the message "not a regular file"), E_FAIL for one that
// is not well-formed XML (or has no root element), E_OUTOFMEMORY, E_POINTER for null path or
// document.
HRESULT LoadXmlDocument(LPCWSTR path, IXmlNode** document, XmlLoadError* error);

// Parses text (UTF-8) as a document whose source name is sourceName; results as above.
HRESULT ParseXmlDocument(const std::string& text, const std::wstring& sourceName,
                         IXmlNode** document, XmlLoadError* error);

}  // namespace snapvue

SNAPVUE_DISPATCH_INFO(IXmlNode, snapvue::kXmlNodeInfo)
