/*
 * Serializes the older-generation control requests under one timed mutex. It keeps the dome and
 * module answers from keep-alives and module polls, and allows camera commands and forced outputs
 * only once the relevant answer is nonzero. poll runs once per control-thread pass and keeps those
 * answers current; with askFirst, cameraCommand and forceOutput ask once themselves. interrupt and
 * close set stopping_, which is also handed to every lock wait.
 */
#include "live/older/ControlConnection.h"

#include "live/older/CameraCommandCodes.h"
#include "net/TwoPortPassword.h"
#include "platform/TimedLock.h"

namespace ambro::live {

namespace {

constexpr int kKeepAliveCode = 0;
constexpr int kModulePollValue = 0;
constexpr int kModuleReleaseValue = 255;

}  // namespace

ControlConnection::ControlConnection(std::unique_ptr<net::TwoPortConnection> connection)
    : connection_(std::move(connection)) {}

bool ControlConnection::open(const std::string& password, const std::string& userName) {
    // Only a Failed connect result stops here; any other result goes on to log-in.
    if (connection_->connect(net::TwoPortConnection::kClientType) ==
        net::TwoPortConnectResult::Failed) {
        return false;
    }
    return connection_->login(net::codeTwoPortPassword(password), userName).has_value();
}

std::unique_lock<std::timed_mutex> ControlConnection::lock(int tries,
                                                           std::chrono::milliseconds each) {
    // Returns an empty lock, which tests false, when the mutex could not be had.
    if (!platform::lockWithTries(mutex_, tries, each, stopping_)) return {};
    // adopt_lock takes over the already-held mutex, so the returned lock releases it when
    // destroyed.
    return std::unique_lock<std::timed_mutex>(mutex_, std::adopt_lock);
}

bool ControlConnection::keepAlive(int camera) {
    const auto reply = connection_->cameraCommandShortForm(kKeepAliveCode, 0, camera);
    if (!reply) return false;
    // The answer is stored only on success; a failed keep-alive leaves the previous answer in
    // place.
    ptzAnswer_ = reply->answer;
    return true;
}

bool ControlConnection::askModule(int module) {
    // Modules 1 to 8 are addressed as channels 0 to 7.
    const auto reply = connection_->channelCommand(module - 1, kModulePollValue);
    if (!reply) return false;
    ioAnswer_ = reply->answer;
    return true;
}

ControlPollResult ControlConnection::poll(const ControlPoll& state) {
    using enum ControlPollResult;
    const auto held = lock(1, kPollLockTry);
    // A busy lock, tried once for 5 ms, ends the pass as Done rather than Failed, so polling
    // carries on.
    if (!held) return Done;
    const bool camera = state.camera >= 0;
    if (camera && state.cameraHasPtz && !keepAlive(state.camera)) return Failed;
    if (state.ioMode) {
        // In I/O mode with no module selected, nothing is asked.
        if (state.module == 0) return Done;
        return askModule(state.module) ? Answered : Failed;
    }
    if (!camera || !state.cameraHasPtz) return Done;
    // Outside I/O mode, a selected module is sent the release value before channel 0 is polled.
    if (state.module > 0 && !connection_->channelCommand(state.module - 1, kModuleReleaseValue)) {
        return Failed;
    }
    // The last poll may fail without ending the polls.
    const auto reply = connection_->channelCommand(0, kModulePollValue);
    if (!reply) return Done;
    ioAnswer_ = reply->answer;
    return Answered;
}

PtzResult ControlConnection::cameraCommand(int code, int parameter, int camera,
                                           bool cameraHasPtz, int speed, bool askFirst) {
    const auto held = lock(kLockTries, kLockTry);
    if (!held) return PtzResult::Busy;
    // These checks come after the lock, so a busy connection reports Busy before anything else.
    if (camera < 0) return PtzResult::NoCamera;
    if (!cameraHasPtz) return PtzResult::NoDome;
    // A zero ptzAnswer_ means the dome has not answered. With askFirst, one keep-alive is tried;
    // if the answer is still 0 afterwards, the command is dropped as NoDome.
    if (ptzAnswer_ == 0 && askFirst && !keepAlive(camera)) return PtzResult::Failed;
    if (ptzAnswer_ == 0) return PtzResult::NoDome;
    return connection_->cameraCommand(code, parameter, camera, speed) ? PtzResult::Sent
                                                                      : PtzResult::Failed;
}

bool ControlConnection::forceOutput(int module, int output, bool askFirst) {
    const auto held = lock(kLockTries, kLockTry);
    // A busy lock or no selected module (module 0) drops the output.
    if (!held || module < 1) return false;
    if (ioAnswer_ == 0 && askFirst && !askModule(module)) return false;
    if (ioAnswer_ == 0) return false;
    // For example, output 5 of module 2 sends value 35 on channel 1.
    return connection_->channelCommand(module - 1, olderGenerationOutputValue(output)).has_value();
}

}  // namespace ambro::live
