/*
 * Implements the playback commands: parseRequest checks the command line into a PlaybackRequest,
 * and runPlayback hands the evidence form of export to runEvidenceExport or opens a
 * PlaybackSession and runs cameras, days, files or a single-recording export. For that export the
 * session delivers decoded pictures to an Exporter on its picture thread while exportRecording, on
 * the calling thread, paces the session and watches for the end, --to, a drop or an interruption.
 * Exporter's mutex is the state the two threads share. With --reconnect a dropped session is
 * replaced through reconnectExport, and the export goes on after the last picture written.
 */
#include "tools/cli/PlaybackCommand.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <ostream>

#include "platform/Deadline.h"
#include "playback/DayTree.h"
#include "playback/PlaybackReconnection.h"
#include "playback/PlaybackSession.h"
#include "playback/PlaybackTime.h"
#include "tools/cli/CommandLine.h"
#include "tools/cli/EvidenceCommand.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/Interrupt.h"
#include "tools/cli/OptionCheck.h"
#include "tools/cli/PictureFileReport.h"
#include "tools/cli/ProgressBar.h"
#include "tools/cli/ServerOptions.h"
#include "tools/cli/TextOutput.h"

namespace ambro::cli {

namespace {

using playback::PlaybackSession;

constexpr const char* kUsage =
    "usage: ambro-cli playback COMMAND HOST:PORT --user U [--password W | --password-file F]\n"
    "                          [--no-keyring] [--db dvr|video-server] [--json] ...\n"
    "       (or --host H --port P instead of HOST:PORT)\n"
    "  cameras                              the cameras of the recording database\n"
    "  days --camera N                      the recording days of camera N\n"
    "  files --camera N --day YYYYMMDD      the recordings of camera N on that day\n"
    "  export --camera N --day YYYYMMDD --time HH:MM:SS --out FILE.mkv|.mp4|.avi\n"
    "         [--from HH:MM:SS] [--to HH:MM:SS] [--codec NAME]\n"
    "         [--reconnect [--reconnect-for SEC]]\n"
    "                                       the recording that starts at that time,\n"
    "                                       or the part of it from/to those times, as\n"
    "                                       a video file, faster than real time;\n"
    "                                       --reconnect rides out drops (tries after\n"
    "                                       1, 2, 4, 8, 16, then every 30 s, for at most\n"
    "                                       SEC a drop, 300 unless given) and goes on\n"
    "                                       after the last picture written\n"
    "  export --camera N[,N...] --from YYYY-MM-DDThh:mm:ss --to YYYY-MM-DDThh:mm:ss\n"
    "         --out FOLDER [--format mkv|mp4] [--codec NAME] [--parallel N]\n"
    "         [--watermark TEXT] [--keep-partial] [--reconnect [--reconnect-for SEC]]\n"
    "                                       evidence: one video file per camera over\n"
    "                                       the range [from, to) across files and days,\n"
    "                                       at the recording's own times, then a\n"
    "                                       manifest.json with sizes and SHA-256 and\n"
    "                                       its minisign signature (your key);\n"
    "                                       --reconnect as above, each camera on its own\n"
    "The password may also come from AMBRO_PASSWORD, and else from the keyring\n"
    "(ambro-cli server store) unless --no-keyring is given; the server needs one.\n";

// The options each command accepts besides the common ones; check.command rejects any other.
const CommandOptions kCommandOptions = {
    {"cameras", {}},
    {"days", {"camera"}},
    {"files", {"camera", "day"}},
    {"export", {"camera", "day", "time", "out", "from", "to", "codec", "format", "parallel",
                "watermark", "keep-partial", "reconnect", "reconnect-for"}},
};

// The byte sent as the session's database type for each --db value.
const std::map<std::string, std::uint8_t> kDatabases = {{"dvr", 0}, {"video-server", 1}};

struct PlaybackRequest {
    std::string command;
    ServerOptions server;
    std::uint8_t database = 0;
    bool json = false;
    int camera = 0;
    std::optional<playback::RecordingDay> day;
    std::string time;
    std::optional<int> from;  // seconds of the day
    std::optional<int> to;
    std::string out;
    std::string codec = "mpeg4";
    // export: made again after a drop, for at most this long a drop.
    bool reconnect = false;
    int reconnectForSeconds = 300;
    // The evidence form of export: several cameras over a range of days.
    std::optional<EvidenceRequest> evidence;
};

// "YYYY-MM-DDThh:mm:ss" (or a space for the T) as milliseconds since 1601.
std::optional<std::int64_t> dateTimeMs(const std::string& text) {
    // The text must be exactly 19 characters of digits and separators, and %n must show sscanf
    // consumed all 19, so "2024-01-05T10:00:00x" and fields of odd width are refused.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char separator = 0;
    int consumed = 0;
    if (text.size() != 19 || text.find_first_not_of("0123456789-: T") != std::string::npos ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &year, &month, &day, &separator,
                    &hour, &minute, &second, &consumed) != 7 ||
        consumed != 19 || (separator != 'T' && separator != ' ')) {
        return std::nullopt;
    }
    // Any field values that scan are handed to DateTime::fromFields and millisecondsOf as they
    // are.
    return playback::millisecondsOf(platform::DateTime::fromFields(year, month, day, hour, minute, second));
}

// "1,3,4": distinct camera numbers 1..32.
std::optional<std::vector<int>> cameraList(const std::string& text) {
    // Each item between commas must be one or two digits: "1,3,4" gives {1, 3, 4}, while "",
    // "1,,3", "1," and "3,3" all give nullopt.
    std::vector<int> cameras;
    std::size_t start = 0;
    // The condition is <= so the item after the last comma (or the whole text with no comma) is
    // read; find returns npos there, which min turns into the text's end.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        if (item.empty() || item.size() > 2 ||
            item.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        const int number = std::stoi(item);
        if (number < 1 || number > 32 ||
            std::find(cameras.begin(), cameras.end(), number) != cameras.end()) {
            return std::nullopt;
        }
        cameras.push_back(number);
        start = comma + 1;
    }
    return cameras;
}

// --reconnect and its --reconnect-for, for either form of export.
bool checkReconnect(OptionCheck& check, PlaybackRequest& request) {
    // Read even without --reconnect so a bad value is reported; the default of 300 stays when the
    // option is absent.
    if (!check.number("reconnect-for", 1, 86400, false, request.reconnectForSeconds)) return false;
    request.reconnect = check.line().hasSwitch("reconnect");
    // --reconnect-for alone is refused rather than ignored.
    if (check.line().option("reconnect-for") && !request.reconnect) {
        return check.fail("--reconnect-for goes with --reconnect");
    }
    return true;
}

// Copies the session settings first, then checks the range-form options into an
// exports::EvidenceRequest; any failure returns false with the message already given by check.
bool checkEvidence(OptionCheck& check, PlaybackRequest& request) {
    exports::EvidenceRequest evidence;
    evidence.session.host = request.server.host;
    evidence.session.port = request.server.port;
    evidence.session.user = request.server.user;
    evidence.session.password = request.server.password;
    evidence.session.databaseType = request.database;
    evidence.session.textEncoding = request.server.text.encoding();
    std::string cameras, from, to, out, format = "mkv";
    if (!check.text("camera", true, cameras) || !check.text("from", true, from) ||
        !check.text("to", true, to) || !check.text("out", true, out) ||
        !check.text("format", false, format) || !check.text("codec", false, evidence.codec) ||
        !check.text("watermark", false, evidence.watermark) ||
        !check.number("parallel", 1, 32, false, evidence.parallel) ||
        !checkReconnect(check, request)) {
        return false;
    }
    // reconnectFor is left unset without --reconnect.
    if (request.reconnect) evidence.reconnectFor = std::chrono::seconds(request.reconnectForSeconds);
    const auto list = cameraList(cameras);
    if (!list) return check.fail("--camera must be camera numbers 1 to 32, each once, like 1,3,4");
    evidence.cameras = *list;
    const auto fromMs = dateTimeMs(from);
    const auto toMs = dateTimeMs(to);
    if (!fromMs) return check.fail("--from must be a date and time written YYYY-MM-DDThh:mm:ss");
    if (!toMs) return check.fail("--to must be a date and time written YYYY-MM-DDThh:mm:ss");
    // The range is [from, to), so equal times would be empty and are refused.
    if (*toMs <= *fromMs) return check.fail("--to must come after --from");
    evidence.fromMs = *fromMs;
    evidence.toMs = *toMs;
    if (format != "mkv" && format != "mp4") return check.fail("--format must be mkv or mp4");
    // "mkv" becomes ".mkv", the extension of each camera's file.
    evidence.extension = "." + format;
    if (!exports::VideoFileWriter::knowsEncoder(evidence.codec)) {
        return check.fail("--codec: the installed FFmpeg has no video encoder named " +
                          evidence.codec);
    }
    evidence.folder = out;
    evidence.keepPartial = check.line().hasSwitch("keep-partial");
    // Stored only once every check has passed.
    request.evidence = EvidenceRequest{std::move(evidence)};
    return true;
}

// A date written YYYYMMDD with a month and day that exist in some year.
std::optional<playback::RecordingDay> dayOption(const std::string& text) {
    if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    // The eight digits are read as one number, e.g. 20240105, and split into year, month and day
    // strings by recordingDayOf.
    const auto day = playback::recordingDayOf(static_cast<std::uint32_t>(std::stoul(text)));
    if (!day) return std::nullopt;
    const int month = std::stoi(day->month);
    const int dayOfMonth = std::stoi(day->day);
    // Only ranges are checked: month 1..12 and day 1..31 whatever the month, so "20241301" is
    // refused.
    if (month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31) return std::nullopt;
    return day;
}

// A time of day written HH:MM:SS, as seconds of the day.
std::optional<int> secondsOfDay(const std::string& text) {
    // Positions 2 and 5 must be colons and the other six digits; "01:02:03" gives (1 * 60 + 2) *
    // 60 + 3 = 3723.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
    for (const std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    const int hour = std::stoi(text.substr(0, 2));
    const int minute = std::stoi(text.substr(3, 2));
    const int second = std::stoi(text.substr(6, 2));
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return (hour * 60 + minute) * 60 + second;
}

// Reads option `name` as HH:MM:SS into `seconds` and, when `text` is given, keeps the written form
// too; an empty result leaves `seconds` unset and passes.
bool timeOption(OptionCheck& check, const std::string& name, bool required,
                std::optional<int>& seconds, std::string* text = nullptr) {
    std::string given;
    if (!check.text(name, required, given)) return false;
    if (given.empty()) return true;
    seconds = secondsOfDay(given);
    if (!seconds) return check.fail("--" + name + " must be a time written HH:MM:SS");
    if (text) *text = given;
    return true;
}

// Checks the single-recording export. `status` is changed only for a missing folder, so every
// other failure keeps the usage error parseRequest set.
bool checkExport(OptionCheck& check, PlaybackRequest& request, std::ostream& err, int& status) {
    std::optional<int> start;
    // --time keeps its text because recordings are later matched by the prefix of their row text.
    if (!timeOption(check, "time", true, start, &request.time) ||
        !timeOption(check, "from", false, request.from) ||
        !timeOption(check, "to", false, request.to) || !check.text("out", true, request.out) ||
        !check.text("codec", false, request.codec) || !checkReconnect(check, request)) {
        return false;
    }
    // Equal --from and --to are allowed: the export then keeps the pictures of that one second.
    if (request.from && request.to && *request.to < *request.from) {
        return check.fail("--to must not come before --from");
    }
    if (!exports::VideoFileWriter::knowsContainer(request.out)) {
        return check.fail("--out: no video container is known for the name " + request.out);
    }
    if (!exports::VideoFileWriter::knowsEncoder(request.codec)) {
        return check.fail("--codec: the installed FFmpeg has no video encoder named " +
                          request.codec);
    }
    // The folder the file would go in: for "out.mkv" the current folder, for "clips/out.mkv" the
    // clips folder under it.
    const auto folder = std::filesystem::absolute(request.out).parent_path();
    std::error_code error;
    // The error_code form keeps a failing check from throwing; any error counts as no folder.
    if (!std::filesystem::is_directory(folder, error)) {
        status = kCannotWriteFile;
        err << "ambro-cli playback: cannot write " << request.out << ": no folder "
            << folder.string() << "\n";
        return false;
    }
    return true;
}

std::optional<PlaybackRequest> parseRequest(const std::vector<std::string>& words,
                                            std::ostream& err, int& status) {
    // Set first so every early return below reports a usage error; only the return paths that
    // succeed set kSuccess.
    status = kUsageError;
    // These names are switches that take no value.
    const CommandLine line(words, {"json", "keep-partial", "reconnect", kNoKeyring});
    OptionCheck check(line, "ambro-cli playback", kUsage, err);
    if (!line.valid()) {
        check.fail(line.error());
        return std::nullopt;
    }
    PlaybackRequest request;
    std::vector<std::string> common(std::begin(kServerOptionNames), std::end(kServerOptionNames));
    common.insert(common.end(), {"db", "json"});
    // The server options, --db and --json are allowed with every command.
    auto command = check.command(kCommandOptions, std::move(common));
    if (!command) return std::nullopt;
    request.command = std::move(*command);
    bool serverArgument = false;
    const auto server = readServerOptions(check, 1, serverArgument, false, "playback");
    if (!server) return std::nullopt;
    request.server = *server;
    // The command word, and HOST:PORT when it was given as an argument instead of --host/--port.
    const std::size_t arguments = serverArgument ? 2 : 1;
    if (line.arguments().size() > arguments) {
        check.fail("unexpected argument '" + line.arguments()[arguments] + "'");
        return std::nullopt;
    }
    if (request.server.password.empty()) {
        check.fail("a password is required (--password, --password-file, AMBRO_PASSWORD or "
                   "the keyring): the server refuses an empty one");
        return std::nullopt;
    }
    // The user and password must together fit the server's credentials, at most 254 bytes.
    if (!playback::encodeCredentials(request.server.user, request.server.password)) {
        check.fail("--user and --password together may hold at most 254 bytes");
        return std::nullopt;
    }
    const auto database = kDatabases.find(line.option("db").value_or("dvr"));
    if (database == kDatabases.end()) {
        check.fail("--db must be dvr or video-server");
        return std::nullopt;
    }
    request.database = database->second;
    request.json = line.hasSwitch("json");
    // An export with neither --time nor --day is the evidence form; its own checks replace the
    // rest of this function.
    if (request.command == "export" && !line.option("time") && !line.option("day")) {
        if (!checkEvidence(check, request)) return std::nullopt;
        status = kSuccess;
        return request;
    }
    if (line.hasSwitch("keep-partial")) {
        check.fail("--keep-partial belongs to the export of a range (--from/--to dates)");
        return std::nullopt;
    }
    // --camera is required for every command but cameras, which lists them all.
    if (!check.number("camera", 1, 32, request.command != "cameras", request.camera)) {
        return std::nullopt;
    }
    if (request.command == "files" || request.command == "export") {
        std::string dayText;
        if (!check.text("day", true, dayText)) return std::nullopt;
        request.day = dayOption(dayText);
        if (!request.day) {
            check.fail("--day must be a date written YYYYMMDD");
            return std::nullopt;
        }
    }
    if (request.command == "export" && !checkExport(check, request, err, status)) {
        return std::nullopt;
    }
    status = kSuccess;
    return request;
}

// The system's message for a failed opening, then why in plain words.
std::string openingFailure(int status, const PlaybackRequest& request) {
    // Starts from the system's message for the status and adds a plain reason for the statuses
    // known here; any other status gets the message alone.
    const std::string message(playback::openingFailureMessage(status));
    // Tells the reply timeout used when the server did not answer in time.
    const std::string timeout =
        " (timed out after " + std::to_string(platform::replyTimeout().count()) + " ms)";
    switch (status) {
        case playback::opening::kNoSocket: return message + ": no socket could be made";
        case playback::opening::kUnknownHost: return message + ": cannot resolve " + request.server.host;
        case playback::opening::kConnectFailed:
            return message + ": cannot connect to " + request.server.server();
        case playback::opening::kWorkPathFailed:
            return message + ": " + request.server.server() +
                   " did not answer the work-path request in time" + timeout +
                   " or answered something else";
        case playback::opening::kServerTooOld:
            return message + ": the server's protocol version is older than 5";
        case playback::opening::kLoginFailed:
            return message + ": the server refused the user name or password";
        case playback::opening::kDatabaseFailed:
            return message + ": the server did not answer the camera requests" + timeout;
    }
    return message;
}

int listCameras(const PlaybackRequest& request, PlaybackSession& session, std::ostream& out) {
    const auto cameras = session.cameras();
    if (request.json) {
        out << "{\"cameras\":[";
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            // Names are decoded with the server's text encoding and then written as JSON strings.
            out << (i ? "," : "") << "{\"number\":" << cameras[i].number
                << ",\"name\":" << jsonText(request.server.text.decode(cameras[i].name)) << "}";
        }
        out << "]}\n";
        return kSuccess;
    }
    for (const auto& camera : cameras) {
        out << "camera " << camera.number << ": " << request.server.text.decode(camera.name) << "\n";
    }
    return kSuccess;
}

// Makes the requested camera the current one; kSuccess when it is.
int chooseCamera(const PlaybackRequest& request, PlaybackSession& session, std::ostream& err) {
    // An unlisted number is reported before selectCamera is tried.
    const auto cameras = session.cameras();
    const bool listed = std::any_of(cameras.begin(), cameras.end(), [&](const auto& camera) {
        return camera.number == request.camera;
    });
    if (!listed) {
        err << "camera " << request.camera << " is not in the camera list\n";
        return kOperationFailed;
    }
    if (!session.selectCamera(request.camera)) {
        // ": Disconnected" is added only when the session has ended, to tell a drop from a
        // refusal.
        err << "the recording days of camera " << request.camera << " could not be read from "
            << request.server.server() << (session.ended() ? ": Disconnected" : "") << "\n";
        return kOperationFailed;
    }
    return kSuccess;
}

int listDays(const PlaybackRequest& request, PlaybackSession& session, std::ostream& out,
             std::ostream& err) {
    if (const int status = chooseCamera(request, session, err); status != kSuccess) return status;
    // The days come through the day tree and are written YYYYMMDD, the same form --day takes.
    const auto days = playback::buildDayTree(session.recordingDays()).days();
    std::vector<std::string> texts;
    for (const auto& day : days) texts.push_back(day.year + day.month + day.day);
    if (request.json) {
        out << "{\"camera\":" << request.camera << ",\"days\":" << jsonList(texts) << "}\n";
        return kSuccess;
    }
    for (const auto& text : texts) out << text << "\n";
    return kSuccess;
}

int listFiles(const PlaybackRequest& request, PlaybackSession& session, std::ostream& out,
              std::ostream& err) {
    if (const int status = chooseCamera(request, session, err); status != kSuccess) return status;
    // nullopt when the day's recordings could not be read; an empty list is a day with no
    // recordings.
    const auto rows = session.chooseDay(*request.day);
    const std::string dayText = request.day->year + request.day->month + request.day->day;
    if (!rows) {
        err << "the recordings of " << dayText << " could not be read from " << request.server.server()
            << (session.ended() ? ": Disconnected" : "") << "\n";
        return kOperationFailed;
    }
    if (request.json) {
        out << "{\"camera\":" << request.camera << ",\"day\":\"" << dayText << "\",\"files\":[";
        for (std::size_t i = 0; i < rows->size(); ++i) {
            // Row texts go out as JSON strings, or through terminalText for a terminal.
            out << (i ? "," : "") << "{\"text\":" << jsonText((*rows)[i].text)
                << ",\"daylight\":" << ((*rows)[i].daylight ? "true" : "false") << "}";
        }
        out << "]}\n";
        return kSuccess;
    }
    for (const auto& row : *rows) out << terminalText(row.text) << "\n";
    return kSuccess;
}

}  // namespace

// The pictures of one recording, as the picture thread decodes them, into
// the video file: those between --from and --to, timed by their place in
// the file.
class Exporter : public playback::PlaybackObserver {
public:
    // Keeps a reference to the request, which must outlive the Exporter.
    explicit Exporter(const PlaybackRequest& request)
        : request_(request), file_(request.out, request.codec) {}

    // Once the file is open: its times, and the frames to keep.
    void begin(const playback::FileInformation& file) {
        {
            // The file's information and begun_ change under the lock; the notify follows once the
            // lock is released.
            std::lock_guard lock(mutex_);
            fileInformation_ = file;
            begun_ = true;
        }
        fileKnown_.notify_all();
    }
    // Pictures can be decoded before play() has returned and begin() has
    // given the file's times: the picture thread waits for them (bounded),
    // since a picture timed without them would be stamped wrongly.
    void pictureDecoded(const std::uint8_t* pixels, int width, int height, int frame,
                        const std::optional<platform::DateTime>& /*recordedAt*/) override {
        std::unique_lock lock(mutex_);
        // Waits at most one reply timeout; when begin() has not come by then, the picture is
        // dropped.
        fileKnown_.wait_for(lock, platform::replyTimeout(), [&] { return begun_; });
        // Once done_ or a file error is set, every later picture is ignored.
        if (!begun_ || done_ || file_.failed()) return;
        const auto time = playback::timeAtFrame(fileInformation_, frame);
        // The picture's second of the day, e.g. 10:05:30 gives 36330; a frame with no known time
        // counts as second 0.
        const int second = time ? (time->hour * 60 + time->minute) * 60 + time->second : 0;
        if (request_.from && second < *request_.from) return;
        // The first picture after --to sets done_, which also ends exportRecording's loop.
        if (request_.to && second > *request_.to) {
            done_ = true;
            return;
        }
        // After a reconnection the file is played again from a key frame at
        // or before the next picture: what was written already is skipped.
        if (request_.reconnect && lastFrame_ && frame <= *lastFrame_) return;
        // File times count 100 ns; the server's times are whole milliseconds.
        const std::int64_t stamp = time ? time->toFileTime().value_or(0) : 0;
        // Pictures are taken as 3 bytes a pixel with no padding between rows.
        if (file_.add(pixels, static_cast<std::size_t>(width) * 3, width, height,
                      stamp / platform::DateTime::kStepsPerMs)) {  // a picture of another size is left out
            // Only a picture actually written moves lastFrame_, so a reconnection resumes after
            // it.
            lastFrame_ = frame;
        }
    }
    // The file's index of the last picture written, if any.
    std::optional<int> lastFrame() const {
        std::lock_guard lock(mutex_);
        return lastFrame_;
    }
    bool done() const {
        std::lock_guard lock(mutex_);
        // A file error also counts as done, so the pacing loop stops.
        return done_ || file_.failed();
    }
    int frames() const {
        std::lock_guard lock(mutex_);
        return file_.framesWritten();
    }
    // Once the session is closed: the file finished, or nothing left behind.
    int finish(const std::string& why, std::ostream& out, std::ostream& err) {
        std::lock_guard lock(mutex_);
        // The file is complete exactly when there is no reason against it.
        return finishAndReport(file_, why.empty(), "export", why, out, err);
    }

private:
    const PlaybackRequest& request_;
    mutable std::mutex mutex_;
    std::condition_variable fileKnown_;
    bool begun_ = false;
    playback::FileInformation fileInformation_;
    exports::PictureFile file_;
    bool done_ = false;
    // The frame index of the last picture written, used to skip repeats after a reconnection and
    // to choose where to resume.
    std::optional<int> lastFrame_;
};

// The frame where a time of day falls in the file, for the first seek.
std::optional<int> frameAt(const playback::FileInformation& file, int secondOfDay) {
    // Places the time linearly between the file's first and last times: with 10:00:00 to 10:10:00
    // over 6000 frames, 10:05:00 gives 300 s * 6000 / 600 s = frame 3000.
    const auto first = file.firstTime.toFileTime();
    const auto last = file.lastTime.toFileTime();
    if (!first || !last || *last <= *first || file.frameCount == 0) return std::nullopt;
    // The target keeps the first time's date, so only the time of day is replaced.
    platform::DateTime target = file.firstTime;
    target.hour = static_cast<std::uint16_t>(secondOfDay / 3600);
    target.minute = static_cast<std::uint16_t>(secondOfDay / 60 % 60);
    target.second = static_cast<std::uint16_t>(secondOfDay % 60);
    target.millisecond = 0;
    const auto at = target.toFileTime();
    // A time at or before the file's start gives nullopt, and callers then do not seek.
    if (!at || *at <= *first) return std::nullopt;
    const std::int64_t frame = (*at - *first) * file.frameCount / (*last - *first);
    // Clamped so a time past the file's end gives frameCount.
    return static_cast<int>(std::min<std::int64_t>(frame, file.frameCount));
}

// Makes a playback session for the request.
using SessionMaker = std::function<std::unique_ptr<PlaybackSession>()>;

// Camera, day, recording, played and sought to the picture after the last
// one written: where an export was when its connection dropped.
bool resumeExport(const PlaybackRequest& request, PlaybackSession& session, Exporter& exporter,
                  std::ostream& err) {
    // Repeats the steps of exportRecording on the fresh session: camera, day, the row whose text
    // starts with --time, file and play.
    if (chooseCamera(request, session, err) != kSuccess) return false;
    const auto rows = session.chooseDay(*request.day);
    if (!rows) return false;
    const auto row = std::find_if(rows->begin(), rows->end(), [&](const auto& candidate) {
        return candidate.text.compare(0, request.time.size(), request.time) == 0;
    });
    if (row == rows->end() || !session.chooseFile(*row) ||
        session.play() != playback::PlayResult::Started) {
        return false;
    }
    std::optional<int> frame;
    // After a written picture, resume at the next frame; with none written, seek to --from as the
    // first run did; with neither, play from the start.
    if (const auto last = exporter.lastFrame()) {
        frame = *last + 1;
    } else if (request.from) {
        frame = frameAt(session.fileInformation(), *request.from);
    }
    // True without a seek; otherwise the seek must report Restarted.
    return !frame || session.seek(*frame) == playback::SeekResult::Restarted;
}

// Ends the dropped session and makes fresh ones, by the back-off, until one
// is back where the export was; false, with `why`, when the tries stop.
bool reconnectExport(const PlaybackRequest& request, std::unique_ptr<PlaybackSession>& session,
                     const SessionMaker& make, Exporter& exporter, std::string& why,
                     std::ostream& err) {
    // The back-off, limits and callbacks for reconnectPlayback, which replaces `session` with a
    // fresh one that resumeExport has brought back.
    playback::PlaybackReconnection how;
    how.make = make;
    how.resume = [&](PlaybackSession& fresh) { return resumeExport(request, fresh, exporter, err); };
    // The limit applies to each drop, not to the export as a whole.
    how.giveUpAfter = std::chrono::seconds(request.reconnectForSeconds);
    how.cancelled = [] { return interrupted(); };
    // Each wait's connection state is reported on err while the tries go on.
    how.waiting = [&err](const platform::ConnectionState& state) {
        err << platform::describe(state) << "\n";
    };
    how.openingFailure = [&request](int status) { return openingFailure(status, request); };
    if (!playback::reconnectPlayback(session, how, why)) return false;
    err << "reconnected\n";
    return true;
}

// Plays the chosen recording as fast as the server answers, keeping every
// picture, until its end, --to, a broken connection or Ctrl-C. With
// --reconnect a broken connection is made again and the export goes on.
int exportRecording(const PlaybackRequest& request, std::unique_ptr<PlaybackSession>& current,
                    const SessionMaker& make, Exporter& exporter, bool showProgress,
                    std::ostream& out, std::ostream& err) {
    // Used only before the loop; the loop goes through `current`, since a reconnection replaces
    // the session it points to.
    PlaybackSession& session = *current;
    if (const int status = chooseCamera(request, session, err); status != kSuccess) return status;
    const auto rows = session.chooseDay(*request.day);
    const std::string dayText = request.day->year + request.day->month + request.day->day;
    if (!rows) {
        err << "the recordings of " << dayText << " could not be read from "
            << request.server.server() << "\n";
        return kOperationFailed;
    }
    const auto row = std::find_if(rows->begin(), rows->end(), [&](const auto& candidate) {
        return candidate.text.compare(0, request.time.size(), request.time) == 0;
    });
    // The row matches when its text begins with --time as written, e.g. "10:15:00".
    if (row == rows->end()) {
        err << "camera " << request.camera << " has no recording at " << request.time << " on "
            << dayText << "\n";
        return kOperationFailed;
    }
    if (!session.chooseFile(*row) || session.play() != playback::PlayResult::Started) {
        err << "the recording at " << request.time << " could not be opened\n";
        // The session is closed before finishing so no picture reaches the exporter while the file
        // is abandoned.
        session.close();
        return exporter.finish("the server did not open the file", out, err);
    }
    // Wakes the picture thread, which may already be waiting with decoded pictures.
    exporter.begin(session.fileInformation());
    if (request.from) {
        if (const auto frame = frameAt(session.fileInformation(), *request.from)) {
            (void)session.seek(*frame);
        }
    }
    // The frame after --to: the export ends there even when pictures do not
    // decode (and so never tell their time).
    int endFrame = session.totalFrames();
    if (request.to) {
        // frameAt(--to + 1) is the first frame of the second after --to; one more frame is
        // allowed, e.g. 4200 gives an end of 4201.
        if (const auto frame = frameAt(session.fileInformation(), *request.to + 1)) {
            endFrame = std::min(endFrame, *frame + 1);
        }
    }
    ProgressBar progress(err, showProgress);
    std::string why;
    int gaps = 0;
    // Loops until the Exporter is done or the session has shown the end frame.
    while (!exporter.done() && current->shownFrames() < endFrame) {
        const bool finished = current->pace() == playback::PaceResult::Finished;
        // Read once: the connection may end between two readings, and an end
        // seen only by the second would not be ridden out.
        const bool ended = current->ended();
        // A drop with --reconnect is ridden out; when the tries stop, `why` already holds the
        // reason and the loop ends.
        if (ended && request.reconnect && !exporter.done()) {
            if (!reconnectExport(request, current, make, exporter, why, err)) break;
            // Counts the reconnections, reported at the end.
            ++gaps;
            continue;
        }
        // A finished playback ends the export with no reason against it.
        if (finished) break;
        if (ended) why = "Disconnected";
        if (interrupted()) why = "interrupted";
        // A drop without --reconnect or an interruption sets `why` and ends the loop.
        if (!why.empty()) break;
        progress.update(current->shownFrames(), current->totalFrames());
        // Polls every millisecond between pacing steps.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loop may end by shown frames or by pace() with the connection gone before the last
    // picture; such an export counts as dropped.
    if (why.empty() && current->ended() && current->shownFrames() < current->totalFrames() &&
        !exporter.done()) {
        why = "Disconnected";
    }
    progress.finish();
    // No picture reaches the exporter once the session's threads are joined.
    current->close();
    // With an empty `why` the file is finished, otherwise nothing is left behind.
    const int status = exporter.finish(why, out, err);
    // Printed even when the export fails.
    if (request.reconnect) out << "reconnections: " << gaps << "\n";
    return status;
}

const char* playbackUsage() { return kUsage; }

int runPlayback(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                bool showProgress) {
    int parseStatus = kSuccess;
    auto request = parseRequest(words, err, parseStatus);
    if (!request) return parseStatus;
    // The evidence form needs no session here; runEvidenceExport makes its own.
    if (request->evidence) {
        EvidenceRequest evidence = *request->evidence;
        evidence.showProgress = showProgress;
        return runEvidenceExport(evidence, out, err);
    }

    Exporter exporter(*request);
    playback::PlaybackSettings settings;
    settings.host = request->server.host;
    settings.port = request->server.port;
    settings.user = request->server.user;
    // The password moves out of the request into the settings.
    settings.password.swap(request->server.password);
    settings.databaseType = request->database;
    // Only the listing commands are paced; an export takes pictures as fast as the server sends
    // them.
    settings.pacedPictures = request->command != "export";
    // With --reconnect the settings are kept for the sessions made after a
    // drop; without, the session alone holds the password.
    const playback::PlaybackSettings kept = request->reconnect ? settings : playback::PlaybackSettings{};
    // Captures `kept` and the Exporter by reference; both live until runPlayback returns, after
    // every session is made.
    const SessionMaker make = [&kept, &exporter] {
        return std::make_unique<PlaybackSession>(kept, exporter);
    };
    auto current = std::make_unique<PlaybackSession>(std::move(settings), exporter);
    PlaybackSession& session = *current;
    const int status = session.openNow();
    if (status != playback::opening::kOpen) {
        err << openingFailure(status, *request) << "\n";
        // A failure of the camera requests is an operation failure; every other opening failure is
        // a connection or input failure.
        return status == playback::opening::kDatabaseFailed ? kOperationFailed
                                                            : kInputOrConnectionFailure;
    }
    if (request->command == "cameras") return listCameras(*request, session, out);
    if (request->command == "days") return listDays(*request, session, out, err);
    if (request->command == "files") return listFiles(*request, session, out, err);
    // The only command left is the single-recording export.
    return exportRecording(*request, current, make, exporter, showProgress, out, err);
}

}  // namespace ambro::cli
