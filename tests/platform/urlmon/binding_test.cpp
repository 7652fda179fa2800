/*
 * Checks how UrlBinding starts a request on a protocol handler and passes the handler's reports to
 * a RecordingClient. Each test registers a fake handler for a scheme through ScopedNameSpace; the
 * FakeConfig it gets is shared with that handler, and the test reads its counters as atomics after
 * Join. The client sees progress, data and the result only while the test pumps messages on its
 * own thread, in the order they were reported, and never from inside Start. Abort, or destroying
 * the binding, calls the handler's Abort and Terminate once and silences the client even if the
 * handler reports later. A finished binding may be started again.
 */
#include "platform/urlmon/binding.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/platform/urlmon/url_test_support.h"

namespace {

using urltest::FakeConfig;
using urltest::RecordingClient;

// In Worker mode the fake reports from its own thread; the binding must queue those reports until
// the requesting thread pumps.
TEST(UrlBinding, WorkerReportsArriveOnTheRequestingThreadInOrder) {
    auto config = std::make_shared<FakeConfig>();
    config->mode = FakeConfig::Worker;
    config->body = "0123456789";
    config->chunk = 3;
    urltest::ScopedNameSpace nameSpace(config, L"async");

    RecordingClient client;
    snapvue::UrlBinding binding;
    ASSERT_EQ(binding.Start(L"async://host/page", BINDF_ASYNCHRONOUS, &client), S_OK);
    EXPECT_TRUE(binding.Active());
    config->Join();  // everything is reported, nothing has been delivered yet
    EXPECT_EQ(client.calls, 0);

    // Every callback runs inside PumpUntil, so callsOnOtherThreads staying zero shows the worker's
    // reports were moved onto this thread.
    ASSERT_TRUE(urltest::PumpUntil([&] { return client.completions > 0; }));
    EXPECT_NE(config->workerThread.load(), GetCurrentThreadId());
    EXPECT_EQ(client.callsOnOtherThreads, 0);
    ASSERT_FALSE(client.progress.empty());
    EXPECT_EQ(client.progress.front(),
              std::make_pair(BINDSTATUS_MIMETYPEAVAILABLE, std::wstring(L"text/fake")));
    EXPECT_EQ(client.data, "0123456789");
    EXPECT_EQ(client.dataCalls, 4);  // read in pieces of 3 until S_FALSE
    EXPECT_EQ(client.result, S_OK);
    // The 200 and "done" come with the handler's result and must reach the client unchanged.
    EXPECT_EQ(client.error, 200u);
    EXPECT_EQ(client.resultText, L"done");
    // A normal finish ends with one Terminate and no Abort.
    EXPECT_EQ(config->terminates.load(), 1);
    EXPECT_EQ(config->aborts.load(), 0);
    EXPECT_FALSE(binding.Active());
    EXPECT_EQ(binding.ContentType(), L"text/fake");

    // One more pump must not deliver the completion a second time.
    urltest::PumpPending();
    EXPECT_EQ(client.completions, 1);
}

TEST(UrlBinding, AbortDuringATransferSilencesTheClientAndSurvivesTheLateResult) {
    // Both ways of stopping must behave the same: an explicit Abort, and destroying the binding
    // while the transfer runs.
    for (bool byDestruction : {false, true}) {
        SCOPED_TRACE(byDestruction ? "handle destroyed" : "Abort");
        auto config = std::make_shared<FakeConfig>();
        config->mode = FakeConfig::Worker;
        // waitForGo keeps the fake transfer open, so the stop lands in the middle of it.
        config->waitForGo = true;
        urltest::ScopedNameSpace nameSpace(config, L"slow");

        RecordingClient client;
        // The optional is built in place so that reset() can destroy the binding mid-transfer.
        std::optional<snapvue::UrlBinding> binding(std::in_place);
        ASSERT_EQ(binding->Start(L"slow:x", BINDF_ASYNCHRONOUS, &client), S_OK);
        // Waiting for the first progress report makes sure the transfer has started before it is
        // stopped.
        ASSERT_TRUE(urltest::PumpUntil([&] { return !client.progress.empty(); }));

        if (byDestruction) {
            binding.reset();
        } else {
            binding->Abort();
            EXPECT_FALSE(binding->Active());
            binding->Abort();  // harmless again
        }
        // Either path calls the handler's Abort and Terminate once each; the second explicit Abort
        // adds no further call.
        EXPECT_EQ(config->aborts.load(), 1);
        EXPECT_EQ(config->terminates.load(), 1);
        // The worker now reports E_ABORT into the sink it kept without a reference.
        config->Join();
        urltest::PumpPending();
        EXPECT_EQ(client.completions, 0);
        EXPECT_TRUE(client.data.empty());
    }
}

// FakeConfig is left in its default mode, and Start gets flags 0.
TEST(UrlBinding, AClientMayAbortFromInsideACallback) {
    auto config = std::make_shared<FakeConfig>();
    config->body = "abcdefghij";
    config->chunk = 2;
    urltest::ScopedNameSpace nameSpace(config, L"sync");

    RecordingClient client;
    snapvue::UrlBinding binding;
    // The client aborts re-entrantly from its first data callback; with chunk 2 only "ab" may
    // arrive, and no completion follows.
    client.onData = [&] { binding.Abort(); };
    ASSERT_EQ(binding.Start(L"sync:x", 0, &client), S_OK);
    // Two pumps drain anything still queued after the abort.
    urltest::PumpPending();
    urltest::PumpPending();
    EXPECT_EQ(client.data, "ab");
    EXPECT_EQ(client.completions, 0);
    EXPECT_EQ(config->terminates.load(), 1);
}

// Known network schemes fail to connect, and scheme case does not matter; unknown or missing
// schemes are reported as an unknown protocol; the Fail-mode fake gives resource-not-found.
TEST(UrlBinding, RequestsNothingTakesEndWithAFailureAfterStart) {
    auto failing = std::make_shared<FakeConfig>();
    failing->mode = FakeConfig::Fail;
    urltest::ScopedNameSpace nameSpace(failing, L"broken");
    struct Case {
        const wchar_t* url;
        HRESULT expected;
    } cases[] = {
        {L"http://www.example.com/", INET_E_CANNOT_CONNECT},
        {L"HTTPS://www.example.com/x", INET_E_CANNOT_CONNECT},
        {L"ftp://files.example.com/a.zip", INET_E_CANNOT_CONNECT},
        {L"nosuch:thing", INET_E_UNKNOWN_PROTOCOL},
        {L"no scheme at all", INET_E_UNKNOWN_PROTOCOL},
        {L"broken:x", INET_E_RESOURCE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.url)));
        RecordingClient client;
        snapvue::UrlBinding binding;
        // Start succeeds even for URLs that will fail; the failure arrives later, as the client's
        // result.
        ASSERT_EQ(binding.Start(c.url, 0, &client), S_OK);
        EXPECT_EQ(client.completions, 0);  // never from inside Start
        ASSERT_TRUE(urltest::PumpUntil([&] { return client.completions > 0; }));
        EXPECT_EQ(client.result, c.expected);
        EXPECT_TRUE(client.data.empty());
        EXPECT_FALSE(binding.Active());
    }
}

// The fake handler reports something, then passes the request on to the built-in about handler;
// only that handler's single progress report and its content type reach the client.
TEST(UrlBinding, WhatAHandlerReportedBeforePassingOnIsDropped) {
    auto passing = std::make_shared<FakeConfig>();
    passing->mode = FakeConfig::ReportThenPassOn;
    urltest::ScopedNameSpace nameSpace(passing, L"about");

    RecordingClient client;
    snapvue::UrlBinding binding;
    ASSERT_EQ(binding.Start(L"about:blank", 0, &client), S_OK);
    ASSERT_TRUE(urltest::PumpUntil([&] { return client.completions > 0; }));
    EXPECT_EQ(passing->starts.load(), 1);
    EXPECT_EQ(client.result, S_OK);
    EXPECT_EQ(client.ContentType(), L"text/html");  // the built-in handler's, not "text/stale"
    EXPECT_EQ(client.progress.size(), 1u);
    EXPECT_EQ(client.dataCalls, 0);
}

// Bad arguments are refused before any state changes, so the binding is still inactive afterwards.
TEST(UrlBinding, BadArgumentsAndASecondStart) {
    RecordingClient client;
    snapvue::UrlBinding binding;
    EXPECT_EQ(binding.Start(nullptr, 0, &client), E_INVALIDARG);
    EXPECT_EQ(binding.Start(L"", 0, &client), E_INVALIDARG);
    EXPECT_EQ(binding.Start(L"about:blank", 0, nullptr), E_INVALIDARG);
    EXPECT_FALSE(binding.Active());

    ASSERT_EQ(binding.Start(L"about:blank", 0, &client), S_OK);
    // A second Start while the first is running gives E_UNEXPECTED and leaves the first alone:
    // exactly one completion follows.
    EXPECT_EQ(binding.Start(L"about:blank", 0, &client), E_UNEXPECTED);
    ASSERT_TRUE(urltest::PumpUntil([&] { return client.completions > 0; }));
    EXPECT_EQ(client.completions, 1);
    // Finished: the same handle starts again.
    ASSERT_EQ(binding.Start(L"about:blank", 0, &client), S_OK);
    ASSERT_TRUE(urltest::PumpUntil([&] { return client.completions > 1; }));
}

TEST(UrlBinding, HandlersSeeTheBindFlags) {
    // A handler that records what GetBindInfo tells it; it is its own factory.
    class Probe : public snapvue::ComBase<IClassFactory, IInternetProtocol> {
    public:
        HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** object) override {
            // The factory hands out the probe itself, so the registered object is also the handler
            // that gets started.
            return QueryInterface(riid, object);
        }
        HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE Start(LPCWSTR, IInternetProtocolSink* sink,
                                        IInternetBindInfo* info, DWORD, HANDLE_PTR) override {
            BINDINFO bindInfo{};
            bindInfo.cbSize = sizeof bindInfo;
            // The code page is seeded with 77 so the check below can show that GetBindInfo
            // overwrote it with 0.
            bindInfo.dwCodePage = 77;
            infoResult = info->GetBindInfo(&flags, &bindInfo);
            codePage = bindInfo.dwCodePage;
            // The result is reported from inside Start, so the binding never reads any data.
            sink->ReportResult(S_OK, 0, nullptr);
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE Continue(PROTOCOLDATA*) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE Abort(HRESULT, DWORD) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE Terminate(DWORD) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG*) override { return S_FALSE; }
        HRESULT STDMETHODCALLTYPE Seek(LONGLONG, DWORD, ULONGLONG*) override { return E_FAIL; }
        HRESULT STDMETHODCALLTYPE LockRequest(DWORD) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE UnlockRequest() override { return S_OK; }

        DWORD flags = 0;
        DWORD codePage = 0;
        HRESULT infoResult = E_FAIL;
    };
    auto probe = snapvue::MakeComObject<Probe>();
    snapvue::ComPtr<IInternetSession> session;
    // The probe is registered directly on the session under kFakeClsid for the "probe" scheme.
    ASSERT_EQ(CoInternetGetSession(0, session.GetAddressOf(), 0), S_OK);
    ASSERT_EQ(session->RegisterNameSpace(probe.Get(), urltest::kFakeClsid, L"probe", 0, nullptr, 0),
              S_OK);
    RecordingClient client;
    snapvue::UrlBinding binding;
    ASSERT_EQ(binding.Start(L"probe:x", BINDF_ASYNCHRONOUS | BINDF_NO_UI, &client), S_OK);
    // GetBindInfo ran during Start itself, since these checks come before any pumping.
    EXPECT_EQ(probe->infoResult, S_OK);
    EXPECT_EQ(probe->flags, BINDF_ASYNCHRONOUS | BINDF_NO_UI);
    EXPECT_EQ(probe->codePage, 0u);
    ASSERT_TRUE(urltest::PumpUntil([&] { return client.completions > 0; }));
    // Unregistering stops later tests from reaching the probe through "probe:" URLs.
    EXPECT_EQ(session->UnregisterNameSpace(probe.Get(), L"probe"), S_OK);
}

}  // namespace
