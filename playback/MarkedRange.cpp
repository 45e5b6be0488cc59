/*
 * Keeps the export range in order: setting one end drops the other if it would now lie on the
 * wrong side, with an equal moment kept, and mark sorts its pair.
 */
#include "playback/MarkedRange.h"

#include <utility>

namespace ambro::playback {

void MarkedRange::markStart(RecordingMoment moment) {
    start_ = moment;
    if (end_ && *end_ < moment) end_.reset();
}

void MarkedRange::markEnd(RecordingMoment moment) {
    end_ = moment;
    if (start_ && moment < *start_) start_.reset();
}

void MarkedRange::mark(RecordingMoment a, RecordingMoment b) {
    if (b < a) std::swap(a, b);
    start_ = a;
    end_ = b;
}

}  // namespace ambro::playback
