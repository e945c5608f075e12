// The "atime" stamp of every request: local date "yyyyMMdd", "t", local time "HHmmss", the UTC
// offset "+hh:mm" and milliseconds "fff", e.g. 20240102t153045+09:00123. The clock is injectable.
#pragma once
#include <functional>
#include <string>

namespace QK::Network {

struct LocalTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int utcOffsetMinutes = 0;
};

using LocalClock = std::function<LocalTime()>;

LocalTime SystemLocalTime();
std::string FormatActionTime(const LocalTime& time);

}  // namespace QK::Network
