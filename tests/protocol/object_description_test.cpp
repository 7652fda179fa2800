/*
 * Tests ReadObjectDescription, which fills an ObjectDescription (source index, frame-set index,
 * frame-set name) from one named section of an INI-style file. The fixture registers the test
 * components once for the whole suite and needs COM to be initialised for each test, and each test
 * writes its file into its own temporary directory. One table drives the well-formed sections.
 * Separate checks cover a section with no SourceIndex, a section that does not exist, a null
 * output pointer, and the call made while the components are unregistered.
 */
#include "protocol/object_description.h"

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "tests/support/components.h"
#include "tests/support/temp_dir.h"

namespace {

class ObjectDescriptionTest : public testing::Test {
protected:
    // Runs once per suite, so any test that unregisters the components must register them again
    // before it ends, as WithoutTheProfileReader does.
    static void SetUpTestSuite() { ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK); }
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(m_com.Result())); }

    snapvue::ComInitializer m_com;
    snapvue::test::TempDir m_dir;
};

TEST_F(ObjectDescriptionTest, ReadsSectionsOfTheDescription) {
    const std::wstring file = snapvue::Utf8ToWide(
        m_dir
            .WriteFile("steps.inf",
                       "[Plain]\nSourceIndex=12\n"
                       "[InFrame]\nSourceIndex=3\nFrameSetName=main\nFrameSetIndex=2\n"
                       "[NameOnly]\nSourceIndex=4\nFrameSetName=main\n"
                       "[NoIndex]\nFrameSetName=main\n")
            .string());
    struct Case {
        const wchar_t* section;
        bool succeeds;
        // Only read when succeeds is false; successful cases must give exactly S_OK.
        HRESULT hr;  // when it fails
        LONG sourceIndex;
        LONG frameSetIndex;
        const wchar_t* frameSetName;
    } cases[] = {
        {L"Plain", true, S_OK, 12, -1, L""},
        {L"InFrame", true, S_OK, 3, 2, L"main"},
        {L"NameOnly", false, E_FAIL, 4, -1, L"main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.section));
        // A fresh description for each case, so fields read for one section cannot carry over into
        // the next case's checks.
        snapvue::ObjectDescription description;
        HRESULT hr = snapvue::ReadObjectDescription(c.section, file, &description);
        if (c.succeeds) {
            EXPECT_EQ(hr, S_OK);
        } else {
            EXPECT_EQ(hr, c.hr);
        }
        // The fields are checked on failure too: NameOnly fails with E_FAIL but still expects
        // sourceIndex 4, name "main" and frameSetIndex -1, so what was read before the failure
        // stays in the output.
        EXPECT_EQ(description.sourceIndex, c.sourceIndex);
        EXPECT_EQ(description.frameSetIndex, c.frameSetIndex);
        EXPECT_EQ(description.frameSetName, c.frameSetName);
    }
    snapvue::ObjectDescription description;
    // NoIndex has a FrameSetName but no SourceIndex; only that it fails is required, not which
    // code it returns.
    EXPECT_TRUE(FAILED(snapvue::ReadObjectDescription(L"NoIndex", file, &description)));
    EXPECT_TRUE(FAILED(snapvue::ReadObjectDescription(L"Missing", file, &description)));
    EXPECT_EQ(snapvue::ReadObjectDescription(L"Plain", file, nullptr), E_POINTER);
}

TEST_F(ObjectDescriptionTest, WithoutTheProfileReader) {
    // With the components gone, the reader answers E_UNEXPECTED even for a file that does not
    // exist, so this outcome is not a file error.
    ASSERT_EQ(snapvue::test::UnregisterComponents(), S_OK);
    snapvue::ObjectDescription description;
    EXPECT_EQ(snapvue::ReadObjectDescription(L"Plain", L"/nonexistent.inf", &description),
              E_UNEXPECTED);
    // Restores the suite-wide registration that SetUpTestSuite made, for the tests that run after
    // this one.
    ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
}

}  // namespace
