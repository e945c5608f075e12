/*
 * Reads the system clock as local calendar fields and renders such fields as fixed-width text; the
 * formatter takes its fields from the caller, so it works with a clock other than the system one.
 */
#include "Framework/Network/ActionTime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace QK::Network {

LocalTime SystemLocalTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&seconds, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    // The remainder keeps the sign of the dividend, so a time before 1970 gives a negative rest:
    // -1 becomes 999.
    t.millisecond = static_cast<int>(ms < 0 ? ms + 1000 : ms);
    t.utcOffsetMinutes = static_cast<int>(tm.tm_gmtoff / 60);
    return t;
}

std::string FormatActionTime(const LocalTime& t) {
    // The sign is printed on its own, because -30 / 60 is 0 and would lose it: -30 must read
    // -00:30.
    const int offset = std::abs(t.utcOffsetMinutes);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dt%02d%02d%02d%c%02d:%02d%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60, t.millisecond);
    return buffer;
}

}  // namespace QK::Network
