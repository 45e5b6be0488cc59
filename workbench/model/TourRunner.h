#pragma once

#include <chrono>
#include <optional>

#include "workbench/model/NamedLayout.h"

namespace ambro::workbench {

// Steps a tour: each step stays for the tour's dwell time, then the next
// one comes, round and round. The caller passes the time in, so the runner
// holds no clock and no timer of its own.
class TourRunner {
public:
    using Clock = std::chrono::steady_clock;

    // Starts at the first step; false for a tour without steps.
    bool start(Tour tour, Clock::time_point now);
    void stop() { tour_.reset(); }
    bool running() const { return tour_.has_value(); }
    const Tour* tour() const { return tour_ ? &*tour_ : nullptr; }

    int stepIndex() const { return step_; }
    // The step shown now; none when not running.
    const TourStep* current() const;
    // The step to show when the current one's time is up, else none.
    const TourStep* advance(Clock::time_point now);
    // The user steps on or back at once; the dwell starts again.
    const TourStep* next(Clock::time_point now);
    const TourStep* previous(Clock::time_point now);
    Clock::time_point due() const { return due_; }

private:
    const TourStep* moveTo(int step, Clock::time_point now);

    std::optional<Tour> tour_;
    int step_ = 0;
    Clock::time_point due_{};
};

}  // namespace ambro::workbench
