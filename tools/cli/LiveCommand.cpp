/*
 * Implements "live", whose commands are info, snapshot, record, ptz and output. Every option is
 * parsed and checked into a LiveRequest before any connection is made. It then starts a
 * ReconnectingLiveSession whose events reach a SessionWatcher, waits for the log-in and dispatches
 * the command, with snapshot and record first sending any size and quality choices. Decoding is
 * driven by displayTick calls from the waiting loops. record installs a sink that passes each
 * decoded picture to a Recorder on the decoding thread, so the Recorder guards its state with a
 * mutex.
 */
#include "tools/cli/LiveCommand.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include "live/model/CameraListModel.h"
#include "live/LiveSession.h"
#include "live/ReconnectingLiveSession.h"
#include "live/model/SessionCommand.h"
#include "media/SnapshotEncoder.h"
#include "platform/Deadline.h"
#include "platform/NewFile.h"
#include "platform/SecretStore.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/Interrupt.h"
#include "tools/cli/OptionCheck.h"
#include "tools/cli/PictureFileReport.h"
#include "tools/cli/ServerOptions.h"
#include "tools/cli/SessionWatcher.h"
#include "tools/cli/TextOutput.h"

namespace ambro::cli {

namespace {

using namespace std::chrono_literals;
using ptz::DomeAction;

constexpr const char* kUsage =
    "usage: ambro-cli live COMMAND HOST:PORT [--user U] [--password W | --password-file F]\n"
    "       [--no-keyring] ...\n"
    "       (or --host H --port P instead of HOST:PORT)\n"
    "  info [--json]                        the server, its cameras, views and I/O names\n"
    "  snapshot --camera N --out FILE.jpg [--timeout SEC]\n"
    "  snapshot --all --out DIR [--timeout SEC]\n"
    "                                       a JPEG of the next picture of camera N,\n"
    "                                       or of every camera as DIR/camera-NN.jpg\n"
    "  record --camera N (--seconds S | --frames K) --out FILE.mkv|.mp4|.avi\n"
    "         [--codec NAME] [--timeout SEC] [--reconnect [--reconnect-for SEC]]\n"
    "                                       --reconnect rides out drops (tries after\n"
    "                                       1, 2, 4, 8, 16, then every 30 s, for at most\n"
    "                                       SEC a drop, 300 unless given): one file, the\n"
    "                                       gaps left in its times and counted at the end\n"
    "  snapshot and record also take --size 320x240|176x144 and\n"
    "         --quality high|mid|low: the image toolbar's buttons, pressed\n"
    "         before the first picture (older-generation servers)\n"
    "                                       the pictures as shown, privacy masks\n"
    "                                       filled, into a video file (MPEG-4 Part 2\n"
    "                                       at high quality unless NAME is given)\n"
    "  ptz --camera N ACTION [--preset K] [--speed S]\n"
    "                                       one click of a dome button; ACTION is left\n"
    "                                       right up down zoom-in zoom-out focus-near\n"
    "                                       focus-far home auto auto-focus preset\n"
    "                                       (K from 1 to 64, S from 1 to 5)\n"
    "  output --output N [--module M]       force output N: pulsed on a server of the\n"
    "                                       current generation (1-32), of module M\n"
    "                                       (1-8) on an older one (1-16)\n"
    "The user defaults to Guest; the password may also come from AMBRO_PASSWORD, and\n"
    "else from the keyring (ambro-cli server store) unless --no-keyring is given.\n";

// A dome button by its name; none for "preset", which goes to --preset.
const std::map<std::string, std::optional<DomeAction>> kActions = {
    {"left", DomeAction::PanLeft},          {"right", DomeAction::PanRight},
    {"up", DomeAction::TiltUp},             {"down", DomeAction::TiltDown},
    {"zoom-in", DomeAction::ZoomIn},        {"zoom-out", DomeAction::ZoomOut},
    {"focus-near", DomeAction::FocusNear},  {"focus-far", DomeAction::FocusFar},
    {"home", DomeAction::Home},             {"auto", DomeAction::AutoMove},
    {"auto-focus", DomeAction::AutoFocus},  {"preset", std::nullopt},
};

// The options each command takes beyond the server's.
const CommandOptions kCommandOptions = {
    {"info", {"json"}},
    {"snapshot", {"camera", "out", "timeout", "all", "size", "quality"}},
    {"record", {"camera", "out", "timeout", "seconds", "frames", "codec", "size", "quality",
                "reconnect", "reconnect-for"}},
    {"ptz", {"camera", "preset", "speed"}},
    {"output", {"output", "module"}},
};

// Everything a live command needs, checked before any connection is made.
struct LiveRequest {
    // One of the commands in kCommandOptions once parsing has succeeded.
    std::string command;
    ServerOptions server;
    bool json = false;
    bool allCameras = false;
    // 1-based as typed (1 to 32); 0 when not given, and selectCamera subtracts 1 for the session.
    int camera = 0;
    int output = 0;
    // Used only by ptz when the action is "preset", i.e. when action holds no value.
    int preset = 1;
    int timeoutSeconds = 10;
    // record needs exactly one of seconds and frames to be above 0.
    int seconds = 0;
    int frames = 0;
    std::string out;
    // Checked against the installed encoders only for record.
    std::string codec = "mpeg4";
    std::optional<DomeAction> action;
    // Passed to forceOutput with the output number.
    int module = 1;
    int speed = 3;
    // The image toolbar's size and quality to choose before the first picture.
    std::optional<live::ImageSizeChoice> size;
    std::optional<live::QualityChoice> quality;
    // record: made again after a drop, for at most this long a drop.
    bool reconnect = false;
    // Passed to the reconnector's give-up time even without --reconnect.
    int reconnectForSeconds = 300;
};

const std::map<std::string, live::ImageSizeChoice> kSizes = {
    {"320x240", live::ImageSizeChoice::Large},
    {"176x144", live::ImageSizeChoice::Small},
};
const std::map<std::string, live::QualityChoice> kQualities = {
    {"high", live::QualityChoice::High},
    {"mid", live::QualityChoice::Mid},
    {"low", live::QualityChoice::Low},
};

// An empty text means the option was not given; an unknown value fails, and check.fail's result is
// what is returned.
bool checkImageOptions(OptionCheck& check, LiveRequest& request) {
    std::string size;
    std::string quality;
    if (!check.text("size", false, size) || !check.text("quality", false, quality)) return false;
    if (!size.empty()) {
        const auto found = kSizes.find(size);
        if (found == kSizes.end()) return check.fail("--size must be 320x240 or 176x144");
        request.size = found->second;
    }
    if (!quality.empty()) {
        const auto found = kQualities.find(quality);
        if (found == kQualities.end()) return check.fail("--quality must be high, mid or low");
        request.quality = found->second;
    }
    return true;
}

bool checkFolderOf(const std::filesystem::path& file, std::ostream& err, int& status) {
    // A relative name is resolved against the current folder; only the parent folder's existence
    // is checked, and nothing is created.
    const auto folder = std::filesystem::absolute(file).parent_path();
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return true;
    // Reported as a file-writing failure rather than a usage error.
    status = kCannotWriteFile;
    err << "ambro-cli live: cannot write " << file.string() << ": no folder " << folder.string()
        << "\n";
    return false;
}

bool checkCommandOptions(OptionCheck& check, LiveRequest& request, std::size_t firstArgument,
                         std::ostream& err, int& status) {
    const CommandLine& line = check.line();
    // --camera is required for ptz, record and a snapshot without --all.
    const bool oneCamera = request.command == "ptz" || request.command == "record" ||
                           (request.command == "snapshot" && !line.hasSwitch("all"));
    request.allCameras = line.hasSwitch("all");
    // Each number has its range, and the fourth argument says whether it must be given.
    if (!check.number("camera", 1, 32, oneCamera, request.camera) ||
        !check.number("output", 1, 32, request.command == "output", request.output) ||
        !check.number("preset", 1, 64, false, request.preset) ||
        !check.number("module", 1, 8, false, request.module) ||
        !check.number("speed", 1, 5, false, request.speed) ||
        !check.number("timeout", 1, 3600, false, request.timeoutSeconds) ||
        !check.number("seconds", 1, 86400, false, request.seconds) ||
        !check.number("frames", 1, 10'000'000, false, request.frames) ||
        !check.text("codec", false, request.codec) ||
        !check.number("reconnect-for", 1, 86400, false, request.reconnectForSeconds)) {
        return false;
    }
    request.reconnect = line.hasSwitch("reconnect");
    // --reconnect-for without --reconnect is a usage error rather than being ignored.
    if (line.option("reconnect-for") && !request.reconnect) {
        return check.fail("--reconnect-for goes with --reconnect");
    }
    if (!checkImageOptions(check, request)) return false;
    if (request.allCameras && line.option("camera")) {
        return check.fail("--all and --camera cannot be given together");
    }
    // firstArgument is the index of the first positional argument after the command and the
    // optional HOST:PORT, e.g. 2 for "ptz HOST:PORT left".
    const std::size_t actionArgument = firstArgument;
    if (request.command == "ptz") {
        if (line.arguments().size() <= actionArgument) return check.fail("ptz needs one ACTION");
        const auto action = kActions.find(line.arguments()[actionArgument]);
        if (action == kActions.end()) {
            return check.fail("unknown ptz ACTION '" + line.arguments()[actionArgument] + "'");
        }
        request.action = action->second;
    }
    // The positional arguments allowed: one more for ptz's ACTION, none more otherwise, so any
    // extra argument is rejected.
    const std::size_t wanted = actionArgument + (request.command == "ptz" ? 1 : 0);
    if (line.arguments().size() > wanted) {
        return check.fail("unexpected argument '" + line.arguments()[wanted] + "'");
    }
    if (request.command == "record") {
        // Fails both when neither is given and when both are.
        if ((request.seconds > 0) == (request.frames > 0)) {
            return check.fail("record needs either --seconds or --frames");
        }
        if (!check.text("out", true, request.out)) return false;
        // The container is judged by the output name and the encoder by the codec name, both
        // before connecting.
        if (!exports::VideoFileWriter::knowsContainer(request.out)) {
            return check.fail("--out: no video container is known for the name " + request.out);
        }
        if (!exports::VideoFileWriter::knowsEncoder(request.codec)) {
            return check.fail("--codec: the installed FFmpeg has no video encoder named " +
                              request.codec);
        }
        return checkFolderOf(request.out, err, status);
    }
    if (request.command == "snapshot") {
        if (!check.text("out", true, request.out)) return false;
        if (request.allCameras) {
            std::error_code error;
            // With --all the output folder is created while checking, before any connection is
            // made.
            std::filesystem::create_directories(request.out, error);
            if (!std::filesystem::is_directory(request.out, error)) {
                status = kCannotWriteFile;
                err << "ambro-cli live: cannot write into " << request.out << "\n";
                return false;
            }
            return true;
        }
        return checkFolderOf(request.out, err, status);
    }
    return true;
}

std::optional<LiveRequest> parseRequest(const std::vector<std::string>& words, std::ostream& err,
                                        int& status) {
    // Every early return below reports a usage error unless checkCommandOptions sets a
    // file-writing failure; only a full parse ends as kSuccess.
    status = kUsageError;
    // The options that are switches and take no value.
    const CommandLine line(words, {"json", "all", "reconnect", kNoKeyring});
    OptionCheck check(line, "ambro-cli live", kUsage, err);
    if (!line.valid()) {
        check.fail(line.error());
        return std::nullopt;
    }
    LiveRequest request;
    auto command = check.command(
        kCommandOptions, {std::begin(kServerOptionNames), std::end(kServerOptionNames)});
    if (!command) return std::nullopt;
    request.command = std::move(*command);
    bool serverArgument = false;
    // Reads the server from argument 1 and reports whether HOST:PORT came as a positional
    // argument, which moves where the command's own arguments start.
    auto server = readServerOptions(check, 1, serverArgument, true, "live");
    if (!server) return std::nullopt;
    request.server = *server;
    request.json = line.hasSwitch("json");
    if (!checkCommandOptions(check, request, serverArgument ? 2 : 1, err, status)) {
        return std::nullopt;
    }
    status = kSuccess;
    return request;
}

// The cameras of the list as (number, name) pairs, names as shown (UTF-8).
std::vector<std::pair<int, std::string>> camerasOf(const live::CameraCatalogue& catalogue,
                                                   const platform::ServerText& text) {
    std::vector<std::pair<int, std::string>> cameras;
    const live::CameraListModel& list = catalogue.cameras;
    for (int position = 0; position < list.size(); ++position) {
        const auto& entry = list.entry(position);
        // List entries with a negative camera are skipped; the camera numbers are made 1-based.
        if (entry.camera >= 0) cameras.emplace_back(entry.camera + 1, text.decode(entry.name));
    }
    return cameras;
}

std::vector<std::string> viewsOf(const live::CameraCatalogue& catalogue) {
    std::vector<std::string> views;
    // Views come in kViewKinds order, taking those whose bit is set in the view word.
    for (const live::ViewKind view : live::kViewKinds) {
        if (live::viewWordHas(catalogue.viewWord, view)) views.emplace_back(live::viewName(view));
    }
    return views;
}

// The first `count` names as shown (UTF-8).
std::vector<std::string> namesOf(const std::array<std::string, live::IoModule::kNames>& names,
                                 int count, const platform::ServerText& text) {
    std::vector<std::string> shown;
    // The count is clamped to the array's size, so a negative count gives no names and a larger
    // one stops at kNames.
    for (int i = 0; i < std::clamp(count, 0, live::IoModule::kNames); ++i) {
        shown.push_back(text.decode(names[static_cast<std::size_t>(i)]));
    }
    return shown;
}

void printJsonInfo(const live::CameraCatalogue& catalogue,
                   const std::vector<live::IoModule>& modules, const platform::ServerText& text,
                   std::ostream& out) {
    // Older servers get their version, their views and one I/O entry per module; current ones get
    // their kind and flat input and output lists from the first module only.
    const bool older = catalogue.generation == live::Generation::Older;
    out << "{\"generation\":\"" << (older ? "older" : "current") << "\",";
    if (older) {
        out << "\"server_version\":" << catalogue.serverVersion
            << ",\"views\":" << jsonList(viewsOf(catalogue)) << ",";
    } else {
        out << "\"server_kind\":" << catalogue.serverKind << ",";
    }
    out << "\"cameras\":[";
    const auto cameras = camerasOf(catalogue, text);
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        out << (i ? "," : "") << "{\"number\":" << cameras[i].first
            << ",\"name\":" << jsonText(cameras[i].second) << "}";
    }
    out << "]";
    if (older) {
        out << ",\"io_modules\":[";
        for (std::size_t m = 0; m < modules.size(); ++m) {
            out << (m ? "," : "") << "{\"module\":" << m + 1 << ",\"inputs\":"
                << jsonList(namesOf(modules[m].inputNames, modules[m].inputCount, text))
                << ",\"outputs\":"
                << jsonList(namesOf(modules[m].outputNames, modules[m].outputCount, text)) << "}";
        }
        out << "]}\n";
        return;
    }
    // Stands in when there is no module, so the keys are always present.
    const std::vector<std::string> none;
    out << ",\"io_inputs\":"
        << (modules.empty() ? jsonList(none)
                            : jsonList(namesOf(modules[0].inputNames, modules[0].inputCount, text)))
        << ",\"io_outputs\":"
        << (modules.empty() ? jsonList(none)
                            : jsonList(namesOf(modules[0].outputNames, modules[0].outputCount, text)))
        << "}\n";
}

// The camera list as the server has it now.
std::optional<live::CameraCatalogue> readCatalogue(const LiveRequest& request,
                                                   live::LiveSession& session, std::ostream& err) {
    // The list is asked for again each time, so the catalogue is current.
    if (!session.refreshCameraList()) {
        err << "the camera list could not be read from " << request.server.server() << "\n";
        return std::nullopt;
    }
    return session.catalogue();
}

int info(const LiveRequest& request, live::LiveSession& session, std::ostream& out,
         std::ostream& err) {
    const bool older = session.generation() == live::Generation::Older;
    const auto catalogue = readCatalogue(request, session, err);
    if (!catalogue) return kOperationFailed;
    if (!older) {
        // The status records come first on the video connection.
        for (int i = 0; i < 100 && !session.statusRecordReceived(0); ++i) {
            std::this_thread::sleep_for(20ms);
        }
    }
    const auto modules = session.ioModules();
    if (request.json) {
        printJsonInfo(*catalogue, modules, request.server.text, out);
        return kSuccess;
    }
    if (older) {
        out << "generation: older\nserver version: " << catalogue->serverVersion << "\n";
        for (const auto& view : viewsOf(*catalogue)) out << "view: " << view << "\n";
    } else {
        out << "generation: current\nserver kind: " << catalogue->serverKind << "\n";
    }
    for (const auto& [number, name] : camerasOf(*catalogue, request.server.text)) {
        out << "camera " << number << ": " << terminalText(name);
        // The status record index is the 0-based camera.
        if (!older && session.statusRecordReceived(number - 1)) out << " (status record received)";
        out << "\n";
    }
    if (modules.empty()) out << "no I/O module\n";
    for (std::size_t m = 0; m < modules.size(); ++m) {
        const std::string prefix = older ? "module " + std::to_string(m + 1) + " " : "";
        for (const auto& name : namesOf(modules[m].inputNames, modules[m].inputCount, request.server.text)) {
            out << prefix << "input: " << terminalText(name) << "\n";
        }
        for (const auto& name : namesOf(modules[m].outputNames, modules[m].outputCount, request.server.text)) {
            out << prefix << "output: " << terminalText(name) << "\n";
        }
    }
    return kSuccess;
}

// Reports why a camera could not be chosen; kSuccess when it was.
int selectCamera(int camera, const LiveRequest& request, live::LiveSession& session,
                 std::ostream& err) {
    // The session counts cameras from 0; Busy and Failed get the same message.
    switch (session.selectCamera(camera - 1)) {
        case live::SelectResult::Selected: return kSuccess;
        case live::SelectResult::NotInList:
            err << "camera " << camera << " is not in the camera list\n";
            break;
        case live::SelectResult::Busy:
        case live::SelectResult::Failed:
            err << "camera " << camera << " could not be chosen: the request to "
                << request.server.server() << " failed\n";
            break;
    }
    return kOperationFailed;
}

// Decodes what comes, without pacing, until `done` or the video ends, the
// time runs out or the user interrupts. Why it stopped when not done.
std::string pumpUntil(live::LiveSession& session, SessionWatcher& watcher,
                      std::chrono::milliseconds timeout, const std::function<bool()>& done) {
    // done is tested first, so a condition already met returns at once; otherwise the watcher's
    // end, then Ctrl-C, then the deadline are checked in that order.
    const auto deadline = platform::Deadline::after(timeout);
    while (!done()) {
        if (!watcher.ended().empty()) return watcher.ended();
        if (interrupted()) return "interrupted";
        // Whole seconds, e.g. a 61000 ms timeout reads "61 s".
        if (deadline.expired()) return "no picture within " + std::to_string(timeout.count() / 1000) + " s";
        // When displayTick had nothing to do, the loop waits 5 ms instead of spinning.
        if (!session.displayTick(false)) std::this_thread::sleep_for(5ms);
    }
    return {};
}

int writeSnapshot(const std::vector<std::uint8_t>& picture, int width, int height,
                  const std::string& file, std::ostream& err) {
    media::SnapshotEncoder encoder(100);
    // Sized for the worst case, so encodePicture has room whatever the picture; only the first
    // `size` bytes are written.
    std::vector<std::uint8_t> jpeg(media::SnapshotEncoder::worstCaseSize(width, height));
    std::size_t size = 0;
    // tightStride says the picture's rows are packed with no padding.
    if (!encoder.encodePicture(picture.data(), media::SnapshotEncoder::tightStride(width),
                               jpeg.data(), jpeg.size(), width, height, size)) {
        err << "the picture could not be encoded\n";
        return kOperationFailed;
    }
    std::string error;
    if (!platform::replaceFile(file, {jpeg.data(), size}, error)) {
        err << error << "\n";
        return kCannotWriteFile;
    }
    return kSuccess;
}

// Chooses the image toolbar's size, then quality, as the window does (the
// backend sends each in its server's wire form). A server whose protocol
// has no such commands gets none, as from the window.
int applyImageOptions(const LiveRequest& request, live::LiveSession& session, std::ostream& err) {
    std::vector<live::ImageCommand> commands;
    if (request.size) commands.push_back(live::ImageCommand::ofSize(*request.size));
    if (request.quality) commands.push_back(live::ImageCommand::ofQuality(*request.quality));
    if (commands.empty()) return kSuccess;
    // Without image commands the options are ignored with a note, and this does not count as an
    // error.
    if (!session.traits().imageCommands) {
        err << "note: a current-generation server takes no image size or quality commands; "
               "the pictures come as the server sends them\n";
        return kSuccess;
    }
    for (const auto& command : commands) {
        if (!session.imageCommand(command)) {
            err << "the image command could not be sent\n";
            return kOperationFailed;
        }
    }
    return kSuccess;
}

int snapshotOf(int camera, const std::string& file, const LiveRequest& request,
               live::LiveSession& session, SessionWatcher& watcher, std::ostream& err) {
    if (const int status = selectCamera(camera, request, session, err); status != kSuccess) {
        return status;
    }
    // Pictures of the camera shown before may still be under way while it
    // is being chosen: only those after its choice count.
    const int seen = watcher.pictures();
    const std::string why = pumpUntil(session, watcher, std::chrono::seconds(request.timeoutSeconds),
                                      [&] { return watcher.pictures() > seen; });
    if (!why.empty()) {
        err << "camera " << camera << ": no picture: " << why << "\n";
        // The exit code tells Ctrl-C apart from a timeout or an ended video.
        return interrupted() ? kInterrupted : kOperationFailed;
    }
    int width = 0;
    int height = 0;
    const auto picture = watcher.picture(width, height);
    return writeSnapshot(picture, width, height, file, err);
}

int snapshot(const LiveRequest& request, live::LiveSession& session, SessionWatcher& watcher,
             std::ostream& out, std::ostream& err) {
    if (!request.allCameras) {
        return snapshotOf(request.camera, request.out, request, session, watcher, err);
    }
    // With --all the camera list is read again and each camera is taken in turn on the same
    // session, into DIR/camera-NN.jpg.
    const auto catalogue = readCatalogue(request, session, err);
    if (!catalogue) return kOperationFailed;
    int worst = kSuccess;
    for (const auto& [number, name] : camerasOf(*catalogue, request.server.text)) {
        char fileName[32];
        std::snprintf(fileName, sizeof fileName, "camera-%02d.jpg", number);
        const std::string file = (std::filesystem::path(request.out) / fileName).string();
        const int status = snapshotOf(number, file, request, session, watcher, err);
        if (status == kSuccess) out << file << "\n";
        // Ctrl-C stops at once; other failures only raise the status, and the highest one is
        // returned after all cameras have been tried.
        if (status == kInterrupted) return status;
        worst = std::max(worst, status);
    }
    return worst;
}

// Encodes every decoded picture of the camera into the video file, on the
// thread that decodes it. Pictures of another size than the first (the
// server changed it) are left out.
//
// Over a reconnection the times go on from the arrival of the new session's
// first picture, so a drop shows as a gap in the file's times and nothing
// is invented to fill it.
class Recorder {
public:
    // request_ is kept by reference, so the request must outlive the Recorder.
    explicit Recorder(const LiveRequest& request)
        : request_(request), file_(request.out, request.codec) {}

    // A fresh session: its pictures' times start again from their arrival,
    // and none is kept until the camera has been chosen again.
    void newSession() {
        std::lock_guard lock(mutex_);
        ++session_;
        // Pictures are dropped until cameraChosen, so pictures of another camera from the fresh
        // session do not reach the file.
        choosing_ = true;
    }
    void cameraChosen() {
        std::lock_guard lock(mutex_);
        choosing_ = false;
    }

    void take(const live::PictureView& picture) {
        std::lock_guard lock(mutex_);
        // Dropped after the end, after a file failure and while a camera is still being chosen.
        if (done_ || file_.failed() || choosing_) return;
        const std::int64_t timeMs = timeOf(picture);
        const auto first = file_.firstTimeMs();
        // The seconds limit ends the recording at the first picture at or past it, which is not
        // written, e.g. with seconds 10 and a first time of 5000, a picture at 15000 ends it;
        // 1000LL keeps the product from overflowing int.
        if (first && request_.seconds > 0 && timeMs - *first >= request_.seconds * 1000LL) {
            done_ = true;
            return;
        }
        // A picture that add refuses is dropped without changing the gap count or the frame count.
        if (!file_.add(picture.pixels, picture.stride, picture.width, picture.height, timeMs)) {
            return;
        }
        // A session's first picture after pictures of an earlier one.
        if (writtenSession_ >= 0 && writtenSession_ != session_) ++gaps_;
        writtenSession_ = session_;
        // The frames limit ends the recording once that many frames have been written.
        done_ = request_.frames > 0 && file_.framesWritten() >= request_.frames;
    }
    bool done() const {
        std::lock_guard lock(mutex_);
        return done_ || file_.failed();
    }
    // The gaps the file's times have, one for each reconnection within it.
    int gaps() const {
        std::lock_guard lock(mutex_);
        return gaps_;
    }
    // Once the session is closed: the file finished, or nothing left behind.
    int finish(const std::string& why, std::ostream& out, std::ostream& err) {
        std::lock_guard lock(mutex_);
        // Runs under the lock, so no take can run while the file is finished.
        return finishAndReport(file_, done_, "recording", why, out, err);
    }

private:
    // A session's stamps, placed after the arrival of its first picture.
    std::int64_t timeOf(const live::PictureView& picture) {
        // Without --reconnect the server's own times are written unchanged.
        if (!request_.reconnect) return picture.timeMs;
        // On a session's first picture its stamp and arrival time become the base, e.g. stamp 500
        // arriving at 20000 gives 20000 and a later stamp 540 gives 20040.
        if (session_ != stampsOf_) {
            stampsOf_ = session_;
            firstStamp_ = picture.timeMs;
            origin_ = live::arrivalTimeMs();
            // If the arrival is not past the last time written, e.g. 8000 after 9000, the base
            // becomes 9001, so times keep increasing across sessions.
            if (origin_ <= lastTime_) origin_ = lastTime_ + 1;
        }
        // max keeps the times from going back even when a session's stamps do.
        lastTime_ = std::max(lastTime_, origin_ + picture.timeMs - firstStamp_);
        return lastTime_;
    }

    const LiveRequest& request_;
    mutable std::mutex mutex_;
    exports::PictureFile file_;
    bool done_ = false;
    int session_ = 0;
    bool choosing_ = false;
    // The session of the last picture written, or -1 before any.
    int writtenSession_ = -1;
    int gaps_ = 0;
    // -1 until the first picture, so that picture always sets the base.
    int stampsOf_ = -1;
    std::int64_t firstStamp_ = 0;
    std::int64_t origin_ = 0;
    // The latest time returned; a new session's base is placed after it.
    std::int64_t lastTime_ = 0;
};

// The recording's loop with reconnection: tries when due, the camera and
// the image options chosen again on each fresh session, pictures decoded.
// A camera that could not be chosen again after a reconnection is asked for
// again this often.
constexpr auto kChoiceRetry = 500ms;

std::string pumpReconnecting(live::ReconnectingLiveSession& link, SessionWatcher& watcher,
                             Recorder& recorder, const LiveRequest& request,
                             std::chrono::milliseconds timeout, std::ostream& err) {
    auto deadline = platform::Deadline::after(timeout);
    auto nextChoice = platform::Deadline::after(0ms);
    // The reconnections already handled; a higher count means a fresh session still needs its
    // camera chosen.
    int restored = link.reconnections();
    bool choosing = false;
    while (!recorder.done()) {
        if (interrupted()) return "interrupted";
        const auto state = link.state();
        // A stopped link ends the recording with the link's own reason, e.g. once it gave up.
        if (state.phase == platform::ConnectionState::Phase::Stopped) return state.reason;
        // poll reporting a new session makes the Recorder drop pictures until the camera is chosen
        // again.
        if (link.poll()) {
            recorder.newSession();
            err << "reconnecting (attempt " << state.attempt << ")\n";
        }
        if (!watcher.ended().empty()) return watcher.ended();
        // The first session is counted too: the fresh one is ready when
        // there are more ready sessions than reconnections.
        if (restored != link.reconnections() && watcher.readyCount() > link.reconnections()) {
            restored = link.reconnections();
            choosing = true;
            // The time lost while the server was away does not count against
            // the recording; a camera that cannot be chosen again ends it
            // when this runs out.
            deadline = platform::Deadline::after(timeout);
            nextChoice = platform::Deadline::after(0ms);
        }
        if (choosing && nextChoice.expired()) {
            // Choosing is retried every kChoiceRetry until both the camera and the image options
            // succeed; meanwhile the deadline keeps running.
            choosing = selectCamera(request.camera, request, link.session(), err) != kSuccess ||
                       applyImageOptions(request, link.session(), err) != kSuccess;
            nextChoice = platform::Deadline::after(kChoiceRetry);
            if (!choosing) {
                // Pictures of the camera shown before may still be on their way.
                (void)pumpUntil(link.session(), watcher, 300ms, [] { return false; });
                recorder.cameraChosen();
                err << "reconnected\n";
            }
        }
        // While not connected the deadline is restarted, so only the give-up time set on the
        // reconnector limits time spent offline.
        if (state.phase != platform::ConnectionState::Phase::Connected) deadline = platform::Deadline::after(timeout);
        if (deadline.expired()) return "no picture within " + std::to_string(timeout.count() / 1000) + " s";
        if (!link.session().displayTick(false)) std::this_thread::sleep_for(5ms);
    }
    return {};
}

int record(const LiveRequest& request, live::ReconnectingLiveSession& link,
           SessionWatcher& watcher, std::ostream& out, std::ostream& err) {
    live::LiveSession& session = link.session();
    Recorder recorder(request);
    // Installed before the camera is chosen so no early picture is lost, and removed on every path
    // before returning.
    watcher.setSink([&recorder](const live::PictureView& picture) { recorder.take(picture); });
    std::string why;
    if (const int status = selectCamera(request.camera, request, session, err); status != kSuccess) {
        watcher.setSink(nullptr);
        return status;
    }
    // Room for the stream to come, then for as long as the recording asks.
    const auto wanted = request.seconds > 0 ? std::chrono::seconds(request.seconds)
                                            : std::chrono::seconds(request.frames / 2 + 1);
    const auto timeout = std::chrono::seconds(request.timeoutSeconds) + wanted;
    why = request.reconnect ? pumpReconnecting(link, watcher, recorder, request, timeout, err)
                            : pumpUntil(session, watcher, timeout, [&] { return recorder.done(); });
    // No picture reaches the recorder once the session's threads are joined.
    link.close();
    watcher.setSink(nullptr);
    const int status = recorder.finish(why, out, err);
    // The gap count is printed only with --reconnect.
    if (request.reconnect) out << "gaps: " << recorder.gaps() << "\n";
    return status;
}

int ptzCommand(const LiveRequest& request, live::LiveSession& session, std::ostream& err) {
    if (const int status = selectCamera(request.camera, request, session, err); status != kSuccess) {
        return status;
    }
    // No action means "preset", which goes to the numbered preset at the same speed.
    const live::PtzResult result = request.action
                                       ? session.domeAction(*request.action, request.speed)
                                       : session.goPreset(request.preset, request.speed);
    switch (result) {
        case live::PtzResult::Sent: return kSuccess;
        case live::PtzResult::NoDome: err << "camera " << request.camera << " has no dome\n"; break;
        case live::PtzResult::ProtocolUnavailable:
            err << "the dome protocol of camera " << request.camera << " cannot be loaded\n";
            break;
        case live::PtzResult::Unsupported:
            err << "the dome of camera " << request.camera << " has no command for this action\n";
            break;
        case live::PtzResult::NoCamera:
        case live::PtzResult::Busy:
        case live::PtzResult::Failed: err << "the command could not be sent\n"; break;
    }
    return kOperationFailed;
}

int outputCommand(const LiveRequest& request, live::LiveSession& session, std::ostream& err) {
    // The output number is checked against the outputs per module that the session reports.
    if (const int outputs = session.traits().outputsPerModule; request.output > outputs) {
        err << "output " << request.output << " does not exist: modules have " << outputs
            << " outputs\n";
        return kOperationFailed;
    }
    if (!session.forceOutput(request.module, request.output)) {
        err << "output " << request.output << " could not be forced\n";
        return kOperationFailed;
    }
    return kSuccess;
}

}  // namespace

const char* liveUsage() { return kUsage; }

int runLive(const std::vector<std::string>& words, const std::string& ptzDirectory,
            std::ostream& out, std::ostream& err) {
    int status = kSuccess;
    // Parsing happens before any connection, and a failed parse returns the status parseRequest
    // set.
    auto request = parseRequest(words, err, status);
    if (!request) return status;

    SessionWatcher watcher;
    // Without --reconnect every end is final, as it always was.
    live::ReconnectingLiveSession link(
        {{request->server.host, request->server.port}, request->server.user,
         request->server.password, std::filesystem::temp_directory_path(), ptzDirectory},
        watcher, request->reconnect);
    // Set even without --reconnect.
    link.reconnector().setGiveUpAfter(std::chrono::seconds(request->reconnectForSeconds));
    live::LiveSession& session = link.session();
    // The session holds its own copy for as long as it runs (and, with
    // --reconnect, for the sessions made after a drop).
    platform::wipe(request->server.password);
    link.start();
    std::string why;
    // Each step of the log-in has its own deadline; this only bounds them all.
    if (!watcher.waitForSession(platform::replyTimeout() * 20, why)) {
        err << why << "\n";
        return kInputOrConnectionFailure;
    }
    // info sends no image options.
    if (request->command == "info") return info(*request, session, out, err);
    if (request->command == "snapshot" || request->command == "record") {
        if (const int applied = applyImageOptions(*request, session, err); applied != kSuccess) {
            return applied;
        }
    }
    if (request->command == "snapshot") return snapshot(*request, session, watcher, out, err);
    if (request->command == "record") return record(*request, link, watcher, out, err);
    if (request->command == "ptz") return ptzCommand(*request, session, err);
    // output is the only command left among those in kCommandOptions.
    return outputCommand(*request, session, err);
}

}  // namespace ambro::cli
