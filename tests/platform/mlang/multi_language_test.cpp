/*
 * Tests the IMultiLanguage object. The fixture creates a fresh instance for each test and wraps
 * ConvertString in a helper. The helper sizes the output to a given capacity, fills it with '#' so
 * untouched bytes stay visible, trims it to the reported size on success and returns how much
 * source was consumed. The tests cover conversions, the S_FALSE, E_FAIL and E_INVALIDARG results,
 * measuring with a null destination, and creation through CoCreateInstance both before and after
 * the classes are unregistered.
 */
#include "platform/mlang/multi_language.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/activation.h"

namespace {

using snapvue::ComPtr;

class MultiLanguageTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(snapvue::CreateMultiLanguage(m_language.GetAddressOf()), S_OK);
    }

    // sourceSize is in/out: it goes in as the input length and comes back as the bytes consumed.
    // size goes in as the capacity and comes back as the bytes written.
    HRESULT Convert(DWORD from, DWORD to, std::string in, std::string* out, UINT capacity,
                    UINT* consumed = nullptr) {
        UINT sourceSize = static_cast<UINT>(in.size());
        UINT size = capacity;
        out->assign(capacity, '#');
        // A fresh conversion mode of 0 for every call, so no state carries over between
        // conversions.
        DWORD mode = 0;
        HRESULT hr =
            m_language->ConvertString(&mode, from, to, reinterpret_cast<BYTE*>(in.data()),
                                      &sourceSize, reinterpret_cast<BYTE*>(out->data()), &size);
        // The output is trimmed only on S_OK. On failure the '#' filler stays, so a caller can see
        // whether anything was written.
        if (hr == S_OK) out->resize(size);
        // The consumed count is passed back whatever the result, because the E_FAIL case below
        // checks it.
        if (consumed != nullptr) *consumed = sourceSize;
        return hr;
    }

    ComPtr<IMultiLanguage> m_language;
};

TEST_F(MultiLanguageTest, ConvertsBetweenCodePages) {
    struct Case {
        const char* name;
        DWORD from, to;
        std::string in, out;
    } cases[] = {
        {"1252 to UTF-8", 1252, 65001, "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"932 to UTF-8", 932, 65001, "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"UTF-8 to 1252", 65001, 1252, "caf\xC3\xA9", "caf\xE9"},
        {"empty", 1252, 65001, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        UINT consumed = 0;
        // A capacity of 64 is larger than every expected output here, so each case must succeed in
        // one call.
        EXPECT_EQ(Convert(c.from, c.to, c.in, &out, 64, &consumed), S_OK);
        EXPECT_EQ(out, c.out);
        // The whole input is consumed in every case, the empty one included.
        EXPECT_EQ(consumed, c.in.size());
    }
}

TEST_F(MultiLanguageTest, BadInput) {
    std::string out;
    // An unknown code page on either side gives S_FALSE, not an error code.
    EXPECT_EQ(Convert(12345, 65001, "x", &out, 16), S_FALSE);
    EXPECT_EQ(Convert(1252, 12345, "x", &out, 16), S_FALSE);
    // Too small: nothing written.
    UINT consumed = 99;
    // Two 1252 bytes need 4 UTF-8 bytes, as the measuring call below shows, so a capacity of 3
    // fails. Nothing is written, yet the consumed count still reports both source bytes.
    EXPECT_EQ(Convert(1252, 65001, "\xE9\xE9", &out, 3, &consumed), E_FAIL);
    EXPECT_EQ(out, "###");
    EXPECT_EQ(consumed, 2u);
    // Measuring only.
    UINT source = 2, size = 0;
    BYTE in[] = {0xE9, 0xE9};
    // A null mode and a null destination are accepted. size then receives the length the output
    // would need.
    EXPECT_EQ(m_language->ConvertString(nullptr, 1252, 65001, in, &source, nullptr, &size), S_OK);
    EXPECT_EQ(size, 4u);
    // A null source-size pointer and a null source buffer are both refused, even when only
    // measuring.
    EXPECT_EQ(m_language->ConvertString(nullptr, 1252, 65001, in, nullptr, nullptr, &size),
              E_INVALIDARG);
    EXPECT_EQ(m_language->ConvertString(nullptr, 1252, 65001, nullptr, &source, nullptr, &size),
              E_INVALIDARG);
}

TEST_F(MultiLanguageTest, CreatedThroughTheRegistry) {
    // Keeps COM initialised for the test, since CoCreateInstance needs it.
    snapvue::ComInitializer com;
    ASSERT_EQ(snapvue::RegisterMlangClasses(), ERROR_SUCCESS);
    ComPtr<IMultiLanguage> language;
    EXPECT_EQ(
        CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER, IID_IMultiLanguage,
                         reinterpret_cast<void**>(language.GetAddressOf())),
        S_OK);
    EXPECT_TRUE(language);
    // The instance is released before the classes are unregistered.
    language.Reset();
    ASSERT_EQ(snapvue::UnregisterMlangClasses(), ERROR_SUCCESS);
    // A second unregister still reports success, so unregistering is repeatable.
    EXPECT_EQ(snapvue::UnregisterMlangClasses(), ERROR_SUCCESS);
    // Once unregistered, creation fails with REGDB_E_CLASSNOTREG instead of reaching the object.
    EXPECT_EQ(
        CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER, IID_IMultiLanguage,
                         reinterpret_cast<void**>(language.GetAddressOf())),
        REGDB_E_CLASSNOTREG);
}

}  // namespace
