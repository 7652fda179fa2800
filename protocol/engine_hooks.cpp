/*
 * Keeps a viewer's BehaviorCounters in step with the HTML engine's behaviour calls by hooking
 * three procedures, all sharing one HookState that is never destroyed. InstallEngineHooks loads
 * the hooking library and hooks the factory's FindBehavior. On its first call, FirstProcedure asks
 * the same factory for a behaviour, finds the Init and Notify targets from it and hooks
 * SecondProcedure and ThirdProcedure there. After that, FirstProcedure records each element with
 * its URL, SecondProcedure moves a recorded element into the counters' table, and ThirdProcedure
 * lowers the counts on document-ready. Every access to the state goes through its recursive mutex.
 */
#include "protocol/engine_hooks.h"

#include <mutex>
#include <new>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/mshtml/behavior.h"
#include "platform/win/module.h"

namespace snapvue {

// ---- The viewer's counters -------------------------------------------------------------------

void BehaviorCounters::RequestStarted() {
    // FirstProcedure calls this for each FindBehavior except the one that hooked Init and Notify.
    ++m_inProgress;
}

void BehaviorCounters::RequestCompleted() {
    // The first request is never counted up, so its completion must not take the count below 0.
    LONG value = m_inProgress.load();
    // Compare-exchange loop that decrements only while the value read is above 0. A failed
    // exchange reloads value, so a change made by another thread is retried rather than
    // overwritten. For example, 1 becomes 0, while 0 stays 0.
    while (value > 0 && !m_inProgress.compare_exchange_weak(value, value - 1)) {
    }
    value = m_awaited.load();
    // The awaited count is lowered the same way, whether or not the in-progress count was already
    // 0.
    while (value > 0 && !m_awaited.compare_exchange_weak(value, value - 1)) {
    }
}

void BehaviorCounters::AddBehavior(Behavior behavior) {
    IUnknown* key = behavior.identity.Get();
    // An entry for the same identity is replaced. The identity ComPtr stored in the entry keeps
    // the raw key pointer alive for as long as the entry exists.
    m_behaviors[key] = std::move(behavior);
}

// ---- Process-wide hook state -----------------------------------------------------------------

namespace {

using HookProcedure = void (*)(const ULONG_PTR* words);
using SetHookFunction = BOOL (*)(const void* target, HookProcedure replacement, ULONG_PTR);
using UnsetHookFunction = BOOL (*)(const void* target, HookProcedure replacement);

struct HookState {
    // Recursive because FirstProcedure calls the hooked FindBehavior while holding it, which may
    // enter FirstProcedure again on the same thread. A plain mutex would block there.
    std::recursive_mutex mutex;
    // Set by the first InstallEngineHooks call even when hooking fails, and nothing clears it.
    bool installed = false;
    const void* firstTarget = nullptr;
    const void* secondTarget = nullptr;
    // These flags mark that an attempt was made, so a failed FindBehavior or a missing setHook is
    // not retried on later calls.
    bool secondTargetSet = false;
    BehaviorCounters* counters = nullptr;
    bool thirdTargetSet = false;
    const void* thirdTarget = nullptr;
    // Element identity -> behaviour URL, between FindBehavior and Init.
    std::map<IUnknown*, std::pair<ComPtr<IUnknown>, std::wstring>> behaviors;
    HMODULE library = nullptr;
    SetHookFunction setHook = nullptr;
    UnsetHookFunction unsetHook = nullptr;
};

// Never destroyed: the procedures may run while the process ends.
HookState& State() {
    // A function-local static is initialised once even when several threads get here first.
    static auto* state = new HookState();
    return *state;
}

// The identity of the element a behaviour site belongs to.
bool SiteElement(ULONG_PTR word, ComPtr<IHTMLElement>* element, ComPtr<IUnknown>* identity) {
    // The word is the site argument of the hooked call. A null site or element, or a failed query,
    // makes the caller ignore the call.
    auto* site = reinterpret_cast<IElementBehaviorSite*>(word);
    if (site == nullptr || FAILED(site->GetElement(element->GetAddressOf())) || !*element) {
        return false;
    }
    // The IUnknown pointer serves as the element's key, since COM gives each object a single
    // IUnknown address.
    return SUCCEEDED((*element)->QueryInterface(
               IID_IUnknown, reinterpret_cast<void**>(identity->GetAddressOf()))) &&
           *identity;
}

void SecondProcedure(const ULONG_PTR* words);
void ThirdProcedure(const ULONG_PTR* words);

// FindBehavior(factory, name, url, site).
void FirstProcedure(const ULONG_PTR* words) {
    // Word 0 is the factory the call was made on. Without it there is nothing to call FindBehavior
    // on, so the call is ignored.
    if (words == nullptr || words[0] == 0) return;
    try {
        ComPtr<IHTMLElement> element;
        ComPtr<IUnknown> identity;
        if (!SiteElement(words[3], &element, &identity)) return;
        auto* url = reinterpret_cast<BSTR>(words[2]);
        HookState& state = State();
        std::lock_guard lock(state.mutex);
        // The record is made before the other hooks exist too, so the very first element already
        // waits for its Init. A repeated FindBehavior for the same element overwrites the URL.
        state.behaviors[identity.Get()] = {identity, BstrToWstring(url)};
        if (!state.secondTargetSet || !state.thirdTargetSet) {
            // A behaviour of the same factory shows where Init and Notify are called.
            auto* factory = reinterpret_cast<IElementBehaviorFactory*>(words[0]);
            ComPtr<IElementBehavior> behavior;
            // The behaviour is only used to find the Init and Notify addresses, and it is released
            // when the ComPtr leaves scope.
            factory->FindBehavior(reinterpret_cast<BSTR>(words[1]), url,
                                  reinterpret_cast<IElementBehaviorSite*>(words[3]),
                                  behavior.GetAddressOf());
            if (!state.secondTargetSet) {
                state.secondTargetSet = true;
                if (behavior && state.setHook != nullptr) {
                    state.secondTarget = html::CodeAddress(behavior.Get(), 3);
                    state.setHook(state.secondTarget, SecondProcedure, 0);
                }
            } else if (state.counters != nullptr) {
                state.counters->RequestStarted();
            }
            if (!state.thirdTargetSet) {
                state.thirdTargetSet = true;
                if (behavior && state.setHook != nullptr) {
                    state.thirdTarget = html::CodeAddress(behavior.Get(), 4);
                    state.setHook(state.thirdTarget, ThirdProcedure, 0);
                }
            }
        } else if (state.counters != nullptr) {
            state.counters->RequestStarted();
        }
    } catch (const std::bad_alloc&) {
        // The request goes uncounted.
    }
}

// Init(behavior, site).
void SecondProcedure(const ULONG_PTR* words) {
    if (words == nullptr || words[0] == 0) return;
    try {
        ComPtr<IHTMLElement> element;
        ComPtr<IUnknown> identity;
        if (!SiteElement(words[1], &element, &identity)) return;
        HookState& state = State();
        std::lock_guard lock(state.mutex);
        auto found = state.behaviors.find(identity.Get());
        // An Init for an element FirstProcedure never recorded, or one already moved, is ignored.
        if (found == state.behaviors.end()) return;
        if (state.counters != nullptr) {
            state.counters->AddBehavior({found->second.second, element, identity});
        }
        // The record is erased even when there are no counters, so the table only holds elements
        // still waiting for their Init.
        state.behaviors.erase(found);
    } catch (const std::bad_alloc&) {
        // The element stays out of the table.
    }
}

// Notify(behavior, event, var).
void ThirdProcedure(const ULONG_PTR* words) {
    if (words == nullptr || words[1] != static_cast<ULONG_PTR>(BEHAVIOREVENT_DOCUMENTREADY)) {
        return;
    }
    HookState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.counters != nullptr) state.counters->RequestCompleted();
}

}  // namespace

void InstallEngineHooks(BehaviorCounters* counters) {
    HookState& state = State();
    std::lock_guard lock(state.mutex);
    // Only the first caller's counters are remembered. installed stays true even if every step
    // below fails, so installation is never retried.
    if (state.installed) return;
    state.installed = true;
    ComPtr<IElementBehaviorFactory> factory;
    // The factory is only needed to locate FindBehavior, and it is released when this function
    // returns.
    if (SUCCEEDED(CoCreateInstance(CLSID_HtmlBehaviorFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IElementBehaviorFactory,
                                   reinterpret_cast<void**>(factory.GetAddressOf())))) {
        state.library = LoadLibraryW(kHookLibraryName);
        if (state.library != nullptr) {
            state.setHook =
                reinterpret_cast<SetHookFunction>(GetProcAddress(state.library, "SetHook"));
            state.unsetHook =
                reinterpret_cast<UnsetHookFunction>(GetProcAddress(state.library, "UnsetHook"));
        }
        // Hooking requires both functions, so anything set here can be undone by
        // RemoveEngineHooks.
        if (state.setHook != nullptr && state.unsetHook != nullptr) {
            state.firstTarget = html::CodeAddress(factory.Get(), 3);
            state.setHook(state.firstTarget, FirstProcedure, 0);
        }
    }
    state.behaviors.clear();
    state.counters = counters;
}

void RemoveEngineHooks() {
    HookState& state = State();
    std::lock_guard lock(state.mutex);
    // Each target is paired with the procedure it was hooked with, since UnsetHook takes both.
    const std::pair<const void**, HookProcedure> targets[] = {
        {&state.firstTarget, FirstProcedure},
        {&state.secondTarget, SecondProcedure},
        {&state.thirdTarget, ThirdProcedure},
    };
    for (const auto& [target, procedure] : targets) {
        // Targets never hooked stay null and are skipped, and each hooked one is nulled
        // afterwards, so a second call does nothing. secondTargetSet and thirdTargetSet stay true,
        // so FirstProcedure never hooks again.
        if (*target == nullptr) continue;
        if (state.unsetHook != nullptr) state.unsetHook(*target, procedure);
        *target = nullptr;
    }
    state.behaviors.clear();
}

void ForgetEngineHookCounters(BehaviorCounters* counters) {
    HookState& state = State();
    std::lock_guard lock(state.mutex);
    // Counters are cleared only when the pointer matches, so a viewer that is not the remembered
    // one cannot detach another viewer's counters.
    if (state.counters == counters) state.counters = nullptr;
}

bool EngineHooksInstalled() {
    HookState& state = State();
    std::lock_guard lock(state.mutex);
    return state.installed;
}

}  // namespace snapvue
