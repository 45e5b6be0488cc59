#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace ambro::workbench {

enum class UrlMode { Live, Playback };
enum class UrlTarget { Camera, View };

// What an ambro:// address names: a camera or a server view of a live
// server, or a camera of a recorder from a moment on:
//
//   ambro://admin@127.0.0.1:17860/live/camera/3
//   ambro://admin@127.0.0.1:17870/live/view/4
//   ambro://admin@127.0.0.1:17880/playback/camera/1?at=2026-12-12T08:30:00
//
// Cameras count from 1; views 1 to 4 are the server's "4 Channel",
// "9 Channel", "1~16 Channel" and "17~32 Channel". A password never goes in
// the address: it comes from the saved lists, the keyring or AMBRO_PASSWORD.
struct AmbroUrl {
    static constexpr int kMostCameras = 64;
    static constexpr int kViews = 4;

    std::string user;  // empty: the guest
    std::string host;
    std::uint16_t port = 0;
    UrlMode mode = UrlMode::Live;
    UrlTarget target = UrlTarget::Camera;
    int number = 1;
    // Playback: "YYYY-MM-DDTHH:MM:SS".
    std::optional<std::string> at;

    // The address as text; the user name percent-encoded.
    std::string text() const;
    // "HOST:PORT".
    std::string server() const;
    // The playback moment `at` as a date and time; none without one.
    std::optional<platform::DateTime> moment() const;

    friend bool operator==(const AmbroUrl&, const AmbroUrl&) = default;
};

struct UrlParse {
    std::optional<AmbroUrl> url;
    std::string error;  // why not, in a few words
};

UrlParse parseAmbroUrl(std::string_view text);

}  // namespace ambro::workbench
