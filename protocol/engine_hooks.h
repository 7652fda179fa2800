// The HTML engine hooks. While a page loads, the engine asks its behaviour factory for element
// behaviours and initialises and notifies them; none of that passes through the browser events
// the viewer watches. Three procedures hooked onto those calls (through the hooking library
// asmhook.so, SetHook/UnsetHook) keep a viewer's BehaviorCounters up to date:
//   FindBehavior (first): records the element with the behaviour URL; from the second request on
//     it counts one more behaviour in progress. The first call also hooks the other two.
//   Init (second): an element recorded by the first enters the viewer's behaviour table.
//   Notify with BEHAVIOREVENT_DOCUMENTREADY (third): one behaviour less in progress.
// The hooks are process-wide: installed once, for the first viewer that gets a client site, and
// removed when any viewer loses its site; they are not installed again in the process.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "platform/com/comptr.h"
#include "platform/mshtml/mshtml.h"

namespace snapvue {

// The viewer's side: what the procedures update. They run on the thread that loads documents
// (the viewer's); the counts are atomics so that other threads may read them.
class BehaviorCounters {
public:
    struct Behavior {
        std::wstring url;
        ComPtr<IHTMLElement> element;
        ComPtr<IUnknown> identity;  // the key, kept alive
    };

    // Behaviour requests in progress. Never below 0.
    LONG InProgress() const { return m_inProgress.load(); }
    // Behaviours someone waits for; raised by the waiter, lowered by each completion while above
    // 0.
    LONG Awaited() const { return m_awaited.load(); }
    void SetAwaited(LONG count) { m_awaited.store(count < 0 ? 0 : count); }
    // Elements whose behaviour was initialised, by the element's identity.
    const std::map<IUnknown*, Behavior>& Behaviors() const { return m_behaviors; }

    void RequestStarted();
    void RequestCompleted();
    // Keyed by behavior.identity; replaces an entry for the same element. Throws std::bad_alloc.
    void AddBehavior(Behavior behavior);
    // A new page: the previous page's elements leave the table (the counts stay).
    void ClearBehaviors() { m_behaviors.clear(); }

private:
    std::atomic<LONG> m_inProgress{0};
    std::atomic<LONG> m_awaited{0};
    std::map<IUnknown*, Behavior> m_behaviors;
};

// The hooking library's file name.
inline constexpr wchar_t kHookLibraryName[] = L"asmhook.so";

// For the first caller in the process: creates the engine's behaviour factory, hooks its
// FindBehavior and remembers counters (which must outlive the hooks or be forgotten). Later
// calls do nothing. Failures (no factory, no library) leave the hooks out silently.
void InstallEngineHooks(BehaviorCounters* counters);
// Unhooks every target that was hooked (first, second, third); the installed state stays.
void RemoveEngineHooks();
// Stops the procedures from updating counters when they are the remembered ones.
void ForgetEngineHookCounters(BehaviorCounters* counters);
// Whether the installation has happened in this process.
bool EngineHooksInstalled();

}  // namespace snapvue
