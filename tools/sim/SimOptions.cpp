/*
 * Turns ambro-sim's command-line words into SimOptions. Each option that takes a value is looked
 * up in a table of setter lambdas, which check the value and write it into the options. Account
 * options go into a side Credentials record instead, and only after every word is read are they
 * turned into the UserTable. The two drop-after fault kinds take a second value and are handled in
 * parse itself before the table is consulted.
 */
#include "tools/sim/SimOptions.h"

#include "tools/sim/CameraCatalogue.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>

namespace ambro::sim {

namespace {

// Accepts the whole text as one decimal int within low..high, both inclusive, and gives none
// otherwise. from_chars skips no whitespace and takes no leading plus, so " 5" and "+5" fail.
// "12a" parses 12 but stops before the end, so it fails too, as does an empty text. "-1" parses
// and then fails only the range check.
std::optional<int> numberIn(const std::string& text, int low, int high) {
    int value = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (problem != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}

// "off" switches a server off; otherwise a port, 0 for any free one.
bool readPort(const std::string& text, std::optional<int>& port) {
    if (text == "off") {
        port.reset();
        return true;
    }
    // "8080" sets 8080 and "0" sets 0, while "65536" or "http" leaves the port as it was and
    // returns false.
    const auto value = numberIn(text, 0, 65535);
    if (value) port = value;
    return value.has_value();
}

// CAMERA:START:LENGTH, camera 1..32, seconds within a ten-minute file.
std::optional<RecordingGap> readGap(const std::string& text) {
    const auto first = text.find(':');
    const auto second = first == std::string::npos ? first : text.find(':', first + 1);
    // Both colons must be found, so "3:10" fails here. When the first colon is missing, the second
    // search is skipped and npos carries over.
    if (second == std::string::npos) return std::nullopt;
    const auto camera = numberIn(text.substr(0, first), 1, SimOptions::kMaxCameras);
    const auto start = numberIn(text.substr(first + 1, second - first - 1), 0, 599);
    const auto length = numberIn(text.substr(second + 1), 1, 599);
    // The gap must end within the file. "3:590:9" sums to 599 and is kept as camera index 2, while
    // "3:590:10" sums to 600 and fails. With a third colon, as in "3:1:2:4", the length text is
    // "2:4", which numberIn rejects.
    if (!camera || !start || !length || *start + *length > 599) return std::nullopt;
    return RecordingGap{*camera - 1, *start, *length};
}

using Setter = std::function<bool(SimOptions&, const std::string&, std::string&)>;

// Account options are gathered while parsing, so --users can be checked against --user and
// --password whatever order they came in.
struct Credentials {
    std::optional<std::string> usersFile;
    std::optional<std::string> user;
    std::optional<std::string> password;
};

// Each setter returns false on a bad value and may write its own message into the error string;
// otherwise parse writes a generic one. The account setters hold a reference to credentials, so
// the map must not outlive it, and parse keeps both as locals of one call.
std::map<std::string, Setter> valueOptions(Credentials& credentials) {
    return {
        {"--live-current", [](SimOptions& o, const std::string& v, std::string&) {
             return readPort(v, o.liveCurrentPort); }},
        {"--live-older", [](SimOptions& o, const std::string& v, std::string&) {
             return readPort(v, o.liveOlderPort); }},
        {"--playback", [](SimOptions& o, const std::string& v, std::string&) {
             return readPort(v, o.playbackPort); }},
        {"--bind", [](SimOptions& o, const std::string& v, std::string&) {
             o.bindAddress = v;
             return !v.empty(); }},
        {"--cameras", [](SimOptions& o, const std::string& v, std::string&) {
             const auto n = numberIn(v, 1, SimOptions::kMaxCameras);
             if (n) o.cameras = *n;
             return n.has_value(); }},
        {"--live-size", [](SimOptions& o, const std::string& v, std::string&) {
             const auto code = numberIn(v, 0, 255);
             // The value must fit a byte and be a code ImageSizeCode::ofCode accepts; on either
             // failure liveSizeCode keeps its old value.
             if (code && ImageSizeCode::ofCode(*code)) o.liveSizeCode = *code;
             return code && ImageSizeCode::ofCode(*code); }},
        {"--days", [](SimOptions& o, const std::string& v, std::string&) {
             const auto n = numberIn(v, 1, 60);
             if (n) o.recordingDays = *n;
             return n.has_value(); }},
        {"--recording-size", [](SimOptions& o, const std::string& v, std::string&) {
             if (v != "cif" && v != "d1") return false;
             o.recordingSize = v == "d1" ? RecordingSize::D1 : RecordingSize::Cif;
             return true; }},
        {"--recording-gap", [](SimOptions& o, const std::string& v, std::string& error) {
             const auto gap = readGap(v);
             if (!gap) return false;
             // A file has one gap: a second for the camera would silently
             // replace the first.
             const bool again = std::any_of(o.recordingGaps.begin(), o.recordingGaps.end(),
                                            [&](const auto& had) { return had.camera == gap->camera; });
             if (again) {
                 error = "--recording-gap: camera " + std::to_string(gap->camera + 1) + " has a gap already";
                 return false;
             }
             o.recordingGaps.push_back(*gap);
             return true; }},
        {"--fault", [](SimOptions& o, const std::string& v, std::string& error) {
             // parse handles drop-after and drop-control-after before this setter is reached,
             // because those two kinds need a seconds value.
             const auto kind = FaultPlan::kindOf(v);
             if (kind) o.faults.add(*kind);
             else error = "unknown fault kind " + v;
             return kind.has_value(); }},
        {"--port-file", [](SimOptions& o, const std::string& v, std::string&) {
             o.portFile = v;
             return !v.empty(); }},
        {"--users", [&credentials](SimOptions&, const std::string& v, std::string&) {
             credentials.usersFile = v;
             return true; }},
        {"--user", [&credentials](SimOptions&, const std::string& v, std::string&) {
             credentials.user = v;
             return !v.empty(); }},
        {"--password", [&credentials](SimOptions&, const std::string& v, std::string&) {
             credentials.password = v;
             return true; }},
    };
}

// A users file excludes --user and --password, and a file that UserTable::fromFile cannot load
// fails with the error it set. Without a file, one account is made, and a missing user or password
// falls back to the same default as the SimOptions field. So "--user ops" alone keeps the default
// password.
bool applyCredentials(const Credentials& credentials, SimOptions& options, std::string& error) {
    if (credentials.usersFile) {
        if (credentials.user || credentials.password) {
            error = "--users cannot be combined with --user or --password";
            return false;
        }
        auto table = UserTable::fromFile(*credentials.usersFile, error);
        if (!table) return false;
        options.users = std::move(*table);
        return true;
    }
    options.users = UserTable(credentials.user.value_or("admin"),
                              credentials.password.value_or("1234"));
    return true;
}

}  // namespace

// A value-taking option consumes the next word even if it starts with "--", so "--bind --verbose"
// binds to "--verbose". --help and --verbose only set a field and parsing goes on, so "--help
// --nope" still fails on the unknown word. A repeated option overwrites its earlier value, except
// recording gaps and faults, which accumulate. Accounts are applied last.
std::optional<SimOptions> SimOptions::parse(const std::vector<std::string>& words,
                                            std::string& error) {
    SimOptions options;
    Credentials credentials;
    const auto setters = valueOptions(credentials);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help" || word == "-h") {
            options.help = true;
            continue;
        }
        if (word == "--verbose") {
            options.verbose = true;
            continue;
        }
        const auto setter = setters.find(word);
        if (setter == setters.end()) {
            error = "unknown option " + word;
            return std::nullopt;
        }
        if (i + 1 == words.size()) {
            error = word + " needs a value";
            return std::nullopt;
        }
        const std::string& value = words[++i];
        // "--fault drop-after 30" sets a 30-second drop and skips both the kind and the number. A
        // missing or non-numeric third word fails. The control-only flag is true just for
        // drop-control-after.
        if (word == "--fault" && (value == "drop-after" || value == "drop-control-after")) {
            const auto seconds = i + 1 < words.size() ? numberIn(words[i + 1], 1, 86400) : std::nullopt;
            if (!seconds) {
                error = "--fault " + value + " needs SECONDS, 1 to 86400";
                return std::nullopt;
            }
            options.faults.setDropAfter(std::chrono::seconds(*seconds), value == "drop-control-after");
            ++i;
            continue;
        }
        if (!setter->second(options, value, error)) {
            // A setter that wrote no message of its own gets the generic one, e.g. "bad value for
            // --days: 90".
            if (error.empty()) error = "bad value for " + word + ": " + value;
            return std::nullopt;
        }
    }
    if (!applyCredentials(credentials, options, error)) return std::nullopt;
    return options;
}

std::string SimOptions::usage() {
    std::string faults;
    // Fault names are joined with ", " in FaultPlan::allNames() order, so the help text follows
    // that list.
    for (const auto& name : FaultPlan::allNames()) faults += (faults.empty() ? "" : ", ") + name;
    return "usage: ambro-sim [options]\n"
           "  --live-current PORT   current-generation live server (default 17860)\n"
           "  --live-older PORT     older-generation live server (default 17870)\n"
           "  --playback PORT       playback server (default 17880)\n"
           "                        PORT 0 takes any free port, \"off\" leaves the server out\n"
           "  --bind ADDRESS        address to listen on (default 127.0.0.1)\n"
           "  --users FILE          accounts, one user:password per line\n"
           "  --user U --password W the only account (default admin / 1234)\n"
           "  --cameras N           number of cameras, 1 to 32 (default 8)\n"
           "  --live-size CODE      current-generation picture size code: 2 (160x120),\n"
           "                        4 (320x240), 21 (176x144), 22 (176x112), 23 (352x240),\n"
           "                        24 (352x288, default)\n"
           "  --days N              recorded days per camera (default 3)\n"
           "  --recording-size cif|d1  picture size of recorded files (default cif)\n"
           "  --recording-gap N:START:LENGTH  camera N's files lack the pictures from\n"
           "                        START seconds after each file's start for LENGTH\n"
           "                        seconds (once a camera, repeatable for others)\n"
           "  --fault KIND          misbehave on purpose; repeatable. KIND is one of\n"
           "                        " + faults + "\n"
           "                        drop-after SECONDS closes every connection of a\n"
           "                        session that long after it began; the next session\n"
           "                        is served the same way\n"
           "                        drop-control-after SECONDS closes only the\n"
           "                        connections that carry requests (the command\n"
           "                        connection, the older control ports); pictures go on\n"
           "  --port-file FILE      write the ports as JSON once the servers listen\n"
           "  --verbose             log protocol detail on standard error\n";
}

}  // namespace ambro::sim
