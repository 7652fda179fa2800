// `snapvue load` against the fake viewer: the order of the container's calls, both load forms,
// the settings provider as the viewer reads it, the printed lines and the exit codes.
#include "tools/snapvue/load_command.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/base/utf8.h"
#include "platform/win/message_queue.h"
#include "tests/platform/browser/browser_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/container_fixture.h"

namespace containertest {
namespace {

using nlohmann::json;
using snapvue::tool::kExitFailed;
using snapvue::tool::kExitLoaded;
using snapvue::tool::kExitTimedOut;
using snapvue::tool::kExitUsage;

class LoadCommand : public ContainerTest {
protected:
    // Every line of out is parsed without exceptions. A non-JSON line is flagged by the EXPECT but
    // still pushed as a discarded value, so positions stay aligned with OutLines.
    std::vector<json> JsonLines() const {
        std::vector<json> lines;
        for (const std::string& line : OutLines()) {
            json parsed = json::parse(line, nullptr, false);
            EXPECT_FALSE(parsed.is_discarded()) << line;
            lines.push_back(parsed);
        }
        return lines;
    }
    // The events of the JSON lines ("load", "status 0", "OnLoadComplete", ...).
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (const json& line : JsonLines()) {
            // A line without "event" becomes "?". {"event":"status","status":1} becomes "status
            // 1", and {"event":"load","hr":"0x00000000"} becomes "load 0x00000000". Other events
            // keep just their name.
            std::string event = line.value("event", "?");
            if (event == "status") event += " " + std::to_string(line.value("status", -1));
            if (event == "load" || event == "error") event += " " + line.value("hr", "?");
            events.push_back(event);
        }
        return events;
    }
};

// Only the description form is used here. The check is the exact sequence of calls the container
// makes on the viewer, from siting to teardown.
TEST_F(LoadCommand, SitesAppliesSettingsAndAdvisesBeforeLoadingFromADescription) {
    // The fake viewer reads these names back through the settings provider. Depth, Title and
    // Offset are given below, while Missing is not, so its read is recorded with its failure code
    // instead of a value.
    m_control->settingsToRead = {L"Depth", L"Title", L"Offset", L"Missing"};
    // "42" and "-7" arrive as I4 and "Main page" as BSTR, so numeric text is typed as a number and
    // anything else stays a string.
    int code = Run({"--inf", "/snaps/shop/snapshot.inf", "--section", "Snapshot1", "--path",
                    "/snaps/shop", "--setting", "Depth=42", "--setting", "Title=Main page",
                    "--setting", "Offset=-7", "--json"});
    EXPECT_EQ(code, kExitLoaded) << m_err.str();

    // The settings provider is handed over and read before Advise, and Advise comes before
    // LoadFromInf, so no event can fire before the sink exists. Teardown clears the client site
    // before Close.
    const std::vector<std::wstring> expected = {
        L"SetClientSite(site)",
        L"DoVerb(-5 site parent-window",
        L"SetSettingsRegRoot(provider events root='')",
        L"setting Depth=I4:42",
        L"setting Title=BSTR:Main page",
        L"setting Offset=I4:-7",
        L"setting Missing=0x80004005",
        L"Advise(sink)",
        L"LoadFromInf(Snapshot1|/snaps/shop/snapshot.inf|/snaps/shop)",
        L"SetClientSite(null)",
        L"Close",
    };
    ASSERT_EQ(m_control->calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // DoVerb's rectangle depends on the window's client area: only its start is fixed.
        EXPECT_EQ(m_control->calls[i].rfind(expected[i], 0), 0u)
            << snapvue::WideToUtf8(m_control->calls[i]);
    }
}

// Each case checks the single Load call the form produces and the file named by OnLoadComplete.
// The single-file form reports an empty file name.
TEST_F(LoadCommand, LoadFormsPassTheirArguments) {
    snapvue::test::TempDir dir;
    std::string folder = dir.Path().string();
    dir.WriteFile("meta.xml", "<Snap/>");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::wstring load;
        std::string completedFile;
    } cases[] = {
        {"inf without section or path: the file's folder and name",
         {"--inf", folder + "/page12.inf"},
         L"LoadFromInf(page12|page12.inf|" + snapvue::Utf8ToWide(folder) + L")",
         "page12.inf"},
        {"xml: the parsed document, named by its file",
         {"--xml", folder + "/meta.xml"},
         L"LoadFromXml(" + snapvue::Utf8ToWide(folder) + L"/meta.xml)",
         "meta.xml"},
        {"single file: a rows x 2 array with the url row",
         {"--file", folder + "/saved.htm", "--url", "http://shop.example.com/a.html"},
         L"Load(" + snapvue::Utf8ToWide(folder) + L"/saved.htm|url=http://shop.example.com/a.html)",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's record and output are shared by all cases, so both are cleared before each
        // run.
        m_control->calls.clear();
        m_out.str("");
        // The case's arguments are copied so that --json can be appended without changing the
        // table.
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        EXPECT_EQ(Run(args), kExitLoaded) << m_err.str();
        // Filtering on the "Load" prefix catches LoadFromInf, LoadFromXml and Load alike, so the
        // size check proves exactly one load of any form.
        std::vector<std::wstring> loads = CallsStartingWith(m_control->calls, {L"Load"});
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0], c.load);
        bool completed = false;
        for (const json& line : JsonLines()) {
            if (line.value("event", "") == "OnLoadComplete") {
                completed = true;
                EXPECT_EQ(line.value("file", "?"), c.completedFile);
            }
        }
        EXPECT_TRUE(completed);
    }
}

// The fake viewer reports the scripted statuses while it is polled, completes after the second
// poll and fires a click. The JSON events must appear in that order: the load result, both
// statuses, the click, completion and a final status.
TEST_F(LoadCommand, JsonLinesFollowTheLoad) {
    m_control->statuses = {LOADSTATUS_ONLOADING, LOADSTATUS_NORESPOND};
    m_control->completeAfterPolls = 2;
    m_control->fireClick = true;
    EXPECT_EQ(Run({"--inf", "/snaps/x.inf", "--json"}), kExitLoaded) << m_err.str();
    EXPECT_EQ(Events(), (std::vector<std::string>{"load 0x00000000", "status 0", "status 1",
                                                  "OnLeftClick", "OnLoadComplete", "status 2"}));
    for (const json& line : JsonLines()) {
        if (line.value("event", "") != "OnLeftClick") continue;
        // The click's props object is compared as parsed JSON, so sourceIndex must be the number 7
        // and tagName the string "A".
        EXPECT_EQ(line.value("type", -1), 0);
        // Numbers stay numbers, text stays text.
        EXPECT_EQ(line["props"], json::parse(R"({"tagName":"A","sourceIndex":7})"));
    }
    // A successful run writes nothing to err.
    EXPECT_EQ(m_err.str(), "");
}

// With the same script as the JSON test, the text form prints four human-readable lines ending
// with completion and the final status.
TEST_F(LoadCommand, TextLinesShowProgressAndCompletion) {
    m_control->statuses = {LOADSTATUS_ONLOADING, LOADSTATUS_NORESPOND};
    m_control->completeAfterPolls = 2;
    EXPECT_EQ(Run({"--inf", "/snaps/x.inf"}), kExitLoaded) << m_err.str();
    EXPECT_EQ(OutLines(),
              (std::vector<std::string>{"loading...", "status: not responding",
                                        "OnLoadComplete: x.inf", "status: loading complete"}));
}

// Each failure has its own exit code and the same HRESULT on the load or error line and in err.
// The fake viewer's completeAfterPolls of -1 makes it never complete.
TEST_F(LoadCommand, FailuresExitNonZeroWithTheirHresult) {
    struct Case {
        const char* name;
        HRESULT loadResult;
        int completeAfterPolls;
        bool quit;
        std::vector<std::string> extra;
        int code;
        std::vector<std::string> events;
        const char* stderrHas;
    } cases[] = {
        {"the load fails",
         E_INVALIDARG,
         0,
         false,
         {},
         kExitFailed,
         {"load 0x80070057", "error 0x80070057"},
         "cannot read the description /snaps/x.inf: No such file or directory (0x80070057)"},
        {"the load never completes",
         S_OK,
         -1,
         false,
         {"--timeout-ms", "300"},
         kExitTimedOut,
         {"load 0x00000000", "status 0", "error 0x800705b4"},
         "no OnLoadComplete within 300 ms (0x800705b4)"},
        {"the application quits while waiting",
         S_OK,
         -1,
         true,
         {},
         kExitFailed,
         {"load 0x00000000", "status 0", "error 0x80004004"},
         "waiting for the load failed (0x80004004)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *m_control = fakeviewer::Control{};
        m_control->loadResult = c.loadResult;
        m_control->completeAfterPolls = c.completeAfterPolls;
        m_control->quitOnLoad = c.quit;
        m_out.str("");
        m_err.str("");
        std::vector<std::string> args = {"--inf", "/snaps/x.inf", "--json"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(Run(args), c.code);
        // WM_QUIT is left for the thread's own loop.
        MSG quit;
        // quitOnLoad makes a WM_QUIT arrive during the wait, and the command must leave it in the
        // queue rather than swallow it. PM_REMOVE takes it out here, so the next case starts with
        // an empty queue.
        EXPECT_EQ(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, c.quit);
        EXPECT_EQ(Events(), c.events);
        EXPECT_NE(m_err.str().find(c.stderrHas), std::string::npos) << m_err.str();
        // Torn down all the same.
        std::vector<std::wstring> teardown =
            CallsStartingWith(m_control->calls, {L"SetClientSite(null)", L"Close"});
        EXPECT_EQ(teardown, (std::vector<std::wstring>{L"SetClientSite(null)", L"Close"}));
    }
}

// XML that cannot be had is reported with the parser's message and line; nothing is loaded.
TEST_F(LoadCommand, BadXmlIsReportedAndNothingLoads) {
    snapvue::test::TempDir dir;
    const std::string broken =
        dir.WriteFile("broken.xml", "<Snap>\n<Resources>\n</Snap>\n").string();
    const std::string missing = (dir.Path() / "missing.xml").string();
    struct Case {
        std::string file;
        std::string stderrHas;
    } cases[] = {
        {broken, broken + ":3: Start-end tags mismatch (0x80004005)"},
        {missing, missing + ": No such file or directory (0x80070002)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        m_control->calls.clear();
        m_err.str("");
        EXPECT_EQ(Run({"--xml", c.file}), kExitFailed);
        EXPECT_NE(m_err.str().find(c.stderrHas), std::string::npos) << m_err.str();
        // An empty record shows the XML is read before the viewer is created or called.
        EXPECT_TRUE(m_control->calls.empty());
    }
}

// With the ProgID unregistered, creation fails with REGDB_E_CLASSNOTREG. The hint to register goes
// to err, and out stays empty.
TEST_F(LoadCommand, UnregisteredViewerTellsToRegister) {
    Unregister();
    EXPECT_EQ(Run({"--file", "/a.htm", "--url", "http://a/"}), kExitFailed);
    EXPECT_NE(m_err.str().find("class not registered - run `snapvue register` (0x800401f3)"),
              std::string::npos)
        << m_err.str();
    EXPECT_EQ(m_out.str(), "");
    EXPECT_TRUE(m_control->calls.empty());
}

// The cases are no load form, two load forms, --file without --url, a setting without "=", a
// non-numeric time-out and an unknown option. Each case gives the usage exit code.
TEST_F(LoadCommand, BadOptionsAreUsageErrors) {
    const std::vector<std::string> cases[] = {
        {},
        {"--inf", "a.inf", "--file", "b.htm", "--url", "http://b/"},
        {"--file", "b.htm"},
        {"--inf", "a.inf", "--setting", "novalue"},
        {"--inf", "a.inf", "--timeout-ms", "soon"},
        {"--unknown"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        m_err.str("");
        EXPECT_EQ(Run(args), kExitUsage);
        EXPECT_NE(m_err.str().find("snapvue load:"), std::string::npos) << m_err.str();
    }
    // Checked once after the loop: no bad command line ever reaches the viewer.
    EXPECT_TRUE(m_control->calls.empty());
}

// browserPage makes the fake viewer show this page in its hosted browser. --dump then prints one
// "document" line per frame, in depth-first key order.
TEST_F(LoadCommand, DumpListsTheHostedBrowsersDocuments) {
    snapvue::test::TempDir dir;
    dir.WriteFile("index.htm",
                  "<html><frameset cols='50%,50%'><frame src='left.htm'>"
                  "<frame src='right.htm'></frameset></html>");
    dir.WriteFile("left.htm", "<html><body><p id='left'>left</p></body></html>");
    dir.WriteFile("right.htm",
                  "<html><frameset rows='50%,50%'><frame src='inner.htm'>"
                  "<frame src='inner2.htm'></frameset></html>");
    dir.WriteFile("inner.htm", "<html><body><p id='inner'>inner</p></body></html>");
    dir.WriteFile("inner2.htm", "<html><body><p id='inner2'>inner2</p></body></html>");
    m_control->browserPage = snapvue::Utf8ToWide((dir.Path() / "index.htm").string());

    EXPECT_EQ(Run({"--inf", "/snaps/x.inf", "--json", "--dump"}), kExitLoaded) << m_err.str();
    struct Expected {
        const char* frame;
        const char* file;
        const char* marker;
    } expected[] = {
        {"0", "index.htm", "<FRAME src=left.htm>"},    {"0.0", "left.htm", "id=left>"},
        {"0.1", "right.htm", "<FRAME src=inner.htm>"}, {"0.1.0", "inner.htm", "id=inner>"},
        {"0.1.1", "inner2.htm", "id=inner2>"},
    };
    std::vector<json> documents;
    for (const json& line : JsonLines()) {
        if (line.value("event", "") == "document") documents.push_back(line);
    }
    ASSERT_EQ(documents.size(), std::size(expected));
    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(expected[i].frame);
        EXPECT_EQ(documents[i].value("frame", "?"), expected[i].frame);
        std::string url = documents[i].value("url", "");
        EXPECT_TRUE(url.ends_with(std::string("/") + expected[i].file)) << url;
        std::string html = documents[i].value("html", "");
        EXPECT_EQ(html.rfind("<HTML>", 0), 0u) << html;
        EXPECT_NE(html.find(expected[i].marker), std::string::npos) << html;
    }
}

// --dump-layout prints one "layout" line per document: the frameset and its two frames, with no
// dump of the frame elements themselves.
TEST_F(LoadCommand, DumpLayoutGivesEveryElementsBoxPerDocument) {
    snapvue::test::TempDir dir;
    dir.WriteFile("index.htm",
                  "<html><frameset cols='50%,50%'><frame src='left.htm'>"
                  "<frame src='right.htm'></frameset></html>");
    dir.WriteFile("left.htm", "<html><body><h1>Title</h1><p>text</p></body></html>");
    dir.WriteFile("right.htm",
                  "<html><body><div style='position:absolute;left:40px;top:30px;"
                  "width:50px;height:20px'></div></body></html>");
    m_control->browserPage = snapvue::Utf8ToWide((dir.Path() / "index.htm").string());

    EXPECT_EQ(Run({"--inf", "/snaps/x.inf", "--json", "--dump-layout"}), kExitLoaded)
        << m_err.str();
    std::vector<json> layouts;
    for (const json& line : JsonLines()) {
        if (line.value("event", "") == "layout") layouts.push_back(line);
    }
    ASSERT_EQ(layouts.size(), 3u);
    EXPECT_EQ(layouts[0].value("frame", "?"), "0");
    EXPECT_EQ(layouts[1].value("frame", "?"), "0.0");
    EXPECT_EQ(layouts[2].value("frame", "?"), "0.1");
    // One entry per element in `all` order, boxes in document coordinates.
    const json& left = layouts[1]["elements"];
    ASSERT_EQ(left.size(), 5u);
    std::vector<std::string> tags;
    for (size_t i = 0; i < left.size(); ++i) {
        // Elements are listed in `all` order, so each element's sourceIndex equals its position: 0
        // for HTML up to 4 for P.
        EXPECT_EQ(left[i].value("sourceIndex", -1), static_cast<int>(i));
        tags.push_back(left[i].value("tag", "?"));
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"HTML", "HEAD", "BODY", "H1", "P"}));
    // The body's default 8 px margin puts the H1 at x 8.
    EXPECT_EQ(left[3].value("x", -1), 8);  // the body's margin
    // Without a doctype the heading's default top margin goes, as in browsers.
    EXPECT_EQ(left[3].value("y", -1), 8);
    const json& right = layouts[2]["elements"];
    ASSERT_EQ(right.size(), 4u);
    EXPECT_EQ(right[3].value("tag", "?"), "DIV");
    // The absolutely placed div reports exactly its CSS left, top, width and height, with no frame
    // offset added, because boxes are in document coordinates.
    EXPECT_EQ(right[3].value("x", -1), 40);
    EXPECT_EQ(right[3].value("y", -1), 30);
    EXPECT_EQ(right[3].value("width", -1), 50);
    EXPECT_EQ(right[3].value("height", -1), 20);
}

// The frameset splits 400 px into a 200 px left frame and the rest. The green 50x20 div must land
// at its document position shifted by its frame's viewport origin.
TEST_F(LoadCommand, ScreenshotComposesFramesIntoTheirViewports) {
    snapvue::test::TempDir dir;
    dir.WriteFile("index.htm",
                  "<html><frameset cols='200,*'><frame src='left.htm'>"
                  "<frame src='right.htm'></frameset></html>");
    dir.WriteFile("left.htm", "<html><body>left</body></html>");
    dir.WriteFile("right.htm",
                  "<html><body><div style='position:absolute;left:40px;top:30px;"
                  "width:50px;height:20px;background:#00ff00'></div></body></html>");
    m_control->browserPage = snapvue::Utf8ToWide((dir.Path() / "index.htm").string());
    std::string file = (dir.Path() / "shot.png").string();

    EXPECT_EQ(Run({"--inf", "/snaps/x.inf", "--json", "--screenshot", file, "--size", "400x300"}),
              kExitLoaded)
        << m_err.str();
    bool reported = false;
    for (const json& line : JsonLines()) {
        if (line.value("event", "") != "screenshot") continue;
        reported = true;
        EXPECT_EQ(line.value("file", ""), file);
        EXPECT_EQ(line.value("width", 0), 400);
        EXPECT_EQ(line.value("height", 0), 300);
    }
    EXPECT_TRUE(reported);

    cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(picture), 400);
    EXPECT_EQ(cairo_image_surface_get_height(picture), 300);
    // The pixel helper steps down rows by the surface stride and masks off the top byte, keeping
    // only the 24 RGB bits of each 32-bit pixel.
    auto at = [picture](int x, int y) {
        const unsigned char* data = cairo_image_surface_get_data(picture);
        int stride = cairo_image_surface_get_stride(picture);
        return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
    };
    // The right frame starts at x 200; its document has a 2 px client edge.
    const int left = 200 + 2 + 40;
    // Only the client edge is added vertically, because both frames start at the top: 2 + 30 = 32.
    // Horizontally, left is 200 + 2 + 40 = 242.
    const int top = 2 + 30;
    EXPECT_EQ(at(left, top), 0x00FF00u);
    // (left+49, top+19) is the div's last pixel. The following checks step one pixel past its
    // left, right and bottom edges.
    EXPECT_EQ(at(left + 49, top + 19), 0x00FF00u);
    EXPECT_NE(at(left - 1, top), 0x00FF00u);
    EXPECT_NE(at(left + 50, top + 19), 0x00FF00u);
    EXPECT_NE(at(left, top + 20), 0x00FF00u);
    cairo_surface_destroy(picture);
}

// Before painting, the screenshot waits for the pictures the page still misses, at most
// --timeout-ms: one that arrives is painted, one that never does is left out and the run still
// succeeds.
TEST_F(LoadCommand, ScreenshotWaitsForOutstandingPicturesUpToTheTimeout) {
    browsertest::Server server;
    browsertest::ScopedProtocol protocol(&server);
    // A 4x4 green picture is painted and written to an in-memory PNG through the stream callback,
    // which appends each chunk to the string.
    cairo_surface_t* green = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    cairo_t* paint = cairo_create(green);
    cairo_set_source_rgb(paint, 0, 1, 0);
    cairo_paint(paint);
    cairo_destroy(paint);
    std::string png;
    cairo_surface_write_to_png_stream(
        green,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(green);
    // Background pictures are asked for by the layout, which only the screenshot makes here.
    server.pages[L"tp://site/page.htm"] =
        "<body style='margin:0'><div style='width:40px;height:30px;"
        "background-image:url(green.png)'></div><div style='width:40px;height:30px;"
        "background-image:url(held.png)'></div></body>";
    server.pages[L"tp://site/green.png"] = png;
    // held.png is requested but never answered, so the screenshot's wait can only end at the
    // time-out.
    server.holdUrl = L"tp://site/held.png";
    m_control->browserPage = L"tp://site/page.htm";
    snapvue::test::TempDir dir;
    std::string file = (dir.Path() / "shot.png").string();

    // --timeout-ms 500 caps the wait for outstanding pictures, and the run still exits as loaded.
    EXPECT_EQ(Run({"--inf", "/snaps/x.inf", "--screenshot", file, "--size", "200x100",
                   "--timeout-ms", "500"}),
              kExitLoaded)
        << m_err.str();
    // Each picture is requested exactly once, so waiting does not trigger a second fetch.
    EXPECT_EQ(server.Count(L"tp://site/green.png"), 1);
    EXPECT_EQ(server.Count(L"tp://site/held.png"), 1);
    cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    auto at = [picture](int x, int y) {
        const unsigned char* data = cairo_image_surface_get_data(picture);
        int stride = cairo_image_surface_get_stride(picture);
        return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
    };
    // The divs are 30 px tall, stacked from the 2 px edge. The first div's centre (22, 17) is
    // green. The second div's centre (22, 47) stays white because held.png never arrived.
    EXPECT_EQ(at(2 + 20, 2 + 15), 0x00FF00u);
    EXPECT_EQ(at(2 + 20, 2 + 30 + 15), 0xFFFFFFu);
    cairo_surface_destroy(picture);
}

// The PNG path lies inside a folder that does not exist, so writing it fails. The run exits as
// failed even though the load succeeded.
TEST_F(LoadCommand, ScreenshotThatCannotBeWrittenFails) {
    snapvue::test::TempDir dir;
    dir.WriteFile("index.htm", "<html><body>x</body></html>");
    m_control->browserPage = snapvue::Utf8ToWide((dir.Path() / "index.htm").string());
    std::string file = (dir.Path() / "missing" / "shot.png").string();
    EXPECT_EQ(Run({"--inf", "/snaps/x.inf", "--screenshot", file}), kExitFailed);
    EXPECT_NE(m_err.str().find("screenshot"), std::string::npos) << m_err.str();
}

}  // namespace
}  // namespace containertest

namespace containertest {
namespace {

// Actions run in command-line order after the load. Only flash is scripted to fail, yet that one
// failure makes the exit code kExitFailed.
TEST_F(LoadCommand, ActionsRunInOrderAfterTheLoadAndFailuresSetTheExitCode) {
    int code = Run({"--inf", "/snaps/x.inf", "--json", "--highlight", "Step1", "--flash",
                    "4,missing,0", "--add-highlight", "Step2,special", "--highlight-args", "-1,,-1",
                    "--reset-highlight", "--add-highlight", "Step3", "--clear", "--gen-highlight",
                    "7", "--gen-highlight", "5,0.1,large"});
    // The exit code is failed here only because of flash, since every other action returns
    // 0x00000000.
    EXPECT_EQ(code, kExitFailed);
    const std::vector<std::wstring>& calls = m_control->calls;
    auto load = std::find_if(calls.begin(), calls.end(), [](const std::wstring& call) {
        return call.starts_with(L"LoadFromInf");
    });
    ASSERT_NE(load, calls.end());
    // "Step2,special" records its flag as 1 and plain "Step3" as 0. GenHighlight with only a
    // number records its two optional arguments as vt0, while "5,0.1,large" passes both as
    // strings. SetClientSite(null) last shows every action ran before teardown.
    const std::vector<std::wstring> expected = {L"Highlight(Step1)",
                                                L"Flash(4|missing|0)",
                                                L"AddHighlight(Step2|1)",
                                                L"HighlightByArgs(-1||-1)",
                                                L"ResetHighlight()",
                                                L"AddHighlight(Step3|0)",
                                                L"Clear()",
                                                L"GenHighlight(7|vt0|vt0)",
                                                L"GenHighlight(5|'0.1'|'large')",
                                                L"SetClientSite(null)"};
    std::vector<std::wstring> after(load + 1, calls.end());
    // Only calls after the load are kept. Entries not ending in ")" and getter calls starting with
    // "Get" are dropped, leaving just the method calls under test.
    std::erase_if(after, [](const std::wstring& call) {
        return !call.ends_with(L")") || call.starts_with(L"Get");
    });
    EXPECT_EQ(after, expected);

    // Each action prints one "action" line with its name and HRESULT, in the same order as the
    // calls.
    std::vector<std::string> actions;
    for (const json& line : JsonLines()) {
        if (line.value("event", "") == "action")
            actions.push_back(line.value("action", "?") + " " + line.value("hr", "?"));
    }
    EXPECT_EQ(actions, (std::vector<std::string>{
                           "highlight 0x00000000", "flash 0x80004005", "add-highlight 0x00000000",
                           "highlight-args 0x00000000", "reset-highlight 0x00000000",
                           "add-highlight 0x00000000", "clear 0x00000000",
                           "gen-highlight 0x00000000", "gen-highlight 0x00000000"}));
}

// In text form each action prints "action NAME: HR" on its own line, in order. When every action
// succeeds, the run exits as loaded.
TEST_F(LoadCommand, ActionsPrintTextLinesAndSucceedTogether) {
    EXPECT_EQ(Run({"--inf", "/snaps/x.inf", "--highlight", "Step1", "--reset-highlight"}),
              kExitLoaded)
        << m_err.str();
    const std::string out = m_out.str();
    EXPECT_NE(out.find("action highlight: 0x00000000\naction reset-highlight: 0x00000000\n"),
              std::string::npos)
        << out;
}

TEST_F(LoadCommand, MalformedActionArgumentsAreUsageErrors) {
    for (std::vector<std::string> args : {
             std::vector<std::string>{"--highlight-args", "4,main"},
             std::vector<std::string>{"--flash", "x,main,0"},
             std::vector<std::string>{"--frame-from-point", "10"},
             std::vector<std::string>{"--frame-from-point", "10,y"},
             std::vector<std::string>{"--highlight", ""},
             std::vector<std::string>{"--gen-highlight", "x,0.1"},
             std::vector<std::string>{"--show-source", "1.2"},
         }) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        // A valid --inf is put first, so the only fault left in each case is the malformed action
        // value.
        args.insert(args.begin(), {"--inf", "/snaps/x.inf"});
        EXPECT_EQ(Run(args), kExitUsage);
        EXPECT_NE(m_err.str().find("cannot use"), std::string::npos) << m_err.str();
    }
}

}  // namespace
}  // namespace containertest
