/*
 * Converts local calendar times to the simulator's TimePoint, and finds the local midnight that
 * starts the day of a given time.
 */
#include "tools/sim/LocalTime.h"

#include <ctime>

namespace ambro::sim {

TimePoint timePointOf(const DateTime& local) {
    return std::chrono::time_point_cast<Clock::duration>(local.localTimePoint());
}

TimePoint startOfDay(TimePoint time) {
    DateTime day = localDateTime(time);
    day.hour = day.minute = day.second = day.millisecond = 0;
    return timePointOf(day);
}

}  // namespace ambro::sim
