/*
 * Passes every recall and keep straight to the store under one section fixed at construction, so
 * two servers that differ only in port get sections of their own.
 */
#include "app/StoredPlaybackMemory.h"

namespace ambro::app {

StoredPlaybackMemory::StoredPlaybackMemory(KeyValueStore& store, const std::string& host,
                                           const std::string& port)
    : store_(store), key_("Playback\\" + host + ":" + port) {}

std::optional<std::string> StoredPlaybackMemory::recall(const std::string& name) const {
    return store_.value(key_, name);
}

void StoredPlaybackMemory::keep(const std::string& name, const std::string& value) {
    store_.setValue(key_, name, value);
}

}  // namespace ambro::app
