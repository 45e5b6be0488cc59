/*
 * Tests the toolbar model behind the live view: which buttons each toolbar holds, which are
 * visible or enabled for a camera's capability bits, dome flag and preset count and a server's
 * per-module output counts, how presses move between toolbars and pages, and which command each
 * press yields. Most tests build a model with loggedIn and then drive it with press, which looks a
 * button up by tooltip on the shown toolbar, so pressing a hidden or missing button fails an
 * expectation instead of silently doing nothing. Results are compared as lists of tooltips, so a
 * reordered, missing or extra button shows up as a differing list. Refresh answers, the preset
 * list and the older-generation code tables are checked on their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live/older/CameraCommandCodes.h"
#include "live/model/ToolbarModel.h"
#include "net/CameraList.h"

namespace ambro::live {
namespace {

using Texts = std::vector<std::string>;
using ptz::DomeAction;

// Tests clear single bits of this mask to see what each bit controls: the cases below tie bits 0
// to 6 to move and focus buttons, bit 7 to presets, bits 8 and 9 to monitoring, and bit 11 to the
// IO module button.
constexpr std::uint32_t kAllCapabilities = 0xBFF;  // bits 0-9 and 11

// Every button of the toolbar in declared order, whatever the model's state; positions in this
// list are the button indices that the model's methods take.
std::vector<std::string> tooltips(ToolbarId toolbar) {
    Texts texts;
    for (const auto& button : toolbarButtons(toolbar)) texts.push_back(button.tooltip);
    return texts;
}

// Hidden buttons keep their index, so the loop walks the full button list and keeps only those the
// model reports visible.
Texts visibleTooltips(const ToolbarModel& model, ToolbarId toolbar) {
    Texts texts;
    const auto buttons = toolbarButtons(toolbar);
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
        if (model.buttonVisible(toolbar, i)) texts.push_back(buttons[i].tooltip);
    }
    return texts;
}

// Gives an empty list when no toolbar is shown, as before log-in or while the input monitor is
// open.
Texts shownTooltips(const ToolbarModel& model) {
    return model.visibleToolbar() ? visibleTooltips(model, *model.visibleToolbar()) : Texts{};
}

// Returns the first visible button with that tooltip, or -1. The Preset and Output toolbars repeat
// tooltips such as "Next" and "Previous" on every page; only the current page's copy is visible,
// so the visibility check picks the right page's button.
int indexOf(const ToolbarModel& model, ToolbarId toolbar, const std::string& tooltip) {
    const auto buttons = toolbarButtons(toolbar);
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
        if (buttons[i].tooltip == tooltip && model.buttonVisible(toolbar, i)) return i;
    }
    return -1;
}

// Presses the visible button of the shown toolbar with that tooltip.
ToolbarOutcome press(ToolbarModel& model, const std::string& tooltip) {
    // With nothing shown this falls back to Main; the lookup then finds no visible button, the
    // expectation fails and press receives -1.
    const ToolbarId toolbar = model.visibleToolbar().value_or(ToolbarId::Main);
    const int index = indexOf(model, toolbar, tooltip);
    EXPECT_GE(index, 0) << "no visible \"" << tooltip << "\"";
    return model.press(toolbar, index);
}

// Mirrors a log-in: server, then camera, then the main toolbar. The default server has no output
// counts, so no modules and no IO button, as in the NoModules case.
ToolbarModel loggedIn(ToolbarCamera camera, ToolbarServer server = {}) {
    ToolbarModel model;
    model.setServer(std::move(server));
    model.setCamera(camera);
    model.showMain();
    return model;
}

// Both ends are included: ("Go Preset ", 1, 7) gives seven texts, "Go Preset 1" to "Go Preset 7";
// first greater than last gives none.
Texts numberedTexts(const char* prefix, int first, int last) {
    Texts texts;
    for (int n = first; n <= last; ++n) texts.push_back(prefix + std::to_string(n));
    return texts;
}

// Concatenates the parts in the order given.
Texts join(std::initializer_list<Texts> parts) {
    Texts all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The Preset and Output toolbars lay their pages out in one list. Preset pages start with Back and
// Next, then Previous and Next, and the third ends with "Go Preset else"; the Output toolbar's
// last page has no Next.
TEST(Toolbars, ButtonsAndTooltipsInOrder) {
    EXPECT_EQ(tooltips(ToolbarId::Main),
              (Texts{"Exit", "Camera Focus Function", "Camera Move Function",
                     "Camera Preset Function", "Image Function", "IO Module Setting/Monitor",
                     "Monitoring Function", "View Camera Status"}));
    EXPECT_EQ(tooltips(ToolbarId::SecondMain),
              (Texts{"Exit", "Image Function", "IO Module Setting/Monitor", "Monitoring Function",
                     "View Camera Status"}));
    EXPECT_EQ(tooltips(ToolbarId::Focus),
              (Texts{"Back to Camera Function", "Camera Auto Focus", "Camera Focus Far",
                     "Camera Focus Near", "Camera Zoom Out", "Camera Zoom In"}));
    EXPECT_EQ(tooltips(ToolbarId::Preset),
              join({{"Back to Camera Function", "Next"}, numberedTexts("Go Preset ", 1, 7),
                    {"Previous", "Next"}, numberedTexts("Go Preset ", 8, 14),
                    {"Previous", "Next", "Go Preset 15", "Go Preset 16", "Go Preset else"}}));
    EXPECT_EQ(
        tooltips(ToolbarId::Image),
        (Texts{"Back to Camera Function", "High Quality", "Mid Quality", "Low Quality",
               "Image Rotate", "Image Snapshot", "Image Size 320x240", "Image Size 176x144"}));
    // Five move toolbars, one per speed, differ only in the last button, whose tooltip names that
    // toolbar's speed.
    for (int speed = 1; speed <= 5; ++speed) {
        EXPECT_EQ(tooltips(moveToolbar(speed)),
                  (Texts{"Back to Camera Function", "Move Camera Left", "Move Camera Up",
                         "Move Camera Down", "Move Camera Right", "Move Camera Home",
                         "Camera Auto Move", "Change Speed " + std::to_string(speed)}));
    }
    EXPECT_EQ(tooltips(ToolbarId::IoModule),
              join({{"Back to Camera Function"}, numberedTexts("IO Module ", 1, 8)}));
    EXPECT_EQ(tooltips(ToolbarId::ModuleFunction),
              (Texts{"Back to Module Function", "Get Input", "Force Output"}));
    EXPECT_EQ(tooltips(ToolbarId::Input),
              join({{"Back to In/Out Function"}, numberedTexts("Get Input ", 1, 16)}));
    EXPECT_EQ(tooltips(ToolbarId::Output),
              join({{"Back to In/Out Function", "Next Outputs"},
                    numberedTexts("Force Output ", 1, 7), {"Previous Outputs", "Next Outputs"},
                    numberedTexts("Force Output ", 8, 14), {"Previous Outputs", "Next Outputs"},
                    numberedTexts("Force Output ", 15, 16)}));
    EXPECT_EQ(tooltips(ToolbarId::Monitoring),
              (Texts{"Back to Camera Function", "Current Camera Monitoring",
                     "Stop  Current Camera Monitoring", "Start All Monitoring",
                     "Stop All Monitoring"}));
}

// Before showMain nothing is shown, and even Exit (index 0 of Main) yields no command.
TEST(ToolbarVisibility, NothingBeforeLogIn) {
    ToolbarModel model;
    EXPECT_FALSE(model.visibleToolbar());
    EXPECT_EQ(model.press(ToolbarId::Main, 0).command.kind, CommandKind::None);
}

// The cases show that the dome flag governs the focus, move and preset buttons, bit 7 the preset
// button alone, the IO button needs bit 11 and at least one module, and the monitoring button
// needs bit 8 or bit 9.
TEST(ToolbarVisibility, MainFollowsCapabilitiesAndDome) {
    struct Case {
        const char* name;
        ToolbarCamera camera;
        std::vector<int> outputCounts;  // one per module
        Texts visible;
    };
    for (const Case& c : {
             Case{"Everything", {kAllCapabilities, true, 20}, {4}, tooltips(ToolbarId::Main)},
             Case{"NoDome",
                  {kAllCapabilities, false, 20},
                  {4},
                  {"Exit", "Image Function", "IO Module Setting/Monitor", "Monitoring Function",
                   "View Camera Status"}},
             Case{"NoPresetBit",
                  {kAllCapabilities & ~(1u << 7), true, 20},
                  {4},
                  {"Exit", "Camera Focus Function", "Camera Move Function", "Image Function",
                   "IO Module Setting/Monitor", "Monitoring Function", "View Camera Status"}},
             Case{"NoModules",
                  {kAllCapabilities, false, 0},
                  {},
                  {"Exit", "Image Function", "Monitoring Function", "View Camera Status"}},
             Case{"ModulesWithoutBit11",
                  {0x3FF, false, 0},
                  {4},
                  {"Exit", "Image Function", "Monitoring Function", "View Camera Status"}},
             Case{"StopMonitoringOnly",
                  {1u << 9, false, 0},
                  {},
                  {"Exit", "Image Function", "Monitoring Function", "View Camera Status"}},
             Case{"NoMonitoring",
                  {0, false, 0},
                  {},
                  {"Exit", "Image Function", "View Camera Status"}},
         }) {
        // The output counts go to the server, one entry per module; the other two server fields
        // stay false and 0.
        const ToolbarModel model = loggedIn(c.camera, {false, 0, c.outputCounts});
        EXPECT_EQ(model.visibleToolbar(), ToolbarId::Main) << c.name;
        EXPECT_EQ(visibleTooltips(model, ToolbarId::Main), c.visible) << c.name;
    }
}

// Clearing one of bits 0 to 6 from the full mask must hide exactly the listed buttons on every
// move toolbar and on focus. The expected lists are the full lists with those removed, so order is
// checked too; Back and Change Speed are never hidden by these bits.
TEST(ToolbarVisibility, CapabilityBitsShowTheCameraButtons) {
    struct Case {
        int bit;
        Texts hiddenOnMove;
        Texts hiddenOnFocus;
    };
    for (const Case& c : {Case{0, {"Move Camera Home"}, {}},
                          Case{1, {}, {"Camera Auto Focus"}},
                          Case{2, {"Move Camera Up", "Move Camera Down"}, {}},
                          Case{3, {"Move Camera Left", "Move Camera Right"}, {}},
                          Case{4, {}, {"Camera Zoom Out", "Camera Zoom In"}},
                          Case{5, {}, {"Camera Focus Far", "Camera Focus Near"}},
                          Case{6, {"Camera Auto Move"}, {}}}) {
        // A dome camera with no presets; only the camera bits vary between cases.
        const ToolbarModel model = loggedIn({kAllCapabilities & ~(1u << c.bit), true, 0});
        for (int speed = 1; speed <= 5; ++speed) {
            Texts expected;
            for (const auto& text : tooltips(moveToolbar(speed))) {
                if (std::find(c.hiddenOnMove.begin(), c.hiddenOnMove.end(), text) ==
                    c.hiddenOnMove.end()) {
                    expected.push_back(text);
                }
            }
            EXPECT_EQ(visibleTooltips(model, moveToolbar(speed)), expected) << "bit " << c.bit;
        }
        Texts focus;
        for (const auto& text : tooltips(ToolbarId::Focus)) {
            if (std::find(c.hiddenOnFocus.begin(), c.hiddenOnFocus.end(), text) ==
                c.hiddenOnFocus.end()) {
                focus.push_back(text);
            }
        }
        EXPECT_EQ(visibleTooltips(model, ToolbarId::Focus), focus) << "bit " << c.bit;
    }
}

// Bit 8 alone shows the two start buttons, bit 9 alone the two stop buttons; Back is shown in
// both.
TEST(ToolbarVisibility, MonitoringButtonsByBits8And9) {
    ToolbarModel start = loggedIn({1u << 8, false, 0});
    press(start, "Monitoring Function");
    EXPECT_EQ(shownTooltips(start), (Texts{"Back to Camera Function", "Current Camera Monitoring",
                                           "Start All Monitoring"}));
    ToolbarModel stop = loggedIn({1u << 9, false, 0});
    press(stop, "Monitoring Function");
    EXPECT_EQ(shownTooltips(stop),
              (Texts{"Back to Camera Function", "Stop  Current Camera Monitoring",
                     "Stop All Monitoring"}));
}

// With the first server field true and kind 51's reducedButtons, Main shows only Exit and Image,
// and Image only Back and Snapshot, whatever the capabilities. ModuleFunction is checked directly,
// since its toolbar cannot be reached with the IO button hidden; kind 62 shows the full set.
TEST(ToolbarVisibility, Kind51ServersShowAFixedReducedSet) {
    const auto kind = [](int number) { return net::serverKindTraits(number).reducedButtons; };
    ToolbarModel model = loggedIn({kAllCapabilities, true, 20}, {true, kind(51), {4}});
    EXPECT_EQ(shownTooltips(model), (Texts{"Exit", "Image Function"}));
    press(model, "Image Function");
    EXPECT_EQ(shownTooltips(model), (Texts{"Back to Camera Function", "Image Snapshot"}));
    EXPECT_EQ(visibleTooltips(model, ToolbarId::ModuleFunction),
              (Texts{"Back to Module Function", "Force Output"}));
    // Other current-generation kinds follow the capabilities.
    const ToolbarModel other = loggedIn({kAllCapabilities, true, 20}, {true, kind(62), {4}});
    EXPECT_EQ(shownTooltips(other), tooltips(ToolbarId::Main));
}

// Pressing Change Speed on the toolbar of speed n moves to speed n+1, and from 5 wraps to 1; the
// label names the speed being left.
TEST(ToolbarNavigation, ChangeSpeedGoesRoundFiveToOne) {
    ToolbarModel model = loggedIn({kAllCapabilities, true, 0});
    press(model, "Camera Move Function");
    EXPECT_EQ(model.visibleToolbar(), ToolbarId::MoveSpeed1);
    for (int speed = 2; speed <= 5; ++speed) {
        // The button pressed belongs to speed - 1, so its label names the speed before the press.
        press(model, "Change Speed " + std::to_string(speed - 1));
        EXPECT_EQ(model.speed(), speed);
        EXPECT_EQ(model.visibleToolbar(), moveToolbar(speed));
    }
    press(model, "Change Speed 5");
    EXPECT_EQ(model.speed(), 1);
    EXPECT_EQ(model.visibleToolbar(), ToolbarId::MoveSpeed1);
    // The speed is kept when the move toolbar is shown again.
    press(model, "Change Speed 1");
    press(model, "Back to Camera Function");
    press(model, "Camera Move Function");
    EXPECT_EQ(model.visibleToolbar(), ToolbarId::MoveSpeed2);
}

TEST(ToolbarNavigation, FunctionsSwitchTheStatusPageOff) {
    // One module with two outputs makes the IO button visible. Every function button changes the
    // toolbar and turns the status page off, and so does each Back press that returns to Main.
    ToolbarModel model = loggedIn({kAllCapabilities, true, 20}, {false, 0, {2}});
    for (const char* function : {"Camera Focus Function", "Camera Move Function",
                                 "Camera Preset Function", "Image Function",
                                 "Monitoring Function", "IO Module Setting/Monitor"}) {
        const ToolbarOutcome outcome = press(model, function);
        EXPECT_TRUE(outcome.toolbarChanged) << function;
        EXPECT_TRUE(outcome.cameraStatusPageOff) << function;
        EXPECT_TRUE(press(model, "Back to Camera Function").cameraStatusPageOff) << function;
        EXPECT_EQ(model.visibleToolbar(), ToolbarId::Main);
    }
    // View Camera Status toggles the page instead of turning it off, and Exit asks to close.
    EXPECT_EQ(press(model, "View Camera Status").command.kind, CommandKind::ToggleCameraStatus);
    EXPECT_EQ(press(model, "Exit").command.kind, CommandKind::Close);
}

// Tooltips shown on each preset page; a page left empty was never reached.
struct PresetPages {
    Texts page1, page2, page3;
};

// With 7 or fewer presets page 1 has no Next and only page 1 is filled. The second Next can wrap
// back to page 1 when there are too few presets for a third page, so page 3 is read only when
// presetPage() reports 3.
PresetPages presetPages(int presets) {
    ToolbarModel model = loggedIn({kAllCapabilities, true, presets});
    press(model, "Camera Preset Function");
    PresetPages pages;
    pages.page1 = shownTooltips(model);
    if (indexOf(model, ToolbarId::Preset, "Next") < 0) return pages;
    press(model, "Next");
    pages.page2 = shownTooltips(model);
    press(model, "Next");
    if (model.presetPage() == 3) pages.page3 = shownTooltips(model);
    return pages;
}

// With 9 presets page 2 shows just presets 8 and 9 and still has a Next, which wraps to page 1.
TEST(PresetPages, NinePresets) {
    const PresetPages pages = presetPages(9);
    EXPECT_EQ(pages.page1,
              join({{"Back to Camera Function", "Next"}, numberedTexts("Go Preset ", 1, 7)}));
    EXPECT_EQ(pages.page2, (Texts{"Previous", "Next", "Go Preset 8", "Go Preset 9"}));
    EXPECT_TRUE(pages.page3.empty());  // Next on page 2 went back to page 1
}

// Seven presets exactly fill page 1, so there is no Next. Page 3 shows 15, then 16, and from 17
// presets on it adds "Go Preset else" for the rest.
TEST(PresetPages, ByPresetCount) {
    EXPECT_EQ(presetPages(3).page1,
              (Texts{"Back to Camera Function", "Go Preset 1", "Go Preset 2", "Go Preset 3"}));
    EXPECT_EQ(presetPages(7).page1,
              join({{"Back to Camera Function"}, numberedTexts("Go Preset ", 1, 7)}));
    EXPECT_EQ(presetPages(15).page3, (Texts{"Previous", "Next", "Go Preset 15"}));
    EXPECT_EQ(presetPages(16).page3, (Texts{"Previous", "Next", "Go Preset 15", "Go Preset 16"}));
    EXPECT_EQ(presetPages(17).page3,
              (Texts{"Previous", "Next", "Go Preset 15", "Go Preset 16", "Go Preset else"}));
}

// With 20 presets, reaching page 3 reports a changed preset list holding presets 17 to 20.
// Previous walks back one page; three Nexts from page 1 go 2, 3 and back to 1.
TEST(PresetPages, PageTurnsAndTheList) {
    ToolbarModel model = loggedIn({kAllCapabilities, true, 20});
    press(model, "Camera Preset Function");
    press(model, "Next");
    const ToolbarOutcome third = press(model, "Next");
    EXPECT_EQ(model.presetPage(), 3);
    EXPECT_TRUE(third.presetListChanged);
    EXPECT_EQ(model.presetList(), (std::vector<int>{17, 18, 19, 20}));
    press(model, "Previous");
    EXPECT_EQ(model.presetPage(), 2);
    press(model, "Previous");
    EXPECT_EQ(model.presetPage(), 1);
    press(model, "Next");
    press(model, "Next");
    press(model, "Next");
    EXPECT_EQ(model.presetPage(), 1);

    // Go Preset else toggles the bottom row; a list choice shows the time again.
    press(model, "Next");
    press(model, "Next");
    // "Go Preset else" does not send a command: each press toggles the bottom row between the
    // Preset pair, labelled "Preset", and the Time pair.
    EXPECT_TRUE(press(model, "Go Preset else").bottomRowChanged);
    EXPECT_EQ(model.bottomPair(), BottomPair::Preset);
    EXPECT_EQ(model.bottomLabel(), "Preset");
    press(model, "Go Preset else");
    EXPECT_EQ(model.bottomPair(), BottomPair::Time);
    press(model, "Go Preset else");
    // The third toggle shows the Preset pair again; choosing entry 0 sends preset 17 and puts the
    // Time pair back. With four entries, index 4 and index -1 give no command.
    const ToolbarOutcome chosen = model.choosePresetListEntry(0);
    EXPECT_EQ(chosen.command.kind, CommandKind::GoListedPreset);
    EXPECT_EQ(chosen.command.preset, 17);
    EXPECT_EQ(model.bottomPair(), BottomPair::Time);
    EXPECT_EQ(model.choosePresetListEntry(4).command.kind, CommandKind::None);
    EXPECT_EQ(model.choosePresetListEntry(-1).command.kind, CommandKind::None);
}

TEST(PresetPages, TheListEndsAtPreset64) {
    // The list is filled at log-in, without visiting the Preset toolbar. It runs from preset 17 to
    // at most 64: 100 presets give 48 entries, index 47 is preset 64 and index 48 gives no
    // command.
    ToolbarModel model = loggedIn({kAllCapabilities, true, 100});
    EXPECT_EQ(model.presetList().size(), 48u);
    EXPECT_EQ(model.presetList().back(), 64);
    EXPECT_EQ(model.choosePresetListEntry(47).command.preset, 64);
    EXPECT_EQ(model.choosePresetListEntry(48).command.kind, CommandKind::None);
}

// Tooltips shown on each output page; a page left empty was never reached.
struct OutputPages {
    Texts page1, page2, page3;
};

// Module 1 has 16 outputs and module 2 the count under test; selecting module 2 makes the pages
// follow its count. Paging stops as soon as a page has no visible Next Outputs.
OutputPages outputPages(int outputs) {
    ToolbarModel model = loggedIn({kAllCapabilities, false, 0}, {false, 0, {16, outputs}});
    press(model, "IO Module Setting/Monitor");
    press(model, "IO Module 2");
    press(model, "Force Output");
    OutputPages pages;
    pages.page1 = shownTooltips(model);
    if (indexOf(model, ToolbarId::Output, "Next Outputs") < 0) return pages;
    press(model, "Next Outputs");
    pages.page2 = shownTooltips(model);
    if (indexOf(model, ToolbarId::Output, "Next Outputs") < 0) return pages;
    press(model, "Next Outputs");
    pages.page3 = shownTooltips(model);
    return pages;
}

// Unlike the preset pages, the last output page has no Next, so with 9 outputs page 2 ends the
// paging.
TEST(OutputPages, NineOutputs) {
    const OutputPages pages = outputPages(9);
    EXPECT_EQ(pages.page1, join({{"Back to In/Out Function", "Next Outputs"},
                                 numberedTexts("Force Output ", 1, 7)}));
    EXPECT_EQ(pages.page2, (Texts{"Previous Outputs", "Force Output 8", "Force Output 9"}));
    EXPECT_TRUE(pages.page3.empty());
}

// Zero outputs leave only Back; seven fill page 1 with no Next; 16 still put a Next on page 2 and
// 15 on page 3; 40 outputs stop at Force Output 16, the last button of the toolbar.
TEST(OutputPages, ByOutputCount) {
    EXPECT_EQ(outputPages(0).page1, (Texts{"Back to In/Out Function"}));
    EXPECT_EQ(outputPages(7).page1,
              join({{"Back to In/Out Function"}, numberedTexts("Force Output ", 1, 7)}));
    EXPECT_EQ(outputPages(16).page2, join({{"Previous Outputs", "Next Outputs"},
                                           numberedTexts("Force Output ", 8, 14)}));
    EXPECT_EQ(outputPages(15).page3,
              (Texts{"Previous Outputs", "Next Outputs", "Force Output 15"}));
    EXPECT_EQ(outputPages(40).page3,
              (Texts{"Previous Outputs", "Next Outputs", "Force Output 15", "Force Output 16"}));
}

TEST(IoPages, ModulesOutputsAndInputMonitor) {
    ToolbarModel model = loggedIn({kAllCapabilities, false, 0}, {false, 0, {3, 9, 1}});
    // Entering IO mode switches the bottom row to the Io pair labelled "IO Wait", and the module
    // toolbar shows one button per module: three here.
    const ToolbarOutcome enter = press(model, "IO Module Setting/Monitor");
    EXPECT_TRUE(enter.bottomRowChanged);
    EXPECT_TRUE(model.ioMode());
    EXPECT_EQ(model.bottomPair(), BottomPair::Io);
    EXPECT_EQ(model.bottomLabel(), "IO Wait");
    EXPECT_EQ(shownTooltips(model),
              join({{"Back to Camera Function"}, numberedTexts("IO Module ", 1, 3)}));

    press(model, "IO Module 2");
    EXPECT_EQ(model.selectedModule(), 2);
    EXPECT_EQ(shownTooltips(model),
              (Texts{"Back to Module Function", "Get Input", "Force Output"}));
    press(model, "Force Output");
    // The command carries both the output number and the selected module; the older-generation
    // value for output 3 is pinned as it stands.
    const ToolbarOutcome output = press(model, "Force Output 3");
    EXPECT_EQ(output.command.kind, CommandKind::ForceOutput);
    EXPECT_EQ(output.command.output, 3);
    EXPECT_EQ(output.command.module, 2);
    EXPECT_EQ(olderGenerationOutputValue(output.command.output), 33);

    press(model, "Back to In/Out Function");
    // Opening the input monitor hides every toolbar until inputMonitorClosed is called, which
    // shows the Input toolbar with only its Back button visible.
    const ToolbarOutcome monitor = press(model, "Get Input");
    EXPECT_EQ(monitor.command.kind, CommandKind::OpenInputMonitor);
    EXPECT_FALSE(model.visibleToolbar());
    model.inputMonitorClosed();
    EXPECT_EQ(shownTooltips(model), (Texts{"Back to In/Out Function"}));
    press(model, "Back to In/Out Function");
    press(model, "Back to Module Function");
    EXPECT_EQ(model.visibleToolbar(), ToolbarId::IoModule);

    // Leaving IO mode restores the Time pair but keeps the selected module.
    press(model, "Back to Camera Function");
    EXPECT_FALSE(model.ioMode());
    EXPECT_EQ(model.bottomPair(), BottomPair::Time);
    EXPECT_EQ(model.selectedModule(), 2);  // still polled by the control thread
}

TEST(Refresh, EnablesAndLabelsFromTheAnswers) {
    ToolbarModel model = loggedIn({kAllCapabilities, true, 9}, {false, 0, {9}});
    EXPECT_EQ(model.bottomLabel(), "Time");
    // The first argument is the PTZ answer and drives the label: 0 gives "Wait", 1 gives "Time".
    model.refresh(0, 0);
    EXPECT_EQ(model.bottomLabel(), "Wait");
    model.refresh(1, 0);
    EXPECT_EQ(model.bottomLabel(), "Time");

    // A camera without a dome: its buttons are disabled, the way back is not.
    model.setCamera({kAllCapabilities, false, 9});
    model.refresh(1, 0);
    const int left = indexOf(model, ToolbarId::MoveSpeed3, "Move Camera Left");
    EXPECT_FALSE(model.buttonEnabled(ToolbarId::MoveSpeed3, left));
    EXPECT_TRUE(model.buttonEnabled(ToolbarId::MoveSpeed3, 0));
    EXPECT_FALSE(
        model.buttonEnabled(ToolbarId::Focus, indexOf(model, ToolbarId::Focus, "Camera Zoom In")));
    EXPECT_FALSE(
        model.buttonEnabled(ToolbarId::Preset, indexOf(model, ToolbarId::Preset, "Go Preset 1")));
    EXPECT_TRUE(model.buttonEnabled(ToolbarId::Preset, indexOf(model, ToolbarId::Preset, "Next")));
    model.setCamera({kAllCapabilities, true, 9});
    model.refresh(1, 0);
    EXPECT_TRUE(model.buttonEnabled(ToolbarId::MoveSpeed3, left));

    // In I/O mode the outputs follow the I/O answer, the label the PTZ one.
    press(model, "IO Module Setting/Monitor");
    press(model, "IO Module 1");
    // In IO mode a PTZ answer of 1 gives "IO Time", while an I/O answer of 0 disables Force
    // Output, and pressing a disabled button gives no command.
    model.refresh(1, 0);
    EXPECT_EQ(model.bottomLabel(), "IO Time");
    const int force = indexOf(model, ToolbarId::ModuleFunction, "Force Output");
    EXPECT_FALSE(model.buttonEnabled(ToolbarId::ModuleFunction, force));
    EXPECT_EQ(model.press(ToolbarId::ModuleFunction, force).command.kind, CommandKind::None);
    EXPECT_FALSE(model.buttonEnabled(ToolbarId::Output,
                                     indexOf(model, ToolbarId::Output, "Force Output 1")));
    // An I/O answer of 5 enables the output buttons again, and the PTZ answer of 0 brings back "IO
    // Wait".
    model.refresh(0, 5);
    EXPECT_EQ(model.bottomLabel(), "IO Wait");
    EXPECT_TRUE(model.buttonEnabled(ToolbarId::ModuleFunction, force));
    press(model, "Force Output");
    EXPECT_EQ(press(model, "Force Output 1").command.kind, CommandKind::ForceOutput);
}

TEST(Commands, WhatEachButtonAsks) {
    // Two Change Speed presses from speed 1 leave speed 3, which the move command carries; the
    // older-generation code for preset 5 is pinned as it stands.
    ToolbarModel model = loggedIn({kAllCapabilities, true, 16});
    press(model, "Camera Move Function");
    press(model, "Change Speed 1");
    press(model, "Change Speed 2");
    const ToolbarOutcome left = press(model, "Move Camera Left");
    EXPECT_EQ(left.command.kind, CommandKind::CameraMove);
    EXPECT_EQ(left.command.action, DomeAction::PanLeft);
    EXPECT_EQ(left.command.speed, 3);
    press(model, "Back to Camera Function");
    press(model, "Camera Preset Function");
    const ToolbarOutcome preset = press(model, "Go Preset 5");
    EXPECT_EQ(preset.command.kind, CommandKind::GoPreset);
    EXPECT_EQ(preset.command.preset, 5);
    EXPECT_EQ(olderGenerationPresetCode(preset.command.preset), 51);
    press(model, "Back to Camera Function");

    press(model, "Image Function");
    struct Case {
        const char* button;
        CommandKind kind;
        ImageCommand image;
    };
    // Quality and size buttons carry their choice in the image field; Rotate and Snapshot carry a
    // default ImageCommand.
    for (const Case& c :
         {Case{"High Quality", CommandKind::SetQuality, ImageCommand::ofQuality(QualityChoice::High)},
          Case{"Mid Quality", CommandKind::SetQuality, ImageCommand::ofQuality(QualityChoice::Mid)},
          Case{"Low Quality", CommandKind::SetQuality, ImageCommand::ofQuality(QualityChoice::Low)},
          Case{"Image Rotate", CommandKind::RotateImage, {}},
          Case{"Image Snapshot", CommandKind::TakeSnapshot, {}},
          Case{"Image Size 320x240", CommandKind::SetImageSize,
               ImageCommand::ofSize(ImageSizeChoice::Large)},
          Case{"Image Size 176x144", CommandKind::SetImageSize,
               ImageCommand::ofSize(ImageSizeChoice::Small)}}) {
        const ToolbarCommand command = press(model, c.button).command;
        EXPECT_EQ(command.kind, c.kind) << c.button;
        EXPECT_EQ(command.image, c.image) << c.button;
    }
    press(model, "Back to Camera Function");
    press(model, "Monitoring Function");
    // Monitoring buttons use one command kind and carry their choice in the image field.
    for (const auto& [button, choice] :
         {std::pair{"Current Camera Monitoring", MonitoringChoice::StartCurrent},
          std::pair{"Stop  Current Camera Monitoring", MonitoringChoice::StopCurrent},
          std::pair{"Start All Monitoring", MonitoringChoice::StartAll},
          std::pair{"Stop All Monitoring", MonitoringChoice::StopAll}}) {
        const ToolbarCommand command = press(model, button).command;
        EXPECT_EQ(command.kind, CommandKind::Monitoring) << button;
        EXPECT_EQ(command.image, ImageCommand::ofMonitoring(choice)) << button;
    }
}

// After log-in an older-generation server is set to the buttons' small size
// and mid quality, in this order.
TEST(Commands, LogInSetsSmallSizeThenMidQuality) {
    // Static, so no model is needed; the size command comes first, then the quality command.
    const auto commands = ToolbarModel::logInImageCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].kind, CommandKind::SetImageSize);
    EXPECT_EQ(commands[0].image, ImageCommand::ofSize(ImageSizeChoice::Small));
    EXPECT_EQ(commands[1].kind, CommandKind::SetQuality);
    EXPECT_EQ(commands[1].image, ImageCommand::ofQuality(QualityChoice::Mid));
}

TEST(Commands, OlderGenerationCameraCodes) {
    struct Case {
        DomeAction action;
        int code;
    };
    // Pins each dome action's older-generation code as it stands, along with the codes for the
    // first and last preset.
    for (const Case& c : {Case{DomeAction::PanLeft, 1}, Case{DomeAction::PanRight, 2},
                          Case{DomeAction::TiltUp, 3}, Case{DomeAction::TiltDown, 4},
                          Case{DomeAction::ZoomOut, 6}, Case{DomeAction::ZoomIn, 5},
                          Case{DomeAction::Home, 7}, Case{DomeAction::AutoMove, 8},
                          Case{DomeAction::FocusNear, 9}, Case{DomeAction::FocusFar, 10},
                          Case{DomeAction::AutoFocus, 16}}) {
        EXPECT_EQ(olderGenerationCameraCode(c.action), c.code) << static_cast<int>(c.action);
    }
    EXPECT_EQ(olderGenerationPresetCode(1), 47);
    EXPECT_EQ(olderGenerationPresetCode(16), 62);
}

TEST(Commands, HeldButtonsRepeat) {
    // On every speed only the four direction buttons repeat while held, and on focus only zoom and
    // focus; Home, Auto Move and Auto Focus act once per press.
    const ToolbarModel model = loggedIn({kAllCapabilities, true, 0});
    for (int speed = 1; speed <= 5; ++speed) {
        const ToolbarId toolbar = moveToolbar(speed);
        for (const char* move : {"Move Camera Left", "Move Camera Up", "Move Camera Down",
                                 "Move Camera Right"}) {
            EXPECT_TRUE(model.repeatsWhileHeld(toolbar, indexOf(model, toolbar, move))) << move;
        }
        EXPECT_FALSE(model.repeatsWhileHeld(toolbar, indexOf(model, toolbar, "Move Camera Home")));
        EXPECT_FALSE(model.repeatsWhileHeld(toolbar, indexOf(model, toolbar, "Camera Auto Move")));
    }
    for (const char* focus :
         {"Camera Zoom Out", "Camera Zoom In", "Camera Focus Far", "Camera Focus Near"}) {
        EXPECT_TRUE(
            model.repeatsWhileHeld(ToolbarId::Focus, indexOf(model, ToolbarId::Focus, focus)));
    }
    EXPECT_FALSE(model.repeatsWhileHeld(ToolbarId::Focus,
                                        indexOf(model, ToolbarId::Focus, "Camera Auto Focus")));
}

TEST(Commands, HiddenButtonsDoNothing) {
    // Clearing bit 3 hides Left and Right. A press on a toolbar that is not shown, on a hidden
    // button (index 1 of MoveSpeed1 is Left) or on an index past the list gives no command and
    // leaves the shown toolbar as it was.
    ToolbarModel model = loggedIn({kAllCapabilities & ~(1u << 3), true, 9});
    // Not shown: another toolbar's button, a hidden button, an unknown index.
    EXPECT_EQ(model.press(ToolbarId::Image, 1).command.kind, CommandKind::None);
    press(model, "Camera Move Function");
    EXPECT_EQ(model.press(ToolbarId::MoveSpeed1, 1).command.kind, CommandKind::None);  // Left
    EXPECT_EQ(model.press(ToolbarId::MoveSpeed1, 99).command.kind, CommandKind::None);
    EXPECT_EQ(model.visibleToolbar(), ToolbarId::MoveSpeed1);
}

}  // namespace
}  // namespace ambro::live
