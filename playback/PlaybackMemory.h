#pragma once

#include <optional>
#include <string>

namespace ambro::playback {

// What the playback window remembers of one server between sessions (its
// camera, speed and splitter sizes), kept by whoever opens the window.
class PlaybackMemory {
public:
    virtual ~PlaybackMemory() = default;
    virtual std::optional<std::string> recall(const std::string& name) const = 0;
    virtual void keep(const std::string& name, const std::string& value) = 0;
};

}  // namespace ambro::playback
