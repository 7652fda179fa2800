#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "host/mutex_lock.h"
#include "host/reader_writer_lock.h"

namespace {

using namespace std::chrono_literals;
using snapvue::ReaderWriterLock;

// Safety net only: a correct lock finishes long before.
constexpr auto kHang = 20s;

// Spins until condition holds; false when it does not within kHang.
template <class Condition>
bool Eventually(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + kHang;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(ReaderWriterLock, ReadersRunTogether) {
    ReaderWriterLock lock;
    std::atomic<int> inside{0};
    auto reader = [&] {
        ReaderWriterLock::ReadGuard guard(lock);
        ++inside;
        // Each reader stays until the other is inside too: exclusive readers would never meet.
        return Eventually([&] { return inside.load() == 2; });
    };
    auto first = std::async(std::launch::async, reader);
    auto second = std::async(std::launch::async, reader);
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

TEST(ReaderWriterLock, WriterWaitsForReadersAndKeepsNewReadersOut) {
    ReaderWriterLock lock;
    std::atomic<bool> writerIn{false}, lateReaderIn{false};
    lock.EnterRead();

    auto writer = std::async(std::launch::async, [&] {
        lock.EnterWrite();
        writerIn = true;
        // A reader arriving now must wait until the writer leaves.
        std::this_thread::sleep_for(50ms);
        bool readerStayedOut = !lateReaderIn.load();
        lock.LeaveWrite();
        return readerStayedOut;
    });
    ASSERT_TRUE(Eventually([&] { return lock.WaitingWriters() == 1; }));
    EXPECT_FALSE(writerIn.load());

    lock.LeaveRead();
    ASSERT_TRUE(Eventually([&] { return writerIn.load(); }));
    auto lateReader = std::async(std::launch::async, [&] {
        ReaderWriterLock::ReadGuard guard(lock);
        lateReaderIn = true;
    });
    ASSERT_EQ(writer.wait_for(kHang), std::future_status::ready);
    EXPECT_TRUE(writer.get());
    ASSERT_EQ(lateReader.wait_for(kHang), std::future_status::ready);
    EXPECT_TRUE(lateReaderIn.load());
}

TEST(ReaderWriterLock, TwoWaitingWritersBothGetIn) {
    ReaderWriterLock lock;
    lock.EnterRead();
    std::atomic<int> writesDone{0};
    auto write = [&] {
        ReaderWriterLock::WriteGuard guard(lock);
        ++writesDone;
    };
    auto first = std::async(std::launch::async, write);
    auto second = std::async(std::launch::async, write);
    ASSERT_TRUE(Eventually([&] { return lock.WaitingWriters() == 2; }));
    lock.LeaveRead();
    EXPECT_EQ(first.wait_for(kHang), std::future_status::ready);
    EXPECT_EQ(second.wait_for(kHang), std::future_status::ready);
    EXPECT_EQ(writesDone.load(), 2);
}

TEST(ReaderWriterLock, ManyThreadsKeepWritesExclusive) {
    ReaderWriterLock lock;
    // Written under the write side, read under the read side: a reader that overlapped a writer
    // is a data race ThreadSanitizer reports; a writer that overlapped a writer loses a count.
    long counter = 0;
    std::atomic<long> readSum{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                if ((i + t) % 3 == 0) {
                    ReaderWriterLock::WriteGuard guard(lock);
                    long before = counter;
                    counter = before + 1;
                } else {
                    ReaderWriterLock::ReadGuard guard(lock);
                    readSum += counter;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    long expected = 0;
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 500; ++i) expected += (i + t) % 3 == 0;
    }
    EXPECT_EQ(counter, expected);
}

TEST(MutexLock, OwnerReentersOthersWait) {
    snapvue::MutexLock lock;
    lock.Acquire();
    lock.Acquire();  // the owner may acquire again
    std::atomic<bool> otherIn{false};
    auto other = std::async(std::launch::async, [&] {
        snapvue::MutexLock::Guard guard(lock);
        otherIn = true;
    });
    lock.Release();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(otherIn.load());  // still held once
    lock.Release();
    ASSERT_EQ(other.wait_for(kHang), std::future_status::ready);
    EXPECT_TRUE(otherIn.load());
}

}  // namespace
