// IDispatch metadata of the engine's dual interfaces. DISPIDs of document and element members
// follow the engine's published numbering; a collection's item is DISPID_VALUE; the other
// collection members and the style members have DISPIDs of our own (1500 and up, 2000 and up),
// as do the members of windows, locations, event objects and rectangles (2100 and up).
// Each object dispatches the members of its primary interface (IHTMLDocument2, IHTMLElement).
#pragma once

#include "platform/mshtml/mshtml.h"

namespace snapvue::html {

// Each entry pairs a script name and DISPID with the IHTMLDocument2 member it calls.
// elementFromPoint takes its two named arguments in the order x, then y.
inline constexpr DispMemberInfo kHtmlDocument2Members[] = {
    DispMember::PropertyGet<&IHTMLDocument2::get_all>(L"all", 1003),
    DispMember::PropertyGet<&IHTMLDocument2::get_body>(L"body", 1004),
    DispMember::PropertyGet<&IHTMLDocument2::get_images>(L"images", 1011),
    DispMember::PropertyGet<&IHTMLDocument2::get_applets>(L"applets", 1008),
    DispMember::PropertyGet<&IHTMLDocument2::get_readyState>(L"readyState", 1018),
    DispMember::PropertyGet<&IHTMLDocument2::get_URL>(L"URL", 1025),
    DispMember::PropertyGet<&IHTMLDocument2::get_parentWindow>(L"parentWindow", 1034),
    DispMember::PropertyGet<&IHTMLDocument2::get_frames>(L"frames", 1019),
    DispMember::Method<&IHTMLDocument2::elementFromPoint>(L"elementFromPoint", 1067, {L"x", L"y"}),
};
// Combines the name IHTMLDocument2 with the table above into one constexpr value, so every entry
// of that table must be a constant expression.
inline constexpr DispInterfaceInfo kHtmlDocument2Info =
    MakeDispInterface<IHTMLDocument2>(L"IHTMLDocument2", kHtmlDocument2Members);

// The published element DISPIDs are written as negative decimals because DISPID is a signed 32-bit
// type. getAttribute's lFlags may be left out and then arrives as 0. innerHTML and outerHTML each
// appear twice, as a get and a put under one DISPID, so a script name resolves to one id and the
// kind of invocation picks the accessor.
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
    DispMember::PropertyGet<&IHTMLElement::get_offsetLeft>(L"offsetLeft", -2147417104),
    DispMember::PropertyGet<&IHTMLElement::get_offsetTop>(L"offsetTop", -2147417103),
    DispMember::PropertyGet<&IHTMLElement::get_offsetWidth>(L"offsetWidth", -2147417102),
    DispMember::PropertyGet<&IHTMLElement::get_offsetHeight>(L"offsetHeight", -2147417101),
    DispMember::PropertyGet<&IHTMLElement::get_offsetParent>(L"offsetParent", -2147417100),
};
inline constexpr DispInterfaceInfo kHtmlElementInfo =
    MakeDispInterface<IHTMLElement>(L"IHTMLElement", kHtmlElementMembers);

// item has DISPID_VALUE, so invoking the collection itself, as coll(0) or coll("a") in script,
// reaches item. Both of its arguments are optional, so either form can leave out the second.
// DISPID 1501 is not assigned in this table.
inline constexpr DispMemberInfo kHtmlElementCollectionMembers[] = {
    DispMember::PropertyGet<&IHTMLElementCollection::get_length>(L"length", 1500),
    DispMember::Method<&IHTMLElementCollection::item>(
        L"item", DISPID_VALUE, {DispArg::Optional(L"name"), DispArg::Optional(L"index")}),
    DispMember::Method<&IHTMLElementCollection::tags>(L"tags", 1502, {L"tagName"}),
};
inline constexpr DispInterfaceInfo kHtmlElementCollectionInfo =
    MakeDispInterface<IHTMLElementCollection>(L"IHTMLElementCollection",
                                              kHtmlElementCollectionMembers);

// Each style property is a get and put pair sharing one DISPID, and the three properties use 2000
// through 2002.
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

// Only get entries are listed, so the rectangle's four edges are read-only through dispatch.
inline constexpr DispMemberInfo kHtmlRectMembers[] = {
    DispMember::PropertyGet<&IHTMLRect::get_left>(L"left", 2100),
    DispMember::PropertyGet<&IHTMLRect::get_top>(L"top", 2101),
    DispMember::PropertyGet<&IHTMLRect::get_right>(L"right", 2102),
    DispMember::PropertyGet<&IHTMLRect::get_bottom>(L"bottom", 2103),
};
inline constexpr DispInterfaceInfo kHtmlRectInfo =
    MakeDispInterface<IHTMLRect>(L"IHTMLRect", kHtmlRectMembers);

// Event object members are read-only here and numbered consecutively from 2110 to 2116.
inline constexpr DispMemberInfo kHtmlEventObjMembers[] = {
    DispMember::PropertyGet<&IHTMLEventObj::get_srcElement>(L"srcElement", 2110),
    DispMember::PropertyGet<&IHTMLEventObj::get_button>(L"button", 2111),
    DispMember::PropertyGet<&IHTMLEventObj::get_type>(L"type", 2112),
    DispMember::PropertyGet<&IHTMLEventObj::get_clientX>(L"clientX", 2113),
    DispMember::PropertyGet<&IHTMLEventObj::get_clientY>(L"clientY", 2114),
    DispMember::PropertyGet<&IHTMLEventObj::get_screenX>(L"screenX", 2115),
    DispMember::PropertyGet<&IHTMLEventObj::get_screenY>(L"screenY", 2116),
};
inline constexpr DispInterfaceInfo kHtmlEventObjInfo =
    MakeDispInterface<IHTMLEventObj>(L"IHTMLEventObj", kHtmlEventObjMembers);

// reload's flag may be omitted and then arrives as false, while replace requires its one argument.
inline constexpr DispMemberInfo kHtmlLocationMembers[] = {
    DispMember::PropertyGet<&IHTMLLocation::get_href>(L"href", 2120),
    DispMember::Method<&IHTMLLocation::replace>(L"replace", 2121, {L"bstr"}),
    DispMember::Method<&IHTMLLocation::reload>(L"reload", 2122,
                                               {DispArg::Optional(L"flag", false)}),
};
inline constexpr DispInterfaceInfo kHtmlLocationInfo =
    MakeDispInterface<IHTMLLocation>(L"IHTMLLocation", kHtmlLocationMembers);

// pvarResult is marked as the return value, so script passes only pvarIndex and gets item's result
// back through that out argument. This item also has DISPID_VALUE, so indexing the frames
// collection calls it.
inline constexpr DispMemberInfo kHtmlFramesCollection2Members[] = {
    DispMember::Method<&IHTMLFramesCollection2::item>(
        L"item", DISPID_VALUE, {L"pvarIndex", DispArg::Retval(L"pvarResult")}),
    DispMember::PropertyGet<&IHTMLFramesCollection2::get_length>(L"length", 2130),
};
inline constexpr DispInterfaceInfo kHtmlFramesCollection2Info =
    MakeDispInterface<IHTMLFramesCollection2>(L"IHTMLFramesCollection2",
                                              kHtmlFramesCollection2Members);

// onerror is the only window property with a put entry, and its get and put share DISPID 2146.
// scrollTo takes x, then y.
inline constexpr DispMemberInfo kHtmlWindow2Members[] = {
    DispMember::PropertyGet<&IHTMLWindow2::get_frames>(L"frames", 2140),
    DispMember::PropertyGet<&IHTMLWindow2::get_name>(L"name", 2141),
    DispMember::PropertyGet<&IHTMLWindow2::get_parent>(L"parent", 2142),
    DispMember::PropertyGet<&IHTMLWindow2::get_location>(L"location", 2143),
    DispMember::PropertyGet<&IHTMLWindow2::get_document>(L"document", 2144),
    DispMember::PropertyGet<&IHTMLWindow2::get_event>(L"event", 2145),
    DispMember::PropertyGet<&IHTMLWindow2::get_onerror>(L"onerror", 2146),
    DispMember::PropertyPut<&IHTMLWindow2::put_onerror>(L"onerror", 2146),
    DispMember::Method<&IHTMLWindow2::scrollTo>(L"scrollTo", 2147, {L"x", L"y"}),
};
// The window's info takes a null and then the frames collection table, so
// kHtmlFramesCollection2Info must be defined above this line.
inline constexpr DispInterfaceInfo kHtmlWindow2Info = MakeDispInterface<IHTMLWindow2>(
    L"IHTMLWindow2", kHtmlWindow2Members, nullptr, &kHtmlFramesCollection2Info);

}  // namespace snapvue::html

// Each of the nine interfaces is paired with its table here, outside the namespace, so every table
// is named by its fully qualified name.
SNAPVUE_DISPATCH_INFO(IHTMLRect, snapvue::html::kHtmlRectInfo)
SNAPVUE_DISPATCH_INFO(IHTMLEventObj, snapvue::html::kHtmlEventObjInfo)
SNAPVUE_DISPATCH_INFO(IHTMLLocation, snapvue::html::kHtmlLocationInfo)
SNAPVUE_DISPATCH_INFO(IHTMLFramesCollection2, snapvue::html::kHtmlFramesCollection2Info)
SNAPVUE_DISPATCH_INFO(IHTMLWindow2, snapvue::html::kHtmlWindow2Info)
SNAPVUE_DISPATCH_INFO(IHTMLDocument2, snapvue::html::kHtmlDocument2Info)
SNAPVUE_DISPATCH_INFO(IHTMLElement, snapvue::html::kHtmlElementInfo)
SNAPVUE_DISPATCH_INFO(IHTMLElementCollection, snapvue::html::kHtmlElementCollectionInfo)
SNAPVUE_DISPATCH_INFO(IHTMLStyle, snapvue::html::kHtmlStyleInfo)
