/*
 * Tests for LoadXmlDocument and the IXmlNode objects it returns. One interface serves documents,
 * elements, node lists, attribute maps and attributes, and each of them answers E_NOTIMPL for
 * operations of other kinds. The first test loads a file and walks it. It reads the source name,
 * takes direct children by exact tag name from 1-based lists, reads text and attributes, and reads
 * sourceName again late-bound through IDispatch. The second test checks that every failure returns
 * no document and fills an XmlLoadError with a line and a message. It also checks that
 * directories, fifos and devices are refused without reading them.
 */
#include "platform/xml/xml_document.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/base/utf8.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "tests/support/temp_dir.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;

// EXPECT is used rather than ASSERT, because gtest's fatal assertions compile only in functions
// that return void.
std::wstring Text(IXmlNode* node) {
    Bstr text;
    EXPECT_EQ(node->get_text(text.Out()), S_OK);
    return text.ToWstring();
}

// The result is a node list of direct children whose tag equals the name exactly; callers take the
// first with item(1, ...).
ComPtr<IXmlNode> Children(IXmlNode* element, const wchar_t* name) {
    ComPtr<IXmlNode> list;
    Bstr tag(name);
    EXPECT_EQ(element->getChildElementsByTagName(tag.Get(), list.ReleaseAndGetAddressOf()), S_OK);
    return list;
}

TEST(XmlDocument, AnswersTheNodeOperationsOfEachKind) {
    snapvue::test::TempDir dir;
    // A nested Resource under Deep and an Other sibling make the count check only direct, exactly
    // named children. The é is written as its UTF-8 bytes so the check at 345 tests decoding.
    auto file = dir.WriteFile("meta.xml",
                              "<?xml version='1.0' encoding='UTF-8'?>\n"
                              "<Snap><WebMetaData StaticSave='1'/>\n"
                              "<Resources><Resource><FileName>a.htm</FileName></Resource>"
                              "<Other/><Resource><FileName>caf\xC3\xA9<b>.htm</b></FileName>"
                              "</Resource><Resource><Deep><Resource/></Deep></Resource>"
                              "</Resources></Snap>");
    ComPtr<IXmlNode> document;
    snapvue::XmlLoadError error;
    // The UTF-8 path is widened for the call, and error is filled only when loading fails.
    ASSERT_EQ(snapvue::LoadXmlDocument(snapvue::Utf8ToWide(file.string()).c_str(),
                                       document.ReleaseAndGetAddressOf(), &error),
              S_OK);
    Bstr source;
    ASSERT_EQ(document->get_sourceName(source.Out()), S_OK);
    // The document reports its source name as the path it was loaded from.
    EXPECT_EQ(source.ToWstring(), snapvue::Utf8ToWide(file.string()));

    ComPtr<IXmlNode> root;
    ASSERT_EQ(document->get_rootElement(root.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IXmlNode> resources;
    ASSERT_EQ(Children(root.Get(), L"Resources")->item(1, resources.ReleaseAndGetAddressOf()),
              S_OK);
    // Direct children with that exact name, 1-based.
    ComPtr<IXmlNode> list = Children(resources.Get(), L"Resource");
    LONG length = 0;
    ASSERT_EQ(list->get_length(&length), S_OK);
    // The count is 3, not 4, because the Resource inside Deep is not a direct child of Resources.
    EXPECT_EQ(length, 3);
    ComPtr<IXmlNode> item;
    // Positions 0 and 4 lie outside the 1-based range 1 to 3, so these calls return S_FALSE and
    // null the out-parameter instead of failing.
    EXPECT_EQ(list->item(0, item.ReleaseAndGetAddressOf()), S_FALSE);
    EXPECT_FALSE(item);
    EXPECT_EQ(list->item(4, item.ReleaseAndGetAddressOf()), S_FALSE);
    // Position 2 is the second Resource, whose FileName mixes direct text with text inside a child
    // element.
    ASSERT_EQ(list->item(2, item.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IXmlNode> name;
    ASSERT_EQ(Children(item.Get(), L"FileName")->item(1, name.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(Text(name.Get()), L"caf\u00E9.htm");  // all text inside, in order
    EXPECT_EQ(Children(root.Get(), L"resources")->get_length(&length), S_OK);
    EXPECT_EQ(length, 0);  // names compare exactly

    ComPtr<IXmlNode> metaData, attributes, attribute;
    ASSERT_EQ(Children(root.Get(), L"WebMetaData")->item(1, metaData.ReleaseAndGetAddressOf()),
              S_OK);
    ASSERT_EQ(metaData->get_attributes(attributes.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(attributes->get_length(&length), S_OK);
    EXPECT_EQ(length, 1);
    Bstr staticSave(L"StaticSave"), missing(L"HasUnknownEncoding");
    ASSERT_EQ(attributes->getNamedItem(staticSave.Get(), attribute.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(Text(attribute.Get()), L"1");
    // An absent attribute is S_FALSE with a null result, not an error.
    EXPECT_EQ(attributes->getNamedItem(missing.Get(), attribute.ReleaseAndGetAddressOf()), S_FALSE);
    EXPECT_FALSE(attribute);

    // Operations of other kinds, and null out-parameters.
    Bstr none;
    // sourceName belongs only to the document, text not to it, attributes not to lists, and item
    // not to elements.
    EXPECT_EQ(root->get_sourceName(none.Out()), E_NOTIMPL);
    EXPECT_EQ(document->get_text(none.Out()), E_NOTIMPL);
    EXPECT_EQ(list->get_attributes(attributes.ReleaseAndGetAddressOf()), E_NOTIMPL);
    EXPECT_EQ(root->item(1, item.ReleaseAndGetAddressOf()), E_NOTIMPL);
    // A null out-parameter gives E_POINTER, not E_NOTIMPL, because get_length is a list operation.
    EXPECT_EQ(list->get_length(nullptr), E_POINTER);

    // Late bound, as an automation object.
    snapvue::Variant result;
    // The property is found by name through IDispatch with no arguments, and its value comes back
    // as a BSTR variant.
    ASSERT_EQ(
        snapvue::InvokeByName(document.Get(), L"sourceName", DISPATCH_PROPERTYGET, {}, &result),
        S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(std::wstring(result.bstrVal), snapvue::Utf8ToWide(file.string()));
}

TEST(XmlDocument, FilesThatCannotBeHadSayWhyAndWhere) {
    snapvue::test::TempDir dir;
    struct Case {
        const char* name;
        // When text is null nothing is written, so the path names a file that does not exist.
        const char* text;  // null: no file
        HRESULT result;
        LONG line;
        const wchar_t* message;
    } cases[] = {
        {"mismatch", "<a>\n<b>\n</a>\n", E_FAIL, 3, L"Start-end tags mismatch"},
        {"unclosed", "<a>\n<b></b>\n", E_FAIL, 2, L"Start-end tags mismatch"},
        {"empty", "", E_FAIL, 1, L"No document element found"},
        {"missing", nullptr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0,
         L"No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is built for every row, and WriteFile's returned path replaces it only when
        // there is text to write.
        std::filesystem::path file = dir.Path() / (std::string(c.name) + ".xml");
        if (c.text != nullptr) file = dir.WriteFile(std::string(c.name) + ".xml", c.text);
        ComPtr<IXmlNode> document;
        snapvue::XmlLoadError error;
        EXPECT_EQ(snapvue::LoadXmlDocument(snapvue::Utf8ToWide(file.string()).c_str(),
                                           document.ReleaseAndGetAddressOf(), &error),
                  c.result);
        // Every failure leaves the out-parameter null, and the line is 0 when the file could not
        // be opened at all.
        EXPECT_FALSE(document);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.message, c.message);
    }
    ComPtr<IXmlNode> document;
    // A null path gives E_POINTER, and the error record may be null too.
    EXPECT_EQ(snapvue::LoadXmlDocument(nullptr, document.ReleaseAndGetAddressOf(), nullptr),
              E_POINTER);
    // A directory path reports file not found rather than a parse error.
    EXPECT_EQ(snapvue::LoadXmlDocument(snapvue::Utf8ToWide(dir.Path().string()).c_str(),
                                       document.ReleaseAndGetAddressOf(), nullptr),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // A fifo nobody writes to would block the open, a device would never end.
    const std::string fifo = (dir.Path() / "fifo.xml").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& special : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(special);
        snapvue::XmlLoadError error;
        // Both special files fail with E_ACCESSDENIED and still get a message, reusing the same
        // document pointer.
        EXPECT_EQ(snapvue::LoadXmlDocument(snapvue::Utf8ToWide(special).c_str(),
                                           document.ReleaseAndGetAddressOf(), &error),
                  E_ACCESSDENIED);
        EXPECT_EQ(error.message, L"not a regular file");
    }
}

}  // namespace
