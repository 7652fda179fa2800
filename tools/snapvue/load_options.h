// The options of `snapvue load`: which snapshot to load, the settings served to the viewer, how
// long to wait and what to print.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace snapvue::tool {

inline constexpr std::uint32_t kDefaultLoadTimeoutMs = 60000;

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
