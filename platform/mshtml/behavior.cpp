/*
 * Runs element behaviors for a document and lets callers observe the calls made to them.
 * RequestBehaviors scans each element's inline style for behavior url(...) items and asks a
 * factory for each one through FindBehavior. It then calls Init, and Notify with content-ready and
 * document-ready. Before each of these calls it runs the hooks registered for the target method's
 * code address, which CodeAddress reads from the object's vtable, and passes the call's arguments
 * as an array of words. The factory always hands out an inert behavior, so the hooks are where
 * these calls become visible.
 */
#include "platform/mshtml/behavior.h"

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/mshtml/document.h"
#include "platform/mshtml/style.h"

namespace snapvue::html {
namespace {

// Guards every access to Hooks(); RunHooks holds it only while copying.
std::mutex g_hookMutex;
std::vector<std::pair<const void*, CallHook>>& Hooks() {
    // Allocated and never freed, so the list outlives static destructors that might still register
    // or run hooks.
    static auto* hooks = new std::vector<std::pair<const void*, CallHook>>();
    return *hooks;
}

// Runs the hooks registered for target (outside the lock, so a hook may register others).
void RunHooks(const void* target, std::initializer_list<ULONG_PTR> words) {
    // Matching hooks are copied under the lock and called after it is released, so a hook
    // registered or removed during a run takes effect from the next RunHooks.
    std::vector<CallHook> run;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        for (const auto& [address, hook] : Hooks()) {
            if (address == target) run.push_back(hook);
        }
    }
    // The arguments are copied into one mutable array shared by all hooks of this run, so a word
    // changed by one hook is seen by the next hook but not by the real call that follows.
    std::vector<ULONG_PTR> copy(words);
    for (CallHook hook : run) hook(copy.data());
}

// Turns an argument into a hook word: pointers by address, integers by conversion, so a negative
// LONG such as -1 becomes the all-ones word.
template <class T>
ULONG_PTR Word(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<ULONG_PTR>(value);
    } else {
        return static_cast<ULONG_PTR>(value);
    }
}

// Accepts any non-null site and ignores every notification; FindBehavior returns one of these for
// every URL.
class InertBehavior final : public ComBase<IElementBehavior> {
public:
    HRESULT STDMETHODCALLTYPE Init(IElementBehaviorSite* site) override {
        return site != nullptr ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE Notify(LONG, VARIANT*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Detach() override { return S_OK; }
};

class BehaviorSite final : public ComBase<IElementBehaviorSite> {
public:
    // The site holds its own reference to the element as IHTMLElement for as long as the site
    // lives.
    explicit BehaviorSite(Element* element) : m_element(static_cast<IHTMLElement*>(element)) {}
    // Hands out an added reference, which the caller must release.
    HRESULT STDMETHODCALLTYPE GetElement(IHTMLElement** ppElement) override {
        if (ppElement == nullptr) return E_POINTER;
        *ppElement = m_element.Get();
        (*ppElement)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterNotification(LONG) override { return S_OK; }

private:
    ComPtr<IHTMLElement> m_element;
};

// The url(...) items of a "behavior" value, as written inside the parentheses.
std::vector<std::wstring> BehaviorUrls(const std::wstring& value) {
    std::vector<std::wstring> urls;
    size_t at = 0;
    while (true) {
        size_t open = std::wstring::npos;
        // Tries each start position while at least four characters remain. E.g. for url(#a) url(
        // "b.htc" ) the first pass yields #a, scanning resumes after its ')', and the second pass
        // yields b.htc with its matching quotes stripped.
        for (size_t i = at; i + 4 <= value.size(); ++i) {
            if (StartsWithIgnoringCase(std::wstring_view(value).substr(i), L"url(")) {
                open = i + 4;
                break;
            }
        }
        if (open == std::wstring::npos) break;
        size_t close = value.find(L')', open);
        // An unclosed url( ends the scan; items found before it are kept.
        if (close == std::wstring::npos) break;
        std::wstring url(TrimWhitespace(std::wstring_view(value).substr(open, close - open)));
        // Quotes are stripped only when both ends carry the same quote character.
        if (url.size() >= 2 && (url.front() == L'"' || url.front() == L'\'') &&
            url.back() == url.front()) {
            url = url.substr(1, url.size() - 2);
        }
        // A url() with nothing inside is skipped.
        if (!url.empty()) urls.push_back(url);
        at = close + 1;
    }
    return urls;
}

}  // namespace

// Ignores the name, URL and site, so every request succeeds with a new InertBehavior.
HRESULT BehaviorFactory::FindBehavior(BSTR, BSTR, IElementBehaviorSite*,
                                      IElementBehavior** ppBehavior) {
    return CreateComObject<InertBehavior>(ppBehavior);
}

HRESULT CreateBehaviorFactory(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    ComPtr<BehaviorFactory> factory = MakeComObject<BehaviorFactory>();
    if (!factory) return E_OUTOFMEMORY;
    // QueryInterface adds the caller's reference; the local ComPtr drops its own on return, which
    // leaves the caller as the only owner.
    return factory->QueryInterface(riid, object);
}

// Reads the object's first pointer as its vtable and returns the entry at slot. Slots 0 to 2 hold
// IUnknown's methods, so 3 is the first method of the derived interface. The caller must pass a
// slot that lies inside that interface's table.
const void* CodeAddress(IUnknown* object, size_t slot) {
    if (object == nullptr) return nullptr;
    const void* const* table = *reinterpret_cast<const void* const* const*>(object);
    return table[slot];
}

HRESULT SetCallHook(const void* target, CallHook hook) {
    if (target == nullptr || hook == nullptr) return E_INVALIDARG;
    try {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        auto& hooks = Hooks();
        // A (target, hook) pair is stored once, and a repeat gives S_FALSE; one hook may still
        // serve several targets.
        if (std::find(hooks.begin(), hooks.end(), std::make_pair(target, hook)) != hooks.end()) {
            return S_FALSE;
        }
        hooks.emplace_back(target, hook);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnsetCallHook(const void* target, CallHook hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    auto& hooks = Hooks();
    auto found = std::find(hooks.begin(), hooks.end(), std::make_pair(target, hook));
    // Removes one matching pair; S_FALSE when the pair was never registered.
    if (found == hooks.end()) return S_FALSE;
    hooks.erase(found);
    return S_OK;
}

size_t CallHookCount(const void* target) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return static_cast<size_t>(std::count_if(
        Hooks().begin(), Hooks().end(), [&](const auto& hook) { return hook.first == target; }));
}

HRESULT RequestBehaviors(Document& document) {
    try {
        ComPtr<IElementBehaviorFactory> factory;
        HRESULT hr = CreateBehaviorFactory(IID_IElementBehaviorFactory,
                                           reinterpret_cast<void**>(factory.GetAddressOf()));
        if (FAILED(hr)) return hr;
        // FindBehavior's address: the hook key for the factory call below.
        const void* findBehavior = CodeAddress(factory.Get(), 3);
        // Elements are visited by index from 0 until ElementAt returns null.
        for (size_t i = 0; Element* element = document.ElementAt(i); ++i) {
            const std::wstring* style = element->FindAttribute(L"style");
            if (style == nullptr) continue;
            // Only the inline style attribute is read; a missing behavior property gives an empty
            // value and so no URLs.
            std::wstring value = CssDeclarations::Parse(*style).Get(L"behavior");
            for (const std::wstring& url : BehaviorUrls(value)) {
                // Each URL gets its own site for the same element.
                ComPtr<BehaviorSite> site = MakeComObject<BehaviorSite>(element);
                if (!site) return E_OUTOFMEMORY;
                // The URL is passed both as the behavior name and as its address.
                Bstr name(std::wstring_view{url});
                Bstr address(std::wstring_view{url});
                IElementBehaviorSite* sitePointer = site.Get();
                RunHooks(findBehavior, {Word(factory.Get()), Word(name.Get()), Word(address.Get()),
                                        Word(sitePointer)});
                ComPtr<IElementBehavior> behavior;
                // A failed lookup or a null behavior skips only this URL; the rest still run.
                if (FAILED(factory->FindBehavior(name.Get(), address.Get(), sitePointer,
                                                 behavior.GetAddressOf())) ||
                    !behavior) {
                    continue;
                }
                // Slot 3 of the behavior is the key for the Init call below; its hooks see the
                // behavior and the site.
                RunHooks(CodeAddress(behavior.Get(), 3), {Word(behavior.Get()), Word(sitePointer)});
                // A behavior whose Init fails gets no notifications.
                if (FAILED(behavior->Init(sitePointer))) continue;
                // Content-ready is sent before document-ready. Each is preceded by the slot-4
                // hooks, which get a zero third word for the null VARIANT; Notify's result is
                // ignored.
                for (LONG event : {BEHAVIOREVENT_CONTENTREADY, BEHAVIOREVENT_DOCUMENTREADY}) {
                    RunHooks(CodeAddress(behavior.Get(), 4),
                             {Word(behavior.Get()), Word(event), ULONG_PTR{0}});
                    behavior->Notify(event, nullptr);
                }
            }
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue::html
