/*
 * Maps opening statuses to the messages the user sees, and picks out refusals.
 */
#include "playback/OpeningStatus.h"

namespace ambro::playback {

std::string_view openingFailureMessage(int status) {
    switch (status) {
        case opening::kNoSocket:
        // A missing socket and an unknown host both show as a network error.
        case opening::kUnknownHost: return "Network Error";
        case opening::kConnectFailed: return "Connect Failed";
        case opening::kWorkPathFailed: return "Send WorkPath Error";
        case opening::kServerTooOld: return "Server Version Error";
        case opening::kLoginFailed: return "Login Failed";
        case opening::kDatabaseFailed: return "Open DB Failed";
        // kConnecting, kOpen and any unlisted number give an empty view.
        default: return {};
    }
}

bool refusesUs(int status) {
    return status == opening::kLoginFailed || status == opening::kServerTooOld;
}

}  // namespace ambro::playback
