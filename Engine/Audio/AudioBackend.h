// The device side of sound: starts, stops and pauses voices. It never decides whether a sound is
// still playing — AudioSource keeps that state — so every backend behaves the same to the game.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace Engine {

class AudioClip;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual std::string Name() const = 0;
    // Returns a voice id (>= 0), or -1 when nothing could be started (the state plays on silently).
    virtual int Play(AudioClip& clip, float volume, bool loop, double startSeconds) = 0;
    virtual void Stop(int voice) = 0;
    virtual void Pause(int voice) = 0;
    virtual void Resume(int voice) = 0;
    virtual void SetVolume(int voice, float volume) = 0;
    // Voices the backend still keeps bookkeeping for; stays bounded by its channels however
    // many clips have played and ended.
    virtual size_t TrackedVoices() const { return 0; }
};

std::unique_ptr<AudioBackend> MakeNullAudioBackend();
// Null when no device (not even SDL's dummy driver) opens, or when another backend holds the
// mixer: the SDL_mixer device is per process and serves one backend (one runtime) at a time.
std::unique_ptr<AudioBackend> MakeSdlMixerBackend(bool dummyFirst);

}  // namespace Engine
