// The options of `snapvue load`: the two load forms, their defaults, settings and the errors.
#include "tools/snapvue/load_options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/utf8.h"
#include "tests/support/temp_dir.h"

namespace {

using snapvue::tool::LoadOptions;
using snapvue::tool::ParseLoadOptions;
using snapvue::tool::ParseOutcome;

// Cwd gives the expected absolute form of a relative argument: the current folder joined with it,
// lexically normalised and widened.
std::wstring Cwd(const std::string& relative) {
    return snapvue::Utf8ToWide(
        (std::filesystem::current_path() / relative).lexically_normal().string());
}

// Inf alone is split into the file name, a section taken from the name without its extension, and
// the folder. When section and path are given, both the file and the path are kept exactly as
// written, trailing slash included. The time-out defaults to 60000.
TEST(LoadOptions, FormsAndDefaults) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::wstring infFile, section, path, file, url;
        uint32_t timeoutMs;
        bool json, dump;
    } cases[] = {
        {"inf alone: section from the name, path from the folder",
         {"--inf", "/s/shop/Page12.inf"},
         L"Page12.inf",
         L"Page12",
         L"/s/shop",
         L"",
         L"",
         60000,
         false,
         false},
        {"inf with section and path: the file as given",
         {"--inf", "snap.inf", "--section", "Snapshot1", "--path", "/s/shop/"},
         L"snap.inf",
         L"Snapshot1",
         L"/s/shop/",
         L"",
         L"",
         60000,
         false,
         false},
        {"relative inf folder made absolute",
         {"--inf", "samples/frames/snapshot.inf", "--json", "--dump", "--timeout-ms", "5"},
         L"snapshot.inf",
         L"snapshot",
         Cwd("samples/frames"),
         L"",
         L"",
         5,
         true,
         true},
        {"single file",
         {"--file", "/s/page.htm", "--url", "http://shop.example.com/p?q=1"},
         L"",
         L"",
         L"",
         L"/s/page.htm",
         L"http://shop.example.com/p?q=1",
         60000,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadOptions options;
        // The message starts out non-empty to prove a successful parse clears it.
        std::string message = "stale";
        ASSERT_EQ(ParseLoadOptions(c.args, &options, &message), ParseOutcome::Run) << message;
        EXPECT_EQ(message, "");
        EXPECT_EQ(options.infFile, c.infFile);
        EXPECT_EQ(options.section, c.section);
        EXPECT_EQ(options.path, c.path);
        EXPECT_EQ(options.file, c.file);
        EXPECT_EQ(options.url, c.url);
        EXPECT_EQ(options.timeoutMs, c.timeoutMs);
        EXPECT_EQ(options.json, c.json);
        EXPECT_EQ(options.dump, c.dump);
        // UsesInf follows whether infFile is empty, which holds true for the inf forms and false
        // for the file form.
        EXPECT_EQ(options.UsesInf(), !c.infFile.empty());
    }
}

// Unlike --inf, --xml is not split: the whole relative path is made absolute.
TEST(LoadOptions, XmlFormMadeAbsolute) {
    LoadOptions options;
    std::string message;
    ASSERT_EQ(ParseLoadOptions({"--xml", "samples/x/meta.xml", "--dump"}, &options, &message),
              ParseOutcome::Run)
        << message;
    EXPECT_EQ(options.xmlFile, Cwd("samples/x/meta.xml"));
    EXPECT_TRUE(options.UsesXml());
    EXPECT_FALSE(options.UsesInf());
    EXPECT_TRUE(options.dump);
}

// With --path given, an existing description is named by its absolute path whether it was given
// relatively or absolutely. A description that cannot be found is kept as written, relative to
// --path. Either way the section comes from the file name.
TEST(LoadOptions, WithAPathAnExistingDescriptionKeepsItsOwnFolder) {
    snapvue::test::TempDir dir;
    std::filesystem::path inf = dir.WriteFile("desc/snap.inf", "[snap]\n");
    std::string relative = std::filesystem::relative(inf).string();
    struct Case {
        std::string inf;
        std::wstring expected;
    } cases[] = {
        {relative, snapvue::Utf8ToWide(inf.string())},
        {inf.string(), snapvue::Utf8ToWide(inf.string())},
        {"missing/snap.inf", L"missing/snap.inf"},  // relative to --path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inf);
        LoadOptions options;
        std::string message;
        ASSERT_EQ(ParseLoadOptions({"--inf", c.inf, "--path", "/saved"}, &options, &message),
                  ParseOutcome::Run)
            << message;
        EXPECT_EQ(options.infFile, c.expected);
        EXPECT_EQ(options.path, L"/saved");
        EXPECT_EQ(options.section, L"snap");
    }
}

// Settings may come before --inf and keep their order. Only the first "=" splits, so "A=x=y" gives
// A with "x=y". An empty value, as in "Empty=", is accepted.
TEST(LoadOptions, SettingsKeepTheirOrderAndSplitAtTheFirstEquals) {
    LoadOptions options;
    std::string message;
    ASSERT_EQ(ParseLoadOptions({"--setting", "B=2", "--inf", "a.inf", "--setting", "A=x=y",
                                "--setting", "Empty="},
                               &options, &message),
              ParseOutcome::Run)
        << message;
    using Pair = std::pair<std::wstring, std::wstring>;
    EXPECT_EQ(options.settings, (std::vector<Pair>{{L"B", L"2"}, {L"A", L"x=y"}, {L"Empty", L""}}));
}

// On every error the result is Error, the message names the problem, and the options are left as
// they were.
TEST(LoadOptions, ErrorsLeaveTheOptionsAsTheyWere) {
    const struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"nothing to load", {}, "either --inf"},
        {"both forms", {"--inf", "a.inf", "--file", "b.htm", "--url", "u"}, "either --inf"},
        {"file without url", {"--file", "b.htm"}, "go together"},
        {"url without file", {"--url", "http://x/"}, "go together"},
        {"section with the file form", {"--file", "b", "--url", "u", "--section", "S"}, "--inf"},
        {"xml and inf", {"--xml", "a.xml", "--inf", "a.inf"}, "either --inf"},
        {"section with the xml form", {"--xml", "a.xml", "--section", "S"}, "--inf"},
        {"setting without value", {"--inf", "a.inf", "--setting", "Name"}, "NAME=VALUE"},
        {"setting without name", {"--inf", "a.inf", "--setting", "=1"}, "NAME=VALUE"},
        {"time-out not a number", {"--inf", "a.inf", "--timeout-ms", "soon"}, "timeout"},
        {"unknown option", {"--inf", "a.inf", "--verbose"}, "verbose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadOptions options;
        // The preset section must survive each failing parse, and infFile stays empty even in
        // cases whose arguments name --inf.
        options.section = L"kept";
        std::string message;
        EXPECT_EQ(ParseLoadOptions(c.args, &options, &message), ParseOutcome::Error);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(options.section, L"kept");
        EXPECT_EQ(options.infFile, L"");
    }
}

TEST(LoadOptions, HelpGivesTheUsage) {
    LoadOptions options;
    std::string message;
    // --help returns Help with a usage text that mentions every listed option.
    EXPECT_EQ(ParseLoadOptions({"--help"}, &options, &message), ParseOutcome::Help);
    for (const char* option : {"--inf", "--section", "--path", "--file", "--url", "--setting",
                               "--timeout-ms", "--json", "--dump"}) {
        EXPECT_NE(message.find(option), std::string::npos) << option;
    }
    // A null options pointer is refused with Error even for otherwise valid arguments.
    EXPECT_EQ(ParseLoadOptions({"--inf", "a.inf"}, nullptr, &message), ParseOutcome::Error);
}

}  // namespace
