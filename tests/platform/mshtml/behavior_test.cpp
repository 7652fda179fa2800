/*
 * Checks that element behaviours requested through the CSS behavior property are routed through
 * two hookable calls. One is the behaviour factory's find call and the other is a call on the
 * behaviour it returns. The test takes code addresses from a live factory and behaviour, installs
 * recording hooks on them, loads a page and compares the recorded call log. It then removes the
 * hooks and checks that nothing more is recorded. g_calls is the log shared by both hooks and the
 * test.
 */
#include "platform/mshtml/behavior.h"

#include <gtest/gtest.h>

#include "tests/platform/mshtml/html_test_util.h"

namespace {

using namespace snapvue::test;
using snapvue::ComPtr;
using snapvue::html::CodeAddress;
using snapvue::html::CreateBehaviorFactory;
using snapvue::html::SetCallHook;
using snapvue::html::UnsetCallHook;

// Hooks append one line per call here. The test clears it before each load.
std::vector<std::string> g_calls;

// words[1] to words[3] hold the requested name, the URL and the element site. words[0] is not used
// here.
void OnFindBehavior(const ULONG_PTR* words) {
    auto* name = reinterpret_cast<BSTR>(words[1]);
    auto* url = reinterpret_cast<BSTR>(words[2]);
    auto* site = reinterpret_cast<IElementBehaviorSite*>(words[3]);
    ComPtr<IHTMLElement> element;
    // The site leads to the element, whose id is logged so the order of requests can be checked
    // per element.
    EXPECT_EQ(S_OK, site->GetElement(element.GetAddressOf()));
    snapvue::Bstr id;
    EXPECT_EQ(S_OK, element->get_id(id.Out()));
    g_calls.push_back("find " + Narrow(id.ToWstring()) + " " + Narrow(std::wstring(name)) + " " +
                      Narrow(std::wstring(url)));
}

void OnNotify(const ULONG_PTR* words) {
    // words[1] is logged as a signed number, so the log holds the values seen ("notify 0", "notify
    // 1").
    g_calls.push_back("notify " + std::to_string(static_cast<LONG>(words[1])));
}

TEST(BehaviorTest, BehaviourRequestsRunThroughHookableCalls) {
    ComPtr<IElementBehaviorFactory> factory;
    ASSERT_EQ(S_OK, CreateBehaviorFactory(IID_IElementBehaviorFactory,
                                          reinterpret_cast<void**>(factory.GetAddressOf())));
    ComPtr<IElementBehavior> behavior;
    // A behaviour object is needed only to take the address of its code. Passing nulls is enough
    // to obtain one.
    ASSERT_EQ(S_OK, factory->FindBehavior(nullptr, nullptr, nullptr, behavior.GetAddressOf()));
    const void* find = CodeAddress(factory.Get(), 3);
    const void* notify = CodeAddress(behavior.Get(), 4);
    ASSERT_EQ(S_OK, SetCallHook(find, &OnFindBehavior));
    // Installing the same hook twice gives S_FALSE, and a null address gives E_INVALIDARG.
    EXPECT_EQ(S_FALSE, SetCallHook(find, &OnFindBehavior));
    ASSERT_EQ(S_OK, SetCallHook(notify, &OnNotify));
    EXPECT_EQ(E_INVALIDARG, SetCallHook(nullptr, &OnNotify));

    g_calls.clear();
    LoadHtml(
        "<body><div id=a style='behavior:url(x.htc)'></div><p id=plain>p</p>"
        "<span id=b style=\"BEHAVIOR: url('y.htc') url(#default#download)\"></span></body>");
    // Each url() gives one find, with name and URL equal, followed by notify 0 and notify 1. The
    // element without a style gives nothing. The property name matches in any case, quotes around
    // the URL are removed, and two url()s in one style are requested in source order.
    EXPECT_EQ(
        (std::vector<std::string>{
            "find a x.htc x.htc", "notify 0", "notify 1", "find b y.htc y.htc", "notify 0",
            "notify 1", "find b #default#download #default#download", "notify 0", "notify 1"}),
        g_calls);

    EXPECT_EQ(S_OK, UnsetCallHook(find, &OnFindBehavior));
    EXPECT_EQ(S_OK, UnsetCallHook(notify, &OnNotify));
    // Removing a hook that is already gone gives S_FALSE.
    EXPECT_EQ(S_FALSE, UnsetCallHook(notify, &OnNotify));
    g_calls.clear();
    LoadHtml("<div id=a style='behavior:url(x.htc)'></div>");
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace
