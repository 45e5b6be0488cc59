/*
 * Holds the single table of key bindings, in help order and grouped under the heading texts below,
 * and serves it three ways: whole as a span, by command through a linear search, and per binding
 * as its list of alternative key texts. The alternatives are split once, on first use, and cached
 * by the binding's address, so a binding copied out of the table finds no alternatives.
 */
#include "workbench/model/WorkbenchKeys.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace ambro::workbench {

namespace {

// Group headings; each binding keeps a view of one of these, so the bindings of a group share
// exactly the same text.
constexpr std::string_view kWall = "Wall";
constexpr std::string_view kLayouts = "Layouts and tours";
constexpr std::string_view kPanels = "Servers and alarms";
constexpr std::string_view kCamera = "Selected tile's camera";
constexpr std::string_view kWindows = "Windows";

// The order here is the help's order; a binding with several keys lists them in one text joined by
// ", ", and one with a `shown` text names a whole family of keys on a single help line.
constexpr std::array kBindings = {
    KeyBinding{Command::FullScreen, kWall, "F11", "Full screen: the wall alone, and back"},
    KeyBinding{Command::Maximise, kWall, "Return, Enter", "Maximise the selected tile, and back"},
    KeyBinding{Command::SelectLeft, kWall, "Left", "Select the tile to the left"},
    KeyBinding{Command::SelectRight, kWall, "Right", "Select the tile to the right"},
    KeyBinding{Command::SelectUp, kWall, "Up", "Select the tile above"},
    KeyBinding{Command::SelectDown, kWall, "Down", "Select the tile below"},
    KeyBinding{Command::SelectTile, kWall, "1, 2, 3, 4, 5, 6, 7, 8, 9", "Select tile 1 to 9",
               "1 ... 9"},
    KeyBinding{Command::TileMenu, kWall, "Menu, Shift+F10", "The selected tile's menu"},
    KeyBinding{Command::ClearTile, kWall, "Delete", "Empty the selected tile"},
    KeyBinding{Command::LayoutOne, kLayouts, "Ctrl+1", "One tile"},
    KeyBinding{Command::LayoutOnePlusFive, kLayouts, "Ctrl+5", "One large tile and five"},
    KeyBinding{Command::LayoutTwoByTwo, kLayouts, "Ctrl+2", "2 x 2 tiles"},
    KeyBinding{Command::LayoutThreeByThree, kLayouts, "Ctrl+3", "3 x 3 tiles"},
    KeyBinding{Command::LayoutFourByFour, kLayouts, "Ctrl+4", "4 x 4 tiles"},
    KeyBinding{Command::SaveLayout, kLayouts, "Ctrl+S", "Save the wall as a named layout"},
    KeyBinding{Command::OpenLayout, kLayouts, "Ctrl+O", "Open a named layout"},
    KeyBinding{Command::StartTour, kLayouts, "Ctrl+T", "Start a tour"},
    KeyBinding{Command::StopTour, kLayouts, "Ctrl+Shift+T", "Stop the tour"},
    KeyBinding{Command::NextTourStep, kLayouts, "Ctrl+PgDown", "Next step of the tour"},
    KeyBinding{Command::PreviousTourStep, kLayouts, "Ctrl+PgUp", "Previous step of the tour"},
    KeyBinding{Command::FocusServers, kPanels, "Ctrl+Shift+S", "Go to the server panel"},
    KeyBinding{Command::FocusWall, kPanels, "Ctrl+Shift+W", "Go to the wall"},
    KeyBinding{Command::FocusAlarms, kPanels, "Ctrl+Shift+A", "Go to the alarms"},
    KeyBinding{Command::AddServer, kPanels, "Ctrl+N", "Add a server"},
    KeyBinding{Command::EditServer, kPanels, "F2", "Edit the chosen server"},
    KeyBinding{Command::RemoveServer, kPanels, "Ctrl+Delete", "Remove the chosen server"},
    KeyBinding{Command::ConnectServer, kPanels, "Ctrl+Return", "Connect the chosen server"},
    KeyBinding{Command::AcknowledgeAlarm, kPanels, "Ctrl+K", "Acknowledge the chosen alarm"},
    KeyBinding{Command::AcknowledgeAllAlarms, kPanels, "Ctrl+Shift+K", "Acknowledge every alarm"},
    KeyBinding{Command::ShowAlarmCamera, kPanels, "Ctrl+G", "Show the alarm's camera in the selected tile"},
    KeyBinding{Command::DomeMove, kCamera, "Shift+Left, Shift+Right, Shift+Up, Shift+Down",
               "Hold to move the dome", "Shift+arrows"},
    KeyBinding{Command::DomeHome, kCamera, "Shift+Return", "Hold 2 s: the dome goes home"},
    KeyBinding{Command::Snapshot, kCamera, "Ctrl+P", "Snapshot of the selected tile"},
    KeyBinding{Command::ReconnectTile, kCamera, "F5", "Reconnect the selected tile now"},
    KeyBinding{Command::NextToolbar, kCamera, "Ctrl+B", "Go to the tile's toolbar"},
    KeyBinding{Command::ToolbarButton, kCamera, "Alt+1, Alt+2, Alt+3, Alt+4, Alt+5, Alt+6, Alt+7, Alt+8, Alt+9",
               "Press toolbar button 1 to 9", "Alt+1 ... Alt+9"},
    KeyBinding{Command::Help, kWindows, "F1, ?", "Show or hide these keys"},
    KeyBinding{Command::LiveView, kWindows, "Ctrl+L", "Live View: the server's own live window"},
    KeyBinding{Command::RemotePlayBack, kWindows, "Ctrl+R", "Ambro Remote Play Back"},
    KeyBinding{Command::OpenPlayback, kWindows, "Ctrl+Shift+P", "Playback of the chosen recorder"},
    KeyBinding{Command::Preferences, kWindows, "Ctrl+,", "Preferences"},
    KeyBinding{Command::Quit, kWindows, "Ctrl+Q", "Quit"},
};

// Splits at each ", " and keeps the last piece too: "F1, ?" gives "F1" and "?", and a text without
// a comma gives itself alone. The views point into the binding's own key text, a string literal
// that lives for the whole program.
std::vector<std::string_view> split(std::string_view keys) {
    std::vector<std::string_view> out;
    while (true) {
        const auto comma = keys.find(", ");
        out.push_back(keys.substr(0, comma));
        if (comma == std::string_view::npos) return out;
        keys.remove_prefix(comma + 2);
    }
}

}  // namespace

std::span<const KeyBinding> workbenchKeys() { return kBindings; }

std::span<const std::string_view> keyAlternatives(const KeyBinding& binding) {
    // Built once, as a function-local static, the first time any binding's alternatives are asked
    // for; keyed by address, since KeyBinding has no ordering and each table entry has a fixed
    // place.
    static const std::map<const KeyBinding*, std::vector<std::string_view>> table = [] {
        std::map<const KeyBinding*, std::vector<std::string_view>> map;
        for (const KeyBinding& each : kBindings) map[&each] = split(each.keys);
        return map;
    }();
    const auto found = table.find(&binding);
    // A binding that is not an element of kBindings, such as a copy, has no entry and gets an
    // empty span.
    if (found == table.end()) return {};
    return found->second;
}

const KeyBinding* bindingOf(Command command) {
    // Returns the first binding that names the command, or null when none does.
    const auto found = std::find_if(kBindings.begin(), kBindings.end(),
                                    [&](const KeyBinding& b) { return b.command == command; });
    return found == kBindings.end() ? nullptr : &*found;
}

}  // namespace ambro::workbench
