#pragma once

#include <filesystem>

#include "playback/PlaybackSession.h"
#include "tests/support/FakePlaybackServer.h"

namespace ambro::test {

// A playback session's settings for a fake server's user, snapshots into
// `snapshotFolder`.
inline playback::PlaybackSettings playbackSettingsFor(
    const FakePlaybackServer& server,
    std::filesystem::path snapshotFolder = std::filesystem::temp_directory_path()) {
    playback::PlaybackSettings settings;
    settings.host = "127.0.0.1";
    settings.port = server.portText();
    settings.user = "admin";
    settings.password = "secret";
    settings.snapshotFolder = std::move(snapshotFolder);
    return settings;
}

}  // namespace ambro::test
