// The back/forward history: what is recorded, where the index moves, what the answers are.
#include "viewer/viewer_history.h"

#include <gtest/gtest.h>

namespace {

using snapvue::HistoryRecord;
using snapvue::ViewerHistory;

// Records differ only by section, so Sections renders a history as the concatenated names: A, B, C
// gives "ABC".
HistoryRecord Record(const wchar_t* section) {
    return {section, L"snapshot.inf", L"/snapshots"};
}

std::wstring Sections(const ViewerHistory& history) {
    std::wstring text;
    for (const HistoryRecord& record : history.Records()) text += record.section;
    return text;
}

// A new history starts disabled, so all three adds are dropped and the index stays at -1.
TEST(ViewerHistory, DisabledRecordsNothingAndNeverMoves) {
    ViewerHistory history;
    for (const wchar_t* name : {L"A", L"B", L"C"}) history.Add(Record(name));
    EXPECT_EQ(history.CanGoBack(), 0);
    EXPECT_EQ(history.CanGoForward(), 0);
    EXPECT_EQ(history.Back(), nullptr);
    EXPECT_EQ(history.Index(), -1);
    // Enabling later starts from an empty history.
    history.SetEnabled(1);
    EXPECT_EQ(history.CanGoBack(), 0);
    history.Add(Record(L"D"));
    EXPECT_EQ(Sections(history), L"D");
    EXPECT_EQ(history.Index(), 0);
}

// After three adds the index is 2. The first Back, checked only for non-null, goes to B at index
// 1; the second goes to A at index 0.
TEST(ViewerHistory, GoingBackThenLoadingDiscardsTheForwardRecords) {
    ViewerHistory history;
    history.SetEnabled(1);
    for (const wchar_t* name : {L"A", L"B", L"C"}) history.Add(Record(name));
    EXPECT_EQ(history.Index(), 2);
    EXPECT_EQ(history.CanGoForward(), 0);
    ASSERT_NE(history.Back(), nullptr);
    const HistoryRecord* shown = history.Back();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->section, L"A");
    EXPECT_EQ(history.Index(), 0);
    EXPECT_EQ(history.CanGoBack(), 0);
    EXPECT_EQ(history.CanGoForward(), 1);
    EXPECT_EQ(history.Back(), nullptr);  // at the start
    EXPECT_EQ(history.Index(), 0);

    // Adding at index 0 drops B and C, so the list reads "AD" with D current at index 1.
    history.Add(Record(L"D"));
    EXPECT_EQ(Sections(history), L"AD");
    EXPECT_EQ(history.Index(), 1);
    EXPECT_EQ(history.Forward(), nullptr);
    EXPECT_EQ(history.Back()->section, L"A");
    EXPECT_EQ(history.Forward()->section, L"D");
}

TEST(ViewerHistory, EmptyEnabledHistoryOffersNoStep) {
    ViewerHistory history;
    history.SetEnabled(1);
    EXPECT_EQ(history.CanGoBack(), 0);
    EXPECT_EQ(history.CanGoForward(), 0);
    EXPECT_EQ(history.Back(), nullptr);
    EXPECT_EQ(history.Forward(), nullptr);
    history.Add(Record(L"A"));
    // Clear empties the records and resets the index to -1, the same state as a new history.
    history.Clear();
    EXPECT_EQ(history.Index(), -1);
    EXPECT_TRUE(history.Records().empty());
}

}  // namespace
