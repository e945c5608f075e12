// Plays the game's music and effects by name: clips are loaded on first use from
// "Sound/SE/<name>" and "Sound/BGM/<name>", cached by asset name, and played on a pool of 16
// effect sources plus one looping music source. One persistent instance (SoundManager::Instance()).
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/Sound/SoundTypes.h"
#include "Engine/Audio/Audio.h"
#include "Engine/Core/Routine.h"
#include "Framework/Core/SingletonComponent.h"

namespace Mirth::Common::Sound {

class SoundManager : public QK::SingletonComponent<SoundManager> {
public:
    static const char* TypeFullName() { return "Mirth.Common.Sound.SoundManager"; }
    static constexpr int maxSourceCount = 16;
    // A volume argument of -1 applies no factor.
    static constexpr float NoFactor = -1.0f;

    static const std::string& AssetName(SoundSE se);
    static const std::string& AssetName(SoundBGM bgm);

    void PlaySE(SoundSE se, bool isLoop = false, float volume = NoFactor);
    // Cached: plays now on the first idle effect source. Otherwise loads it and plays it when it
    // arrives (a late sound, not queued against others and not cancelled by StopSE).
    void PlaySE(std::string_view seName, bool isLoop = false, float volume = NoFactor);
    // From position 0.
    void PlayBGM(SoundBGM bgm, float volume = NoFactor);
    // On the music source, from `time` seconds, always looping.
    void PlayBGM(std::string_view bgmName, float volume, float time);
    // Resumes where StopBGM left off.
    void RestartBGM(SoundBGM bgm, float volume = NoFactor);
    // Remembers the music's position, stops it and clears its clip.
    void StopBGM();
    // Stops every effect source playing the clip of `se` (all copies) and clears its clip.
    void StopSE(SoundSE se);
    void StopSE();

    void LoadSE(SoundSE se);
    void LoadBgm(SoundBGM bgm);
    bool IsLoaded(SoundSE se) const;
    bool IsLoaded(SoundBGM bgm) const;
    // Starts loading every effect and music clip of the tables that is not cached yet.
    void Initialize();
    // A routine to co_await: loads the clip unless cached and waits until it is.
    Engine::Routine LoadSEAsync(SoundSE se);
    // The cached clip; null (with an error logged) when it was not loaded first.
    std::shared_ptr<Engine::AudioClip> GetSEAudioClip(SoundSE se) const;

    float BgmTime() const { return bgmTime; }
    const std::map<std::string, std::shared_ptr<Engine::AudioClip>>& AudioDictionary() const { return audioDictionary; }
    Engine::AudioSource* BgmSource() const { return bgmSource; }
    const std::vector<Engine::AudioSource*>& SeSourceList() const { return seSourceList; }

    void Awake() override;

    SoundVolume soundVolume;

private:
    enum class Kind { SE, BGM };
    // The common end of every play: source, volume rule, clip, loop flag, position, play.
    void Play(const std::shared_ptr<Engine::AudioClip>& clip, bool isBGM, bool isLoop, float vol, float time);
    // Loads the clip at the kind's address; onLoaded runs with the cached clip when it arrives.
    void Load(Kind kind, const std::string& name, std::function<void(const std::shared_ptr<Engine::AudioClip>&)> onLoaded);
    std::shared_ptr<Engine::AudioClip> Cached(const std::string& name) const;

    Engine::AudioSource* bgmSource = nullptr;
    std::vector<Engine::AudioSource*> seSourceList;
    std::map<std::string, std::shared_ptr<Engine::AudioClip>> audioDictionary;
    float bgmTime = 0.0f;
};

// Registers the template component types of the sound folder: "Mirth.Common.Sound.SoundManager"
// (field "soundVolume": {masterVolume, bgmVolume, seVolume, isMute}) and
// "Mirth.Common.UI.SoundEffect.UISelectableSoundHelper" (volume, shouldUseSEType, seType, label, isTakeOne).
void RegisterSoundComponents();

}  // namespace Mirth::Common::Sound
