#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/ConnectionState.h"
#include "playback/PlaybackSession.h"

namespace ambro::playback {

// What a tool that rides out drops of its playback session gives
// reconnectPlayback: how to make a session, how to put a fresh one back
// where the work was, when to give up.
struct PlaybackReconnection {
    // A fresh session on the same settings and observer.
    std::function<std::unique_ptr<PlaybackSession>()> make;
    // Puts an open session back where the work was (camera, day, file,
    // position); false counts as another drop.
    std::function<bool(PlaybackSession&)> resume;
    // The tries of one outage stop after this long.
    std::chrono::seconds giveUpAfter{300};
    // Asked between tries: true ends them ("interrupted").
    std::function<bool()> cancelled = [] { return false; };
    // Each wait announced ("Reconnecting (attempt 1, next try in 1 s)").
    std::function<void(const platform::ConnectionState&)> waiting = [](const auto&) {};
    // The words for an open that failed with a status.
    std::function<std::string(int status)> openingFailure = [](int status) {
        return std::string(openingFailureMessage(status));
    };
};

// Closes the session that ended and makes fresh ones, after 1, 2, 4, ...
// seconds, until one is open and resumed. False, with `why`, when the tries
// stop: a refused log-in or a server too old to speak to (never tried
// again), the give-up time, or a cancel.
[[nodiscard]] bool reconnectPlayback(std::unique_ptr<PlaybackSession>& session,
                                     const PlaybackReconnection& how, std::string& why);

}  // namespace ambro::playback
