// `snapvue load` with a person's mouse on the showcase sample and the real control: a click on an
// element inside a frame is reported with the element's six-row bag, the other gestures with
// theirs, and the mouse hook's right click with two rows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

#include "platform/browser/browser_class.h"
#include "platform/com/activation.h"
#include "tests/support/components.h"
#include "tests/support/product_module.h"
#include "tests/support/temp_dir.h"
#include "tools/snapvue/load_command.h"

namespace {

using Json = nlohmann::ordered_json;

class MouseActionsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
        ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
        ASSERT_EQ(snapvue::RegisterBrowserClasses(), ERROR_SUCCESS);
        m_module = std::make_unique<snapvue::test::ProductModule>();
    }

    // `snapvue load --json` on the sample with more arguments: its exit code and JSON lines.
    int Load(const std::vector<std::string>& more, std::vector<Json>* lines) {
        const std::string inf =
            snapvue::test::FixturePath("../../samples/showcase/showcase.inf").lexically_normal();
        std::vector<std::string> args{"--inf", inf, "--section", "Showcase", "--json"};
        args.insert(args.end(), more.begin(), more.end());
        std::ostringstream out, err;
        const int code = snapvue::tool::RunLoadCommand(args, out, err);
        std::istringstream text(out.str());
        std::string line;
        while (std::getline(text, line)) lines->push_back(Json::parse(line));
        return code;
    }

    // The lines of these events, in order.
    static std::vector<Json> Events(const std::vector<Json>& lines,
                                    std::initializer_list<const char*> names) {
        std::vector<Json> result;
        for (const Json& line : lines) {
            for (const char* name : names) {
                if (line["event"] == name) result.push_back(line);
            }
        }
        return result;
    }

    // A client point of the container window on the element with this source index in the
    // catalog frame (frame 0.1), from the layout the container dumps.
    std::string PointOnCatalogElement(int sourceIndex) {
        std::vector<Json> lines;
        EXPECT_EQ(Load({"--dump-layout"}, &lines), 0);
        int frameLeft = -1, x = -1, y = -1;
        for (const Json& layout : Events(lines, {"layout"})) {
            for (const Json& element : layout["elements"]) {
                if (layout["frame"] == "0" && element["sourceIndex"] == 5) frameLeft = element["x"];
                if (layout["frame"] == "0.1" && element["sourceIndex"] == sourceIndex) {
                    x = element["x"].get<int>() + element["width"].get<int>() / 2;
                    y = element["y"].get<int>() + element["height"].get<int>() / 2;
                }
            }
        }
        EXPECT_GE(frameLeft, 0);
        EXPECT_GE(x, 0);
        // The frame's document is inset by its client edge of 2.
        return std::to_string(frameLeft + 2 + x) + "," + std::to_string(2 + y);
    }

    snapvue::ComInitializer m_com;
    std::unique_ptr<snapvue::test::ProductModule> m_module;
};

TEST_F(MouseActionsTest, AClickInsideAFramePrintsTheElementsSixRowBag) {
    // The catalog's "Buy" button.
    const std::string point = PointOnCatalogElement(14);
    std::vector<Json> lines;
    ASSERT_EQ(Load({"--click", point}, &lines), 0);
    std::vector<Json> clicks = Events(lines, {"OnLeftClick", "action"});
    ASSERT_EQ(clicks.size(), 2u);
    const Json& click = clicks[0];
    EXPECT_EQ(click["event"], "OnLeftClick");
    EXPECT_EQ(click["type"], 1);  // SSVUnknownObj
    std::vector<std::string> names;
    for (const auto& [name, value] : click["props"].items()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"FrameSetName", "FrameSetIndex", "FrameSetHwnd",
                                               "SourceIndex", "AbsX", "AbsY"}));
    EXPECT_EQ(click["props"]["FrameSetName"], "main");
    EXPECT_EQ(click["props"]["FrameSetIndex"], 0);
    EXPECT_NE(click["props"]["FrameSetHwnd"], 0);
    EXPECT_EQ(click["props"]["SourceIndex"], 14);
    // The container window is at the screen's origin: screen and client points agree.
    EXPECT_EQ(std::to_string(click["props"]["AbsX"].get<int>()) + "," +
                  std::to_string(click["props"]["AbsY"].get<int>()),
              point);
    EXPECT_EQ(clicks[1], (Json{{"event", "action"}, {"action", "click"}, {"hr", "0x00000000"}}));
}

TEST_F(MouseActionsTest, EachGesturePrintsItsEvents) {
    const std::string point = PointOnCatalogElement(14);
    const std::vector<std::string> clicks{"OnLeftClick", "OnDblClick", "OnRightClick"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> watched;  // the events looked at
        std::vector<std::string> events;   // those printed, in order
        size_t rows;                       // in the last one's bag
    } cases[] = {
        {"double click",
         {"--dblclick", point},
         clicks,
         {"OnLeftClick", "OnLeftClick", "OnDblClick"},
         6},
        {"right click", {"--right-click", point}, clicks, {"OnRightClick"}, 6},
        {"hover", {"--hover", point}, {"OnMouseOver", "OnLeftClick"}, {"OnMouseOver"}, 6},
        {"right click with the mouse hook",
         {"--setting", "UseMouseHooking=1", "--right-click", point},
         clicks,
         {"OnRightClick"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Json> lines;
        ASSERT_EQ(Load(c.args, &lines), 0);
        std::vector<std::string> events;
        const Json* last = nullptr;
        for (const Json& line : lines) {
            if (std::find(c.watched.begin(), c.watched.end(), line["event"]) == c.watched.end())
                continue;
            events.push_back(line["event"]);
            last = &line;
        }
        EXPECT_EQ(events, c.events);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ((*last)["props"].size(), c.rows);
    }
}

TEST_F(MouseActionsTest, APointOutsideTheWindowFailsTheAction) {
    std::vector<Json> lines;
    EXPECT_EQ(Load({"--click", "5000,5", "--hover", "10,10"}, &lines), 1);
    std::vector<Json> actions = Events(lines, {"action"});
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]["hr"], "0x80070057");
    EXPECT_EQ(actions[1]["hr"], "0x00000000");
}

}  // namespace
