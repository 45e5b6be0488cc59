#pragma once

#include <span>
#include <string_view>

namespace ambro::workbench {

// Every command of the workbench that a key reaches.
enum class Command {
    Help, FullScreen, Maximise, ClearTile, TileMenu,
    SelectLeft, SelectRight, SelectUp, SelectDown, SelectTile,
    LayoutOne, LayoutOnePlusFive, LayoutTwoByTwo, LayoutThreeByThree, LayoutFourByFour,
    SaveLayout, OpenLayout, StartTour, StopTour, NextTourStep, PreviousTourStep,
    FocusServers, FocusWall, FocusAlarms, AddServer, EditServer, RemoveServer, ConnectServer,
    AcknowledgeAlarm, AcknowledgeAllAlarms, ShowAlarmCamera,
    LiveView, RemotePlayBack, OpenPlayback, Preferences, Quit,
    DomeMove, DomeHome, Snapshot, ReconnectTile, NextToolbar, ToolbarButton,
};

// A command's keys as a portable key sequence text ("Ctrl+S"); several
// alternatives are separated by ", ". `shown` is the text the help lists
// where one line stands for a family of keys ("1 ... 9").
struct KeyBinding {
    Command command;
    std::string_view group;
    std::string_view keys;
    std::string_view description;
    std::string_view shown = {};
};

// The table the window binds and the help overlay shows, in the help's
// order (grouped).
std::span<const KeyBinding> workbenchKeys();
// The alternatives of a binding's keys, split at ", ".
std::span<const std::string_view> keyAlternatives(const KeyBinding& binding);
const KeyBinding* bindingOf(Command command);

}  // namespace ambro::workbench
