/*
 * Turns the session's failure codes into the texts shown to the user, and gives pictures without a
 * stream time stamp a time on the steady clock.
 */
#include "live/LiveSessionObserver.h"

#include <chrono>

namespace ambro::live {

// The steady clock's epoch is arbitrary, so only the difference between two results means
// anything.
std::int64_t arrivalTimeMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char* liveFailureText(LiveFailure failure) {
    switch (failure) {
        case LiveFailure::ConnectedFailed: return "Connected Failed";
        case LiveFailure::TooManyUsers: return "Too Many Users";
        case LiveFailure::Rejected: return "Server Reject Ambro Client";
        case LiveFailure::MemoryAllocationFailed: return "Memory Allocation Failed";
        case LiveFailure::LoginRefused: return "Connected Failed";
    }
    // Reached only for a value outside the enumerators.
    return "Connected Failed";
}

}  // namespace ambro::live
