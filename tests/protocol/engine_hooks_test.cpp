// The engine hooks through the platform's hooking library and the engine's own behaviour
// requests. The hooks are process-wide and installed once per process, so one test walks the
// whole life: installation, counting, a second installer, removal, no second installation.
#include "protocol/engine_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/browser/browser_class.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/mshtml/behavior.h"
#include "tests/platform/mshtml/html_test_util.h"

namespace {

using snapvue::BehaviorCounters;
using snapvue::ComPtr;

const BehaviorCounters* g_watched = nullptr;
std::vector<LONG> g_inProgressAtInit;

// Runs at every behaviour's Init, hooked before the viewer's procedures.
void SampleAtInit(const ULONG_PTR*) {
    g_inProgressAtInit.push_back(g_watched->InProgress());
}

struct EngineAddresses {
    const void* findBehavior;
    const void* init;
    const void* notify;
};

EngineAddresses Addresses() {
    ComPtr<IElementBehaviorFactory> factory;
    EXPECT_EQ(snapvue::html::CreateBehaviorFactory(
                  IID_IElementBehaviorFactory, reinterpret_cast<void**>(factory.GetAddressOf())),
              S_OK);
    ComPtr<IElementBehavior> behavior;
    EXPECT_EQ(factory->FindBehavior(nullptr, nullptr, nullptr, behavior.GetAddressOf()), S_OK);
    return {snapvue::html::CodeAddress(factory.Get(), 3),
            snapvue::html::CodeAddress(behavior.Get(), 3),
            snapvue::html::CodeAddress(behavior.Get(), 4)};
}

std::wstring IdOf(IHTMLElement* element) {
    snapvue::Bstr id;
    element->get_id(id.Out());
    return id.ToWstring();
}

const char kThreeBehaviors[] =
    "<body><div id=a style='behavior:url(a.htc)'></div><p>plain</p>"
    "<span id=b style=\"behavior: url('b.htc') url(#default#download)\"></span></body>";

TEST(EngineHooks, CountTheFirstViewersBehavioursUntilRemovedAndNeverAgain) {
    snapvue::ComInitializer com;
    ASSERT_TRUE(SUCCEEDED(com.Result()));
    ASSERT_EQ(snapvue::RegisterBrowserClasses(), ERROR_SUCCESS);
    const EngineAddresses engine = Addresses();
    BehaviorCounters first, second;
    g_watched = &first;
    ASSERT_EQ(snapvue::html::SetCallHook(engine.init, SampleAtInit), S_OK);

    EXPECT_FALSE(snapvue::EngineHooksInstalled());
    snapvue::InstallEngineHooks(&first);
    EXPECT_TRUE(snapvue::EngineHooksInstalled());
    EXPECT_EQ(snapvue::html::CallHookCount(engine.findBehavior), 1u);
    snapvue::InstallEngineHooks(&second);  // a second viewer changes nothing
    EXPECT_EQ(snapvue::html::CallHookCount(engine.findBehavior), 1u);

    // Three requests: the first is not counted up, each later one is, and every completion
    // counts down without going below 0.
    first.SetAwaited(2);
    snapvue::test::LoadHtml(kThreeBehaviors);
    EXPECT_EQ(g_inProgressAtInit, (std::vector<LONG>{0, 1, 1}));
    EXPECT_EQ(first.InProgress(), 0);
    EXPECT_EQ(first.Awaited(), 0);
    ASSERT_EQ(first.Behaviors().size(), 2u);  // by element: b's second request replaces its first
    std::vector<std::wstring> seen;
    for (const auto& [identity, behavior] : first.Behaviors()) {
        seen.push_back(IdOf(behavior.element.Get()) + L" " + behavior.url);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"a a.htc", L"b #default#download"}));
    EXPECT_EQ(second.Behaviors().size(), 0u);
    EXPECT_EQ(second.InProgress(), 0);
    EXPECT_EQ(snapvue::html::CallHookCount(engine.init), 2u);  // ours and the sampler
    EXPECT_EQ(snapvue::html::CallHookCount(engine.notify), 1u);

    // Removal unhooks all three; the installation is not repeated.
    snapvue::RemoveEngineHooks();
    EXPECT_EQ(snapvue::html::CallHookCount(engine.findBehavior), 0u);
    EXPECT_EQ(snapvue::html::CallHookCount(engine.init), 1u);
    EXPECT_EQ(snapvue::html::CallHookCount(engine.notify), 0u);
    first.ClearBehaviors();
    snapvue::InstallEngineHooks(&second);
    EXPECT_EQ(snapvue::html::CallHookCount(engine.findBehavior), 0u);
    g_inProgressAtInit.clear();
    snapvue::test::LoadHtml(kThreeBehaviors);
    EXPECT_EQ(g_inProgressAtInit, (std::vector<LONG>{0, 0, 0}));
    EXPECT_TRUE(first.Behaviors().empty());
    EXPECT_TRUE(second.Behaviors().empty());

    snapvue::html::UnsetCallHook(engine.init, SampleAtInit);
    snapvue::ForgetEngineHookCounters(&first);
}

}  // namespace
