/*
 * Checks the BSTR functions, task-memory allocation and the Bstr owner class. A BSTR keeps an
 * explicit length that may cover embedded NULs and always has a terminator after it. A null BSTR
 * acts as an empty string everywhere. Reallocation accepts text taken from the string being
 * replaced, and a failed reallocation leaves it unchanged. Bstr owns one BSTR and frees it on Out,
 * Attach and destruction.
 */
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/com/memory.h"

namespace {

using snapvue::Bstr;

TEST(Bstr, AllocationKeepsLengthEmbeddedNulsAndTerminator) {
    // No terminator is included, so the length must be passed explicitly.
    const wchar_t withNul[] = {L'a', L'\0', L'b', L'c'};
    struct Case {
        const char* name;
        BSTR text;
        UINT length;
        std::wstring contents;
    } cases[] = {
        {"plain", SysAllocString(L"hello"), 5, L"hello"},
        {"empty", SysAllocString(L""), 0, L""},
        {"embedded NUL", SysAllocStringLen(withNul, 4), 4, std::wstring(withNul, 4)},
        {"null source is zero filled", SysAllocStringLen(nullptr, 3), 3, std::wstring(3, L'\0')},
        {"prefix of a longer text", SysAllocStringLen(L"abcdef", 2), 2, L"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.text, nullptr);
        EXPECT_EQ(SysStringLen(c.text), c.length);
        EXPECT_EQ(SysStringByteLen(c.text), c.length * sizeof(OLECHAR));
        // The terminator sits after the stored length even when the text contains NULs.
        EXPECT_EQ(c.text[c.length], L'\0');
        EXPECT_EQ(snapvue::BstrToWstring(c.text), c.contents);
        SysFreeString(c.text);
    }
}

TEST(Bstr, NullMeansEmptyEverywhere) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_EQ(snapvue::BstrToWstring(nullptr), L"");
    EXPECT_TRUE(snapvue::BstrView(nullptr).empty());
    SysFreeString(nullptr);  // must not crash
    // A length above kMaxBstrLength is refused with null rather than allocated.
    EXPECT_EQ(SysAllocStringLen(nullptr, kMaxBstrLength + 1), nullptr);
}

TEST(Bstr, ReAllocReplacesFreesAndAcceptsItsOwnText) {
    BSTR text = SysAllocString(L"first value");
    ASSERT_EQ(SysReAllocString(&text, L"second"), TRUE);
    EXPECT_EQ(snapvue::BstrToWstring(text), L"second");

    // The new text may be a part of the old string.
    ASSERT_EQ(SysReAllocString(&text, text + 3), TRUE);
    EXPECT_EQ(snapvue::BstrToWstring(text), L"ond");
    ASSERT_EQ(SysReAllocStringLen(&text, text, 2), TRUE);
    EXPECT_EQ(snapvue::BstrToWstring(text), L"on");

    // A null source frees the string and leaves the pointer null.
    ASSERT_EQ(SysReAllocString(&text, nullptr), TRUE);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(SysReAllocString(nullptr, L"x"), FALSE);

    // A failed reallocation leaves the string as it was.
    text = SysAllocString(L"kept");
    EXPECT_EQ(SysReAllocStringLen(&text, nullptr, kMaxBstrLength + 1), FALSE);
    EXPECT_EQ(snapvue::BstrToWstring(text), L"kept");
    SysFreeString(text);
}

TEST(Bstr, OwnerCopiesMovesAndReleasesOnOut) {
    Bstr empty;
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_TRUE(empty.Empty());

    Bstr fromView(std::wstring_view(L"a\0b", 3));
    EXPECT_EQ(fromView.Length(), 3u);
    EXPECT_EQ(fromView.View(), std::wstring_view(L"a\0b", 3));
    // An empty view gives an allocated empty string, while a null pointer gives no string.
    EXPECT_NE(Bstr(std::wstring_view()).Get(), nullptr);  // an empty view gives ""
    EXPECT_EQ(Bstr(static_cast<const wchar_t*>(nullptr)).Get(), nullptr);

    Bstr copy = fromView.Copy();
    EXPECT_NE(copy.Get(), fromView.Get());
    EXPECT_EQ(copy.View(), fromView.View());

    Bstr moved = std::move(copy);
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(moved.View(), fromView.View());

    // Out() frees the old value (ASan reports the leak otherwise).
    *moved.Out() = SysAllocString(L"replaced");
    EXPECT_EQ(moved.ToWstring(), L"replaced");

    // Detach gives up ownership, so raw must be attached again or freed by the caller.
    BSTR raw = moved.Detach();
    EXPECT_EQ(moved.Get(), nullptr);
    moved.Attach(raw);
    moved.Attach(SysAllocString(L"again"));  // frees raw
    EXPECT_EQ(moved.ToWstring(), L"again");
}

TEST(TaskMemory, AllocReallocFree) {
    auto* block = static_cast<char*>(CoTaskMemAlloc(4));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "abc", 4);
    block = static_cast<char*>(CoTaskMemRealloc(block, 1000));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    // Reallocating to size zero frees the block and returns null.
    EXPECT_EQ(CoTaskMemRealloc(block, 0), nullptr);  // frees
    // A zero-size request still returns a distinct block, which must be freed.
    void* zero = CoTaskMemAlloc(0);
    EXPECT_NE(zero, nullptr);
    CoTaskMemFree(zero);
    CoTaskMemFree(nullptr);
    void* fresh = CoTaskMemRealloc(nullptr, 8);
    EXPECT_NE(fresh, nullptr);
    CoTaskMemFree(fresh);
}

}  // namespace
