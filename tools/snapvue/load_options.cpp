/*
 * Parses the arguments of `snapvue load` in two stages. Describe binds CLI11 options to a
 * RawOptions of plain strings. Convert then checks that exactly one source is given (--inf, --file
 * with --url, or --xml) with only its companion options, makes file names absolute and fills
 * LoadOptions. The action options all append to one list, keeping their command-line order.
 * ParseLoadOptions writes *options only on success, and LoadUsage builds the same app only to
 * render its help.
 */
#include "tools/snapvue/load_options.h"

#include <CLI/CLI.hpp>

#include <filesystem>

#include "platform/base/utf8.h"
#include "tools/snapvue/container_actions.h"

namespace snapvue::tool {
namespace {

// Holds the values as CLI11 stores them; every check and conversion is left to Convert.
struct RawOptions {
    std::string inf, section, path, file, url, xml;
    std::vector<std::string> settings;
    std::uint32_t timeoutMs = kDefaultLoadTimeoutMs;
    bool json = false;
    bool dump = false;
    bool dumpLayout = false;
    std::string screenshot;
    std::string size;
    // Filled by the action callbacks as the options are met, so repeated and mixed actions keep
    // their command-line order.
    std::vector<ContainerAction> actions;
};

// The actions, each an option that may be repeated; the value check is the action's own.
struct ActionOption {
    const char* name;
    const char* typeName;
    const char* help;
};
// An empty typeName makes the action a flag without a value; every other action takes one string.
constexpr ActionOption kActionOptions[] = {
    {"highlight", "SECTION", "mark the object a section of the description names"},
    {"highlight-args", "SRC,FRAMENAME,FRAMEINDEX",
     "mark by source index, frame name and frame index (empty name and -1 allowed)"},
    {"add-highlight", "SECTION[,special]", "add a mark, in the special colour with ,special"},
    {"reset-highlight", "", "remove every mark"},
    {"flash", "SRC,FRAMENAME,FRAMEINDEX", "flash the element"},
    {"gen-highlight", "SRC[,FRAME[,VALUE]]",
     "mark by source index in a frame (key such as 0.1, or name), an option button by value"},
    {"frame-from-point", "X,Y",
     "print the frame under a point (client coordinates of the container window)"},
    {"show-source", "FRAMEKEY[,PROGRAM]",
     "open a copy of the frame's saved file in PROGRAM (default: xdg-open)"},
    {"clear", "", "show the empty page"},
    {"click", "X,Y", "a left click of the mouse at a point (client coordinates)"},
    {"dblclick", "X,Y", "a double click of the mouse at a point (client coordinates)"},
    {"right-click", "X,Y", "a right click of the mouse at a point (client coordinates)"},
    {"hover", "X,Y", "move the mouse to a point (client coordinates)"},
};

void Describe(CLI::App& app, RawOptions& raw) {
    app.description(
        "Loads a snapshot into the viewer control, waits until it has loaded and "
        "prints what the container receives.");
    app.add_option("--inf", raw.inf, "description file of the snapshot")->type_name("FILE");
    app.add_option("--section", raw.section,
                   "section of the description (default: the file's name)")
        ->type_name("NAME");
    app.add_option("--path", raw.path,
                   "folder of the saved files (default: the description's folder)")
        ->type_name("DIR");
    app.add_option("--file", raw.file, "a single saved page")->type_name("FILE");
    app.add_option("--xml", raw.xml, "XML metadata describing the snapshot")->type_name("FILE");
    app.add_option("--url", raw.url, "the address the page was captured from")->type_name("URL");
    app.add_option("--setting", raw.settings,
                   "a viewer setting served by the container (repeatable)")
        ->type_name("NAME=VALUE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--timeout-ms", raw.timeoutMs, "how long to wait for the load (default 60000)")
        ->type_name("N");
    app.add_flag("--json", raw.json, "one JSON object per line");
    app.add_flag("--dump", raw.dump, "print each document (frame key, URL, HTML) once loaded");
    app.add_flag("--dump-layout", raw.dumpLayout,
                 "print every element's rectangle (document coordinates) per document");
    app.add_option("--screenshot", raw.screenshot,
                   "write a PNG of the window's client area once loaded")
        ->type_name("FILE");
    app.add_option("--size", raw.size, "the container window's size (default 1024x768)")
        ->type_name("WxH");
    for (const ActionOption& action : kActionOptions) {
        const std::string flag = std::string("--") + action.name;
        // The lambda captures raw by reference, so raw must outlive the app's parse. Both live in
        // the caller's frame.
        auto record = [&raw, name = std::string(action.name)](const std::string& value) {
            raw.actions.push_back(ContainerAction{name, value});
        };
        if (*action.typeName == '\0') {
            // trigger_on_parse runs the callback at each occurrence, so every repeat is recorded
            // once and in order.
            app.add_flag_callback(
                   flag, [record] { record(std::string()); }, action.help)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                ->trigger_on_parse();
        } else {
            app.add_option_function<std::string>(flag, record, action.help)
                ->type_name(action.typeName)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                ->trigger_on_parse();
        }
    }
}

// "WxH" with both between 1 and 16384.
bool ParseSize(const std::string& text, int* width, int* height) {
    // Splits at the first x or X. Each side must be 1 to 5 digits, so stoi cannot overflow, and
    // must lie in 1..16384. "800x600" gives 800 and 600; "x600", "800x" and "99999x1" fail.
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    auto number = [](const std::string& digits, int* value) {
        if (digits.empty() || digits.size() > 5) return false;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
        }
        *value = std::stoi(digits);
        return *value >= 1 && *value <= 16384;
    };
    return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

std::wstring Absolute(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // If the absolute path cannot be formed, the path is kept as given. Otherwise it is
    // normalised: "a/../b.inf" run from /w becomes /w/b.inf.
    return Utf8ToWide(error ? path : absolute.lexically_normal().string());
}

// Checks the combination and converts; false with *message when it does not make sense.
bool Convert(const RawOptions& raw, LoadOptions* out, std::string* message) {
    bool inf = !raw.inf.empty();
    bool file = !raw.file.empty() || !raw.url.empty();
    bool xml = !raw.xml.empty();
    // Counting the three sources makes "none" and "more than one" the same error. --url alone
    // counts as the file source, and its missing partner is caught below.
    if (int{inf} + int{file} + int{xml} != 1) {
        *message =
            "give either --inf FILE [--section NAME] [--path DIR], --file FILE --url URL or "
            "--xml FILE";
        return false;
    }
    if (xml) {
        if (!raw.section.empty() || !raw.path.empty()) {
            *message = "--section and --path go with --inf";
            return false;
        }
        out->xmlFile = Absolute(raw.xml);
    } else if (inf) {
        if (!raw.file.empty() || !raw.url.empty()) {
            *message = "--file and --url do not go with --inf";
            return false;
        }
        std::filesystem::path infPath(raw.inf);
        // An --inf ending in a slash names no file. With --path given, the name is still passed
        // on, relative to that path.
        if (raw.path.empty() && infPath.filename().empty()) {
            *message = "--inf needs a description file, got \"" + raw.inf + "\"";
            return false;
        }
        // Without --path, the description's folder becomes the path and only the file name is
        // passed. Example: --inf snaps/a.inf run from /w gives path /w/snaps and name a.inf.
        if (raw.path.empty()) {
            std::filesystem::path folder = infPath.parent_path();
            out->path = Absolute(folder.empty() ? std::string(".") : folder.string());
            out->infFile = Utf8ToWide(infPath.filename().string());
        } else {
            // A description found from here is passed with its full path (which the join with
            // the path leaves alone); any other name is relative to the path.
            out->path = Absolute(raw.path);
            std::error_code error;
            out->infFile = std::filesystem::is_regular_file(infPath, error) ? Absolute(raw.inf)
                                                                            : Utf8ToWide(raw.inf);
        }
        // The default section is the stem of --inf, so a.inf gives section a.
        out->section = Utf8ToWide(raw.section.empty() ? infPath.stem().string() : raw.section);
    } else {
        if (raw.file.empty() || raw.url.empty()) {
            *message = "--file and --url go together";
            return false;
        }
        if (!raw.section.empty() || !raw.path.empty()) {
            *message = "--section and --path go with --inf";
            return false;
        }
        out->file = Absolute(raw.file);
        out->url = Utf8ToWide(raw.url);
    }
    for (const std::string& setting : raw.settings) {
        size_t equals = setting.find('=');
        // Only the first '=' splits, so the value may be empty or hold more '=': a=b=c sets a to
        // b=c. Only an empty name is refused.
        if (equals == std::string::npos || equals == 0) {
            *message = "--setting needs NAME=VALUE, got \"" + setting + "\"";
            return false;
        }
        out->settings.emplace_back(Utf8ToWide(setting.substr(0, equals)),
                                   Utf8ToWide(setting.substr(equals + 1)));
    }
    // Without --size, width and height keep their LoadOptions defaults.
    if (!raw.size.empty() && !ParseSize(raw.size, &out->width, &out->height)) {
        *message = "--size needs WIDTHxHEIGHT between 1 and 16384, got \"" + raw.size + "\"";
        return false;
    }
    // Each action's argument is checked by ActionArgumentIsValid, and the first bad one ends the
    // parse with its name and value.
    for (const ContainerAction& action : raw.actions) {
        if (!ActionArgumentIsValid(action)) {
            *message = "--" + action.name + " cannot use \"" + action.argument + "\"";
            return false;
        }
    }
    out->timeoutMs = raw.timeoutMs;
    out->json = raw.json;
    out->dump = raw.dump;
    out->dumpLayout = raw.dumpLayout;
    if (!raw.screenshot.empty()) out->screenshot = Absolute(raw.screenshot);
    out->actions = raw.actions;
    return true;
}

}  // namespace

ParseOutcome ParseLoadOptions(const std::vector<std::string>& args, LoadOptions* options,
                              std::string* message) {
    if (options == nullptr || message == nullptr) return ParseOutcome::Error;
    CLI::App app("snapvue load", "snapvue load");
    RawOptions raw;
    Describe(app, raw);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        // --help surfaces as CLI::CallForHelp and is rendered into *message for the caller to
        // print.
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        *message = app.help();
        return ParseOutcome::Help;
    } catch (const CLI::ParseError& error) {
        *message = error.what();
        return ParseOutcome::Error;
    }
    LoadOptions parsed;
    // Converting into a local leaves *options untouched when the combination is rejected.
    if (!Convert(raw, &parsed, message)) return ParseOutcome::Error;
    *options = std::move(parsed);
    // message is cleared on success, so no text is left over from an earlier call.
    message->clear();
    return ParseOutcome::Run;
}

std::string LoadUsage() {
    CLI::App app("snapvue load", "snapvue load");
    RawOptions raw;
    Describe(app, raw);
    return app.help();
}

}  // namespace snapvue::tool
