// Sound: clips loaded from WAV/OGG files by address ("Sound/SE/Crash" -> Assets/Sound/SE/Crash.wav
// or .ogg), and AudioSource components that play them. Playback state (is-playing, position, the
// natural end of a clip) is kept here, advanced by unscaled frame time at the start of each frame,
// so it is the same with the SDL_mixer backend, its dummy driver, or the null backend (headless,
// no device). Music keeps playing while the time scale is 0. No audio device is never an error.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Runtime.h"

namespace Engine {

class AudioBackend;

// Facts read from a sound file's header.
struct AudioFileInfo {
    int frequency = 0;
    int channels = 0;
    int64_t samples = 0;  // sample frames per channel
};
// Reads a WAV (PCM, float or extensible) or Ogg Vorbis header; false with *error on a bad file.
bool ReadAudioFileInfo(const std::vector<uint8_t>& bytes, AudioFileInfo* info, std::string* error);

class AudioClip {
public:
    virtual ~AudioClip();
    const std::string& name() const { return name_; }
    float length() const { return static_cast<float>(lengthSeconds()); }
    double lengthSeconds() const;
    // Length in clock ticks (exact when the sample count allows).
    double lengthTicks() const;
    int64_t samples() const { return info_.samples; }
    int frequency() const { return info_.frequency; }
    int channels() const { return info_.channels; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // A clip from file bytes; its name is the asset name.
    static std::shared_ptr<AudioClip> FromBytes(std::string name, std::vector<uint8_t> bytes, std::string* error);
    static std::shared_ptr<AudioClip> LoadFile(const std::filesystem::path& path, std::string* error);
    // By address under the assets root, trying .wav then .ogg; name = last segment of the address.
    // Goes through the asset cache, so the same address gives the same clip.
    static std::shared_ptr<AudioClip> Load(std::string_view address, std::string* error = nullptr);

    // Backend-owned decoded data (SDL_mixer's chunk), made on first play.
    std::shared_ptr<void> backendData;

private:
    std::string name_;
    AudioFileInfo info_;
    std::vector<uint8_t> bytes_;
};

class AudioSource : public Component {
public:
    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A new clip stops the source.
    void SetClip(std::shared_ptr<AudioClip> clip);
    float volume() const { return volume_; }
    void SetVolume(float v);
    bool loop() const { return loop_; }
    void SetLoop(bool loop);
    // Position in the clip, seconds. Setting it while playing jumps there.
    float time() const;
    void SetTime(float seconds);
    bool playOnAwake = false;

    // Starts the clip at time() (0 after Stop or a natural end; the paused place after Pause).
    void Play();
    // Plays clip once on its own voice, beside the main clip; volumeScale multiplies volume().
    void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1.0f);
    // Stops the main clip and every one-shot; time() returns to 0.
    void Stop();
    void Pause();
    void UnPause();
    // The main clip or a one-shot is playing (a paused source is not playing).
    bool isPlaying() const;
    bool isPaused() const { return paused_; }

    // Advances by dt unscaled ticks (the AudioSystem calls it at the start of each frame).
    void Advance(int64_t dtTicks);

    const char* TypeName() const override { return "AudioSource"; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct OneShot {
        std::shared_ptr<AudioClip> clip;
        int voice = -1;
        int64_t ticks = 0;
        float volumeScale = 1.0f;
    };
    void StartVoice();
    void StopVoice();
    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1.0f;
    bool loop_ = false;
    bool playing_ = false;
    bool paused_ = false;
    int64_t ticks_ = 0;          // main playhead in clock ticks
    int voice_ = -1;
    bool voiceLoops_ = false;    // the device voice loops on its own
    std::vector<OneShot> oneShots_;
    bool registered_ = false;
};

// The per-runtime list of sources, advanced at Phase::BeginFrame by unscaled frame time.
class AudioSystem final : public Service {
public:
    explicit AudioSystem(Runtime& runtime);
    ~AudioSystem() override;
    void Add(AudioSource* source);
    void Remove(AudioSource* source);

private:
    void Update();
    Runtime& runtime_;
    Runtime::HookId hook_ = 0;
    std::vector<std::pair<Handle<Component>, AudioSource*>> sources_;
};

// The runtime's audio backend and so its voices. The backend is made on first use by the choice
// last made for this runtime, else the choice made while no runtime was live, else TAXI_AUDIO=null
// or SDL_mixer. The SDL_mixer device itself is per process (AudioBackend.h).
class AudioOutput final : public Service {
public:
    AudioOutput() = default;
    explicit AudioOutput(Runtime& runtime);
    ~AudioOutput() override;
    void UseNull();
    bool UseSdl(bool dummyFirst);
    AudioBackend& Backend();

private:
    enum class Choice { FromEnvironment, Null, Sdl, SdlDummy };
    Choice choice_ = Choice::FromEnvironment;
    std::unique_ptr<AudioBackend> backend_;
};

// These act on the current runtime's AudioOutput (Engine/Core/Services.h); sources use their own
// runtime's.
namespace Audio {
// Headless: no device is opened; the state and timing stay the same. Call before sounds play.
void UseNullBackend();
// Opens SDL_mixer now (the default device, else SDL's dummy driver; dummyFirst skips the device
// for quiet headless runs with real mixer timing). Falls back to the null backend and returns
// false when neither opens. Without a call, the first sound opens SDL_mixer the same way, or the
// null backend when the environment sets TAXI_AUDIO=null.
bool UseSdlBackend(bool dummyFirst = false);
// "sdl-<driver>" (e.g. "sdl-pulseaudio", "sdl-dummy") or "null"; opens the backend on first use.
std::string BackendName();
AudioBackend& Backend();
// Lets Assets::Load<AudioClip> / LoadAsync<AudioClip> read .wav and .ogg files (idempotent;
// also done when the first AudioSystem starts).
void RegisterAssetLoader();
}  // namespace Audio

}  // namespace Engine
