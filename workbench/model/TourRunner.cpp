/*
 * Holds the running tour, its step index and the time the step is due; start, advance, next and
 * previous all go through moveTo, which wraps the index and restarts the dwell from `now`.
 */
#include "workbench/model/TourRunner.h"

namespace ambro::workbench {

bool TourRunner::start(Tour tour, Clock::time_point now) {
    if (tour.steps.empty()) {
        tour_.reset();
        return false;
    }
    tour_ = std::move(tour);
    (void)moveTo(0, now);
    return true;
}

const TourStep* TourRunner::current() const {
    if (!tour_) return nullptr;
    return &tour_->steps[static_cast<std::size_t>(step_)];
}

const TourStep* TourRunner::moveTo(int step, Clock::time_point now) {
    const int count = static_cast<int>(tour_->steps.size());
    // Wraps both ways, since % keeps the sign of the dividend: with 4 steps, 4 becomes 0 and -1
    // becomes 3.
    step_ = ((step % count) + count) % count;
    due_ = now + std::chrono::seconds(tour_->dwellSeconds);
    return current();
}

const TourStep* TourRunner::advance(Clock::time_point now) {
    if (!tour_ || now < due_) return nullptr;
    return moveTo(step_ + 1, now);
}

const TourStep* TourRunner::next(Clock::time_point now) {
    return tour_ ? moveTo(step_ + 1, now) : nullptr;
}

const TourStep* TourRunner::previous(Clock::time_point now) {
    return tour_ ? moveTo(step_ - 1, now) : nullptr;
}

}  // namespace ambro::workbench
