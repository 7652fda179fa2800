/*
 * Runs `snapvue pages`: RunPagesCommand parses the arguments into PagesOptions, enters a
 * single-threaded COM apartment and hands over to RunPages. RunPages creates the viewers, asks for
 * the page's class, creates the page and drives it through the property page protocol inside a
 * ContainerWindow: SetPageSite, SetObjects, Activate and Show. It then performs the requested
 * control changes on the dialog the page made, applies if asked, and prints the page and its
 * dialog through Printer, which writes either one JSON object or one text line per event and
 * flushes each. Teardown reverses setup, and every failure goes through Printer::Fail as exit code
 * 1.
 */
#include "tools/snapvue/pages_command.h"

#include <nlohmann/json.hpp>

#include <new>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "platform/com/object.h"
#include "platform/user/property_page.h"
#include "snapvue/class_ids.h"
#include "tools/snapvue/container_window.h"
#include "tools/snapvue/dialog_painter.h"
#include "tools/snapvue/dialog_printer.h"
#include "tools/snapvue/options_store.h"
#include "tools/snapvue/output_writer.h"
#include "tools/snapvue/viewer_container.h"

namespace snapvue::tool {
namespace {

// Defaults: the SSVPropPage page on one viewer, no control changes, no Apply, text output and no
// screenshot.
struct PagesOptions {
    std::string page = "SSVPropPage";
    // Filled from each --set in command-line order; RunPages performs the actions in that same
    // order.
    std::vector<ControlAction> actions;
    int viewers = 1;
    bool apply = false;
    bool json = false;
    std::string screenshot;
};

// The frame's side of the protocol: counts what the page reports.
class FramePageSite final : public ComBase<IPropertyPageSite> {
public:
    // Only notifications that carry PROPPAGESTATUS_DIRTY are counted; other flags are accepted and
    // ignored. The method always returns S_OK, so the page never sees a report refused.
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD dwFlags) override {
        if (dwFlags & PROPPAGESTATUS_DIRTY) ++m_dirtyReports;
        return S_OK;
    }
    int DirtyReports() const { return m_dirtyReports; }

private:
    // Printed as "status_changes" in the JSON page event.
    int m_dirtyReports = 0;
};

class Printer {
public:
    Printer(bool json, std::ostream& out, std::ostream& err)
        : m_json(json), m_out(out), m_err(err) {}

    // In JSON mode only the object is written and text is ignored; in text mode the reverse.
    // dump(-1, ...) keeps the object on one line, and error_handler_t::replace substitutes invalid
    // UTF-8 instead of throwing. Flushing after every line lets a reader follow progress.
    void Line(const nlohmann::ordered_json& object, const std::string& text) {
        if (m_json) {
            m_out << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        } else {
            m_out << text << "\n";
        }
        m_out.flush();
    }
    // In JSON mode an error event goes to out, and a text line always goes to err. It returns 1 so
    // callers can write `return printer.Fail(...)` as the exit status.
    int Fail(const std::string& message, HRESULT hr) {
        if (m_json) Line({{"event", "error"}, {"message", message}, {"hr", FormatHresult(hr)}}, "");
        m_err << "snapvue pages: " << message << " (" << FormatHresult(hr) << ")" << std::endl;
        return 1;
    }
    bool Json() const { return m_json; }
    std::ostream& Out() { return m_out; }

private:
    bool m_json;
    std::ostream& m_out;
    std::ostream& m_err;
};

// SSVPropPage comes from the viewer's own ISpecifyPropertyPages; any other name (parsing admits
// only UserPwdPP) uses a separately created CLSID_TestSettingsSpecifier object. Only the first
// CLSID in the list is used. An empty list gives E_FAIL, and the callee-allocated array is freed
// on both paths.
HRESULT PageClassOf(const std::string& page, IUnknown* viewer, CLSID* clsid) {
    ComPtr<ISpecifyPropertyPages> specifier;
    HRESULT hr = S_OK;
    if (page == "SSVPropPage") {
        hr = viewer->QueryInterface(IID_ISpecifyPropertyPages,
                                    reinterpret_cast<void**>(specifier.GetAddressOf()));
    } else {
        hr = CoCreateInstance(CLSID_TestSettingsSpecifier, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ISpecifyPropertyPages,
                              reinterpret_cast<void**>(specifier.GetAddressOf()));
    }
    if (FAILED(hr)) return hr;
    CAUUID pages{};
    hr = specifier->GetPages(&pages);
    if (FAILED(hr)) return hr;
    if (pages.cElems < 1) {
        CoTaskMemFree(pages.pElems);
        return E_FAIL;
    }
    *clsid = pages.pElems[0];
    CoTaskMemFree(pages.pElems);
    return S_OK;
}

// Returns an empty title when GetPageInfo fails. On success it frees all three strings the page
// allocated; CoTaskMemFree accepts null, so fields the page left unset are harmless.
std::string Title(IPropertyPage* page) {
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    if (FAILED(page->GetPageInfo(&info))) return {};
    std::string title = info.pszTitle != nullptr ? WideToUtf8(info.pszTitle) : "";
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    return title;
}

// Returns 0 when every step worked and 1 otherwise. Failures before the page is activated return
// at once; failed control actions, a failed Apply or a failed screenshot only set status, and the
// page is still printed.
int RunPages(const PagesOptions& options, Printer& printer) {
    if (!EnsureSettingsRoot()) return printer.Fail("cannot write the registry store", E_FAIL);
    std::vector<ComPtr<IUnknown>> viewers;
    CLSID viewerClass{};
    // Resolving the ProgID first separates "not registered" from a failure to create the object.
    HRESULT hr = CLSIDFromProgID(kViewerProgId, &viewerClass);
    if (FAILED(hr)) return printer.Fail("class not registered - run `snapvue register`", hr);
    // Option parsing keeps options.viewers within 1 to 16, so viewers.front() below always exists.
    for (int i = 0; i < options.viewers; ++i) {
        ComPtr<IUnknown> viewer;
        hr = CoCreateInstance(viewerClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(viewer.GetAddressOf()));
        if (FAILED(hr)) return printer.Fail("cannot create the viewer", hr);
        viewers.push_back(std::move(viewer));
    }
    CLSID pageClass{};
    // Only the first viewer is asked which page it has, but all viewers are handed to the page
    // through SetObjects.
    hr = PageClassOf(options.page, viewers.front().Get(), &pageClass);
    if (FAILED(hr)) return printer.Fail("the viewer names no such page", hr);
    ComPtr<IPropertyPage> page;
    hr = CoCreateInstance(pageClass, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                          reinterpret_cast<void**>(page.GetAddressOf()));
    if (FAILED(hr)) return printer.Fail("cannot create the page", hr);

    ContainerWindow frame;
    if (!frame.Create(480, 320)) return printer.Fail("cannot make the frame window", E_FAIL);
    SetWindowTextW(frame.Handle(), L"Snapvue");
    // The site is set before SetObjects and Activate, and it stays attached until
    // SetPageSite(nullptr) at the end of the run.
    ComPtr<FramePageSite> site = MakeComObject<FramePageSite>();
    if (!site) return printer.Fail("out of memory", E_OUTOFMEMORY);
    page->SetPageSite(site.Get());
    std::vector<IUnknown*> objects;
    for (const auto& viewer : viewers) objects.push_back(viewer.Get());
    // The raw pointers are borrowed from viewers, which holds its references for the rest of the
    // function.
    hr = page->SetObjects(static_cast<ULONG>(objects.size()), objects.data());
    if (FAILED(hr)) return printer.Fail("the page refused its objects", hr);
    RECT rect = frame.ClientRect();
    // The page is placed in the frame's whole client area; FALSE is the bModal argument of
    // IPropertyPage::Activate.
    hr = page->Activate(frame.Handle(), &rect, FALSE);
    if (FAILED(hr)) return printer.Fail("cannot activate the page", hr);
    page->Show(SW_SHOW);
    int status = 0;
    // The page made its dialog as the frame's child.
    HWND dialog = ChildDialog(frame.Handle());
    // Deactivate is called here because the page is already active at this point.
    if (dialog == nullptr) {
        page->Deactivate();
        return printer.Fail("the page made no dialog", E_FAIL);
    }
    // Each action prints a line whether or not it succeeded. In text mode a failure shows its
    // reason, e.g. "set 1001: <why>".
    for (const ControlAction& action : options.actions) {
        std::string why;
        bool done = PerformControlAction(dialog, action, &why);
        printer.Line({{"event", "set"}, {"id", action.id}, {"ok", done}},
                     "set " + std::to_string(action.id) + ": " + (done ? "ok" : why));
        if (!done) status = 1;
    }
    if (options.apply) {
        // Apply's HRESULT is printed; a failure sets status to 1 but does not stop the run.
        hr = page->Apply();
        printer.Line({{"event", "apply"}, {"hr", FormatHresult(hr)}},
                     "apply: " + FormatHresult(hr));
        if (FAILED(hr)) status = 1;
    }
    // IsPageDirty returns S_OK when dirty and S_FALSE when clean; any failure code also counts as
    // clean here.
    const bool dirty = page->IsPageDirty() == S_OK;
    std::string caption;
    {
        // The buffer has room for the terminator and is then cut to the characters actually
        // copied. For example, "Snapvue" gives a length of 7, a buffer of 8 and a final size of 7,
        // so no trailing null reaches the caption.
        int length = GetWindowTextLengthW(frame.Handle());
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(frame.Handle(), text.data(), length + 1)));
        caption = WideToUtf8(text);
    }
    std::string title = Title(page.Get());
    // Text example: page SSVPropPage: "<title>" in "Snapvue" (changed, not applied). The suffix
    // appears only when the page reports itself dirty.
    printer.Line({{"event", "page"},
                  {"page", options.page},
                  {"title", title},
                  {"frame", caption},
                  {"dirty", dirty},
                  {"status_changes", site->DirtyReports()}},
                 "page " + options.page + ": \"" + title + "\" in \"" + caption + "\"" +
                     (dirty ? " (changed, not applied)" : ""));
    // The dialog is printed in the same format as the other lines, and the same view is reused for
    // the screenshot below.
    DialogView view = DescribeDialog(dialog);
    if (printer.Json()) {
        PrintDialogJson(view, "dialog", printer.Out());
    } else {
        PrintDialogText(view, "dialog", printer.Out());
    }
    // The dialog's client size sets the picture's size, and the page title goes into view.title
    // before painting. A paint failure is reported through Fail, which also sets status to 1.
    if (!options.screenshot.empty()) {
        RECT client{};
        GetClientRect(dialog, &client);
        view.title = Utf8ToWide(title);
        std::string why;
        if (!PaintDialog(view, client.right, client.bottom, options.screenshot, &why)) {
            status = printer.Fail(why, E_FAIL);
        } else {
            printer.Line({{"event", "screenshot"}, {"file", options.screenshot}},
                         "screenshot: " + options.screenshot);
        }
    }
    // Teardown reverses the setup order: deactivate, release the objects, then detach the site.
    page->Deactivate();
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
    return status;
}

}  // namespace

std::string PagesUsage() {
    return "usage: snapvue pages [--page SSVPropPage|UserPwdPP] [--set ID=VALUE]... [--apply]\n"
           "                     [--viewers N] [--screenshot FILE.png] [--json]\n"
           "  Opens the page on a new viewer (N viewers: the page edits them all), changes\n"
           "  controls as a person would (edits: text; check boxes: 0, 1 or 2; lists: position\n"
           "  or entry; buttons: any value), applies when asked and prints the page;\n"
           "  --screenshot paints it.\n";
}

// Options that take a value read the next argument through next. When the value is missing, the
// else-if chain falls through to "unexpected". Bad options return 2 with the usage text before COM
// is entered. --help returns 0 at once, even if later arguments are invalid.
int RunPagesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    PagesOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto next = [&](std::string* value) {
            if (i + 1 >= args.size()) return false;
            *value = args[++i];
            return true;
        };
        std::string value;
        if (arg == "--help" || arg == "-h") {
            out << PagesUsage();
            return 0;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--apply") {
            options.apply = true;
        } else if (arg == "--page" && next(&value)) {
            if (value != "SSVPropPage" && value != "UserPwdPP") {
                err << "snapvue pages: unknown page '" << value << "'\n\n" << PagesUsage();
                return 2;
            }
            options.page = value;
        } else if (arg == "--screenshot" && next(&value)) {
            options.screenshot = value;
        } else if (arg == "--viewers" && next(&value)) {
            // atoi returns 0 for text that is not a number, so "--viewers abc" is rejected by the
            // range check below.
            options.viewers = std::atoi(value.c_str());
            if (options.viewers < 1 || options.viewers > 16) {
                err << "snapvue pages: --viewers takes 1 to 16\n\n" << PagesUsage();
                return 2;
            }
        } else if (arg == "--set" && next(&value)) {
            ControlAction action;
            std::string why;
            if (!ParseControlAction(value, &action, &why)) {
                err << "snapvue pages: " << why << "\n\n" << PagesUsage();
                return 2;
            }
            options.actions.push_back(std::move(action));
        } else {
            err << "snapvue pages: unexpected '" << arg << "'\n\n" << PagesUsage();
            return 2;
        }
    }
    ComInitializer com(COINIT_APARTMENTTHREADED);
    Printer printer(options.json, out, err);
    if (FAILED(com.Result())) return printer.Fail("cannot enter COM", com.Result());
    // A bad_alloc thrown by strings, vectors or JSON inside RunPages becomes exit code 1 with
    // E_OUTOFMEMORY; other exceptions are not caught.
    try {
        return RunPages(options, printer);
    } catch (const std::bad_alloc&) {
        return printer.Fail("out of memory", E_OUTOFMEMORY);
    }
}

}  // namespace snapvue::tool
