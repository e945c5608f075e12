/*
 * Runs the siren of police traffic on a growing pool of audio sources owned by this object.
 * PlaySiren picks an idle source or adds one, then hands it to the PlaySirenAsync routine, which
 * loads the sound, plays it and fades it out over several frames.
 */
#include "Game/Traffic/ObstacleSoundManger.h"

#include "Common/Sound/SoundManager.h"
#include "Engine/Audio/Audio.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Time.h"

namespace Mirth::Game {

using Common::Sound::SoundManager;

void ObstacleSoundManger::PlaySiren() {
    for (Engine::AudioSource* source : sources) {
        if (source->clip() && !source->isPlaying()) {
            StartRoutine(PlaySirenAsync(source));
            return;
        }
    }
    if (static_cast<int>(sources.size()) > MAX_SOURCE_COUNT) return;
    Engine::AudioSource* source = gameObject()->AddComponent<Engine::AudioSource>();
    sources.push_back(source);
    StartRoutine(PlaySirenAsync(source));
}

Engine::Routine ObstacleSoundManger::PlaySirenAsync(Engine::AudioSource* source) {
    Engine::Handle<Engine::AudioSource> handle(source);
    SoundManager* sound = SoundManager::Instance();
    if (!sound) {
        Engine::Log::Warning("ObstacleSoundManger: no sound manager; the siren is silent");
        co_return;
    }
    // The load can suspend the routine, so the manager is fetched again and the source handle
    // rechecked before either is used.
    co_await sound->LoadSEAsync(SoundSE::PatrolCar);
    sound = SoundManager::Instance();
    if (!sound || !handle) co_return;
    handle->SetVolume(StartVolume);
    handle->SetClip(sound->GetSEAudioClip(SoundSE::PatrolCar));
    handle->Play();
    float t = 0.0f;
    while (t / FadeTime < 1.0f) {
        if (!handle) co_return;
        // One second in, the volume is (1 - 1/4) * 0.8 = 0.6.
        handle->SetVolume((1.0f - t / FadeTime) * StartVolume);
        co_await Engine::NextFrame{};
        t += Engine::Time::deltaTime();
    }
    // Stopping while keeping the clip makes the source eligible for reuse by PlaySiren.
    if (handle) handle->Stop();
}

}  // namespace Mirth::Game
