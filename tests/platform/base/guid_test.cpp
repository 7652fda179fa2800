/*
 * Checks GUID text conversion in both directions, using one sample value throughout. It covers
 * snapvue::FormatGuid and ParseGuid alongside StringFromGUID2, CLSIDFromString and IIDFromString,
 * buffer-size limits, parsing in either case, and a set of malformed strings that must be rejected
 * without touching the output.
 */
#include "platform/base/guid.h"

#include <gtest/gtest.h>

namespace {

// The first three fields give the first three groups of the braced text; the first two of the
// eight trailing bytes give the fourth group and the other six give the last.
constexpr GUID kSample = {
    0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

TEST(Guid, FormatsInUpperCaseBracedForm) {
    EXPECT_EQ(snapvue::FormatGuid(kSample), L"{0123ABCD-4567-89EF-0123-456789ABCDEF}");
    wchar_t buffer[39];
    // 39 is the 38 characters of the braced form plus the terminator, and the call returns that
    // count including the terminator.
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 39), 39);
    EXPECT_STREQ(buffer, L"{0123ABCD-4567-89EF-0123-456789ABCDEF}");
    // With one character too few, the call returns 0.
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 38), 0);
}

TEST(Guid, ParsesEitherCaseAndRoundTrips) {
    GUID parsed{};
    // Lower-case hex parses to the same value that formats as upper case.
    ASSERT_TRUE(snapvue::ParseGuid(L"{0123abcd-4567-89ef-0123-456789abcdef}", &parsed));
    EXPECT_EQ(parsed, kSample);
    // The formatted text read back by CLSIDFromString gives the sample again, so formatting and
    // parsing agree.
    ASSERT_EQ(CLSIDFromString(snapvue::FormatGuid(kSample).c_str(), &parsed), S_OK);
    EXPECT_EQ(parsed, kSample);
}

TEST(Guid, RejectsMalformedText) {
    struct Case {
        const wchar_t* text;
    } cases[] = {
        {L""},
        {L"0123ABCD-4567-89EF-0123-456789ABCDEF"},
        {L"{0123ABCD-4567-89EF-0123-456789ABCDE}"},
        {L"{0123ABCD-4567-89EF-0123-456789ABCDEFG}"},
        {L"{0123ABCD+4567-89EF-0123-456789ABCDEF}"},
        {L"{0123ABCD-4567-89EF-0123-456789ABCDEG}"},
        {L"{ 123ABCD-4567-89EF-0123-456789ABCDEF}"},
    };
    // The cases are empty text, missing braces, one digit short, one extra character, a wrong
    // separator, a non-hex digit, and a blank in place of a digit.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text: " << (c.text));
        // parsed starts as the sample so the check below shows that a failed parse leaves the
        // output as it was.
        GUID parsed = kSample;
        EXPECT_FALSE(snapvue::ParseGuid(c.text, &parsed));
        EXPECT_EQ(parsed, kSample);
        // For the same bad text, CLSIDFromString answers CO_E_CLASSSTRING and IIDFromString
        // answers E_INVALIDARG.
        EXPECT_EQ(CLSIDFromString(c.text, &parsed), CO_E_CLASSSTRING);
        EXPECT_EQ(IIDFromString(c.text, &parsed), E_INVALIDARG);
    }
    GUID any{};
    // A null text or a null output pointer gives E_INVALIDARG.
    EXPECT_EQ(CLSIDFromString(nullptr, &any), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromString(L"{0123ABCD-4567-89EF-0123-456789ABCDEF}", nullptr), E_INVALIDARG);
}

}  // namespace
