/*
 * Fuzz target that turns one input into a dome description folder and runs every packet builder of
 * a PtzProtocol made from it. The input is read in a fixed order: address byte, speed byte, a byte
 * choosing one of three file names, a model-name chunk, an Info.ini chunk, and the rest as the
 * description file. The builders are then run over every motion, advanced function and preset,
 * including one index past each end of a range. Any packet whose length exceeds its buffer, or
 * whose command lengths fall outside kCommandRoom, is reported through broken().
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/targets/FuzzTargets.h"
#include "ptz/PtzProtocol.h"

namespace ambro::fuzz {

namespace {

namespace fs = std::filesystem;

// A PTZ folder of this process, removed when it ends.
class ScratchFolder {
public:
    // Uses /dev/shm when it exists, so the files live in memory, and the system temp folder
    // otherwise. mkdtemp fills in the XXXXXX inside the string's own buffer. If it fails, path_
    // stays empty and the target skips every input.
    ScratchFolder() {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                           : fs::temp_directory_path();
        std::string pattern = (base / "ambro-fuzz-ptz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    // The error_code overload makes a failed removal at exit silent instead of throwing.
    ~ScratchFolder() {
        std::error_code error;
        if (!path_.empty()) fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void writeFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
    // trunc makes a shorter input replace the whole file left by an earlier run.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

constexpr ptz::DomeMotion kActions[] = {
    ptz::DomeMotion::PanLeft,   ptz::DomeMotion::PanRight, ptz::DomeMotion::TiltUp,
    ptz::DomeMotion::TiltDown,  ptz::DomeMotion::ZoomIn,   ptz::DomeMotion::ZoomOut,
    ptz::DomeMotion::FocusNear, ptz::DomeMotion::FocusFar, ptz::DomeMotion::PanStop,
    ptz::DomeMotion::TiltStop,  ptz::DomeMotion::ZoomStop, ptz::DomeMotion::FocusStop,
    ptz::DomeMotion::Home,      ptz::DomeMotion::AutoFocus,
};
constexpr ptz::DomeAction kDomeActions[] = {
    ptz::DomeAction::PanLeft,  ptz::DomeAction::PanRight, ptz::DomeAction::TiltUp,
    ptz::DomeAction::TiltDown, ptz::DomeAction::ZoomOut,  ptz::DomeAction::ZoomIn,
    ptz::DomeAction::Home,     ptz::DomeAction::AutoMove, ptz::DomeAction::FocusNear,
    ptz::DomeAction::FocusFar, ptz::DomeAction::AutoFocus,
};

// Checks the packet's length against its buffer, then each typed command's length against the
// range 0 to kCommandRoom.
void checkPacket(const ptz::DomePacket& packet) {
    if (packet.length > packet.bytes.size()) broken("packet longer than its buffer");
    for (const auto& typed : ptz::commandsOfPacket(packet)) {
        if (typed.command.length < 0 || typed.command.length > ptz::PtzProtocol::kCommandRoom) {
            broken("command longer than its room");
        }
    }
}

void buildEverything(const ptz::PtzProtocol& protocol) {
    for (const auto action : kActions) {
        if (const auto packet = protocol.packet(action)) checkPacket(*packet);
    }
    // Starts at -1 and ends at count + 1, so out-of-range indices are built too. Names are asked
    // only inside the range.
    for (int i = -1; i <= protocol.advancedFunctionCount() + 1; ++i) {
        if (const auto packet = protocol.advancedFunction(i)) checkPacket(*packet);
        if (i >= 0 && i < protocol.advancedFunctionCount()) (void)protocol.advancedFunctionName(i);
    }
    for (int i = -1; i <= ptz::PtzProtocol::kMaxPresets; ++i) {
        checkPacket(protocol.presetSet(i));
        checkPacket(protocol.presetGo(i));
    }
    for (const auto action : kDomeActions) (void)protocol.commands(action);
    // Runs from 0 to kMaxPresets + 1, so both the lowest number and the one past the last preset
    // are tried.
    for (int n = 0; n <= ptz::PtzProtocol::kMaxPresets + 1; ++n) (void)protocol.goPreset(n);
    (void)protocol.isVisca();
    (void)protocol.isLilin();
}

}  // namespace

int ptzDescription(const std::uint8_t* data, std::size_t size) {
    // Static: one folder per process, reused by every run, so files from earlier inputs are still
    // in it.
    static const ScratchFolder folder;
    if (folder.path().empty()) return 0;
    FuzzInput input(data, size);
    const int address = input.byte();
    // Keeps the speed in 0 to 7; for example, byte 13 gives speed 5.
    const int speed = input.byte() % 8;
    // The dialect files are told apart by their names.
    constexpr const char* kNames[] = {"Fuzz.ini", "Brevantis_VISCA.ini", "Lilin.ini"};
    const char* name = kNames[input.byte() % 3];
    const auto model = input.chunk();
    writeFile(folder.path() / "Info.ini", input.chunk());
    // Compares pointers, which works because name points into kNames. Only the chosen dialect file
    // remains, so a file from an earlier run cannot change which dialect is loaded.
    for (const char* other : kNames) {
        std::error_code error;
        if (other != name) std::filesystem::remove(folder.path() / other, error);
    }
    writeFile(folder.path() / name, input.rest());

    const ptz::PtzProtocol protocol(folder.path().string(), std::string(model.begin(), model.end()),
                                    address, speed);
    buildEverything(protocol);
    return 0;
}

}  // namespace ambro::fuzz
