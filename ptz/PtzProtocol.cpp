/*
 * Loads one dome's PTZ protocol. Info.ini maps the model name to a description file, whose
 * sections give capability flags, address codes, speed codes, checksum rules, preset codes and the
 * byte tokens of each command. load() reads the plain values first, because resolve() turns every
 * token into its final byte at load time. It uses the address number and speed level fixed in the
 * constructor and computes "Sum" bytes from the checksum settings. The accessors pack the ready
 * commands into DomePackets of [type][length][bytes] entries, and commands() and goPreset() split
 * those packets back into typed commands with commandsOfPacket.
 */
#include "ptz/PtzProtocol.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>

#include "ptz/IniFile.h"
#include "ptz/PtzBytes.h"

namespace ambro::ptz {

namespace {

// Position in this array is the capability index, in the order of the Capability enumeration.
// readCapabilities stores the value of the key matching entry c in capabilities_[c], and
// MotionSection::capability uses the same indices: 13 pan, 12 tilt, 0 zoom, 1 focus, 3 auto focus,
// 2 home.
constexpr const char* kCapabilityNames[] = {
    "ZOOM", "FOCUS", "HOME", "AUTO FOCUS", "AUX", "POSITION", "OSD", "PT SPEED",
    "AUTO SPEED", "ZOOM SPEEDD", "PRESET", "AUTO", "TILT", "PAN", "MOVE_CON_CMD",
};

// Type bases for preset entries: a preset's type byte is the base plus its 0-based index, wrapped
// to 8 bits, so Set of preset 0 travels as 31 and Go of preset 2 as 49.
constexpr int kPresetSetType = 31;
constexpr int kPresetGoType = 47;
// Advanced function names longer than this are cut to their first 15 characters.
constexpr std::size_t kMaxFunctionName = 15;
// An address string longer than 4 characters is stored as an empty string rather than cut.
constexpr std::size_t kMaxAddressString = 4;

// Ties a section header of the description file to the motion it fills, the capability flag that
// must be exactly 1 for it to be read, and the type byte its packet entries carry.
struct MotionSection {
    const char* name;
    DomeMotion action;
    int capability;  // index into the capability flags
    DomeCommandType type;
};

// In loading order; the advanced functions come between home and the stops.
constexpr MotionSection kStartSections[] = {
    {"[Pan Right Start]", DomeMotion::PanRight, 13, DomeCommandType::PanRight},
    {"[Pan Left Start]", DomeMotion::PanLeft, 13, DomeCommandType::PanLeft},
    {"[Tilt Up Start]", DomeMotion::TiltUp, 12, DomeCommandType::TiltUp},
    {"[Tilt Down Start]", DomeMotion::TiltDown, 12, DomeCommandType::TiltDown},
    {"[Zoom In Start]", DomeMotion::ZoomIn, 0, DomeCommandType::ZoomIn},
    {"[Zoom Out Start]", DomeMotion::ZoomOut, 0, DomeCommandType::ZoomOut},
    {"[Focus Near Start]", DomeMotion::FocusNear, 1, DomeCommandType::FocusNear},
    {"[Focus Far Start]", DomeMotion::FocusFar, 1, DomeCommandType::FocusFar},
    {"[Auto Focus]", DomeMotion::AutoFocus, 3, DomeCommandType::AutoFocus},
    {"[Home]", DomeMotion::Home, 2, DomeCommandType::Home},
};
// Pan and tilt stops both travel as PanTiltStop; they differ only in the section and capability
// they come from.
constexpr MotionSection kStopSections[] = {
    {"[Pan Stop]", DomeMotion::PanStop, 13, DomeCommandType::PanTiltStop},
    {"[Tilt Stop]", DomeMotion::TiltStop, 12, DomeCommandType::PanTiltStop},
    {"[Zoom Stop]", DomeMotion::ZoomStop, 0, DomeCommandType::ZoomStop},
    {"[Focus Stop]", DomeMotion::FocusStop, 1, DomeCommandType::FocusStop},
};

// Finds a motion's table row by linear search. Every DomeMotion enumerator has a row in one of the
// two tables, so the final return of the first row only serves values outside the enumeration.
const MotionSection& sectionOf(DomeMotion action) {
    for (const auto& section : kStartSections) {
        if (section.action == action) return section;
    }
    for (const auto& section : kStopSections) {
        if (section.action == action) return section;
    }
    return kStartSections[0];
}

// Fills a printf-style format with one number, e.g. ("ADDR VALUE %d", 3) gives "ADDR VALUE 3";
// snprintf cuts any text beyond 63 characters.
std::string numbered(const char* format, int n) {
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// Opens a file of the PTZ folder; a name whose letter case differs from the
// file's is found too, as it would be on the system the files come from.
// A description file is a plain name in the folder: a name that would
// reach elsewhere (a path, "..") is not looked for.
std::optional<IniFile> openInFolder(const std::string& folder, const std::string& name) {
    // Empty names, names containing '/', "." and ".." are turned away before any file access.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return std::nullopt;
    }
    // The exact name is tried first. Only if that open fails is the folder scanned for an entry
    // matching as sameKey matches keys, and the first such entry is opened.
    if (auto file = IniFile::open(folder + "/" + name)) return file;
    // With the error_code overload, an unreadable folder yields no entries instead of throwing, so
    // the lookup ends in nullopt.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (IniFile::sameKey(entry.path().filename().string(), name)) {
            return IniFile::open(entry.path().string());
        }
    }
    return std::nullopt;
}

// The description file named for a dome model in "Info.ini".
std::optional<std::string> descriptionFileFor(const std::string& folder,
                                              const std::string& model) {
    // Makes two passes over Info.ini. The first takes the first pair whose key starts with 'D' and
    // whose value matches the model; the key's third word is the short name, or its fourth when
    // the third is "Short", so "D 1 Short AB" and "D 1 AB" both give "AB". Only that first match
    // counts, even if its key has too few words. The second pass finds "Ini Name AB" and appends
    // ".ini" to its value.
    const auto info = openInFolder(folder, "Info.ini");
    if (!info) return std::nullopt;
    std::optional<std::string> shortName;
    for (const IniLine& line : info->lines()) {
        if (!line.hasPair || line.key.empty() || line.key[0] != 'D' ||
            !IniFile::sameKey(line.value, model)) {
            continue;
        }
        std::istringstream words(line.key);
        std::vector<std::string> parts;
        for (std::string word; words >> word;) parts.push_back(word);
        if (parts.size() > 2) {
            const bool marked = IniFile::sameKey(parts[2], "Short");
            if (!marked) shortName = parts[2];
            if (marked && parts.size() > 3) shortName = parts[3];
        }
        break;
    }
    if (!shortName) return std::nullopt;
    for (const IniLine& line : info->lines()) {
        if (line.hasPair && IniFile::sameKey(line.key, "Ini Name " + *shortName)) {
            return line.value + ".ini";
        }
    }
    return std::nullopt;
}

// Through the cast, a parsed value above 255 keeps only its low 8 bits.
std::uint8_t byteOf(const std::string& hexadecimal) {
    return static_cast<std::uint8_t>(hexadecimalValue(hexadecimal));
}

struct DomePlan {
    DomeMotion start;
    std::optional<DomeMotion> stop;
};

// Maps a button action to its start motion and, for continuous moves, the motion that stops it;
// Home and auto focus have no stop. commands() handles AutoMove before it reaches here, so the
// Home result after the switch is only a fallback.
DomePlan planOf(DomeAction action) {
    switch (action) {
        case DomeAction::PanLeft: return {DomeMotion::PanLeft, DomeMotion::PanStop};
        case DomeAction::PanRight: return {DomeMotion::PanRight, DomeMotion::PanStop};
        case DomeAction::TiltUp: return {DomeMotion::TiltUp, DomeMotion::TiltStop};
        case DomeAction::TiltDown: return {DomeMotion::TiltDown, DomeMotion::TiltStop};
        case DomeAction::ZoomOut: return {DomeMotion::ZoomOut, DomeMotion::ZoomStop};
        case DomeAction::ZoomIn: return {DomeMotion::ZoomIn, DomeMotion::ZoomStop};
        case DomeAction::FocusNear: return {DomeMotion::FocusNear, DomeMotion::FocusStop};
        case DomeAction::FocusFar: return {DomeMotion::FocusFar, DomeMotion::FocusStop};
        case DomeAction::Home: return {DomeMotion::Home, std::nullopt};
        case DomeAction::AutoFocus: return {DomeMotion::AutoFocus, std::nullopt};
        case DomeAction::AutoMove: break;  // an advanced function, not a section
    }
    return {DomeMotion::Home, std::nullopt};
}

// Where the dialect's recall command carries the preset number, counted from
// the start of the packet with the entry header.
constexpr std::size_t kDialectHighNibble = 7;
// These index the whole packet, so the first entry's two header bytes come first: they address the
// first command's 0-based bytes 5 and 6.
constexpr std::size_t kDialectLowNibble = 8;

}  // namespace

// Wraps to 8 bits: index 230 gives (31 + 230) & 0xFF = 5.
DomeCommandType presetSetType(int index) {
    return static_cast<DomeCommandType>((kPresetSetType + index) & 0xFF);
}

// Go of index 0 is 47; index 210 wraps to (47 + 210) & 0xFF = 1.
DomeCommandType presetGoType(int index) {
    return static_cast<DomeCommandType>((kPresetGoType + index) & 0xFF);
}

// Walks the entries from the start of the packet. Reading stops at the first entry whose length
// byte exceeds 20, or whose bytes would run past the packet's length, and every entry after it is
// dropped too. Example: length 7 with bytes 11 3 a b c 12 5 gives one command of type 11 with
// three bytes; the second entry claims 5 bytes, but none follow its header.
std::vector<TypedDomeCommand> commandsOfPacket(const DomePacket& packet) {
    std::vector<TypedDomeCommand> commands;
    // Capping at the array size keeps a length field that is too large from reading past the 256
    // bytes.
    const std::size_t length = std::min(packet.length, packet.bytes.size());
    std::size_t position = 0;
    while (position + 2 <= length) {
        const std::size_t count = packet.bytes[position + 1];
        if (count > PtzProtocol::kCommandRoom || position + 2 + count > length) break;
        TypedDomeCommand typed;
        typed.type = static_cast<DomeCommandType>(packet.bytes[position]);
        typed.command.length = static_cast<int>(count);
        std::copy_n(packet.bytes.begin() + static_cast<long>(position + 2), count,
                    typed.command.bytes.begin());
        commands.push_back(typed);
        position += 2 + count;
    }
    return commands;
}

// Clamps the speed level to 0..5. failed_ stays true unless Info.ini names a description file that
// opens. Once it opens, the object counts as loaded, and sections the file lacks are left empty.
// The stored name is cut to 127 characters, and isVisca() and isLilin() compare against it.
PtzProtocol::PtzProtocol(const std::string& directory, const std::string& modelName,
                         int addressNumber, int speedLevel)
    : addressNumber_(addressNumber), speedLevel_(std::clamp(speedLevel, 0, kMaxSpeedLevels)) {
    const auto name = descriptionFileFor(directory, modelName);
    if (!name) return;
    const auto file = openInFolder(directory, *name);
    if (!file) return;
    fileName_ = name->substr(0, 127);
    failed_ = false;
    load(*file);
}

PtzProtocol::~PtzProtocol() = default;

bool PtzProtocol::isVisca() const { return IniFile::sameKey(fileName_, "Brevantis_VISCA.ini"); }

bool PtzProtocol::isLilin() const { return IniFile::sameKey(fileName_, "Lilin.ini"); }

// Order matters. Capabilities gate the preset, motion and advanced reads. Addresses, speeds,
// checksum settings and preset codes must be in place before any command section, since resolve()
// writes them into the command bytes as it reads. A step whose section is missing or incomplete
// keeps what it read so far, and the next step runs anyway.
void PtzProtocol::load(const IniFile& file) {
    readCapabilities(file);
    readAddresses(file);
    readPanTiltSpeeds(file);
    readBaudRates(file);
    readChecksum(file);
    readZoomSpeeds(file);
    // Preset codes come first because readPresetSection copies each preset's code into its
    // commands.
    if (capability(kPreset)) {
        readPresetCodes(file);
        presetSet_ = readPresetSection(file, "[Preset Set]");
        presetGo_ = readPresetSection(file, "[Preset Go]");
    }
    for (const auto& section : kStartSections) {
        // Only a flag of exactly 1 enables a section; 0, 2 or a missing key leave the motion's
        // section empty.
        if (capabilities_[section.capability] == 1) {
            motion_[static_cast<int>(section.action)] = readMotionSection(file, section.name);
        }
    }
    if (capability(kAuto)) readAdvancedFunctions(file);
    for (const auto& section : kStopSections) {
        if (capabilities_[section.capability] == 1) {
            motion_[static_cast<int>(section.action)] = readMotionSection(file, section.name);
        }
    }
}

// Reads pair lines from the section's first entry up to the first line without a pair, which ends
// the section. Each key is compared with every capability name; unknown keys are ignored, and a
// repeated name keeps its last value.
void PtzProtocol::readCapabilities(const IniFile& file) {
    const auto start = file.findSection("[IS SUPPLE]");
    if (!start) return;
    for (std::size_t i = *start; i < file.lines().size() && file.lines()[i].hasPair; ++i) {
        const IniLine& line = file.lines()[i];
        for (int c = 0; c < kCapabilityCount; ++c) {
            if (IniFile::sameKey(line.key, kCapabilityNames[c])) {
                capabilities_[c] = static_cast<int>(decimalValue(line.value));
            }
        }
    }
}

// The section's first line must be the "No" pair holding the count, clamped to 0..255. Address n
// needs both "ADDR VALUE n", a hexadecimal code, and "ADDR STRING n"; the first missing pair ends
// reading and keeps the earlier addresses. addressCodes_[n - 1] holds the code of address number
// n, as addressCode() expects.
bool PtzProtocol::readAddresses(const IniFile& file) {
    const auto start = file.findSection("[ADDR]");
    if (!start || *start >= file.lines().size()) return false;
    const IniLine& first = file.lines()[*start];
    if (!first.hasPair || !IniFile::sameKey(first.key, "No")) return false;
    const int count = std::clamp(static_cast<int>(decimalValue(first.value)), 0, kMaxAddresses);
    for (int n = 1; n <= count; ++n) {
        const auto code = file.findKey(*start, numbered("ADDR VALUE %d", n));
        const auto text = file.findKey(*start, numbered("ADDR STRING %d", n));
        if (!code || !text) return false;
        addressCodes_.push_back(byteOf(*code));
        addressStrings_.push_back(text->size() <= kMaxAddressString ? *text : std::string());
    }
    return true;
}

// "Cmd Byte No" must be present and not 0 for any level to be read. The level count is clamped to
// 0..5 to fit the five-entry arrays, and levels the file does not give keep code 0. Each level
// needs pan, tilt and stop-time keys; a missing one ends reading and keeps the earlier levels.
bool PtzProtocol::readPanTiltSpeeds(const IniFile& file) {
    const auto start = file.findSection("[PT SPEED]");
    if (!start) return false;
    const auto levels = file.findKey(*start, "Speed No");
    const auto bytes = file.findKey(*start, "Cmd Byte No");
    if (!levels || !bytes || decimalValue(*bytes) == 0) return false;
    const int count = std::clamp(static_cast<int>(decimalValue(*levels)), 0, kMaxSpeedLevels);
    for (int n = 1; n <= count; ++n) {
        const auto pan = file.findKey(*start, numbered("PAN SPEED LOW %d CMD 1", n));
        const auto tilt = file.findKey(*start, numbered("TILT SPEED LOW %d CMD 1", n));
        const auto stop = file.findKey(*start, numbered("STOP TIME %d", n));
        if (!pan || !tilt || !stop) return false;
        panSpeeds_[n - 1] = byteOf(*pan);
        tiltSpeeds_[n - 1] = byteOf(*tilt);
        panTiltStopTimes_[n - 1] = static_cast<int>(decimalValue(*stop));
    }
    return true;
}

// Uses the same scheme as the pan/tilt speeds, without the "Cmd Byte No" requirement: up to five
// levels, each with a hexadecimal zoom code and a decimal stop time.
bool PtzProtocol::readZoomSpeeds(const IniFile& file) {
    const auto start = file.findSection("[ZOOM SPEED]");
    if (!start) return false;
    const auto levels = file.findKey(*start, "Speed No");
    if (!levels) return false;
    const int count = std::clamp(static_cast<int>(decimalValue(*levels)), 0, kMaxSpeedLevels);
    for (int n = 1; n <= count; ++n) {
        const auto zoom = file.findKey(*start, numbered("ZOOM SPEED LOW %d CMD 1", n));
        const auto stop = file.findKey(*start, numbered("STOP TIME %d", n));
        if (!zoom || !stop) return false;
        zoomSpeeds_[n - 1] = byteOf(*zoom);
        zoomStopTimes_[n - 1] = static_cast<int>(decimalValue(*stop));
    }
    return true;
}

// The count is not capped; rates are appended in order until the first missing "BAUD n".
bool PtzProtocol::readBaudRates(const IniFile& file) {
    const auto start = file.findSection("[BAUD RATE]");
    if (!start) return false;
    const auto count = file.findKey(*start, "No");
    if (!count) return false;
    for (long n = 1; n <= decimalValue(*count); ++n) {
        const auto rate = file.findKey(*start, numbered("BAUD %d", static_cast<int>(n)));
        if (!rate) return false;
        baudRates_.push_back(static_cast<int>(decimalValue(*rate)));
    }
    return true;
}

// First and Subtract only ever pick positions within a command, so values
// beyond its room are kept just beyond it: they select the same bytes, and
// the position arithmetic cannot overflow.
void PtzProtocol::readChecksum(const IniFile& file) {
    const auto start = file.findSection("[CHECKSUM]");
    if (!start) return;
    // The cap is 21. A First of 1000 becomes 21, which still gives an empty run, and a Subtract of
    // -1000 becomes -21, which still pushes every run's end to the last byte.
    constexpr long kBeyondRoom = kCommandRoom + 1;
    for (std::size_t i = *start; i < file.lines().size() && file.lines()[i].hasPair; ++i) {
        const IniLine& line = file.lines()[i];
        const long value = decimalValue(line.value);
        const int position = static_cast<int>(std::clamp(value, -kBeyondRoom, kBeyondRoom));
        if (IniFile::sameKey(line.key, "Sel")) {
            // The kind is narrowed to int range before the cast; a kind of 0 means resolve()
            // computes no sums.
            checksumKind_ = static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
        }
        if (IniFile::sameKey(line.key, "First")) checksumFirst_ = position;
        if (IniFile::sameKey(line.key, "Subtract")) checksumSubtract_ = position;
    }
}

// Clamps the preset count to 0..256. presetCount_ rises with each code read, so a file missing
// "PRESET 4" ends with three presets even if "No" says more.
bool PtzProtocol::readPresetCodes(const IniFile& file) {
    const auto start = file.findSection("[PRESET]");
    if (!start) return false;
    const auto count = file.findKey(*start, "No");
    if (!count) return false;
    const int presets = std::clamp(static_cast<int>(decimalValue(*count)), 0, kMaxPresets);
    for (int n = 1; n <= presets; ++n) {
        const auto code = file.findKey(*start, numbered("PRESET %d", n));
        if (!code) return false;
        presetCodes_[n - 1] = byteOf(*code);
        presetCount_ = n;
    }
    return true;
}

// Reads the byte tokens of a command section. More than 5 commands, or a
// command longer than the 20 bytes a command holds, reject the section;
// commands read before a missing key are kept.
bool PtzProtocol::readCommands(const IniFile& file, const std::string& name,
                               bool hexadecimalCount,
                               std::vector<std::vector<std::string>>& tokens) const {
    const auto start = file.findSection(name);
    if (!start) return false;
    const auto countText = file.findKey(*start, "Cmd No");
    if (!countText) return false;
    // Motion and advanced sections give "Cmd No" in hexadecimal and preset sections in decimal.
    // "5" means five either way, while "10" means 16 or 10, and both exceed the limit.
    const long count = hexadecimalCount ? hexadecimalValue(*countText) : decimalValue(*countText);
    if (count < 0 || count > kMaxCommands) return false;
    for (int n = 1; n <= count; ++n) {
        // Token keys join the command's key and the token's position, e.g. "CMD 2_3" for the third
        // byte of the second command.
        const std::string lengthKey = numbered("CMD %d", n);
        const auto lengthText = file.findKey(*start, lengthKey);
        if (!lengthText) return false;
        const long length = decimalValue(*lengthText);
        if (length < 0 || length > kCommandRoom) return false;
        std::vector<std::string> command;
        for (int m = 1; m <= length; ++m) {
            const auto token = file.findKey(*start, lengthKey + "_" + std::to_string(m));
            if (!token) return false;
            command.push_back(*token);
        }
        tokens.push_back(std::move(command));
    }
    return true;
}

// Does not check what readCommands returns. A section broken part-way keeps the commands read so
// far, and a missing one gives an empty section. With presetCode -1, a "P" token here is read as a
// plain hexadecimal byte.
PtzProtocol::Section PtzProtocol::readMotionSection(const IniFile& file,
                                                    const std::string& name) const {
    std::vector<std::vector<std::string>> tokens;
    readCommands(file, name, true, tokens);
    Section section;
    for (const auto& command : tokens) {
        std::uint32_t presetPositions = 0;
        std::uint32_t sumPositions = 0;
        section.commands.push_back(resolve(command, presetPositions, sumPositions, -1));
    }
    return section;
}

// Resolves each command once with preset 1's code, noting which bytes are "P" and "Sum", then
// makes one copy per preset with the "P" bytes set to that preset's code. Copy 0 already has its
// sums from resolve(); later copies recompute theirs. Example: tokens Addr 07 P Sum with codes 01
// and 02 give copies whose byte 2 is 01 or 02, each with its own byte 3. With no preset codes,
// each command's list is empty.
PtzProtocol::PresetSection PtzProtocol::readPresetSection(const IniFile& file,
                                                          const std::string& name) const {
    std::vector<std::vector<std::string>> tokens;
    readCommands(file, name, false, tokens);
    PresetSection section;
    for (const auto& command : tokens) {
        std::vector<DomeCommand> perPreset;
        std::uint32_t presetPositions = 0;
        std::uint32_t sumPositions = 0;
        const DomeCommand first = resolve(command, presetPositions, sumPositions, presetCodes_[0]);
        for (int k = 0; k < presetCount_; ++k) {
            DomeCommand copy = first;
            for (int i = 0; i < copy.length; ++i) {
                if (presetPositions & (1u << i)) copy.bytes[i] = presetCodes_[k];
            }
            if (k > 0 && sumPositions != 0 && checksumKind_ != 0) computeSums(copy, sumPositions);
            perPreset.push_back(copy);
        }
        section.commands.push_back(std::move(perPreset));
    }
    return section;
}

// Reads up to 256 entries, and looks for "Str n" and "StrMap n" only before the next section
// header. An entry is skipped, without taking an index, if a key is missing, its name starts with
// '-', or its "[Advance <map>]" section does not read completely. So advanced_ packs the usable
// functions from 0: with Str 1 "-" and Str 2 "Scan", Scan is function 0 and serves as the auto
// move.
void PtzProtocol::readAdvancedFunctions(const IniFile& file) {
    const auto start = file.findSection("[AUTO GO]");
    if (!start) return;
    const auto count = file.findKey(*start, "No");
    if (!count) return;
    const long functions = std::min<long>(decimalValue(*count), 256);
    for (int n = 1; n <= functions; ++n) {
        const auto name = file.findKeyBeforeNextSection(*start, numbered("Str %d", n));
        const auto map = file.findKeyBeforeNextSection(*start, numbered("StrMap %d", n));
        if (!name || !map || name->rfind('-', 0) == 0) continue;
        std::vector<std::vector<std::string>> tokens;
        if (!readCommands(file, "[Advance " + *map + "]", true, tokens)) continue;
        AdvancedFunction function;
        function.name = name->substr(0, kMaxFunctionName);
        for (const auto& command : tokens) {
            std::uint32_t presetPositions = 0;
            std::uint32_t sumPositions = 0;
            function.section.commands.push_back(
                resolve(command, presetPositions, sumPositions, -1));
        }
        advanced_.push_back(std::move(function));
    }
}

// Address number n selects addressCodes_[n - 1]. A number of 0 or less, or beyond the codes read
// (e.g. 3 with two codes), gives 0.
int PtzProtocol::addressCode() const {
    if (!addressValid() || addressNumber_ > static_cast<int>(addressCodes_.size())) return 0;
    return addressCodes_[addressNumber_ - 1];
}

// A fixed level from the constructor overrides the token's digit; at level 0 the digit decides.
// Both lie in 1..5, so the index stays in the five entries: "PS3" gives panSpeeds_[2] at level 0
// and panSpeeds_[1] at level 2.
std::uint8_t PtzProtocol::speedCode(const std::array<std::uint8_t, 5>& codes, int digit) const {
    const int level = speedLevel_ > 0 ? speedLevel_ : digit;
    return codes[level - 1];
}

// Resolves the tokens of one command. `presetCode` is the code the "P" token
// stands for in preset sections, or -1 elsewhere.
DomeCommand PtzProtocol::resolve(const std::vector<std::string>& tokens,
                                std::uint32_t& presetPositions, std::uint32_t& sumPositions,
                                int presetCode) const {
    DomeCommand command;
    // readCommands keeps the token count at 20 or fewer, so each index and bit shift below stays
    // within the 20 bytes and the 32-bit masks.
    command.length = static_cast<int>(tokens.size());
    // Matches exactly three characters: the letter, 'S' and a digit 1..5, and returns the digit.
    // Anything else gives 0, which the if-chain reads as no match, so "PS6" and "ps3" fall through
    // to the hexadecimal case.
    const auto speedDigit = [](const std::string& token, char first) {
        return token.size() == 3 && token[0] == first && token[1] == 'S' && token[2] >= '1' &&
                       token[2] <= '5'
                   ? token[2] - '0'
                   : 0;
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        std::uint8_t& byte = command.bytes[i];
        if (IniFile::sameKey(token, "Addr")) {
            byte = static_cast<std::uint8_t>(addressCode());
        } else if (int digit = speedDigit(token, 'P')) {
            byte = speedCode(panSpeeds_, digit);
        } else if (int tilt = speedDigit(token, 'T')) {
            byte = speedCode(tiltSpeeds_, tilt);
        } else if (int zoom = speedDigit(token, 'Z')) {
            byte = speedCode(zoomSpeeds_, zoom);
        } else if (IniFile::sameKey(token, "Sum")) {
            if (checksumKind_ != 0) {
                sumPositions |= 1u << i;
                computeSums(command, 1u << i);
            }
        } else if (presetCode >= 0 && IniFile::sameKey(token, "P")) {
            byte = static_cast<std::uint8_t>(presetCode);
            presetPositions |= 1u << i;
        } else if (token.size() >= 4 && token.compare(0, 3, "ADV") == 0) {
            byte = valueFunction(decimalValue(token.substr(3)), addressValid(), addressCode(),
                                 presetCodes_[0]);
        } else {
            // Any other token is a literal hexadecimal byte.
            byte = byteOf(token);
        }
    }
    return command;
}

// Each "Sum" byte covers the 1-based positions First .. (its own - Subtract);
// a First of 0 or a run past the command is kept within the command's bytes.
void PtzProtocol::computeSums(DomeCommand& command, std::uint32_t sumPositions) const {
    // All marked bytes are zeroed first, then filled from low to high. A run covering an earlier
    // sum byte sees that byte's final value; one covering its own or a later sum byte sees 0.
    for (int i = 0; i < kCommandRoom; ++i) {
        if (sumPositions & (1u << i)) command.bytes[i] = 0;
    }
    for (int i = 0; i < kCommandRoom; ++i) {
        if (!(sumPositions & (1u << i))) continue;
        // Example: with First 2 and Subtract 1, a sum at index 5 (position 6) covers positions 2
        // to 5, i.e. bytes[1] to bytes[4]. A sum at position 1 with Subtract 1 ends its run at 0,
        // before First, and gets the checksum of an empty run.
        const int first = std::max(checksumFirst_, 1);
        const int last = std::min(i + 1 - checksumSubtract_, kCommandRoom);
        const std::span<const std::uint8_t> run =
            last >= first ? std::span<const std::uint8_t>(command.bytes.data() + first - 1,
                                                         static_cast<std::size_t>(last - first + 1))
                          : std::span<const std::uint8_t>();
        command.bytes[i] = checksumOf(checksumKind_, run);
    }
}

// An empty section gives an empty packet even for a failed or address-less object; only a
// non-empty one needs `usable`. Every entry carries the same type byte. A 20-byte command fails
// the whole packet, while up to five shorter ones take at most 105 of the 256 bytes.
std::optional<DomePacket> PtzProtocol::sectionPacket(const Section& section, int type, bool usable) {
    DomePacket packet;
    if (section.commands.empty()) return packet;
    if (!usable) return std::nullopt;
    for (const DomeCommand& command : section.commands) {
        if (command.length >= kCommandRoom) return std::nullopt;
        packet.bytes[packet.length++] = static_cast<std::uint8_t>(type);
        packet.bytes[packet.length++] = static_cast<std::uint8_t>(command.length);
        std::copy_n(command.bytes.begin(), command.length, packet.bytes.begin() + packet.length);
        packet.length += static_cast<std::size_t>(command.length);
    }
    return packet;
}

// Each command of the section adds its copy for the given preset, typed base plus index modulo
// 256, e.g. Go of index 2 is type 49. An index outside any command's copies gives an empty packet,
// even after earlier entries were written. Entries take at most 5 × 22 = 110 bytes.
DomePacket PtzProtocol::presetPacket(const PresetSection& section, int type, int index) {
    DomePacket packet;
    for (const auto& perPreset : section.commands) {
        if (index < 0 || index >= static_cast<int>(perPreset.size())) return DomePacket{};
        const DomeCommand& command = perPreset[index];
        packet.bytes[packet.length++] = static_cast<std::uint8_t>((type + index) % 256);
        packet.bytes[packet.length++] = static_cast<std::uint8_t>(command.length);
        std::copy_n(command.bytes.begin(), command.length, packet.bytes.begin() + packet.length);
        packet.length += static_cast<std::size_t>(command.length);
    }
    return packet;
}

// motion_ is indexed by the DomeMotion value, and the type comes from the motion's table row.
std::optional<DomePacket> PtzProtocol::packet(DomeMotion action) const {
    const int type = static_cast<int>(sectionOf(action).type);
    return sectionPacket(motion_[static_cast<int>(action)], type, !failed_ && addressValid());
}

// An index equal to the count gives an empty packet, so with no functions the auto move yields an
// empty start list rather than failing.
std::optional<DomePacket> PtzProtocol::advancedFunction(int index) const {
    if (index < 0 || index > advancedFunctionCount()) return std::nullopt;
    if (index == advancedFunctionCount()) return DomePacket{};
    const int type = static_cast<int>(DomeCommandType::Advanced);
    return sectionPacket(advanced_[index].section, type, !failed_ && addressValid());
}

DomePacket PtzProtocol::presetSet(int index) const {
    return presetPacket(presetSet_, kPresetSetType, index);
}

DomePacket PtzProtocol::presetGo(int index) const {
    return presetPacket(presetGo_, kPresetGoType, index);
}

// Start and stop are taken together: a move whose stop cannot be built is
// never started, so a dome is not left turning.
std::optional<DomeActionCommands> PtzProtocol::commands(DomeAction action) const {
    DomeActionCommands result;
    // Auto move has no stop commands; it sends the first advanced function's entries, all typed
    // Advanced.
    if (action == DomeAction::AutoMove) {
        const auto start = advancedFunction(0);
        if (!start) return std::nullopt;
        result.start = commandsOfPacket(*start);
        return result;
    }
    const DomePlan plan = planOf(action);
    const auto start = packet(plan.start);
    if (!start) return std::nullopt;
    result.start = commandsOfPacket(*start);
    if (plan.stop) {
        const auto stop = packet(*plan.stop);
        if (!stop) return std::nullopt;
        result.stop = commandsOfPacket(*stop);
    }
    return result;
}

// Numbers outside 1..256 give empty lists. On the common path, a number above the file's presets
// also gives empty lists, since presetGo() returns an empty packet. The dialect path builds from
// preset 1, so e.g. preset 100 still works while preset 1's command has room for the nibbles.
DomeActionCommands PtzProtocol::goPreset(int presetNumber) const {
    DomeActionCommands result;
    if (presetNumber < 1 || presetNumber > kMaxPresets) return result;
    DomePacket packet;
    if (isVisca()) {
        packet = dialectPreset(presetNumber);
    } else {
        packet = presetGo(presetNumber - 1);
        // Offsets 13 and 14 include the first entry's two header bytes, so they are the first
        // command's bytes 11 and 12; a shorter packet goes out unchanged.
        if (isLilin() && packet.length > 14) std::swap(packet.bytes[13], packet.bytes[14]);
    }
    result.start = commandsOfPacket(packet);
    return result;
}

// The dialect recalls every preset with preset 1's command, the number
// written as two nibbles. A file whose first command is too short to hold
// them there gets the common rule instead of a damaged command.
DomePacket PtzProtocol::dialectPreset(int presetNumber) const {
    DomePacket packet = presetGo(0);
    // The first entry ends after its two header bytes and its length. A first command of 8 bytes
    // ends at 10, and the nibble bytes at 7 and 8 fit because 9 < 10. A missing preset 1 gives end
    // 0, and the common rule applies.
    const std::size_t firstEntryEnd = packet.length >= 2 ? 2 + packet.bytes[1] : 0;
    const bool nibblesFit =
        firstEntryEnd <= packet.length && kDialectLowNibble + 1 < firstEntryEnd;
    if (!nibblesFit) return presetGo(presetNumber - 1);
    // Preset 20 is index 19, written as 1 and 3. Only the first entry changes; later entries stay
    // as preset 1's.
    const int index = presetNumber - 1;
    packet.bytes[kDialectHighNibble] = static_cast<std::uint8_t>(index / 16);
    packet.bytes[kDialectLowNibble] = static_cast<std::uint8_t>(index % 16);
    return packet;
}

}  // namespace ambro::ptz
