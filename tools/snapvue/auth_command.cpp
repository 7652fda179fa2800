/*
 * Runs the `snapvue auth` command. RunAuthCommand parses the arguments into AuthOptions, enters a
 * single-threaded COM apartment and hands over to RunAuth. RunAuth fills an OptionsStore with the
 * --option values and creates the authentication control by its ProgID. It sites the control
 * through AuthSite, which serves that store as "TestOptions", inside a ContainerWindow, and counts
 * change events with ChangeCounter. It then runs GetText, the field actions, ChangeReadOnly and
 * SetText in that fixed order, and can click into the advanced dialog, which DriveAdvancedDialog
 * works from inside its modal loop. Every step is printed through AuthPrinter, as text or as one
 * JSON object per line.
 */
#include "tools/snapvue/auth_command.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <new>

#include "platform/base/utf8.h"
#include "platform/browser/exdisp.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/variant.h"
#include "platform/user/property_page.h"
#include "snapvue/authentication_interfaces.h"
#include "tools/snapvue/container_window.h"
#include "tools/snapvue/dialog_painter.h"
#include "tools/snapvue/dialog_printer.h"
#include "tools/snapvue/options_store.h"
#include "tools/snapvue/output_writer.h"

namespace snapvue::tool {
namespace {

// The ProgID is resolved to a CLSID at run time, so the control must be registered before the
// command can create it; the failure message at that step says how.
inline constexpr const wchar_t* kAuthenticationProgId = L"Tervane.AuthenticationInfo";
// Dialog control ids: kAdvancedButton is the control's button that is clicked to open the advanced
// dialog, and kAdvancedClose is the id whose click closes that dialog.
inline constexpr int kAdvancedButton = 220;
inline constexpr int kAdvancedClose = 229;

// One --option SECTION:NAME=VALUE, already widened to UTF-16 by ParseOption and written into the
// store before the control is created.
struct OptionValue {
    std::wstring section;
    std::wstring name;
    std::wstring value;
};

// Everything parsed from the command line; RunAuth and DriveAdvancedDialog only read it, through a
// const reference.
struct AuthOptions {
    std::vector<OptionValue> options;
    std::vector<ControlAction> actions;
    std::vector<ControlAction> advancedActions;
    // readOnlyGiven separates "no --read-only" from "--read-only 0", so ChangeReadOnly is only
    // called when it was asked for.
    bool readOnlyGiven = false;
    LONG readOnly = 0;
    bool store = false;
    bool advanced = false;
    // Both stay 0 unless --size gave positive values; DriveAdvancedDialog resizes only when both
    // are above 0.
    int width = 0, height = 0;
    bool json = false;
    std::string screenshot;
};

// The container's site for the control: it hands out the host's options as "TestOptions".
class AuthSite final : public ComBase<IOleClientSite, IOleItemContainer> {
public:
    // The store must be non-null, because GetObject calls through it without a check.
    explicit AuthSite(ISettingsProvider* options) : m_options(options) {}
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    // Only the item name "TestOptions" is served; a null or different name fails. The answer is
    // whatever interface riid asks of the store, so the control can request any interface the
    // store implements.
    HRESULT STDMETHODCALLTYPE GetObject(LPOLESTR pszItem, DWORD, IUnknown*, REFIID riid,
                                        void** ppvObject) override {
        // Cleared first so the caller never reads a stale pointer when the lookup fails.
        if (ppvObject == nullptr) return E_POINTER;
        *ppvObject = nullptr;
        if (pszItem == nullptr || std::wstring_view(pszItem) != L"TestOptions") {
            return E_FAIL;  // MK_E_NOOBJECT
        }
        return m_options->QueryInterface(riid, ppvObject);
    }

private:
    ComPtr<ISettingsProvider> m_options;
};

// Counts OnAuthenticationInfoChanged.
class ChangeCounter final : public ComBase<_IAuthenticationInfoEvents> {
public:
    // The sink is only ever called through Invoke; the type-information methods report none, so
    // callers must dispatch by DISPID.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        // Every other DISPID is accepted and ignored, so the sink never fails an event; RunAuth
        // reads the count once, at the end.
        if (dispid == DISPID_OnAuthenticationInfoChanged) ++m_changes;
        return S_OK;
    }
    int Changes() const { return m_changes; }

private:
    int m_changes = 0;
};

// Paints dialog into options.screenshot when one is asked for.
bool Screenshot(HWND dialog, const std::string& path, std::string* why) {
    RECT client{};
    GetClientRect(dialog, &client);
    // A client rectangle starts at 0,0, so right and bottom are the client width and height handed
    // to the painter.
    return PaintDialog(DescribeDialog(dialog), client.right, client.bottom, path, why);
}

// Chooses one output shape once, from --json: either a JSON object per line or the plain text
// line. Errors also go to err.
class AuthPrinter {
public:
    AuthPrinter(bool json, std::ostream& out, std::ostream& err)
        : m_json(json), m_out(out), m_err(err) {}
    // Flushes after every line so each step is visible on the stream as soon as it is reported. In
    // JSON mode text is ignored, and the replace handler substitutes invalid UTF-8 instead of
    // throwing.
    void Line(const nlohmann::ordered_json& object, const std::string& text) {
        if (m_json) {
            m_out << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        } else {
            m_out << text << "\n";
        }
        m_out.flush();
    }
    void Dialog(HWND dialog, const std::string& heading) {
        DialogView view = DescribeDialog(dialog);
        if (m_json) {
            PrintDialogJson(view, heading, m_out);
        } else {
            PrintDialogText(view, heading, m_out);
        }
    }
    // Always returns 1, the exit status for a failed step, so callers can return its result
    // directly. In JSON mode the error is reported twice, as an event line on out and as text on
    // err.
    int Fail(const std::string& message, HRESULT hr) {
        if (m_json) Line({{"event", "error"}, {"message", message}, {"hr", FormatHresult(hr)}}, "");
        m_err << "snapvue auth: " << message << " (" << FormatHresult(hr) << ")" << std::endl;
        return 1;
    }

private:
    bool m_json;
    std::ostream& m_out;
    std::ostream& m_err;
};

// Keeps only the length; for example, a 6-character password prints as "******".
std::string Masked(size_t length) {
    return std::string(length, '*');
}

// Acts on the advanced dialog from inside its modal loop, then closes it.
void DriveAdvancedDialog(HWND dialog, const AuthOptions& options, AuthPrinter& printer,
                         int* status) {
    // Resizing is tried only when --size gave both sides. The client size is then read back, so
    // the report shows the size the dialog actually has rather than the size requested.
    if (options.width > 0 && options.height > 0) {
        BOOL resized = ResizeByUser(dialog, options.width, options.height);
        RECT client{};
        GetClientRect(dialog, &client);
        printer.Line(
            {{"event", "resize"},
             {"ok", resized != FALSE},
             {"client", {client.right, client.bottom}}},
            "resize: client " + std::to_string(client.right) + "x" + std::to_string(client.bottom));
        // A zeroed MINMAXINFO is sent, so the reported minimum tracking size is whatever the
        // dialog's WM_GETMINMAXINFO handling writes into it.
        MINMAXINFO limits{};
        SendMessageW(dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        printer.Line({{"event", "min_track_size"},
                      {"size", {limits.ptMinTrackSize.x, limits.ptMinTrackSize.y}}},
                     "minimum tracking size: " + std::to_string(limits.ptMinTrackSize.x) + "x" +
                         std::to_string(limits.ptMinTrackSize.y));
    }
    // Each --advanced-set is tried even after an earlier one fails; a failure only sets the shared
    // status to 1.
    for (const ControlAction& action : options.advancedActions) {
        std::string why;
        bool done = PerformControlAction(dialog, action, &why);
        printer.Line({{"event", "advanced_set"}, {"id", action.id}, {"ok", done}},
                     "advanced set " + std::to_string(action.id) + ": " + (done ? "ok" : why));
        if (!done) *status = 1;
    }
    // What the dialog's browser shows, asked of the browser the dialog hosts.
    const UINT getControl = RegisterWindowMessageW(L"WM_ATLGETCONTROL");
    auto* hosted = reinterpret_cast<IUnknown*>(SendMessageW(dialog, getControl, 0, 0));
    ComPtr<IWebBrowser2> browser;
    BSTR location = nullptr;
    if (hosted != nullptr &&
        SUCCEEDED(hosted->QueryInterface(IID_IWebBrowser2,
                                         reinterpret_cast<void**>(browser.GetAddressOf()))) &&
        SUCCEEDED(browser->get_LocationURL(&location))) {
        std::string url = WideToUtf8(BstrToWstring(location));
        printer.Line({{"event", "browser"}, {"url", url}}, "browser: " + url);
    } else {
        printer.Line({{"event", "browser"}, {"url", nullptr}}, "browser: none");
    }
    // SysFreeString accepts null, so this works whether or not get_LocationURL filled location.
    SysFreeString(location);
    // Printed after all the actions above, so the listing shows the dialog as they left it.
    printer.Dialog(dialog, "advanced");
    // With --advanced, the screenshot is taken of this dialog, and RunAuth skips its own.
    if (!options.screenshot.empty()) {
        std::string why;
        bool painted = Screenshot(dialog, options.screenshot, &why);
        printer.Line({{"event", "screenshot"}, {"file", options.screenshot}, {"ok", painted}},
                     painted ? "screenshot: " + options.screenshot : "screenshot: " + why);
        if (!painted) *status = 1;
    }
    // Sent as a BN_CLICKED from the close button, so the dialog handles it as a press of that
    // button. It must come last, since everything above needs the dialog open.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kAdvancedClose, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, kAdvancedClose)));
}

int RunAuth(const AuthOptions& options, AuthPrinter& printer) {
    // The store is filled before the control exists, so the options are already there the first
    // time the control asks its site for them.
    ComPtr<OptionsStore> store = MakeComObject<OptionsStore>();
    if (!store) return printer.Fail("out of memory", E_OUTOFMEMORY);
    for (const OptionValue& option : options.options) {
        Bstr section(option.section), name(option.name);
        Variant value{std::wstring_view(option.value)};
        // Any option that fails to store ends the run before a control is created.
        HRESULT hr = store->SetValue(section.Get(), name.Get(), value, 0, 1, 0, 3, 0);
        if (FAILED(hr)) return printer.Fail("cannot store an option", hr);
    }
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(kAuthenticationProgId, &clsid);
    if (FAILED(hr)) return printer.Fail("class not registered - run `snapvue register`", hr);
    ComPtr<IAuthenticationInfo2> control;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IAuthenticationInfo2,
                          reinterpret_cast<void**>(control.GetAddressOf()));
    if (FAILED(hr)) return printer.Fail("cannot create the authentication control", hr);
    ComPtr<IOleObject> object;
    // The result is not checked here; a missing IOleObject leaves object null and is reported just
    // below, together with the other siting failures.
    control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(object.GetAddressOf()));
    // The site is given the store's ISettingsProvider face, and AuthSite::GetObject forwards
    // queries to it.
    ComPtr<AuthSite> site = MakeComObject<AuthSite>(static_cast<ISettingsProvider*>(store.Get()));
    ComPtr<ChangeCounter> counter = MakeComObject<ChangeCounter>();
    if (!object || !site || !counter) return printer.Fail("cannot site the control", E_FAIL);
    ContainerWindow window;
    if (!window.Create(480, 200)) return printer.Fail("cannot make the window", E_FAIL);
    SetActiveWindow(window.Handle());
    // The site is set before DoVerb, so the control already has its site, and the options behind
    // it, when it activates in place.
    object->SetClientSite(site.Get());
    RECT rect = window.ClientRect();
    // rect is the container's client area, so the control is placed over the whole window.
    hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site.Get(), 0, window.Handle(), &rect);
    if (FAILED(hr)) return printer.Fail("cannot show the control", hr);
    HWND dialog = nullptr;
    ComPtr<IOleWindow> oleWindow;
    if (SUCCEEDED(control->QueryInterface(IID_IOleWindow,
                                          reinterpret_cast<void**>(oleWindow.GetAddressOf())))) {
        oleWindow->GetWindow(&dialog);
    }
    ComPtr<IConnectionPointContainer> points;
    ComPtr<IConnectionPoint> point;
    // cookie stays 0 when the control offers no event connection point. The cleanup then skips
    // Unadvise, and the reported change count stays 0.
    DWORD cookie = 0;
    if (SUCCEEDED(control->QueryInterface(IID_IConnectionPointContainer,
                                          reinterpret_cast<void**>(points.GetAddressOf()))) &&
        SUCCEEDED(
            points->FindConnectionPoint(DIID__IAuthenticationInfoEvents, point.GetAddressOf()))) {
        point->Advise(static_cast<_IAuthenticationInfoEvents*>(counter.Get()), &cookie);
    }

    // status collects step failures without stopping later steps. HRESULTs of GetText,
    // ChangeReadOnly and SetText are only printed and never set it.
    int status = 0;
    hr = control->GetText();
    printer.Line({{"event", "GetText"}, {"hr", FormatHresult(hr)}},
                 "GetText: " + FormatHresult(hr));
    // Field actions run after GetText, so they edit the fields it filled.
    for (const ControlAction& action : options.actions) {
        std::string why;
        bool done = PerformControlAction(dialog, action, &why);
        printer.Line({{"event", "set"}, {"id", action.id}, {"ok", done}},
                     "set " + std::to_string(action.id) + ": " + (done ? "ok" : why));
        if (!done) status = 1;
    }
    if (options.readOnlyGiven) {
        hr = control->ChangeReadOnly(options.readOnly);
        printer.Line(
            {{"event", "ChangeReadOnly"}, {"value", options.readOnly}, {"hr", FormatHresult(hr)}},
            "ChangeReadOnly(" + std::to_string(options.readOnly) + "): " + FormatHresult(hr));
    }
    if (options.store) {
        // Both BSTRs start null, so they can be freed even if SetText leaves them untouched.
        BSTR user = nullptr, password = nullptr;
        hr = control->SetText(&user, &password);
        std::string userText = WideToUtf8(BstrToWstring(user));
        // Only the password's length is read; its characters never reach the output.
        std::string passwordText = Masked(SysStringLen(password));
        SysFreeString(user);
        SysFreeString(password);
        printer.Line({{"event", "SetText"},
                      {"hr", FormatHresult(hr)},
                      {"user", userText},
                      {"password", passwordText}},
                     "SetText: " + FormatHresult(hr) + " user \"" + userText + "\" password \"" +
                         passwordText + "\"");
    }
    if (options.advanced) {
        // The observer runs DriveAdvancedDialog inside the advanced dialog's modal loop while
        // ClickByUser is still waiting. Because the lambda refers to locals, the previous observer
        // is restored right after the click.
        ModalDialogObserver previous = SetModalDialogObserver(
            [&](HWND advanced) { DriveAdvancedDialog(advanced, options, printer, &status); });
        bool clicked = ClickByUser(GetDlgItem(dialog, kAdvancedButton)) != FALSE;
        SetModalDialogObserver(std::move(previous));
        printer.Line({{"event", "advanced"}, {"ok", clicked}},
                     clicked ? "advanced: closed" : "advanced: the button is not available");
        // When the click does not happen, no advanced dialog is driven and the run fails with
        // status 1.
        if (!clicked) status = 1;
    }
    printer.Dialog(dialog, "control");
    // Without --advanced the screenshot is of the control itself. With it, this is skipped, so if
    // the advanced dialog never opens, no screenshot is written.
    if (!options.screenshot.empty() && !options.advanced) {
        std::string why;
        bool painted = Screenshot(dialog, options.screenshot, &why);
        printer.Line({{"event", "screenshot"}, {"file", options.screenshot}, {"ok", painted}},
                     painted ? "screenshot: " + options.screenshot : "screenshot: " + why);
        if (!painted) status = 1;
    }
    printer.Line({{"event", "changes"}, {"count", counter->Changes()}},
                 "OnAuthenticationInfoChanged: " + std::to_string(counter->Changes()));
    // The event connection is dropped first, so no event reaches the counter while the control
    // closes; then the site, and the store behind it, are detached from the control.
    if (point && cookie != 0) point->Unadvise(cookie);
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
    return status;
}

// Splits at the first ':' and at the first '=' after it, so the value may hold more '=' signs. For
// example, "Net:Proxy=a=b" gives section "Net", name "Proxy" and value "a=b". The name must be
// non-empty, while the section or value may be empty.
bool ParseOption(const std::string& text, OptionValue* option) {
    size_t colon = text.find(':');
    size_t equals = text.find('=', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || equals == std::string::npos || equals <= colon + 1) {
        return false;
    }
    option->section = Utf8ToWide(text.substr(0, colon));
    option->name = Utf8ToWide(text.substr(colon + 1, equals - colon - 1));
    option->value = Utf8ToWide(text.substr(equals + 1));
    return true;
}

}  // namespace

std::string AuthUsage() {
    return "usage: snapvue auth [--option SECTION:NAME=VALUE]... [--set ID=VALUE]...\n"
           "                    [--read-only N] [--store]\n"
           "                    [--advanced [--advanced-set ID=VALUE]... [--size WxH]]\n"
           "                    [--screenshot FILE.png] [--json]\n"
           "  Shows the authentication control over the host options kept in the registry\n"
           "  store (GetText), changes its fields as a person would, ChangeReadOnly(N), stores\n"
           "  them (SetText), and opens the advanced authentication dialog (prints it and what\n"
           "  its browser opened, then closes it). --screenshot paints the advanced dialog\n"
           "  (with --advanced) or the control. Passwords are always shown masked.\n";
}

// Returns 0 after --help, 2 for any bad argument (with the usage written to err), and otherwise
// RunAuth's status.
int RunAuthCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    AuthOptions options;
    auto usage = [&](const std::string& why) {
        err << "snapvue auth: " << why << "\n\n" << AuthUsage();
        return 2;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        // next consumes the following argument into value. A flag missing its value falls through
        // to the last branch and is reported as unexpected; a trailing "--set" is an example.
        auto next = [&]() {
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        // Arguments before --help must already have parsed, but those after it are never checked.
        if (arg == "--help" || arg == "-h") {
            out << AuthUsage();
            return 0;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--store") {
            options.store = true;
        } else if (arg == "--advanced") {
            options.advanced = true;
        } else if (arg == "--read-only" && next()) {
            char* end = nullptr;
            long number = std::strtol(value.c_str(), &end, 10);
            // Rejects empty text and trailing characters such as "1x"; negative numbers such as
            // "-1" are accepted.
            if (*end != '\0' || value.empty()) return usage("--read-only takes a number");
            options.readOnlyGiven = true;
            options.readOnly = static_cast<LONG>(number);
        } else if ((arg == "--set" || arg == "--advanced-set") && next()) {
            ControlAction action;
            std::string why;
            if (!ParseControlAction(value, &action, &why)) return usage(why);
            (arg == "--set" ? options.actions : options.advancedActions).push_back(action);
        } else if (arg == "--option" && next()) {
            OptionValue option;
            if (!ParseOption(value, &option)) return usage("expected SECTION:NAME=VALUE");
            options.options.push_back(std::move(option));
        } else if (arg == "--screenshot" && next()) {
            options.screenshot = value;
        } else if (arg == "--size" && next()) {
            // Accepts text such as "640x480"; both sides must be positive.
            if (std::sscanf(value.c_str(), "%dx%d", &options.width, &options.height) != 2 ||
                options.width <= 0 || options.height <= 0) {
                return usage("--size takes WxH");
            }
        } else {
            return usage("unexpected '" + arg + "'");
        }
    }
    // Parsing is finished before COM is entered, so bad arguments never touch COM. The printer is
    // made only now because the JSON flag may come anywhere in the arguments.
    ComInitializer com(COINIT_APARTMENTTHREADED);
    AuthPrinter printer(options.json, out, err);
    if (FAILED(com.Result())) return printer.Fail("cannot enter COM", com.Result());
    // An allocation failure thrown anywhere in RunAuth becomes exit status 1.
    try {
        return RunAuth(options, printer);
    } catch (const std::bad_alloc&) {
        return printer.Fail("out of memory", E_OUTOFMEMORY);
    }
}

}  // namespace snapvue::tool
