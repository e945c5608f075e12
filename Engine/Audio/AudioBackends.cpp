// The null backend (nothing to do: AudioSource keeps the state) and the SDL_mixer backend, which
// opens the default device, falls back to SDL's dummy driver, and reports failure so the caller
// can use the null backend instead. The mixer plays every voice with some headroom and limits
// the mixed output below full scale.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Engine/Audio/Audio.h"
#include "Engine/Audio/AudioBackend.h"
#include "Engine/Core/Log.h"

namespace Engine {
namespace {

class NullBackend final : public AudioBackend {
public:
    std::string Name() const override { return "null"; }
    int Play(AudioClip&, float, bool, double) override { return next_++; }
    void Stop(int) override {}
    void Pause(int) override {}
    void Resume(int) override {}
    void SetVolume(int, float) override {}

private:
    int next_ = 0;
};

// Every voice plays at this share of its volume, so a few loud sounds at once stay below full
// scale before the limiter has to act.
constexpr float kMixHeadroom = 0.7f;  // about -3 dB

int MixerVolume(float volume) {
    return static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * kMixHeadroom * MIX_MAX_VOLUME + 0.5f);
}

// The master limiter on the mixed output: instant attack, so no sample leaves above the ceiling,
// and a release of about 80 ms back to unity gain.
struct MasterLimiter {
    static constexpr float kCeiling = 0.89f * 32767.0f;  // -1 dBFS
    float gain = 1.0f;
    float release = 0.0f;  // per frame, set from the device's rate

    static void Apply(void* self, Uint8* stream, int bytes) {
        auto* l = static_cast<MasterLimiter*>(self);
        int freq = 0, channels = 0;
        Uint16 format = 0;
        if (!Mix_QuerySpec(&freq, &format, &channels) || format != AUDIO_S16SYS || channels <= 0) return;
        if (l->release <= 0.0f) l->release = 1.0f - std::exp(-1.0f / (0.08f * static_cast<float>(freq)));
        auto* samples = reinterpret_cast<Sint16*>(stream);
        const int frames = bytes / static_cast<int>(sizeof(Sint16)) / channels;
        for (int f = 0; f < frames; ++f) {
            Sint16* frame = samples + f * channels;
            float peak = 0.0f;
            for (int c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(static_cast<float>(frame[c])));
            const float wanted = peak > kCeiling ? kCeiling / peak : 1.0f;
            l->gain = wanted < l->gain ? wanted : l->gain + (1.0f - l->gain) * l->release;
            if (l->gain > wanted) l->gain = wanted;
            for (int c = 0; c < channels; ++c) frame[c] = static_cast<Sint16>(std::lround(frame[c] * l->gain));
        }
    }
};

MasterLimiter& Limiter() {
    static MasterLimiter limiter;
    return limiter;
}

bool OpenMixer() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_SetPostMix(&MasterLimiter::Apply, &Limiter());
    return true;
}

class SdlMixerBackend final : public AudioBackend {
public:
    explicit SdlMixerBackend(std::string name) : name_(std::move(name)) {
        Mix_AllocateChannels(channels_);
        Mix_Init(MIX_INIT_OGG);
    }
    // The mixer stays open for the life of the process: clips may free their chunks late.
    ~SdlMixerBackend() override {
        Mix_HaltChannel(-1);
        for (auto& [ch, part] : parts_) Mix_FreeChunk(part);
    }
    std::string Name() const override { return name_; }

    int Play(AudioClip& clip, float volume, bool loop, double startSeconds) override {
        Mix_Chunk* chunk = ChunkOf(clip);
        if (!chunk) return -1;
        Mix_Chunk* play = chunk;
        Mix_Chunk* part = nullptr;
        if (startSeconds > 0.0) {
            // Chunks cannot seek: play the tail as a chunk that borrows the decoded buffer.
            int freq = 0, ch = 0;
            Uint16 fmt = 0;
            Mix_QuerySpec(&freq, &fmt, &ch);
            Uint32 frame = static_cast<Uint32>(ch * (SDL_AUDIO_BITSIZE(fmt) / 8));
            Uint64 offset = static_cast<Uint64>(startSeconds * freq) * frame;
            if (frame == 0 || offset >= chunk->alen) return -1;
            part = Mix_QuickLoad_RAW(chunk->abuf + offset, static_cast<Uint32>(chunk->alen - offset));
            if (!part) return -1;
            play = part;
            loop = false;  // the source restarts the whole clip when the tail ends
        }
        int channel = Mix_PlayChannel(-1, play, loop ? -1 : 0);
        if (channel < 0) {
            channels_ *= 2;
            Mix_AllocateChannels(channels_);
            channel = Mix_PlayChannel(-1, play, loop ? -1 : 0);
        }
        if (channel < 0) {
            Log::Warning(std::string("audio: cannot start a voice: ") + Mix_GetError());
            if (part) Mix_FreeChunk(part);
            return -1;
        }
        Mix_Volume(channel, MixerVolume(volume));
        int voice = nextVoice_++;
        // The channel was free, so a tail chunk left on it has finished playing.
        if (auto it = parts_.find(channel); it != parts_.end()) {
            Mix_FreeChunk(it->second);
            parts_.erase(it);
        }
        // The voice that had this channel before ended by itself (nobody stopped it): forget it.
        if (auto old = channelVoice_.find(channel); old != channelVoice_.end()) voices_.erase(old->second);
        voices_[voice] = channel;
        channelVoice_[channel] = voice;
        if (part) parts_[channel] = part;
        return voice;
    }
    void Stop(int voice) override {
        if (int ch = Channel(voice); ch >= 0) {
            Mix_HaltChannel(ch);
            Release(ch);
        }
        voices_.erase(voice);
    }
    void Pause(int voice) override {
        if (int ch = Channel(voice); ch >= 0) Mix_Pause(ch);
    }
    void Resume(int voice) override {
        if (int ch = Channel(voice); ch >= 0) Mix_Resume(ch);
    }
    void SetVolume(int voice, float volume) override {
        if (int ch = Channel(voice); ch >= 0)
            Mix_Volume(ch, MixerVolume(volume));
    }
    size_t TrackedVoices() const override { return voices_.size(); }

private:
    // The channel of a voice, unless the channel has since been given to another voice.
    int Channel(int voice) const {
        auto it = voices_.find(voice);
        if (it == voices_.end()) return -1;
        auto cv = channelVoice_.find(it->second);
        return (cv != channelVoice_.end() && cv->second == voice) ? it->second : -1;
    }
    void Release(int channel) {
        channelVoice_.erase(channel);
        if (auto it = parts_.find(channel); it != parts_.end()) {
            Mix_HaltChannel(channel);
            Mix_FreeChunk(it->second);
            parts_.erase(it);
        }
    }
    static Mix_Chunk* ChunkOf(AudioClip& clip) {
        if (clip.backendData) return static_cast<Mix_Chunk*>(clip.backendData.get());
        const auto& bytes = clip.bytes();
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
        if (!chunk) {
            Log::Warning("audio: cannot decode '" + clip.name() + "': " + Mix_GetError() + "; it plays silently");
            return nullptr;
        }
        clip.backendData = std::shared_ptr<void>(chunk, [](void* c) { Mix_FreeChunk(static_cast<Mix_Chunk*>(c)); });
        return chunk;
    }

    std::string name_;
    int channels_ = 32;
    int nextVoice_ = 0;
    std::unordered_map<int, int> voices_;        // voice -> channel
    std::unordered_map<int, int> channelVoice_;  // channel -> its current voice
    std::unordered_map<int, Mix_Chunk*> parts_;  // channel -> borrowed tail chunk
};

}  // namespace

std::unique_ptr<AudioBackend> MakeNullAudioBackend() { return std::make_unique<NullBackend>(); }

std::unique_ptr<AudioBackend> MakeSdlMixerBackend(bool dummyFirst) {
    auto named = [] {
        const char* driver = SDL_GetCurrentAudioDriver();
        return std::make_unique<SdlMixerBackend>(std::string("sdl-") + (driver ? driver : "?"));
    };
    if (!dummyFirst && OpenMixer()) return named();
    if (!dummyFirst) Log::Info(std::string("audio: no sound device (") + SDL_GetError() + "); using the dummy driver");
    // An override hint beats SDL_AUDIODRIVER from the environment.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (OpenMixer()) return named();
    Log::Info(std::string("audio: the dummy driver did not open either (") + SDL_GetError() + "); sound is off");
    return nullptr;
}

}  // namespace Engine
