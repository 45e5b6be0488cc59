/*
 * Builds the ordered list of folders where shipped data may lie and picks the first that exists,
 * starting from the program's own folder and then the XDG data folder variables. userDataFolder
 * and ptzFolder build on the same variables and lookup.
 */
#include "platform/DataFolders.h"

#include <cstdlib>
#include <sstream>

#include "platform/ProgramFolder.h"

namespace ambro::platform {

namespace {

constexpr const char* kPtzFolderName = "PTZSetup_New";

// An unset variable reads as an empty text, which the callers treat as not set.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::filesystem::path> xdgDataFolders() {
    std::vector<std::filesystem::path> folders;
    const std::string home = environment("XDG_DATA_HOME");
    // A set XDG_DATA_HOME replaces the default under HOME; with neither set, no user folder is
    // listed.
    if (!home.empty()) {
        folders.emplace_back(home);
    } else if (const std::string user = environment("HOME"); !user.empty()) {
        folders.push_back(std::filesystem::path(user) / ".local" / "share");
    }
    std::string system = environment("XDG_DATA_DIRS");
    if (system.empty()) system = "/usr/local/share:/usr/share";
    std::istringstream list(system);
    // The list is split at colons and empty entries are skipped, so "/a::/b" gives /a and /b.
    for (std::string folder; std::getline(list, folder, ':');) {
        if (!folder.empty()) folders.emplace_back(folder);
    }
    return folders;
}

}  // namespace

std::vector<std::filesystem::path> dataFolderCandidates(const std::string& name) {
    const std::filesystem::path program = programFolder();
    std::vector<std::filesystem::path> candidates = {
        program / name, (program / ".." / "share" / "ambro" / name).lexically_normal()};
    for (const auto& folder : xdgDataFolders()) candidates.push_back(folder / "ambro" / name);
    return candidates;
}

std::optional<std::filesystem::path> findDataFolder(const std::string& name) {
    for (const auto& candidate : dataFolderCandidates(name)) {
        std::error_code error;
        // The error_code overload makes a missing or unreadable path count as not a folder instead
        // of throwing.
        if (std::filesystem::is_directory(candidate, error)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> userDataFolder() {
    if (const std::string home = environment("XDG_DATA_HOME"); !home.empty()) {
        return std::filesystem::path(home) / "ambro";
    }
    if (const std::string user = environment("HOME"); !user.empty()) {
        return std::filesystem::path(user) / ".local" / "share" / "ambro";
    }
    return std::nullopt;
}

std::filesystem::path ptzFolder() {
    return findDataFolder(kPtzFolderName).value_or(programFolder() / kPtzFolderName);
}

}  // namespace ambro::platform
