/*
 * Adapts a CurrentGenerationSession to the LiveBackend interface. The session runs the protocol
 * and its readers; this class passes the readers' calls on to the observer and keeps the dome
 * facts they report in atomics for other threads. It builds the catalogue and abilities from what
 * the connection learned in the handshake. start() follows a successful connect(), and the shared
 * stop source interrupts the session.
 */
#include "live/current/CurrentBackend.h"

#include <algorithm>

#include "net/ServerBlocks.h"

namespace ambro::live {

namespace {

// Capability word bit that offers the I/O module pages.
constexpr std::uint32_t kIoCapability = 1u << 11;

// Keeps at most 16 names of each kind, and the counts follow the names kept: 20 input names give
// inputCount 16. firstCount stays 0.
IoModule moduleOf(const net::IoNames& names) {
    IoModule module;
    const std::size_t inputs = std::min(names.inputNames.size(), std::size_t{IoModule::kNames});
    const std::size_t outputs = std::min(names.outputNames.size(), std::size_t{IoModule::kNames});
    std::copy_n(names.inputNames.begin(), inputs, module.inputNames.begin());
    std::copy_n(names.outputNames.begin(), outputs, module.outputNames.begin());
    module.inputCount = static_cast<int>(inputs);
    module.outputCount = static_cast<int>(outputs);
    return module;
}

}  // namespace

// onStop_ is declared after session_, so the session exists when the callback runs; that happens
// at once if a stop was already requested.
CurrentBackend::CurrentBackend(const BackendContext& context,
                               std::function<void(std::function<void()>)> runLater)
    : connection_(context.connection),
      observer_(context.observer),
      stop_(context.stop),
      state_(context.state),
      runLater_(std::move(runLater)),
      session_(context.connection, static_cast<CurrentGenerationSession::Listener&>(*this),
               context.settings.ptzDirectory, context.pictures),
      onStop_(context.stop, [this] { session_.interrupt(); }) {}

// Joins the readers before the members they call back into are destroyed.
CurrentBackend::~CurrentBackend() { session_.close(); }

std::vector<IoModule> CurrentBackend::ioModules() const {
    const auto& io = connection_.ioNames();
    // The connection reports one set of I/O names, so there is one module or none.
    if (!io.present) return {};
    return {moduleOf(io)};
}

void CurrentBackend::start(std::function<void()> startControl) {
    const std::vector<IoModule> modules = ioModules();
    modulesPresent_ = !modules.empty();
    // modulesPresent_ is set before abilities() is first called, so the I/O bit is in the first
    // report. sessionReady comes last, after the list, the modules and the abilities.
    state_ = LiveState::CurrentGenerationConnected;
    startControl();
    observer_.cameraListChanged(catalogue());
    observer_.ioModulesChanged(modules);
    observer_.cameraSelected(abilities());
    observer_.sessionReady(Generation::Current);
}

CameraCatalogue CurrentBackend::catalogue() const {
    CameraCatalogue catalogue;
    catalogue.generation = Generation::Current;
    catalogue.cameras = CameraListModel::fromCameras(connection_.cameraList().cameras);
    catalogue.serverKind = net::serverKindOf(connection_.serverDescription());
    catalogue.kindTraits = net::serverKindTraits(catalogue.serverKind);
    return catalogue;
}

SelectResult CurrentBackend::select(const CameraListModel& list, int position) {
    // A position outside the list, or one whose camera is negative, fails before any request is
    // made. Only a successful choice is reported.
    if (!list.valid(position) || list.cameraAt(position) < 0) return SelectResult::NotInList;
    const SelectResult result = session_.selectCamera(list.cameraAt(position));
    if (result == SelectResult::Selected) observer_.cameraSelected(abilities());
    return result;
}

CameraAbilities CurrentBackend::abilities() const {
    CameraAbilities abilities;
    abilities.camera = session_.currentCamera();
    abilities.hasPtz = ptz_;
    abilities.capabilityWord = capabilities_;
    // ptzChanged fills only the low byte, so bit 11 is left for the I/O pages.
    if (modulesPresent_) abilities.capabilityWord |= kIoCapability;
    abilities.presetCount = presets_;
    return abilities;
}

bool CurrentBackend::statusRecordReceived(int camera) const {
    return session_.statusRecordReceived(camera);
}

// Speed and askFirst are ignored, because the session asks for the dome's description before every
// command anyway.
PtzResult CurrentBackend::domeAction(ptz::DomeAction action, int, bool) {
    return session_.cameraAction(action);
}

PtzResult CurrentBackend::goPreset(int presetNumber, int, bool) {
    return session_.goPreset(presetNumber);
}

bool CurrentBackend::forceOutput(int, int output, bool) { return session_.pulseOutput(output); }

void CurrentBackend::pictureSizeChanged(int width, int height) {
    observer_.pictureSizeChanged(width, height);
}

void CurrentBackend::pictureDecoded(const PictureView& picture) {
    observer_.pictureDecoded(picture);
}

void CurrentBackend::videoLost() { observer_.videoLost(); }

void CurrentBackend::unsupportedImageSize(int code) {
    observer_.unsupportedImageSize(code);
    // This runs on the video reader. The stop is posted to the control thread, so the reader does
    // not wait for the command connection.
    runLater_([this] { (void)session_.stopVideo(); });
}

void CurrentBackend::disconnected() {
    // A disconnect during close() is not reported.
    if (!stop_.stop_requested()) observer_.disconnected("Disconnect", "");
}

void CurrentBackend::videoStopped() { observer_.videoStopped(); }

void CurrentBackend::ptzChanged(bool present, std::uint8_t capabilities, int presetCount) {
    // Written on the thread that loads the dome protocol and read by abilities() on others.
    ptz_ = present;
    capabilities_ = capabilities;
    presets_ = presetCount;
}

}  // namespace ambro::live
