/*
 * Turns a vibration strength into a duration or a sound id through one table and records each
 * request in shared static state. Android-style requests go on to the device layer and then to the
 * optional desktop handler, while iOS-style ones end at the record and a log line.
 */
#include "Common/Device/UniVibration.h"

#include <array>
#include <climits>
#include <string>

#include "Engine/Core/Log.h"
#include "Engine/Platform/Device.h"

namespace Mirth {
namespace {

struct Row {
    int androidMilliseconds;
    int iosSoundId;
};
// Indexed by the numeric value of VibrationType, so the rows must keep the enum's order: Middle
// (1) gives 50 ms or sound 1102.
constexpr std::array<Row, 3> kTable = {{{10, 1520}, {50, 1102}, {250, 1350}}};

struct State {
    std::vector<VibrationRequest> requests;
    UniVibration::DesktopHandler handler;
};
State& S() {
    static State s;
    return s;
}

}  // namespace

void UniAndroidVibration::Vibrate(std::int64_t milliseconds) {
    if (milliseconds < 0) {
        Engine::Log::Warning("UniAndroidVibration: negative duration " + std::to_string(milliseconds) + " ms, using 0");
        milliseconds = 0;
    }
    // Compared in 64 bits before narrowing, so 3000000000 becomes INT_MAX instead of wrapping. A
    // duration of 0 is still recorded and sent to the device; only the handler is skipped.
    const int ms = milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
    S().requests.push_back({VibrationRequest::Kind::Vibrate, ms});
    Engine::Device::Vibrate(ms);
    if (ms > 0 && S().handler) S().handler(ms);
}

int UniVibration::GetVibrationValue(VibrationType vibrationType, bool isAndroid) {
    // An enum can hold a cast integer outside its names. The signed type lets the check catch
    // negative values before the index is made unsigned.
    const auto index = static_cast<std::int64_t>(vibrationType);
    if (index < 0 || index >= static_cast<std::int64_t>(kTable.size())) return 0;
    const Row& row = kTable[static_cast<std::size_t>(index)];
    return isAndroid ? row.androidMilliseconds : row.iosSoundId;
}

void UniVibration::Vibrate(VibrationType vibrationType) {
    UniAndroidVibration::Vibrate(GetVibrationValue(vibrationType, true));
}

void UniVibration::VibrateAndroid(VibrationType vibrationType) { Vibrate(vibrationType); }

void UniVibration::VibrateIOS(VibrationType vibrationType) {
    const int id = GetVibrationValue(vibrationType, false);
    S().requests.push_back({VibrationRequest::Kind::SystemSound, id});
    Engine::Log::Info("UniVibration: system sound " + std::to_string(id) + " (no system-sound service on this platform)");
}

void UniVibration::SetDesktopHandler(DesktopHandler handler) { S().handler = std::move(handler); }

// Returns the live list, not a copy: later requests and ClearRequests change what the caller sees.
const std::vector<VibrationRequest>& UniVibration::Requests() { return S().requests; }

void UniVibration::ClearRequests() { S().requests.clear(); }

}  // namespace Mirth
