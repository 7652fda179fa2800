// The options of `snapvue load`: which snapshot to load, the settings served to the viewer, how
// long to wait and what to print.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace snapvue::tool {

inline constexpr std::uint32_t kDefaultLoadTimeoutMs = 60000;
// The container window's size unless --size gives another.
inline constexpr int kDefaultWindowWidth = 1024;
inline constexpr int kDefaultWindowHeight = 768;

// An action run on the viewer once the load completed: the option's name without dashes
// ("highlight", "highlight-args", ...) and its argument as given (empty for flags).
struct ContainerAction {
    std::string name;
    std::string argument;
    bool operator==(const ContainerAction&) const = default;
};

struct LoadOptions {
    // Description form: LoadFromInf(section, infFile, path).
    std::wstring infFile;
    std::wstring section;
    std::wstring path;
    // Single-file form: Load(file, [("url", url)]).
    std::wstring file;
    std::wstring url;
    // XML form: LoadFromXml(the document parsed from xmlFile).
    std::wstring xmlFile;
    // --setting NAME=VALUE, in command-line order.
    std::vector<std::pair<std::wstring, std::wstring>> settings;
    std::uint32_t timeoutMs = kDefaultLoadTimeoutMs;
    bool json = false;
    bool dump = false;
    // --dump-layout: every element's rectangle per document.
    bool dumpLayout = false;
    // --screenshot FILE: a PNG of the container window's client area once loaded.
    std::wstring screenshot;
    // --size WxH: the container window (1..16384 each way).
    int width = kDefaultWindowWidth;
    int height = kDefaultWindowHeight;
    // --highlight, --highlight-args, --add-highlight, --reset-highlight, --flash,
    // --gen-highlight, --frame-from-point, --show-source, --clear, --click, --dblclick,
    // --right-click and --hover, in command-line order.
    std::vector<ContainerAction> actions;

    bool UsesInf() const { return !infFile.empty(); }
    bool UsesXml() const { return !xmlFile.empty(); }
};

enum class ParseOutcome {
    Run,    // options are complete: load
    Help,   // --help: the usage text is in *message
    Error,  // the complaint is in *message
};

// Parses the arguments that follow `load` (UTF-8). Exactly one form must be given: --inf (with
// --section and --path optional: the section defaults to the file's name without extension, the
// path to the file's folder, and the file then becomes its bare name; with --path a description
// that exists from the current folder is passed with its full path, any other name as given),
// --file with --url, or --xml. Paths are made absolute. On Error or Help *options is left as it was
// and *message says why; with Run *message is emptied.
ParseOutcome ParseLoadOptions(const std::vector<std::string>& args, LoadOptions* options,
                              std::string* message);

// The usage text of `snapvue load`.
std::string LoadUsage();

}  // namespace snapvue::tool
