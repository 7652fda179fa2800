/*
 * Tests the Win32 synchronisation layer: events, named objects, handle checks, single and multiple
 * waits, mutex ownership and abandonment, and critical sections. The Handle guard closes each
 * handle at scope end, so objects are released even when an ASSERT returns early. Cross-thread
 * tests use std::thread with events as handshakes and long timeouts, so they finish as soon as the
 * condition holds; short timeouts of 0 to 20 ms only prove that a wait does not pass.
 */
#include "platform/win/sync.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/win/critical_section.h"
#include "platform/win/thread.h"
#include "platform/win/wait.h"

namespace {

// Closes a handle at scope end.
struct Handle {
    HANDLE value;
    explicit Handle(HANDLE h) : value(h) {}
    ~Handle() {
        if (value != nullptr) CloseHandle(value);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // The implicit conversion lets a Handle be passed directly to any call that takes a HANDLE.
    operator HANDLE() const { return value; }
};

// A manual-reset event stays signalled after a wait passes while an auto-reset one is consumed by
// it, so the second zero-timeout wait tells them apart.
TEST(Event, ManualAndAutoResetDifferInHowManyWaitsPass) {
    struct Case {
        BOOL manualReset;
        DWORD secondWait;
    } cases[] = {{TRUE, WAIT_OBJECT_0}, {FALSE, WAIT_TIMEOUT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manualReset);
        Handle event(CreateEventW(nullptr, c.manualReset, FALSE, nullptr));
        ASSERT_NE(event.value, nullptr);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        ASSERT_TRUE(SetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait);
        ASSERT_TRUE(ResetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_TIMEOUT);
    }
}

// Creating an existing name returns a new handle to the same object, ignores the new reset mode
// and initial state, and sets ERROR_ALREADY_EXISTS.
TEST(Event, NamedEventsAreSharedAndOpenable) {
    // A non-zero error is planted so the check shows that a first-time create sets it to 0.
    SetLastError(1234);
    Handle first(CreateEventW(nullptr, TRUE, FALSE, L"snapvue-test-named"));
    ASSERT_NE(first.value, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    Handle second(CreateEventW(nullptr, FALSE, TRUE, L"snapvue-test-named"));
    ASSERT_NE(second.value, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(first.value, second.value);
    Handle opened(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"snapvue-test-named"));
    ASSERT_NE(opened.value, nullptr);

    // One object: the existing manual-reset, non-signalled event, whichever handle is used.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(opened));
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);

    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, L"snapvue-test-missing"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, L"SNAPVUE-TEST-NAMED"), nullptr);  // case counts

    Handle mutex(CreateMutexW(nullptr, FALSE, L"snapvue-test-mutex"));
    // A name already taken by a mutex cannot be used for an event.
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, L"snapvue-test-mutex"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// With no handle left, the named object is destroyed and its name can no longer be opened.
TEST(Event, NameIsReleasedWithTheLastHandle) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, L"snapvue-test-released");
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(CloseHandle(event));
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, L"snapvue-test-released"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Null, an already closed handle, INVALID_HANDLE_VALUE and a made-up value must all fail with
// ERROR_INVALID_HANDLE.
TEST(Handles, BadHandlesFailWithoutCrashing) {
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    HANDLE bad[] = {nullptr, closed, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x12345)};
    for (HANDLE handle : bad) {
        SCOPED_TRACE(handle);
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(SetEvent(handle));
        EXPECT_FALSE(ReleaseMutex(handle));
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    EXPECT_FALSE(SetEvent(mutex));  // wrong type
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// With waitAll false only the lowest-index signalled handle is acquired: b at index 1 gives
// WAIT_OBJECT_0 + 1, c keeps its signal until the next line consumes it, and then the final wait
// times out.
TEST(Wait, MultipleObjectsAnyTakesOnlyTheLowestSignalled) {
    Handle a(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Handle b(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    Handle c(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    HANDLE handles[] = {a, b, c};
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);  // c was left signalled
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 10), WAIT_TIMEOUT);
}

// With waitAll true nothing is consumed until every object is signalled at once; then all the
// auto-reset events are reset together.
TEST(Wait, MultipleObjectsAllTakesNothingUntilAllAreSignalled) {
    Handle a(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    Handle b(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    HANDLE handles[] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 10), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);  // not consumed by the failed wait
    // The check above consumed a, so it is signalled again before the real wait.
    ASSERT_TRUE(SetEvent(a));

    std::thread setter([&] { SetEvent(b); });
    // The setter may run before or during this wait; either way the wait must pass once b is set.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 10000), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
}

// A count of 0 or above MAXIMUM_WAIT_OBJECTS, a null array, or the same object twice with waitAll
// is a parameter error; an unknown handle in the array is a handle error.
TEST(Wait, BadArgumentsFail) {
    Handle a(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    HANDLE twice[] = {a, a};
    HANDLE withBad[] = {a, reinterpret_cast<HANDLE>(0x999)};
    struct Case {
        DWORD count;
        const HANDLE* handles;
        BOOL waitAll;
        LONG error;
    } cases[] = {
        {0, twice, FALSE, ERROR_INVALID_PARAMETER},
        {MAXIMUM_WAIT_OBJECTS + 1, twice, FALSE, ERROR_INVALID_PARAMETER},
        {1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
        {2, twice, TRUE, ERROR_INVALID_PARAMETER},
        {2, withBad, FALSE, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);  // fine without waitAll
}

// Closing a handle while another thread waits through it must not break the wait; the event is
// named so a second handle can still signal it.
TEST(Wait, WaitInProgressSurvivesCloseOfItsHandle) {
    HANDLE waited = CreateEventW(nullptr, TRUE, FALSE, L"snapvue-test-close-while-waiting");
    Handle other(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"snapvue-test-close-while-waiting"));
    Handle started(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    DWORD result = 0;
    std::thread waiter([&] {
        SetEvent(started);
        result = WaitForSingleObject(waited, 10000);
    });
    ASSERT_EQ(WaitForSingleObject(started, 10000), WAIT_OBJECT_0);
    Sleep(20);  // lets the waiter get into its wait; the test holds either way
    ASSERT_TRUE(CloseHandle(waited));
    ASSERT_TRUE(SetEvent(other));
    waiter.join();
    // In the wait: the object lived on and was signalled. Too late: the handle was already bad.
    EXPECT_TRUE(result == WAIT_OBJECT_0 || result == WAIT_FAILED) << result;
}

// The creating thread owns the mutex at once and a second acquire nests, so two releases are
// needed before another thread can take it.
TEST(Mutex, IsRecursiveAndOwnedByOneThread) {
    Handle mutex(CreateMutexW(nullptr, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owner enters again
    DWORD otherResult = 0;
    BOOL otherRelease = TRUE;
    std::thread([&] {
        otherResult = WaitForSingleObject(mutex, 0);
        otherRelease = ReleaseMutex(mutex);
    }).join();
    EXPECT_EQ(otherResult, WAIT_TIMEOUT);
    // ReleaseMutex from a thread that does not own the mutex fails and leaves ownership unchanged.
    EXPECT_FALSE(otherRelease);

    EXPECT_TRUE(ReleaseMutex(mutex));
    std::thread([&] { otherResult = WaitForSingleObject(mutex, 0); }).join();
    EXPECT_EQ(otherResult, WAIT_TIMEOUT);  // still held once
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
}

// A thread that ends while owning the mutex leaves it abandoned; the next thread to acquire it
// gets WAIT_ABANDONED once and then owns it normally.
TEST(Mutex, OwnerEndingAbandonsItOnce) {
    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    std::thread([&] { ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));  // the abandoned mutex now belongs to us
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));

    // In a multiple wait the index is reported.
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread([&] { ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
    HANDLE handles[] = {event, mutex};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(Mutex, WaiterGetsItWhenReleased) {
    Handle mutex(CreateMutexW(nullptr, TRUE, nullptr));
    Handle acquired(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread waiter([&] {
        if (WaitForSingleObject(mutex, 10000) == WAIT_OBJECT_0) SetEvent(acquired);
        WaitForSingleObject(done, 10000);
        ReleaseMutex(mutex);
    });
    // The short wait shows that the waiter stays blocked while the main thread owns the mutex.
    EXPECT_EQ(WaitForSingleObject(acquired, 20), WAIT_TIMEOUT);
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(acquired, 10000), WAIT_OBJECT_0);
    SetEvent(done);
    waiter.join();
}

// Both Enter and TryEnter nest, so the section needs two leaves before another thread's TryEnter
// succeeds.
TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    auto otherCanEnter = [&] {
        BOOL entered = FALSE;
        std::thread([&] {
            entered = TryEnterCriticalSection(&section);
            if (entered) LeaveCriticalSection(&section);
            // Leaving a section not held changes nothing.
            LeaveCriticalSection(&section);
        }).join();
        return entered;
    };
    EXPECT_FALSE(otherCanEnter());
    LeaveCriticalSection(&section);
    EXPECT_FALSE(otherCanEnter());
    LeaveCriticalSection(&section);
    EXPECT_TRUE(otherCanEnter());
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
}

}  // namespace
