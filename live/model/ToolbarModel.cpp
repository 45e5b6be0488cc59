/*
 * Holds the state behind the live view's toolbars and turns a pressed button into a
 * ToolbarOutcome. press() looks the button up, checks the visible toolbar, the button's visibility
 * and enablement, then navigate() dispatches by button group to handlers that switch the shown
 * toolbar, change the bottom row, or return a ToolbarCommand for the caller to carry out.
 * Visibility follows the server from setServer, the camera from setCamera and the current preset
 * and output pages; enablement and the bottom-row labels follow refresh(). While the input monitor
 * is open no toolbar is visible, so every press is refused until inputMonitorClosed().
 */
#include "live/model/ToolbarModel.h"

#include <algorithm>

#include "net/CameraList.h"

namespace ambro::live {

namespace {

using ptz::DomeAction;

// Also the number of outputs per output page.
constexpr int kPresetsPerPage = 7;
// Presets from here on are chosen from the preset list, not from buttons.
constexpr int kFirstListedPreset = 17;
// Capability bits beyond the dome moves' bits 0 to 6.
constexpr int kCapabilityPreset = 7;
constexpr int kCapabilityMonitorStart = 8;
constexpr int kCapabilityMonitorStop = 9;
constexpr int kCapabilityIoModules = 11;

// The capability bit that shows a dome action's buttons.
int capabilityBitOf(DomeAction action) {
    // Paired directions share one bit, so both buttons of a pair show or hide together.
    switch (action) {
        case DomeAction::Home: return 0;
        case DomeAction::AutoFocus: return 1;
        case DomeAction::TiltUp:
        case DomeAction::TiltDown: return 2;
        case DomeAction::PanLeft:
        case DomeAction::PanRight: return 3;
        case DomeAction::ZoomIn:
        case DomeAction::ZoomOut: return 4;
        case DomeAction::FocusFar:
        case DomeAction::FocusNear: return 5;
        case DomeAction::AutoMove: return 6;
    }
    // A value not listed falls back to bit 0.
    return 0;
}

// Pan and tilt repeat only on a move toolbar, zoom and focus only on the focus toolbar; every
// other action fires once.
bool isHeldMove(ToolbarId toolbar, DomeAction action) {
    switch (action) {
        case DomeAction::PanLeft:
        case DomeAction::PanRight:
        case DomeAction::TiltUp:
        case DomeAction::TiltDown: return isMoveToolbar(toolbar);
        case DomeAction::ZoomIn:
        case DomeAction::ZoomOut:
        case DomeAction::FocusFar:
        case DomeAction::FocusNear: return toolbar == ToolbarId::Focus;
        default: return false;
    }
}

// Every field but the kind keeps its default.
ToolbarCommand commandOf(CommandKind kind) {
    ToolbarCommand command;
    command.kind = kind;
    return command;
}

ToolbarCommand commandOf(CommandKind kind, const ImageCommand& image) {
    ToolbarCommand command = commandOf(kind);
    command.image = image;
    return command;
}

// The commands of the image toolbar's quality and size buttons.
ToolbarCommand imageCommand(ButtonKind kind) {
    using enum ButtonKind;
    switch (kind) {
        case HighQuality: return commandOf(CommandKind::SetQuality, ImageCommand::ofQuality(QualityChoice::High));
        case MidQuality: return commandOf(CommandKind::SetQuality, ImageCommand::ofQuality(QualityChoice::Mid));
        case LowQuality: return commandOf(CommandKind::SetQuality, ImageCommand::ofQuality(QualityChoice::Low));
        case ImageSize320x240:
            return commandOf(CommandKind::SetImageSize, ImageCommand::ofSize(ImageSizeChoice::Large));
        case ImageSize176x144:
            return commandOf(CommandKind::SetImageSize, ImageCommand::ofSize(ImageSizeChoice::Small));
        // Any other kind gives a default command.
        default: return {};
    }
}

ToolbarCommand monitoringCommand(MonitoringChoice choice) {
    return commandOf(CommandKind::Monitoring, ImageCommand::ofMonitoring(choice));
}

// The group decides which handler navigate() hands a press to.
enum class ButtonGroup { Pages, Dome, Image, Io };

ButtonGroup groupOf(ButtonKind kind) {
    using enum ButtonKind;
    switch (kind) {
        case CameraMove: case GoPreset: case GoPresetElse: case NextPage: case PreviousPage:
        case ChangeSpeed: return ButtonGroup::Dome;
        case HighQuality: case MidQuality: case LowQuality: case ImageSize320x240:
        case ImageSize176x144: case ImageRotate: case ImageSnapshot: case CurrentCameraMonitoring:
        case StopCurrentCameraMonitoring: case StartAllMonitoring: case StopAllMonitoring:
            return ButtonGroup::Image;
        case IoModule: case BackToModuleFunction: case GetInput: case ForceOutputFunction:
        case BackToInOutFunction: case GetInputNumber: case ForceOutput: return ButtonGroup::Io;
        // Everything not listed, such as Exit, the function pages and the back-to-camera button,
        // is handled by pageButton().
        default: return ButtonGroup::Pages;
    }
}

// Back buttons are always enabled, so the user can leave any page.
bool isBack(ButtonKind kind) {
    return kind == ButtonKind::BackToCameraFunction || kind == ButtonKind::BackToModuleFunction ||
           kind == ButtonKind::BackToInOutFunction;
}

}  // namespace

std::vector<ToolbarCommand> ToolbarModel::logInImageCommands() {
    // Small size first, then mid quality.
    return {imageCommand(ButtonKind::ImageSize176x144), imageCommand(ButtonKind::MidQuality)};
}

void ToolbarModel::setServer(ToolbarServer server) {
    // Extra modules are dropped, so moduleCount() never exceeds kMaxModules.
    if (server.outputCounts.size() > kMaxModules) server.outputCounts.resize(kMaxModules);
    server_ = std::move(server);
}

void ToolbarModel::setCamera(ToolbarCamera camera) { camera_ = camera; }

void ToolbarModel::showMain() { show(ToolbarId::Main); }

std::optional<ToolbarId> ToolbarModel::visibleToolbar() const {
    // An open input monitor hides every toolbar.
    return monitorOpen_ ? std::nullopt : shown_;
}

const ToolbarButton* ToolbarModel::button(ToolbarId toolbar, int index) const {
    const auto buttons = toolbarButtons(toolbar);
    // An index outside the toolbar gives null, which each caller treats as invisible, disabled or
    // not pressable.
    if (index < 0 || index >= static_cast<int>(buttons.size())) return nullptr;
    return &buttons[static_cast<std::size_t>(index)];
}

bool ToolbarModel::reducedSet() const {
    // The reduced set applies only to current-generation servers.
    return server_.currentGeneration && server_.reducedButtons;
}

int ToolbarModel::moduleCount() const { return static_cast<int>(server_.outputCounts.size()); }

int ToolbarModel::outputCount() const {
    // selectedModule_ counts from 1; no module chosen, or one beyond the list, gives 0 outputs,
    // and a count from the server is clamped to 0 to kMaxOutputs.
    if (selectedModule_ < 1 || selectedModule_ > moduleCount()) return 0;
    return std::clamp(server_.outputCounts[selectedModule_ - 1], 0, kMaxOutputs);
}

bool ToolbarModel::buttonVisible(ToolbarId toolbar, int index) const {
    const ToolbarButton* found = button(toolbar, index);
    return found && visible(toolbar, *found);
}

bool ToolbarModel::buttonEnabled(ToolbarId toolbar, int index) const {
    const ToolbarButton* found = button(toolbar, index);
    return found && enabled(toolbar, *found);
}

bool ToolbarModel::repeatsWhileHeld(ToolbarId toolbar, int index) const {
    const ToolbarButton* found = button(toolbar, index);
    // Only buttons that carry a dome action can repeat.
    return found && found->action && isHeldMove(toolbar, *found->action);
}

bool ToolbarModel::visible(ToolbarId toolbar, const ToolbarButton& button) const {
    switch (toolbar) {
        case ToolbarId::Main:
        case ToolbarId::SecondMain: return mainVisible(button);
        case ToolbarId::Preset: return presetVisible(button);
        case ToolbarId::Output: return outputVisible(button);
        case ToolbarId::Image:
            // The reduced set keeps only the back and snapshot buttons here.
            return !reducedSet() || button.kind == ButtonKind::BackToCameraFunction ||
                   button.kind == ButtonKind::ImageSnapshot;
        case ToolbarId::IoModule:
            return button.kind != ButtonKind::IoModule ||
                   (capability(kCapabilityIoModules) && button.number <= moduleCount());
        case ToolbarId::ModuleFunction: return button.kind != ButtonKind::GetInput || !reducedSet();
        // Input-number buttons are hidden on this page.
        case ToolbarId::Input: return button.kind != ButtonKind::GetInputNumber;
        case ToolbarId::Monitoring:
            switch (button.kind) {
                case ButtonKind::CurrentCameraMonitoring:
                case ButtonKind::StartAllMonitoring: return capability(kCapabilityMonitorStart);
                case ButtonKind::StopCurrentCameraMonitoring:
                case ButtonKind::StopAllMonitoring: return capability(kCapabilityMonitorStop);
                default: return true;
            }
        // Other toolbars, the move and focus ones, show buttons without an action and show action
        // buttons only when their capability bit is set.
        default: return !button.action || moveVisible(*button.action);
    }
}

bool ToolbarModel::mainVisible(const ToolbarButton& button) const {
    // The reduced set leaves Exit and the image page only.
    if (reducedSet()) {
        return button.kind == ButtonKind::Exit || button.kind == ButtonKind::ImageFunction;
    }
    switch (button.kind) {
        case ButtonKind::CameraFocusFunction:
        case ButtonKind::CameraMoveFunction: return camera_.hasPtz;
        case ButtonKind::CameraPresetFunction:
            return camera_.hasPtz && capability(kCapabilityPreset);
        case ButtonKind::IoModuleSetting:
            return capability(kCapabilityIoModules) && moduleCount() > 0;
        case ButtonKind::MonitoringFunction:
            return capability(kCapabilityMonitorStart) || capability(kCapabilityMonitorStop);
        default: return true;
    }
}

bool ToolbarModel::moveVisible(DomeAction action) const {
    return capability(capabilityBitOf(action));
}

// Page 1: Back, presets 1 to 7 and Next beyond 7; page 2: Previous, Next
// and presets 8 to 14; page 3: Previous, Next, presets 15 and 16, and
// "Go Preset else" beyond 16. Only presets the camera has are shown.
bool ToolbarModel::presetVisible(const ToolbarButton& button) const {
    // Buttons of other pages are hidden. With 10 presets, page 1 shows presets 1 to 7 and Next,
    // and page 2 shows presets 8 to 10.
    if (button.page != presetPage_) return false;
    const int presets = camera_.presetCount;
    // The preset capability gates only page 1's presets and Next.
    const bool firstPageShown = presetPage_ != 1 || capability(kCapabilityPreset);
    switch (button.kind) {
        case ButtonKind::BackToCameraFunction: return true;
        case ButtonKind::GoPreset: return firstPageShown && button.number <= presets;
        case ButtonKind::NextPage:
            return presetPage_ != 1 || (firstPageShown && presets > kPresetsPerPage);
        case ButtonKind::GoPresetElse: return presets >= kFirstListedPreset;
        default: return true;
    }
}

// Page 1: Back, outputs 1 to 7 and a page button beyond 7; page 2: back to
// page 1, outputs 8 to 14 and a page button beyond 14; page 3: both page
// buttons and outputs 15 and 16. Only the module's outputs are shown.
bool ToolbarModel::outputVisible(const ToolbarButton& button) const {
    if (button.page != outputPage_) return false;
    const int outputs = outputCount();
    switch (button.kind) {
        case ButtonKind::ForceOutput: return button.number <= outputs;
        case ButtonKind::NextPage:
            // Next shows on page p when outputs exceed 7p, and always on page 3, where it wraps:
            // with 9 outputs, page 1 shows it and page 2 does not.
            return outputPage_ == 3 || outputs > outputPage_ * kPresetsPerPage;
        default: return true;
    }
}

bool ToolbarModel::enabled(ToolbarId toolbar, const ToolbarButton& button) const {
    if (isBack(button.kind)) return true;
    switch (toolbar) {
        case ToolbarId::Main:
            switch (button.kind) {
                case ButtonKind::CameraFocusFunction:
                case ButtonKind::CameraMoveFunction:
                case ButtonKind::CameraPresetFunction: return ptzButtonsEnabled_;
                default: return true;
            }
        case ToolbarId::Focus: return ptzButtonsEnabled_;
        case ToolbarId::Preset:
            return button.kind == ButtonKind::NextPage || button.kind == ButtonKind::PreviousPage ||
                   ptzButtonsEnabled_;
        case ToolbarId::ModuleFunction:
            return button.kind != ButtonKind::ForceOutputFunction || outputsEnabled_;
        case ToolbarId::Output: return button.kind != ButtonKind::ForceOutput || outputsEnabled_;
        // Move toolbars need the dome enabled; the remaining toolbars are always enabled.
        default: return !isMoveToolbar(toolbar) || ptzButtonsEnabled_;
    }
}

ToolbarOutcome ToolbarModel::press(ToolbarId toolbar, int index) {
    const ToolbarButton* found = button(toolbar, index);
    // Any failed check gives an empty outcome: no toolbar change, no command.
    if (!found || visibleToolbar() != toolbar || !visible(toolbar, *found) ||
        !enabled(toolbar, *found)) {
        return {};
    }
    return navigate(toolbar, *found);
}

ToolbarOutcome ToolbarModel::show(ToolbarId toolbar, bool statusPageOff) {
    // Every call reports a toolbar change, even to the toolbar already shown.
    shown_ = toolbar;
    ToolbarOutcome outcome;
    outcome.toolbarChanged = true;
    outcome.cameraStatusPageOff = statusPageOff;
    return outcome;
}

ToolbarOutcome ToolbarModel::command(ToolbarCommand command) const {
    // Leaves the shown toolbar as it was.
    ToolbarOutcome outcome;
    outcome.command = command;
    return outcome;
}

// A button press by its group: the pages of the main toolbar, the dome's
// buttons, the image and monitoring choices, the I/O pages.
ToolbarOutcome ToolbarModel::navigate(ToolbarId toolbar, const ToolbarButton& button) {
    switch (groupOf(button.kind)) {
        case ButtonGroup::Pages: return pageButton(button);
        case ButtonGroup::Dome: return domeButton(toolbar, button);
        case ButtonGroup::Image: return imageButton(button);
        case ButtonGroup::Io: return ioButton(button);
    }
    return {};
}

// Exit, the function pages and back to the main toolbar.
ToolbarOutcome ToolbarModel::pageButton(const ToolbarButton& button) {
    switch (button.kind) {
        case ButtonKind::Exit: return command(commandOf(CommandKind::Close));
        case ButtonKind::CameraFocusFunction:
        case ButtonKind::CameraMoveFunction:
        // Each dome page starts its presets on page 1.
        case ButtonKind::CameraPresetFunction: {
            // Without a dome the main toolbar stays, rather than none at all.
            if (!camera_.hasPtz) return show(ToolbarId::Main, true);
            presetPage_ = 1;
            if (button.kind == ButtonKind::CameraFocusFunction) return show(ToolbarId::Focus, true);
            if (button.kind == ButtonKind::CameraMoveFunction) {
                // The move toolbar shown depends on the current speed.
                return show(moveToolbar(speed_), true);
            }
            return show(ToolbarId::Preset, true);
        }
        case ButtonKind::ImageFunction: return show(ToolbarId::Image, true);
        case ButtonKind::MonitoringFunction: return show(ToolbarId::Monitoring, true);
        case ButtonKind::ViewCameraStatus:
            return command(commandOf(CommandKind::ToggleCameraStatus));
        case ButtonKind::IoModuleSetting: {
            // Entering I/O switches refresh() to the I/O side; the label waits until a refresh
            // reports otherwise.
            ioMode_ = true;
            bottomPair_ = BottomPair::Io;
            ioLabel_ = "IO Wait";
            ToolbarOutcome outcome = show(ToolbarId::IoModule, true);
            outcome.bottomRowChanged = true;
            return outcome;
        }
        case ButtonKind::BackToCameraFunction: {
            // Leaving I/O hands refresh() back to the dome side and the bottom row back to the
            // time label.
            ioMode_ = false;
            bottomPair_ = BottomPair::Time;
            ToolbarOutcome outcome = show(ToolbarId::Main, true);
            outcome.bottomRowChanged = true;
            return outcome;
        }
        default: return {};
    }
}

// Dome moves and presets, their pages and the speed.
ToolbarOutcome ToolbarModel::domeButton(ToolbarId toolbar, const ToolbarButton& button) {
    switch (button.kind) {
        case ButtonKind::CameraMove:
        case ButtonKind::GoPreset: {
            const bool preset = button.kind == ButtonKind::GoPreset;
            ToolbarCommand move =
                commandOf(preset ? CommandKind::GoPreset : CommandKind::CameraMove);
            // Only a preset press carries a number; both carry the action and current speed.
            if (preset) move.preset = button.number;
            move.action = button.action;
            move.speed = speed_;
            return command(move);
        }
        case ButtonKind::GoPresetElse: {
            // Toggles the bottom row between the preset list and the time label.
            bottomPair_ = bottomPair_ == BottomPair::Preset ? BottomPair::Time : BottomPair::Preset;
            ToolbarOutcome outcome;
            outcome.bottomRowChanged = true;
            return outcome;
        }
        case ButtonKind::NextPage:
        case ButtonKind::PreviousPage:
            // The page buttons serve both the preset and the output toolbar, told apart by the
            // toolbar pressed.
            return toolbar == ToolbarId::Preset ? turnPresetPage(button.kind)
                                                : turnOutputPage(button.kind);
        case ButtonKind::ChangeSpeed:
            // Cycles 1 to 5 and back: 3 gives 4, 5 gives 1.
            speed_ = speed_ % 5 + 1;
            return show(moveToolbar(speed_));
        default: return {};
    }
}

// Image size, quality, rotation, snapshot and monitoring.
ToolbarOutcome ToolbarModel::imageButton(const ToolbarButton& button) {
    switch (button.kind) {
        case ButtonKind::HighQuality:
        case ButtonKind::MidQuality:
        case ButtonKind::LowQuality:
        case ButtonKind::ImageSize320x240:
        case ButtonKind::ImageSize176x144: return command(imageCommand(button.kind));
        case ButtonKind::ImageRotate: return command(commandOf(CommandKind::RotateImage));
        case ButtonKind::ImageSnapshot: return command(commandOf(CommandKind::TakeSnapshot));
        case ButtonKind::CurrentCameraMonitoring:
            return command(monitoringCommand(MonitoringChoice::StartCurrent));
        case ButtonKind::StopCurrentCameraMonitoring:
            return command(monitoringCommand(MonitoringChoice::StopCurrent));
        case ButtonKind::StartAllMonitoring:
            return command(monitoringCommand(MonitoringChoice::StartAll));
        case ButtonKind::StopAllMonitoring:
            return command(monitoringCommand(MonitoringChoice::StopAll));
        default: return {};
    }
}

// The I/O module pages: modules, inputs and outputs.
ToolbarOutcome ToolbarModel::ioButton(const ToolbarButton& button) {
    switch (button.kind) {
        case ButtonKind::IoModule:
            selectedModule_ = button.number;
            return show(ToolbarId::ModuleFunction);
        case ButtonKind::BackToModuleFunction: return show(ToolbarId::IoModule);
        case ButtonKind::GetInput: {
            // The input page is shown and the monitor opened in one outcome; the monitor then
            // hides all toolbars.
            ToolbarOutcome outcome = show(ToolbarId::Input);
            monitorOpen_ = true;
            outcome.command = commandOf(CommandKind::OpenInputMonitor);
            return outcome;
        }
        case ButtonKind::ForceOutputFunction:
            // The output pages always start on page 1.
            outputPage_ = 1;
            return show(ToolbarId::Output);
        case ButtonKind::BackToInOutFunction: return show(ToolbarId::ModuleFunction);
        case ButtonKind::GetInputNumber:
            // Only input number 1 opens the monitor; other numbers do nothing.
            if (button.number != 1) return {};
            monitorOpen_ = true;
            return command(commandOf(CommandKind::OpenInputMonitor));
        case ButtonKind::ForceOutput: {
            ToolbarCommand output = commandOf(CommandKind::ForceOutput);
            output.output = button.number;
            // The output is sent with the module chosen on the module page.
            output.module = selectedModule_;
            return command(output);
        }
        default: return {};
    }
}

// Next on page 2 goes on to page 3 only when the camera has presets there.
ToolbarOutcome ToolbarModel::turnPresetPage(ButtonKind kind) {
    const bool next = kind == ButtonKind::NextPage;
    switch (presetPage_) {
        case 1: presetPage_ = next ? 2 : 1; break;
        // With fewer than 15 presets Next on page 2 wraps to page 1: 12 presets gives 2 to 1.
        case 2: presetPage_ = !next ? 1 : (camera_.presetCount >= 15 ? 3 : 1); break;
        default: presetPage_ = next ? 1 : 2; break;
    }
    ToolbarOutcome outcome = show(ToolbarId::Preset);
    // Page 3 holds the button that opens the list, so the caller is told to refill it.
    outcome.presetListChanged = presetPage_ == 3;
    return outcome;
}

ToolbarOutcome ToolbarModel::turnOutputPage(ButtonKind kind) {
    const bool next = kind == ButtonKind::NextPage;
    // Output pages cycle 1, 2, 3 regardless of the count; outputVisible() hides Next where there
    // is nothing more.
    switch (outputPage_) {
        case 1: outputPage_ = next ? 2 : 1; break;
        case 2: outputPage_ = next ? 3 : 1; break;
        default: outputPage_ = next ? 1 : 2; break;
    }
    return show(ToolbarId::Output);
}

std::vector<int> ToolbarModel::presetList() const {
    std::vector<int> presets;
    // Empty below 17 presets; 20 presets give 17 to 20, and never more than up to
    // kLastListedPreset.
    const int last = std::min(camera_.presetCount, kLastListedPreset);
    for (int preset = kFirstListedPreset; preset <= last; ++preset) presets.push_back(preset);
    return presets;
}

ToolbarOutcome ToolbarModel::choosePresetListEntry(int entry) {
    // The entry is an index into presetList(): entry 0 is preset 17. A negative entry or one past
    // the list gives an empty outcome.
    const int preset = entry + kFirstListedPreset;
    if (entry < 0 || preset > std::min(camera_.presetCount, kLastListedPreset)) return {};
    // Choosing from the list closes it and restores the time label.
    bottomPair_ = BottomPair::Time;
    ToolbarCommand listed = commandOf(CommandKind::GoListedPreset);
    listed.preset = preset;
    ToolbarOutcome outcome = command(listed);
    outcome.bottomRowChanged = true;
    return outcome;
}

void ToolbarModel::inputMonitorClosed() { monitorOpen_ = false; }

void ToolbarModel::refresh(std::uint8_t ptzAnswer, std::uint8_t ioAnswer) {
    // Only the current mode's side is updated; the dome buttons follow the camera's dome, not the
    // answer, and in both modes a nonzero dome answer chooses the label.
    if (ioMode_) {
        outputsEnabled_ = ioAnswer != 0;
        ioLabel_ = ptzAnswer != 0 ? "IO Time" : "IO Wait";
    } else {
        ptzButtonsEnabled_ = camera_.hasPtz;
        timeLabel_ = ptzAnswer != 0 ? "Time" : "Wait";
    }
}

const std::string& ToolbarModel::bottomLabel() const {
    // A static string, so the returned reference stays valid.
    static const std::string kPreset = "Preset";
    switch (bottomPair_) {
        case BottomPair::Io: return ioLabel_;
        case BottomPair::Preset: return kPreset;
        default: return timeLabel_;
    }
}

}  // namespace ambro::live
