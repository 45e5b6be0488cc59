/*
 * Rides out one outage of a playback session. Each pass closes the current session and asks the
 * reconnector whether to try again and when. It waits in small steps, checking for a cancel, then
 * makes, opens and resumes a fresh session. This repeats until a session resumes or the tries
 * stop.
 */
#include "playback/PlaybackReconnection.h"

#include <thread>

#include "platform/Reconnector.h"

namespace ambro::playback {

namespace {
constexpr std::chrono::milliseconds kWaitStep{20};
}  // namespace

bool reconnectPlayback(std::unique_ptr<PlaybackSession>& session, const PlaybackReconnection& how,
                       std::string& why) {
    platform::Reconnector reconnector(true);
    reconnector.setGiveUpAfter(how.giveUpAfter);
    std::string reason(kDisconnectedMessage);
    // The first pass reports the drop itself as retryable, with the disconnected message as its
    // reason.
    bool retryable = true;
    for (;;) {
        // This also closes a fresh session that failed to open or resume, before the next try.
        session->close();
        if (!reconnector.ended(retryable, reason)) {
            why = reconnector.state().reason;
            return false;
        }
        how.waiting(reconnector.state());
        while (!reconnector.due()) {
            if (how.cancelled()) {
                why = "interrupted";
                return false;
            }
            std::this_thread::sleep_for(kWaitStep);
        }
        session = how.make();
        const int status = session->openNow();
        if (status != opening::kOpen) {
            reason = how.openingFailure(status);
            // Statuses for which refusesUs holds go on as not retryable, so the reconnector ends
            // the tries.
            retryable = !refusesUs(status);
            continue;
        }
        if (!how.resume(*session)) {
            reason = std::string(kDisconnectedMessage);
            retryable = true;
            continue;
        }
        return true;
    }
}

}  // namespace ambro::playback
