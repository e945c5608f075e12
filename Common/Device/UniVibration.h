// Vibration: the three strengths the game asks for, as durations for the vibration plug-in and
// as system-sound ids for phones that vibrate through a system sound. There is no motor on the
// desktop: requests are recorded (tests read them), logged, and handed to a handler the app may
// set (a short window shake).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace Mirth {

enum class VibrationType : std::int32_t { Short = 0, Middle = 1, Long = 2 };

// What reached the device layer, in order.
struct VibrationRequest {
    enum class Kind { Vibrate, SystemSound };
    Kind kind = Kind::Vibrate;
    int value = 0;  // milliseconds for Vibrate, the sound id for SystemSound
    friend bool operator==(const VibrationRequest&, const VibrationRequest&) = default;
};

// The native vibration plug-in: its one static method takes a duration in milliseconds.
class UniAndroidVibration {
public:
    static void Vibrate(std::int64_t milliseconds);
};

class UniVibration {
public:
    // The plug-in vibration for the type's duration (0 ms outside the table).
    static void Vibrate(VibrationType vibrationType);
    static void VibrateAndroid(VibrationType vibrationType);
    // The system sound of the type (id 0 outside the table). This build is not an iOS build, so
    // the request is only recorded and logged.
    static void VibrateIOS(VibrationType vibrationType);
    // The table value: duration in ms (isAndroid) or system sound id; 0 outside the table.
    static int GetVibrationValue(VibrationType vibrationType, bool isAndroid);

    // Called for every plug-in vibration longer than 0 ms; null = nothing happens but the log.
    using DesktopHandler = std::function<void(int milliseconds)>;
    static void SetDesktopHandler(DesktopHandler handler);

    static const std::vector<VibrationRequest>& Requests();
    static void ClearRequests();
};

}  // namespace Mirth
