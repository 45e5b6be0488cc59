/*
 * Converts the servers' 16-byte date and time to and from bytes, to and from counts of
 * 100-nanosecond steps since 1601, and to and from the local time zone. The step conversions work
 * in days since 1970 on the proleptic Gregorian calendar and shift by the days between 1601 and
 * 1970. The local conversions go through the C library while holding lockTimeZone. tickCount gives
 * a wrapping 32-bit millisecond counter from the steady clock.
 */
#include "platform/DateTime.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>

#include "platform/ByteOrder.h"

namespace ambro::platform {

namespace {

constexpr std::int64_t kStepsPerMillisecond = 10000;
// 24 hours times 3600 seconds times 1000 milliseconds times 10000 steps.
constexpr std::int64_t kStepsPerDay = 864000000000;
// Days from 1 January 1601 to 1 January 1970.
constexpr std::int64_t kDaysFrom1601To1970 = 134774;

// Days since 1 January 1970 of a proleptic Gregorian date (negative before).
std::int64_t daysFromCivil(int year, unsigned month, unsigned day) {
    // Counts years from March so that the leap day falls at the end of the year; January and
    // February belong to the year before. For 1 January 1970 this gives year 1969, era 4,
    // yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Months are indexed from March as 0, and (153 * index + 2) / 5 gives the days before that
    // month in a March-based year; index 10, January, gives 306.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void civilFromDays(std::int64_t days, int& year, unsigned& month, unsigned& day) {
    // Reverses daysFromCivil: the shift by 719468 puts day 0 on 1 March of year 0, and each
    // 400-year era holds 146097 days.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // Months 1 and 2 belong to the next civil year, so the year is raised by one for them.
    year = static_cast<int>(yearOfEra + era * 400) + (month <= 2);
}

unsigned daysInMonth(int year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

DateTime DateTime::fromBytes(const std::uint8_t* bytes) {
    DateTime time;
    std::uint16_t* fields[] = {&time.year,   &time.month,  &time.dayOfWeek, &time.day,
                               &time.hour,   &time.minute, &time.second,    &time.millisecond};
    // Each field takes two bytes, in the wire order year, month, day of week, day, hour, minute,
    // second, millisecond.
    for (std::size_t i = 0; i < 8; ++i) *fields[i] = loadLe16(bytes + 2 * i);
    return time;
}

void DateTime::toBytes(std::uint8_t* bytes) const {
    const std::uint16_t fields[] = {year, month, dayOfWeek, day, hour, minute, second, millisecond};
    for (std::size_t i = 0; i < 8; ++i) storeLe16(bytes + 2 * i, fields[i]);
}

bool DateTime::valid() const {
    // The && chain checks month before daysInMonth indexes its table with it, so a month of 0 or
    // 13 never reads outside the table.
    return year >= 1601 && year <= 30827 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month) && hour < 24 && minute < 60 && second < 60 &&
           millisecond < 1000;
}

std::optional<std::int64_t> DateTime::toFileTime() const {
    if (!valid()) return std::nullopt;
    const std::int64_t days = daysFromCivil(year, month, day) + kDaysFrom1601To1970;
    const std::int64_t milliseconds =
        ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    // Midnight on 1 January 1970 gives 134774 * 864000000000 = 116444736000000000 steps.
    return days * kStepsPerDay + milliseconds * kStepsPerMillisecond;
}

std::optional<DateTime> DateTime::fromFileTime(std::int64_t steps) {
    if (steps < 0) return std::nullopt;
    const std::int64_t days = steps / kStepsPerDay;
    // Both divisions truncate, so steps under a millisecond are dropped; the count is known not to
    // be negative here.
    std::int64_t milliseconds = (steps % kStepsPerDay) / kStepsPerMillisecond;
    int civilYear = 0;
    unsigned civilMonth = 0;
    unsigned civilDay = 0;
    civilFromDays(days - kDaysFrom1601To1970, civilYear, civilMonth, civilDay);
    DateTime time;
    time.year = static_cast<std::uint16_t>(civilYear);
    time.month = static_cast<std::uint16_t>(civilMonth);
    time.day = static_cast<std::uint16_t>(civilDay);
    // 1 January 1601 was a Monday.
    time.dayOfWeek = static_cast<std::uint16_t>((days + 1) % 7);
    time.millisecond = static_cast<std::uint16_t>(milliseconds % 1000);
    milliseconds /= 1000;
    time.second = static_cast<std::uint16_t>(milliseconds % 60);
    milliseconds /= 60;
    time.minute = static_cast<std::uint16_t>(milliseconds % 60);
    // What is left after seconds and minutes are taken off is under 24 hours, so hour needs no
    // modulo.
    time.hour = static_cast<std::uint16_t>(milliseconds / 60);
    return time;
}

DateTime DateTime::fromFields(int year, int month, int day, int hour, int minute, int second,
                             int millisecond) {
    DateTime time;
    time.year = static_cast<std::uint16_t>(year);
    time.month = static_cast<std::uint16_t>(month);
    time.day = static_cast<std::uint16_t>(day);
    time.hour = static_cast<std::uint16_t>(hour);
    time.minute = static_cast<std::uint16_t>(minute);
    time.second = static_cast<std::uint16_t>(second);
    time.millisecond = static_cast<std::uint16_t>(millisecond);
    return time;
}

std::unique_lock<std::mutex> lockTimeZone() {
    // One mutex for the whole process, created on first use.
    static std::mutex mutex;
    return std::unique_lock(mutex);
}

std::chrono::system_clock::time_point DateTime::localTimePoint() const {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies at that local time.
    fields.tm_isdst = -1;
    std::time_t seconds = 0;
    {
        const auto zone = lockTimeZone();
        // mktime reads the shared time-zone state, so it runs under the lock; the lock is released
        // before the conversion to a time point.
        seconds = std::mktime(&fields);
    }
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(millisecond);
}

DateTime DateTime::localAt(std::chrono::system_clock::time_point moment) {
    using std::chrono::system_clock;
    const std::time_t seconds = system_clock::to_time_t(moment);
    // The part below a whole second; it is clamped below in case to_time_t rounds instead of
    // truncating and leaves it outside 0 to 999.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  moment - system_clock::from_time_t(seconds))
                                  .count();
    std::tm local{};
    {
        const auto zone = lockTimeZone();
        ::localtime_r(&seconds, &local);
    }
    // A leap second reads as the second before it: the wires know no 60.
    DateTime time = fromFields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                               local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                               static_cast<int>(std::clamp<long long>(milliseconds, 0, 999)));
    // tm_wday counts from 0 for Sunday, the same numbering as dayOfWeek.
    time.dayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
    return time;
}

std::uint32_t tickCount() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Only the low 32 bits are kept, so the tick wraps about every 49.7 days.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace ambro::platform
