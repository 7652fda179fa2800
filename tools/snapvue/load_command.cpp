/*
 * Runs `snapvue load`. RunLoadCommand parses the arguments and picks a text or JSON writer.
 * RunLoad enters a single-threaded COM apartment and turns std::bad_alloc into a failure line.
 * RunInApartment drives one ViewerContainer in a fixed order: creation, siting, settings, event
 * advice, the load, the wait for OnLoadComplete, the actions, the dumps and the screenshot. Each
 * step runs only when the ones before it succeeded, except the actions, whose failure only changes
 * the final exit code.
 */
#include "tools/snapvue/load_command.h"

#include <new>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "platform/xml/xml_document.h"
#include "tools/snapvue/container_actions.h"
#include "tools/snapvue/load_failure.h"
#include "tools/snapvue/navigate_error_sink.h"
#include "tools/snapvue/viewer_container.h"

namespace snapvue::tool {
namespace {

// Writes the message with the HRESULT and yields kExitFailed, so each failing step ends in a
// single return.
int Fail(OutputWriter& writer, const std::string& message, HRESULT hr) {
    writer.Error(message, hr);
    return kExitFailed;
}

// The XML document object for --xml; a file that cannot be had is reported with the parser's
// message and line, and nothing is loaded.
HRESULT ParseXml(const LoadOptions& options, OutputWriter& writer, ComPtr<IXmlNode>* document) {
    XmlLoadError error;
    HRESULT hr = LoadXmlDocument(options.xmlFile.c_str(), document->GetAddressOf(), &error);
    if (FAILED(hr)) {
        // Appended piece by piece: GCC 12's optimiser warns wrongly about operator+ here.
        std::string where = WideToUtf8(options.xmlFile);
        if (error.line > 0) {
            where += ':';
            where += std::to_string(error.line);
        }
        where += ": ";
        where += WideToUtf8(error.message);
        writer.Error(where, hr);
    }
    return hr;
}

int RunInApartment(const LoadOptions& options, OutputWriter& writer) {
    ComPtr<IXmlNode> xml;
    // The XML file is parsed before any viewer exists, so a bad file is reported with the parser's
    // message and the control is never created.
    if (options.UsesXml() && FAILED(ParseXml(options, writer, &xml))) return kExitFailed;
    ViewerContainer container(&writer);
    HRESULT hr = container.Create();
    // Both codes mean the viewer's class cannot be found, which gets a hint to register before the
    // general creation failure below.
    if (hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG) {
        return Fail(writer, "class not registered - run `snapvue register`", hr);
    }
    if (FAILED(hr)) return Fail(writer, "cannot create the viewer", hr);
    hr = container.Site(options.width, options.height);
    if (FAILED(hr)) return Fail(writer, "cannot site the viewer", hr);
    hr = container.ApplySettings(options.settings);
    if (FAILED(hr)) return Fail(writer, "the viewer refused the settings", hr);
    hr = container.Advise();
    if (FAILED(hr)) return Fail(writer, "cannot advise the viewer's events", hr);
    // A viewer whose browser cannot be reached still loads; it just reports no NavigateError.
    NavigateErrorReporter navigateErrors(&writer);
    navigateErrors.Connect(container.Viewer());

    // Only one branch applies, because ParseLoadOptions accepts exactly one of --xml, --inf and
    // --file with --url.
    if (options.UsesXml()) {
        hr = container.LoadFromXml(xml.Get());
    } else if (options.UsesInf()) {
        hr = container.LoadFromInf(options.section, options.infFile, options.path);
    } else {
        hr = container.LoadFile(options.file, options.url);
    }
    // The load's HRESULT is reported whether or not it failed, ahead of any explanation.
    writer.Load(hr);
    // For an --inf load, LoadFailureMessage reads the description file from disk to say what is
    // wrong with it.
    if (FAILED(hr)) return Fail(writer, LoadFailureMessage(options), hr);

    hr = container.WaitForLoad(options.timeoutMs);
    // A time-out gets its own exit code, kExitTimedOut (3), separate from other waiting failures
    // (1).
    if (hr == HRESULT_FROM_WIN32(ERROR_TIMEOUT)) {
        writer.Error("no OnLoadComplete within " + std::to_string(options.timeoutMs) + " ms", hr);
        return kExitTimedOut;
    }
    if (FAILED(hr)) return Fail(writer, "waiting for the load failed", hr);

    // A failed action does not stop the run: the dumps and the screenshot still follow, and only
    // the final exit code records it.
    const bool actionsSucceeded =
        RunActions(container.Viewer(), container.WindowHandle(), options.actions, writer);

    if (options.dump) {
        std::vector<DumpedDocument> documents;
        hr = container.CollectDocuments(&documents);
        if (FAILED(hr)) return Fail(writer, "cannot read the shown documents", hr);
        for (const DumpedDocument& document : documents) writer.Document(document);
    }
    if (options.dumpLayout) {
        std::vector<DumpedLayoutDocument> layouts;
        hr = container.CollectLayouts(&layouts);
        if (FAILED(hr)) return Fail(writer, "cannot read the layout of the shown documents", hr);
        for (const DumpedLayoutDocument& layout : layouts) writer.Layout(layout);
    }
    if (!options.screenshot.empty()) {
        // Pictures the page or the actions added arrive first; what has not come by the
        // time-out is painted missing.
        hr = container.WaitForPictures(options.timeoutMs);
        // A time-out here is accepted: the screenshot is still taken, and only other failures stop
        // it.
        if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_TIMEOUT)) {
            return Fail(writer, "waiting for the pictures failed", hr);
        }
        hr = container.Screenshot(options.screenshot);
        if (FAILED(hr)) {
            return Fail(writer, "cannot write the screenshot " + WideToUtf8(options.screenshot),
                        hr);
        }
        writer.Screenshot(options.screenshot, options.width, options.height);
    }
    // Exit 0 needs every step above and all actions to succeed.
    return actionsSucceeded ? kExitLoaded : kExitFailed;
}

}  // namespace

// com is declared outside the try, so every local of RunInApartment, the container included, is
// destroyed before the apartment is left.
int RunLoad(const LoadOptions& options, OutputWriter& writer) {
    ComInitializer com(COINIT_APARTMENTTHREADED);
    if (FAILED(com.Result())) return Fail(writer, "cannot enter COM", com.Result());
    try {
        return RunInApartment(options, writer);
    } catch (const std::bad_alloc&) {
        return Fail(writer, "out of memory", E_OUTOFMEMORY);
    }
}

int RunLoadCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    LoadOptions options;
    std::string message;
    // --help prints the usage to out with exit 0. A parse error prints the complaint and the usage
    // to err with exit 2. Only Run goes on to build a writer.
    switch (ParseLoadOptions(args, &options, &message)) {
        case ParseOutcome::Help:
            out << message;
            return kExitLoaded;
        case ParseOutcome::Error:
            err << "snapvue load: " << message << "\n\n" << LoadUsage();
            return kExitUsage;
        case ParseOutcome::Run:
            break;
    }
    std::unique_ptr<OutputWriter> writer =
        options.json ? MakeJsonWriter(out, err) : MakeTextWriter(out, err);
    return RunLoad(options, *writer);
}

}  // namespace snapvue::tool
