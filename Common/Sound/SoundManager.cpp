/*
 * Turns sound names into playing audio. The enumeration overloads map a value to an asset name and
 * pass it to the name overloads, which look in audioDictionary first and go through Load on a
 * miss; both ways end in Play, which picks a source and sets it up. Awake must have created the
 * sources before anything can sound. Loads finish later, so their callbacks hold a Handle to the
 * manager and check it again on arrival.
 */
#include "Common/Sound/SoundManager.h"

#include <array>

#include "Common/Asset/AddressableAssetManager.h"
#include "Common/Asset/AssetPath.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"

namespace Mirth::Common::Sound {
namespace {

using Mirth::Common::Asset::AddressableAssetManager;
using Mirth::Common::Asset::AssetPath;

// seStrs / bgmStrs: the asset name of each enumeration value.
const std::array<std::string, SoundSECount>& SeStrs() {
    // Entries are found by position, so their order must follow the SoundSE values. A value added
    // there needs an entry here and a higher SoundSECount; an entry left out would become an empty
    // name without a compile error.
    static const std::array<std::string, SoundSECount> names = {
        "audiostock_798870",  // Crash
        "audiostock_80523",   // GetCoin
        "audiostock_52825",   // Brake
        "audiostock_806164",  // Decide
        "audiostock_894732",  // Ng
        "audiostock_869830",  // Score
        "audiostock_931636",  // Result
        "audiostock_93834",   // CountDown
        "audiostock_90317",   // SkinUnlock
        "audiostock_809077",  // TimeUp
        "audiostock_451344",  // TaxiRun
        "Bonus",              // Bonus
        "PatrolCar",          // PatrolCar
        "StartEngine",        // StartEngine
        "GetOn",              // GetOn
        "register",           // Register
        "audiostock_798049",  // PassengerFall
    };
    return names;
}

const std::string& BgmStr(SoundBGM bgm) {
    static const std::string mainBgm = "audiostock_828732";
    static const std::string none;
    return bgm == SoundBGM::ManiBgm ? mainBgm : none;
}

}  // namespace

// A negative value turns into a huge index through the cast, so the single upper bound check
// covers both ends of the range.
const std::string& SoundManager::AssetName(SoundSE se) {
    static const std::string none;
    const auto index = static_cast<std::size_t>(se);
    return index < SeStrs().size() ? SeStrs()[index] : none;
}

const std::string& SoundManager::AssetName(SoundBGM bgm) { return BgmStr(bgm); }

void SoundManager::Awake() {
    Engine::Audio::RegisterAssetLoader();
    // The pool is made once: no source is created or destroyed while playing.
    for (int i = 0; i < maxSourceCount; ++i) seSourceList.push_back(gameObject()->AddComponent<Engine::AudioSource>());
    bgmSource = gameObject()->AddComponent<Engine::AudioSource>();
    bgmSource->SetLoop(true);
}

std::shared_ptr<Engine::AudioClip> SoundManager::Cached(const std::string& name) const {
    auto it = audioDictionary.find(name);
    return it == audioDictionary.end() ? nullptr : it->second;
}

void SoundManager::Load(Kind kind, const std::string& name,
                        std::function<void(const std::shared_ptr<Engine::AudioClip>&)> onLoaded) {
    // The kind only decides the address. The cache key is the bare name, so effects and music
    // share one dictionary and their names must not collide.
    const std::string address = kind == Kind::SE ? AssetPath::Sound::SE(name) : AssetPath::Sound::BGM(name);
    Engine::Handle<SoundManager> self(this);
    AddressableAssetManager::LoadAsObservable<Engine::AudioClip>(address).Subscribe(
        [self, name, onLoaded](const std::shared_ptr<Engine::AudioClip>& clip) {
            // The manager can be gone by the time the clip arrives. A missing clip ends here too:
            // nothing is cached, onLoaded does not run, and a later request loads again.
            SoundManager* manager = self.Get();
            if (!manager || !clip) return;
            // Two loads of one name may race: the cache keeps the first clip.
            manager->audioDictionary.emplace(name, clip);
            if (onLoaded) onLoaded(clip);
        },
        [](std::exception_ptr) {}, [] {});
}

void SoundManager::Play(const std::shared_ptr<Engine::AudioClip>& clip, bool isBGM, bool isLoop, float vol, float time) {
    if (!clip) return;
    Engine::AudioSource* source = nullptr;
    if (isBGM) {
        // Music has one source and takes it even while it is playing, so a new track replaces the
        // current one.
        source = bgmSource;
    } else {
        for (Engine::AudioSource* s : seSourceList) {
            if (!s->isPlaying()) {
                source = s;
                break;
            }
        }
    }
    // Every effect source busy: this effect is dropped and no playing one is cut.
    if (!source) return;
    const float kindVolume = isBGM ? soundVolume.bgmVolume : soundVolume.seVolume;
    // The factor scales the master volume. With masterVolume 0.5, seVolume 0.8 and vol 0.5 the
    // factor is 0.25 and the source gets 0.2; with NoFactor it would get 0.4. The result is set
    // once per play, so later changes to soundVolume do not reach a sound already started.
    const float factor = vol == NoFactor ? soundVolume.masterVolume : soundVolume.masterVolume * vol;
    source->SetClip(clip);
    source->SetVolume(soundVolume.isMute ? 0.0f : kindVolume * factor);
    source->SetLoop(isBGM || isLoop);
    // Pool sources are reused, so an effect is put back to position 0 explicitly.
    source->SetTime(isBGM ? time : 0.0f);
    source->Play();
}

void SoundManager::PlaySE(SoundSE se, bool isLoop, float volume) { PlaySE(AssetName(se), isLoop, volume); }

void SoundManager::PlaySE(std::string_view seName, bool isLoop, float volume) {
    const std::string name(seName);
    // A cache hit plays within this call; a miss returns at once and the effect sounds when its
    // load completes.
    if (auto clip = Cached(name)) {
        Play(clip, false, isLoop, volume, 0.0f);
        return;
    }
    Engine::Handle<SoundManager> self(this);
    Load(Kind::SE, name, [self, isLoop, volume](const std::shared_ptr<Engine::AudioClip>& clip) {
        if (SoundManager* manager = self.Get()) manager->Play(clip, false, isLoop, volume, 0.0f);
    });
}

void SoundManager::PlayBGM(SoundBGM bgm, float volume) { PlayBGM(AssetName(bgm), volume, 0.0f); }

void SoundManager::PlayBGM(std::string_view bgmName, float volume, float time) {
    const std::string name(bgmName);
    if (auto clip = Cached(name)) {
        Play(clip, true, true, volume, time);
        return;
    }
    Engine::Handle<SoundManager> self(this);
    Load(Kind::BGM, name, [self, volume, time](const std::shared_ptr<Engine::AudioClip>& clip) {
        if (SoundManager* manager = self.Get()) manager->Play(clip, true, true, volume, time);
    });
}

// bgmTime belongs to no particular track: the position saved by the last StopBGM is applied to
// whichever music is asked for, and it is 0 before any stop.
void SoundManager::RestartBGM(SoundBGM bgm, float volume) { PlayBGM(AssetName(bgm), volume, bgmTime); }

void SoundManager::StopBGM() {
    // The position is read before Stop and before the clip is cleared, while the source still
    // holds the music.
    bgmTime = bgmSource->time();
    bgmSource->Stop();
    bgmSource->SetClip(nullptr);
}

void SoundManager::StopSE(SoundSE se) {
    const std::string& name = AssetName(se);
    for (Engine::AudioSource* s : seSourceList) {
        // Sources are matched by the name of their clip, so an idle source that still holds this
        // clip is cleared as well.
        if (s->clip() && s->clip()->name() == name) {
            s->Stop();
            s->SetClip(nullptr);
        }
    }
}

void SoundManager::StopSE() {
    for (Engine::AudioSource* s : seSourceList) {
        s->Stop();
        s->SetClip(nullptr);
    }
}

void SoundManager::LoadSE(SoundSE se) {
    // The check sees finished loads only. A second call before the first clip arrives starts
    // another load, and emplace then keeps whichever clip came first.
    if (!IsLoaded(se)) Load(Kind::SE, AssetName(se), nullptr);
}

void SoundManager::LoadBgm(SoundBGM bgm) {
    if (!IsLoaded(bgm)) Load(Kind::BGM, AssetName(bgm), nullptr);
}

bool SoundManager::IsLoaded(SoundSE se) const { return audioDictionary.count(AssetName(se)) > 0; }
bool SoundManager::IsLoaded(SoundBGM bgm) const { return audioDictionary.count(AssetName(bgm)) > 0; }

void SoundManager::Initialize() {
    // Relies on the SoundSE values running from 0 to SoundSECount - 1 without gaps.
    for (int i = 0; i < SoundSECount; ++i) LoadSE(static_cast<SoundSE>(i));
    LoadBgm(SoundBGM::ManiBgm);
}

Engine::Routine SoundManager::LoadSEAsync(SoundSE se) {
    // Ends without waiting when the clip is already cached.
    if (IsLoaded(se)) co_return;
    const std::string address = AssetPath::Sound::SE(AssetName(se));
    auto request = Engine::Assets::LoadAsync<Engine::AudioClip>(address);
    Engine::Handle<SoundManager> self(this);
    // A named awaiter: GCC 12 destroys a temporary awaiter with captures twice.
    Engine::WaitUntil arrived{[request] { return request->IsDone(); }};
    co_await arrived;
    // The manager may have been destroyed during the wait, so members are reached through the
    // handle from here on and not through this.
    SoundManager* manager = self.Get();
    if (!manager) co_return;
    // A failed load is logged and the routine still finishes normally, so a caller that needs the
    // clip has to check IsLoaded afterwards.
    if (request->status() != Engine::AssetStatus::Succeeded) {
        AddressableAssetManager::LogLoadFailure(address);
        co_return;
    }
    // Has no effect if another load cached the same name during the wait.
    manager->audioDictionary.emplace(AssetName(se), request->result());
}

std::shared_ptr<Engine::AudioClip> SoundManager::GetSEAudioClip(SoundSE se) const {
    auto clip = Cached(AssetName(se));
    if (!clip) Engine::Log::Error("SoundManager.GetSEAudioClip: \"" + AssetName(se) + "\" is not loaded");
    return clip;
}

}  // namespace Mirth::Common::Sound
