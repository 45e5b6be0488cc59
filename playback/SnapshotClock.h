#pragma once

#include <functional>

#include "platform/DateTime.h"

namespace ambro::playback {

// The local time that names snapshots; replaceable in tests.
using SnapshotClock = std::function<platform::DateTime()>;

}  // namespace ambro::playback
