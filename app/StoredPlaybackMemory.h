#pragma once

#include <string>

#include "app/KeyValueStore.h"
#include "playback/PlaybackMemory.h"

namespace ambro::app {

// What the playback window remembers of a server, kept in the preferences
// under "Playback\HOST:PORT".
class StoredPlaybackMemory : public playback::PlaybackMemory {
public:
    StoredPlaybackMemory(KeyValueStore& store, const std::string& host, const std::string& port);

    std::optional<std::string> recall(const std::string& name) const override;
    void keep(const std::string& name, const std::string& value) override;

    const std::string& key() const { return key_; }

private:
    KeyValueStore& store_;
    std::string key_;
};

}  // namespace ambro::app
