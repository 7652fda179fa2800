// IDispatch metadata of the engine's dual interfaces. DISPIDs of document and element members
// follow the engine's published numbering; a collection's item is DISPID_VALUE; the other
// collection members and the style members have DISPIDs of our own (1500 and up, 2000 and up).
// Each object dispatches the members of its primary interface (IHTMLDocument2, IHTMLElement).
#pragma once

#include "platform/mshtml/mshtml.h"

namespace snapvue::html {

inline constexpr DispMemberInfo kHtmlDocument2Members[] = {
    DispMember::PropertyGet<&IHTMLDocument2::get_all>(L"all", 1003),
    DispMember::PropertyGet<&IHTMLDocument2::get_body>(L"body", 1004),
    DispMember::PropertyGet<&IHTMLDocument2::get_images>(L"images", 1011),
    DispMember::PropertyGet<&IHTMLDocument2::get_applets>(L"applets", 1008),
    DispMember::PropertyGet<&IHTMLDocument2::get_readyState>(L"readyState", 1018),
    DispMember::PropertyGet<&IHTMLDocument2::get_URL>(L"URL", 1025),
};
inline constexpr DispInterfaceInfo kHtmlDocument2Info =
    MakeDispInterface<IHTMLDocument2>(L"IHTMLDocument2", kHtmlDocument2Members);

inline constexpr DispMemberInfo kHtmlElementMembers[] = {
    DispMember::Method<&IHTMLElement::getAttribute>(
        L"getAttribute", -2147417610, {L"strAttributeName", DispArg::Optional(L"lFlags", LONG{0})}),
    DispMember::PropertyGet<&IHTMLElement::get_id>(L"id", -2147417110),
    DispMember::PropertyGet<&IHTMLElement::get_tagName>(L"tagName", -2147417108),
    DispMember::PropertyGet<&IHTMLElement::get_parentElement>(L"parentElement", -2147418104),
    DispMember::PropertyGet<&IHTMLElement::get_style>(L"style", -2147418038),
    DispMember::PropertyGet<&IHTMLElement::get_document>(L"document", -2147417094),
    DispMember::PropertyGet<&IHTMLElement::get_sourceIndex>(L"sourceIndex", -2147417088),
    DispMember::PropertyGet<&IHTMLElement::get_innerHTML>(L"innerHTML", -2147417086),
    DispMember::PropertyPut<&IHTMLElement::put_innerHTML>(L"innerHTML", -2147417086),
    DispMember::PropertyGet<&IHTMLElement::get_outerHTML>(L"outerHTML", -2147417084),
    DispMember::PropertyPut<&IHTMLElement::put_outerHTML>(L"outerHTML", -2147417084),
    DispMember::Method<&IHTMLElement::insertAdjacentHTML>(L"insertAdjacentHTML", -2147417082,
                                                          {L"where", L"html"}),
};
inline constexpr DispInterfaceInfo kHtmlElementInfo =
    MakeDispInterface<IHTMLElement>(L"IHTMLElement", kHtmlElementMembers);

inline constexpr DispMemberInfo kHtmlElementCollectionMembers[] = {
    DispMember::PropertyGet<&IHTMLElementCollection::get_length>(L"length", 1500),
    DispMember::Method<&IHTMLElementCollection::item>(
        L"item", DISPID_VALUE, {DispArg::Optional(L"name"), DispArg::Optional(L"index")}),
    DispMember::Method<&IHTMLElementCollection::tags>(L"tags", 1502, {L"tagName"}),
};
inline constexpr DispInterfaceInfo kHtmlElementCollectionInfo =
    MakeDispInterface<IHTMLElementCollection>(L"IHTMLElementCollection",
                                              kHtmlElementCollectionMembers);

inline constexpr DispMemberInfo kHtmlStyleMembers[] = {
    DispMember::PropertyGet<&IHTMLStyle::get_display>(L"display", 2000),
    DispMember::PropertyPut<&IHTMLStyle::put_display>(L"display", 2000),
    DispMember::PropertyGet<&IHTMLStyle::get_cursor>(L"cursor", 2001),
    DispMember::PropertyPut<&IHTMLStyle::put_cursor>(L"cursor", 2001),
    DispMember::PropertyGet<&IHTMLStyle::get_cssText>(L"cssText", 2002),
    DispMember::PropertyPut<&IHTMLStyle::put_cssText>(L"cssText", 2002),
};
inline constexpr DispInterfaceInfo kHtmlStyleInfo =
    MakeDispInterface<IHTMLStyle>(L"IHTMLStyle", kHtmlStyleMembers);

}  // namespace snapvue::html

SNAPVUE_DISPATCH_INFO(IHTMLDocument2, snapvue::html::kHtmlDocument2Info)
SNAPVUE_DISPATCH_INFO(IHTMLElement, snapvue::html::kHtmlElementInfo)
SNAPVUE_DISPATCH_INFO(IHTMLElementCollection, snapvue::html::kHtmlElementCollectionInfo)
SNAPVUE_DISPATCH_INFO(IHTMLStyle, snapvue::html::kHtmlStyleInfo)
