// Many requests at once over one snapshot, with Abort and Terminate at random moments, while
// viewers publish and remove other snapshots: every request ends exactly once, in 200 with the
// whole file or in 404, and nothing outlives its request (AddressSanitizer) or races
// (ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/protocol/handler_test_support.h"

namespace {

using handlertest::HandlerTest;
using handlertest::ReadAll;
using handlertest::RecordingSink;

enum class Interruption { None, AbortAtOnce, TerminateAtOnce, AbortWhileReading };

TEST_F(HandlerTest, ConcurrentRequestsWithAbortsEndIn200Or404) {
    // Files of a few sizes, so that some requests are still reading when interrupted.
    std::vector<std::pair<std::wstring, std::string>> files;
    for (int i = 0; i < 8; ++i) {
        std::string bytes(1000 + i * 8000, static_cast<char>('a' + i));
        std::wstring address = L"http://shop.example.com/page" + std::to_wstring(i) + L".html";
        std::wstring path = Save(address, "page" + std::to_string(i) + ".htm", bytes);
        files.emplace_back(Url(path, address), std::move(bytes));
    }
    ASSERT_NO_FATAL_FAILURE(Publish());

    constexpr int kThreads = 16;
    constexpr int kRequestsPerThread = 1000 / kThreads + 1;
    std::atomic<int> served{0}, notFound{0}, wrong{0};
    std::atomic<bool> stop{false};

    // A viewer loading and releasing snapshots of its own all the while, in the handlers' registry.
    std::thread viewer([&] {
        auto& registry = m_registry;
        while (!stop.load()) {
            std::wstring key = registry.NewKey();
            snapvue::SnapshotFileTablePtr table(new snapvue::SnapshotFileTable);
            table->Set(L"http://other.example.com/",
                       snapvue::SnapshotFileEntry{L"/nowhere", L"", 0});
            registry.Publish(key, table.Get());
            registry.Remove(key);
        }
    });

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            snapvue::ComInitializer com;
            std::mt19937 random(1000 + t);
            for (int r = 0; r < kRequestsPerThread; ++r) {
                const auto& [url, bytes] = files[random() % files.size()];
                auto interruption = static_cast<Interruption>(random() % 4);
                auto handler = NewHandler();
                auto sink = snapvue::MakeComObject<RecordingSink>();
                HRESULT start = handler->Start(url.c_str(), sink.Get(), nullptr, 0, 0);
                if (start != E_PENDING && start != S_OK) {
                    ++wrong;
                    continue;
                }
                std::string data;
                switch (interruption) {
                    case Interruption::AbortAtOnce:
                        handler->Abort(E_ABORT, 0);
                        break;
                    case Interruption::TerminateAtOnce:
                        handler->Terminate(0);
                        break;
                    case Interruption::AbortWhileReading: {
                        char chunk[512];
                        ULONG got = 0;
                        handler->Read(chunk, sizeof chunk, &got);
                        handler->Abort(E_ABORT, 0);
                        break;
                    }
                    case Interruption::None:
                        break;
                }
                if (!sink->WaitResult()) {
                    ++wrong;
                    continue;
                }
                if (interruption == Interruption::None) data = ReadAll(handler.Get());
                handler->Terminate(0);
                // Results that come late would show as a second one.
                if (sink->results != 1) ++wrong;
                if (sink->result == S_OK && sink->error == 200) {
                    ++served;
                    if (interruption == Interruption::None && data != bytes) ++wrong;
                } else if (sink->result == S_FALSE && sink->error == 404) {
                    ++notFound;
                    if (interruption == Interruption::None) ++wrong;
                } else {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    stop = true;
    viewer.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(served + notFound, kThreads * kRequestsPerThread);
    EXPECT_GT(served.load(), 0);
}

}  // namespace
