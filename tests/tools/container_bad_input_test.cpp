// The `snapvue` program itself against bad input: each row runs it in a process of its own,
// once with text and once with --json output, and checks the exit code, that the line it
// prints names the problem and the file, that nothing ends it by a signal and that it ends
// within --timeout-ms and a margin.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "tests/tools/program_run.h"
#include "tools/snapvue/load_command.h"

namespace containertest {
namespace {

using nlohmann::json;
using snapvue::tool::kExitFailed;
using snapvue::tool::kExitLoaded;
using snapvue::tool::kExitTimedOut;
using snapvue::tool::kExitUsage;

// Given as --timeout-ms to each row without one of its own. A run's limit is this plus kMargin,
// 30000 ms in all.
constexpr int kTimeoutMs = 10000;
// Sanitizer builds on a busy machine start slowly; a hang still shows.
constexpr std::chrono::milliseconds kMargin{20000};
// INET_E_RESOURCE_NOT_FOUND, as a signed status.
constexpr long kResourceNotFound = -2146697211;

// getline splits on '\n', so a trailing newline adds no empty last line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// An empty parts list counts as contained. Each part is searched separately, so neither order nor
// overlap is checked.
bool ContainsAll(const std::string& text, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        if (text.find(part) == std::string::npos) return false;
    }
    return true;
}

// What a row must show besides its exit code.
enum class Shows {
    Error,          // an error line (text: "snapvue: ... (0x........)" on stderr; JSON "error")
    UsageError,     // the option complaint on stderr, nothing loaded
    NavigateError,  // the load completes with a NavigateError line (404) naming the file
    Page,           // the load completes; the dumped documents hold the parts
};

// One bad input: the arguments after "load", the exit code it must give, which checks apply and
// the parts those checks look for.
struct Row {
    std::string name;
    std::vector<std::string> args;
    int exitCode;
    Shows shows;
    // Parts the line must hold: the problem and the file.
    std::vector<std::string> parts;
    // Set where the input cannot be made on this machine. The unreadable row sets it for root,
    // whom a mode of 0 does not stop reading.
    bool skip = false;
    // For NavigateError: its status and how its URL starts.
    long status = 404;
    // Rows that list only name, arguments, code, checks and parts keep this default prefix and
    // 404. The plain-page row sets both.
    std::string urlStart = "htlfp:";
};

// Inputs go into a TempDir that is fresh for each test. SetUp runs the program's register command
// once per test before the rows, and each row then goes through Check twice.
class ContainerBadInput : public testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        // The leak checker of the children reads the dynamic thread-local blocks of modules
        // loaded and unloaded at run time wrongly here, and its tracer then dies at exit.
        static const bool children = [] {
            // The static initializer makes this run once per process although SetUp runs per test.
            // Given options are kept and the flag is appended after ':'. For example,
            // "detect_leaks=1" becomes "detect_leaks=1:intercept_tls_get_addr=0", which children
            // inherit through the environment.
            const char* given = getenv("ASAN_OPTIONS");
            std::string options = given != nullptr ? given : "";
            if (!options.empty()) options += ":";
            options += "intercept_tls_get_addr=0";
            return setenv("ASAN_OPTIONS", options.c_str(), 1) == 0;
        }();
        // If setenv fails, every test stops here instead of running children with the old options.
        ASSERT_TRUE(children);
#endif
        // Registration gets kMargin alone as its limit. A nonzero exit or an abnormal end stops
        // the test and shows the program's stderr.
        ProgramRun registered = RunProgram(SNAPVUE_CONTAINER_PROGRAM, {"register"}, kMargin);
        ASSERT_TRUE(registered.exited && registered.exitCode == 0) << registered.err;
    }

    // Returns the path as a string, ready to be a program argument.
    std::string Write(const std::string& relative, const std::string& bytes) {
        return m_dir.WriteFile(relative, bytes).string();
    }
    // Only forms the path and creates nothing, which the missing-file, fifo and screenshot rows
    // rely on.
    std::string At(const std::string& relative) {
        return (m_dir.Path() / relative).string();
    }

    // One run of a row in one output form.
    void Check(const Row& row, bool asJson) {
        // Failures inside name the output form, so a text-only or JSON-only fault is told apart.
        SCOPED_TRACE(asJson ? "json" : "text");
        std::vector<std::string> args = {"load"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        // A row that gives its own --timeout-ms, as the 0 and -1 rows do, gets no second one
        // appended, so its value is the only one the program sees.
        bool ownTimeout = false;
        for (const std::string& arg : row.args) ownTimeout |= arg == "--timeout-ms";
        if (!ownTimeout) {
            args.push_back("--timeout-ms");
            args.push_back(std::to_string(kTimeoutMs));
        }
        // Page rows need the dumped documents in the output, because their parts are page text.
        if (row.shows == Shows::Page) args.push_back("--dump");
        if (asJson) args.push_back("--json");

        // 10000 ms for the program's own time-out plus 20000 ms of margin. A run still alive after
        // 30000 ms shows up as killed.
        const auto limit = std::chrono::milliseconds(kTimeoutMs) + kMargin;
        ProgramRun run = RunProgram(SNAPVUE_CONTAINER_PROGRAM, args, limit);
        ASSERT_TRUE(run.started);
        // These are expectations, not assertions, so a hang or a signal is reported together with
        // the exit checks that follow.
        EXPECT_FALSE(run.killed) << "still running after " << run.elapsed.count() << " ms";
        EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal << "\n" << run.err;
        // exitCode only means something for a run that exited normally, so the test stops here
        // otherwise.
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.out << run.err;

        std::vector<json> objects;
        if (asJson) {
            for (const std::string& line : Lines(run.out)) {
                // With no callback and exceptions off, a malformed line parses to a discarded
                // value that is not an object. The stray line then fails the expectation instead
                // of throwing.
                json object = json::parse(line, nullptr, false);
                EXPECT_TRUE(object.is_object() && object.contains("event")) << line;
                if (object.is_object()) objects.push_back(object);
            }
        }
        // Collects the objects whose "event" equals name. Objects without "event" compare as ""
        // and are skipped.
        auto events = [&](const char* name) {
            std::vector<json> found;
            for (const json& object : objects) {
                if (object.value("event", "") == name) found.push_back(object);
            }
            return found;
        };

        switch (row.shows) {
            case Shows::Error: {
                // At least one stderr line must start with "snapvue: ", hold every part and show a
                // "(0x" code. In JSON mode the same stderr line is required too.
                bool named = false;
                for (const std::string& line : Lines(run.err)) {
                    named |= line.rfind("snapvue: ", 0) == 0 && ContainsAll(line, row.parts) &&
                             line.find("(0x") != std::string::npos;
                }
                EXPECT_TRUE(named) << run.err;
                if (asJson) {
                    std::vector<json> errors = events("error");
                    // Exactly one error event, with a message holding the parts and an "hr" field
                    // whose hex text begins "0x8".
                    ASSERT_EQ(errors.size(), 1u) << run.out;
                    EXPECT_TRUE(ContainsAll(errors[0].value("message", ""), row.parts))
                        << errors[0].dump();
                    EXPECT_EQ(errors[0].value("hr", "").rfind("0x8", 0), 0u) << errors[0].dump();
                }
                break;
            }
            // A usage complaint is prefixed "snapvue load: " and leaves stdout empty, since
            // nothing is loaded.
            case Shows::UsageError:
                EXPECT_NE(run.err.find("snapvue load: "), std::string::npos) << run.err;
                EXPECT_TRUE(ContainsAll(run.err, row.parts)) << run.err;
                EXPECT_EQ(run.out, "");
                break;
            case Shows::NavigateError: {
                if (asJson) {
                    std::vector<json> failed = events("NavigateError");
                    ASSERT_EQ(failed.size(), 1u) << run.out;
                    // The event carries exactly three members. Besides "event", these are the
                    // status and url read below.
                    EXPECT_EQ(failed[0].size(), 3u) << failed[0].dump();
                    EXPECT_EQ(failed[0].value("status", 0L), row.status);
                    const std::string url = failed[0].value("url", "");
                    EXPECT_EQ(url.rfind(row.urlStart, 0), 0u) << url;
                    EXPECT_TRUE(ContainsAll(url, row.parts)) << url;
                    // A failed navigation still lets the load finish, so exactly one
                    // OnLoadComplete must follow.
                    EXPECT_EQ(events("OnLoadComplete").size(), 1u) << run.out;
                } else {
                    int lines = 0;
                    for (const std::string& line : Lines(run.out)) {
                        if (line.rfind("NavigateError ", 0) != 0) continue;
                        ++lines;
                        const std::string start =
                            "NavigateError " + std::to_string(row.status) + " " + row.urlStart;
                        EXPECT_EQ(line.rfind(start, 0), 0u) << line;
                        EXPECT_TRUE(ContainsAll(line, row.parts)) << line;
                    }
                    EXPECT_EQ(lines, 1) << run.out;
                }
                break;
            }
            case Shows::Page: {
                std::string shown;
                if (asJson) {
                    // A page row must show no failed navigation and no error, and every dumped
                    // document must be at a real address. A frame left at about:blank fails here.
                    EXPECT_TRUE(events("NavigateError").empty()) << run.out;
                    EXPECT_TRUE(events("error").empty()) << run.out;
                    // The HTML of all dumped documents is joined, so the top page and a frame's
                    // page can be checked as one text.
                    for (const json& document : events("document")) {
                        shown += document.value("html", "");
                        EXPECT_NE(document.value("url", ""), "about:blank") << document.dump();
                    }
                } else {
                    // In text the whole stdout is searched, since a NavigateError line anywhere
                    // means a saved page was not found.
                    EXPECT_EQ(run.out.find("NavigateError"), std::string::npos) << run.out;
                    shown = run.out;
                }
                EXPECT_TRUE(ContainsAll(shown, row.parts)) << run.out;
                break;
            }
        }
    }

    snapvue::test::TempDir m_dir;
};

// The rows cover unusable descriptions, out-of-range values, awkward names and paths, pages
// missing from disk, files that never finish reading, and bad options.
TEST_F(ContainerBadInput, EachRowExitsWithItsCodeAndNamesTheProblemAndTheFile) {
    // A page and a frame that the description lists but the disk does not hold.
    const std::string topPage =
        "<html><body><h1>top-marker</h1><iframe name=side src=side.htm></iframe></body></html>";
    // Lists top.htm and side.htm, the latter in frame "side". "vanished" gets only this
    // description, while "frameless" also gets top.htm but not side.htm.
    const std::string listsFrame =
        "[snap]\nTotal=2\nFileName1=top.htm\nURL1=http://shop.example.com/top.htm\n"
        "FileName2=side.htm\nURL2=http://shop.example.com/side.htm\nFrameName2=side\n";
    Write("vanished/snap.inf", listsFrame);
    Write("frameless/top.htm", topPage);
    Write("frameless/snap.inf", listsFrame);

    const std::string missing = At("missing.inf");
    const std::string unreadable = Write("unreadable.inf", listsFrame);
    // A mode of 0 denies reading to any user but root.
    chmod(unreadable.c_str(), 0);
    const std::string empty = Write("empty.inf", "");
    std::string noise;
    // 4096 bytes of (i*7919+13)%256. Since 7919 is odd, every 256 consecutive i give every byte
    // value once. i=0 gives 13 and i=1 gives 7932%256=252, so zero and control bytes are included.
    for (int i = 0; i < 4096; ++i) noise.push_back(static_cast<char>((i * 7919 + 13) % 256));
    const std::string garbage = Write("garbage.inf", noise);
    // 4,000,000,000 is above 2,147,483,647, so it does not fit a signed 32-bit count, though it
    // fits an unsigned one.
    const std::string huge =
        Write("huge.inf", "[huge]\nTotal=4000000000\nFileName1=top.htm\nURL1=http://x/\n");
    // The 10,000-character name plus ".htm" must pass through to the NavigateError URL whole.
    const std::string longName(10000, 'n');
    Write("long/long.inf", "[long]\nTotal=1\nFileName1=" + longName + ".htm\nURL1=http://x/\n");
    // The file holds only [snap]. The missing-section row expects the fallback section to be named
    // after the file, [description].
    const std::string sections = Write("sections/description.inf", listsFrame);

    // Folder and file names with spaces, '#', '%', non-ASCII characters; frames found through
    // an escaped relative address.
    const std::string awkward = "sp ace#hash%41pct-é";
    Write(awkward + "/p %41#é.htm",
          "<html><body><p>awkward-top</p><iframe name=fr src=\"f%20r%23.htm\"></iframe></body>"
          "</html>");
    Write(awkward + "/f r#.htm", "<p>awkward-frame</p>");
    Write(awkward + "/snap.inf",
          "[snap]\nTotal=2\nFileName1=p %41#é.htm\nURL1=http://x/p.htm\n"
          "FileName2=f r#.htm\nURL2=http://x/f%20r%23.htm\nFrameName2=fr\n");
    // '*' and '<<' separate the parts of the viewer's own URLs; in names they are only text.
    const std::string starred = "st*ar<<x";
    Write(starred + "/p*a<<b.htm",
          "<html><body><p>starred-top</p><iframe name=fr src=f.htm></iframe></body></html>");
    Write(starred + "/f.htm", "<p>starred-frame</p>");
    Write(starred + "/snap.inf",
          "[snap]\nTotal=2\nFileName1=p*a<<b.htm\nURL1=http://x/p.htm\n"
          "FileName2=f.htm\nURL2=http://x/f.htm\nFrameName2=fr\n");
    // '..' in the description's own path and in a saved file's name.
    Write("up/page.htm", "<p>climbed-marker</p>");
    // "../page.htm" from up/sub points at up/page.htm. The row also passes the description's path
    // as up/sub/../sub/snap.inf.
    Write("up/sub/snap.inf", "[snap]\nTotal=1\nFileName1=../page.htm\nURL1=http://x/page.htm\n");

    // A plain page is shown straight from its file: the file protocol's own status.
    const std::string plain = Write("plain/plain.inf", "[plain]\nTotal=1\nFileName1=gone.txt\n");
    // Total says 3 but only FileName1 and FileName2 exist, so the error must name FileName3.
    const std::string truncated = Write("short.inf",
                                        "[short]\nTotal=3\nFileName1=a.htm\nURL1=http://x/a\n"
                                        "FileName2=b.htm\nURL2=http://x/b\n");
    // A fifo nobody writes to blocks whoever opens it; a device never ends.
    const std::string fifo = At("fifo.inf");
    const std::string fifoXml = At("fifo.xml");
    mkfifo(fifo.c_str(), 0600);
    mkfifo(fifoXml.c_str(), 0600);
    const std::string brokenXml = Write("broken.xml", "<Snap>\n<Resources>\n</Snap>\n");
    Write("shot/top.htm", "<p>shot</p>");
    Write("shot/snap.inf", "[snap]\nTotal=1\nFileName1=top.htm\nURL1=http://x/top.htm\n");
    // A valid one-page description, so the size, time-out and screenshot rows fail only on their
    // option.
    const std::string shotInf = At("shot/snap.inf");

    // Fields in order: name, args, exit code, checks, parts, then skip, status and URL prefix
    // where given. The folder given with a trailing slash is a usage error, while the same folder
    // without it fails as a read.
    const std::vector<Row> rows = {
        {"missing description",
         {"--inf", missing},
         kExitFailed,
         Shows::Error,
         {"cannot read the description " + missing, "No such file or directory"}},
        {"unreadable description",
         {"--inf", unreadable},
         kExitFailed,
         Shows::Error,
         {"cannot read the description " + unreadable, "Permission denied"},
         geteuid() == 0},
        {"empty description",
         {"--inf", empty},
         kExitFailed,
         Shows::Error,
         {"the description " + empty + " is empty"}},
        {"a folder for a description",
         {"--inf", At("long")},
         kExitFailed,
         Shows::Error,
         {"cannot read the description " + At("long"), "Is a directory"}},
        {"a fifo for a description",
         {"--inf", fifo},
         kExitFailed,
         Shows::Error,
         {"cannot read the description " + fifo + ": not a regular file"}},
        {"a device for a description",
         {"--inf", "/dev/zero"},
         kExitFailed,
         Shows::Error,
         {"cannot read the description /dev/zero: not a regular file"}},
        {"a folder named with its trailing slash",
         {"--inf", At("long") + "/"},
         kExitUsage,
         Shows::UsageError,
         {"--inf needs a description file", At("long") + "/"}},
        {"binary garbage",
         {"--inf", garbage},
         kExitFailed,
         Shows::Error,
         {"the description " + garbage + " holds binary data"}},
        {"a Total of 4,000,000,000",
         {"--inf", huge},
         kExitFailed,
         Shows::Error,
         {"section [huge] of the description " + huge, "Total \"4000000000\""}},
        {"a FileName of 10,000 characters",
         {"--inf", At("long/long.inf")},
         kExitLoaded,
         Shows::NavigateError,
         {At("long") + "/" + longName + ".htm"}},
        {"a section that is not there",
         {"--inf", sections, "--section", "Missing"},
         kExitFailed,
         Shows::Error,
         {"the description " + sections + " has no section [Missing] (nor [description])"}},
        {"spaces, '#', '%' and non-ASCII in folder and file names",
         {"--inf", At(awkward + "/snap.inf")},
         kExitLoaded,
         Shows::Page,
         {"awkward-top", "awkward-frame"}},
        {"'*' and '<<' in folder and file names",
         {"--inf", At(starred + "/snap.inf")},
         kExitLoaded,
         Shows::Page,
         {"starred-top", "starred-frame"}},
        {"'..' in the description's path and in a saved file's name",
         {"--inf", At("up/sub/../sub/snap.inf")},
         kExitLoaded,
         Shows::Page,
         {"climbed-marker"}},
        {"the saved pages vanished",
         {"--inf", At("vanished/snap.inf")},
         kExitLoaded,
         Shows::NavigateError,
         {At("vanished") + "/top.htm"}},
        {"a frame's saved page vanished",
         {"--inf", At("frameless/snap.inf")},
         kExitLoaded,
         Shows::NavigateError,
         {At("frameless") + "/side.htm"}},
        {"a plain page (not HTML) that vanished",
         {"--inf", plain},
         kExitLoaded,
         Shows::NavigateError,
         {"/gone.txt"},
         false,
         kResourceNotFound,
         "file://"},
        {"fewer files than the Total says",
         {"--inf", truncated},
         kExitFailed,
         Shows::Error,
         {"section [short] of the description " + truncated + " has no FileName3 (Total is 3)"}},
        {"a single saved page that is not there",
         {"--file", At("nothere.htm"), "--url", "http://x/nothere.htm"},
         kExitLoaded,
         Shows::NavigateError,
         {At("nothere.htm")}},
        {"XML that is not well-formed",
         {"--xml", brokenXml},
         kExitFailed,
         Shows::Error,
         {brokenXml + ":3: ", "mismatch"}},
        {"a fifo for XML",
         {"--xml", fifoXml},
         kExitFailed,
         Shows::Error,
         {fifoXml + ": not a regular file"}},
        {"a device for XML",
         {"--xml", "/dev/zero"},
         kExitFailed,
         Shows::Error,
         {"/dev/zero: not a regular file"}},
        {"XML that is not there",
         {"--xml", At("missing.xml")},
         kExitFailed,
         Shows::Error,
         {At("missing.xml"), "No such file or directory"}},
        {"a window of 0x0",
         {"--inf", shotInf, "--size", "0x0"},
         kExitUsage,
         Shows::UsageError,
         {"--size", "\"0x0\""}},
        {"a window of 100000x100000",
         {"--inf", shotInf, "--size", "100000x100000"},
         kExitUsage,
         Shows::UsageError,
         {"--size", "\"100000x100000\""}},
        {"a negative time-out",
         {"--inf", shotInf, "--timeout-ms", "-1"},
         kExitUsage,
         Shows::UsageError,
         {"--timeout-ms"}},
        {"a time-out of 0",
         {"--inf", shotInf, "--timeout-ms", "0"},
         kExitTimedOut,
         Shows::Error,
         {"no OnLoadComplete within 0 ms"}},
        {"a screenshot into a folder that is not there",
         {"--inf", shotInf, "--screenshot", At("nofolder/shot.png")},
         kExitFailed,
         Shows::Error,
         {"cannot write the screenshot " + At("nofolder/shot.png")}},
        {"a screenshot onto a folder",
         {"--inf", shotInf, "--screenshot", At("shot")},
         kExitFailed,
         Shows::Error,
         {"cannot write the screenshot " + At("shot")}},
    };
    // A skipped row still gets its trace. Each other row is run as text and then as JSON.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.skip) continue;
        Check(row, false);
        Check(row, true);
    }
}

}  // namespace
}  // namespace containertest
