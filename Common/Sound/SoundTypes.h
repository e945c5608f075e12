// The game's sound names: music (SoundBGM), effects (SoundSE) and the shared user-interface
// sounds (CommonSE, whose member names are their asset names), plus the volume settings.
#pragma once
#include <cstdint>
#include <string_view>

enum class SoundBGM : std::int32_t { ManiBgm = 0 };

enum class SoundSE : std::int32_t {
    Crash = 0,
    GetCoin = 1,
    Brake = 2,
    Decide = 3,
    Ng = 4,
    Score = 5,
    Result = 6,
    CountDown = 7,
    SkinUnlock = 8,
    TimeUp = 9,
    TaxiRun = 10,
    Bonus = 11,
    PatrolCar = 12,
    StartEngine = 13,
    GetOn = 14,
    Register = 15,
    PassengerFall = 16,
};
inline constexpr int SoundSECount = 17;

enum class CommonSE : std::int32_t { SE_SYS_CANCEL = 1, SE_SYS_TAP = 2, SE_SYS_TELOP_PIRON = 3, SE_SYS_DECIDE = 4 };

// The member's name ("SE_SYS_DECIDE"); empty for a value outside the enumeration.
constexpr std::string_view ToString(CommonSE se) {
    switch (se) {
        case CommonSE::SE_SYS_CANCEL: return "SE_SYS_CANCEL";
        case CommonSE::SE_SYS_TAP: return "SE_SYS_TAP";
        case CommonSE::SE_SYS_TELOP_PIRON: return "SE_SYS_TELOP_PIRON";
        case CommonSE::SE_SYS_DECIDE: return "SE_SYS_DECIDE";
    }
    return {};
}

namespace Mirth::Common::Sound {

struct SoundVolume {
    float masterVolume = 1.0f;
    float bgmVolume = 1.0f;
    float seVolume = 1.0f;
    bool isMute = false;
    float MasterVolume() const { return masterVolume; }
    float BGMVolume() const { return bgmVolume; }
    float SEVolume() const { return seVolume; }
    bool IsMute() const { return isMute; }
};

}  // namespace Mirth::Common::Sound
