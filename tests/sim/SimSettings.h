#pragma once

#include <filesystem>
#include <string>

#include "playback/PlaybackSession.h"
#include "tests/sim/SimHarness.h"

namespace ambro::test {

// A playback session's settings for the simulated installation's user;
// snapshots go to the temporary folder.
inline playback::PlaybackSettings playbackSettingsFor(const SimHarness& sim) {
    playback::PlaybackSettings settings;
    settings.host = "127.0.0.1";
    settings.port = std::to_string(sim.playbackPort());
    settings.user = "admin";
    settings.password = "1234";
    settings.snapshotFolder = std::filesystem::temp_directory_path();
    return settings;
}

}  // namespace ambro::test
