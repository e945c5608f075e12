/*
 * Keeps the playback state of each source in clock ticks and drives device voices to match it. A
 * source registers with its runtime's AudioSystem when it awakes; the system then advances it
 * every frame, and that tick count, not the device, decides when a clip wraps or ends. Voices come
 * from the AudioOutput of the source's runtime, which makes its backend on first use. A voice of
 * -1 means the device plays nothing while the state runs on as usual, so each backend call is
 * guarded by that test.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Engine/Audio/Audio.h"
#include "Engine/Audio/AudioBackend.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Services.h"
#include "Engine/Core/Transform.h"

namespace Engine {

// ---- backend choice (per runtime; the choice made with no runtime live is the default) ----

namespace {
// Prefers the source's own runtime over the current one, as voice ids mean something only to the
// backend that issued them.
AudioBackend& BackendOf(const AudioSource& source) {
    Runtime* rt = source.gameObject() ? source.gameObject()->runtime() : nullptr;
    return rt ? rt->GetService<AudioOutput>().Backend() : Audio::Backend();
}
}  // namespace

// Copies only the choice, not a backend, so later changes to the detached service do not reach
// this runtime.
AudioOutput::AudioOutput(Runtime&) : choice_(DetachedService<AudioOutput>().choice_) {}

// Defined here because the header only forward-declares AudioBackend, and deleting it needs the
// full type.
AudioOutput::~AudioOutput() = default;

void AudioOutput::UseNull() {
    choice_ = Choice::Null;
    if (!backend_ || backend_->Name() != "null") backend_ = MakeNullAudioBackend();
}

bool AudioOutput::UseSdl(bool dummyFirst) {
    choice_ = dummyFirst ? Choice::SdlDummy : Choice::Sdl;
    // Any open SDL backend satisfies a plain request, even "sdl-dummy"; a dummyFirst request is
    // met only by the dummy driver.
    if (backend_ && backend_->Name() != "null" && (!dummyFirst || backend_->Name() == "sdl-dummy")) return true;
    backend_.reset();  // halts the old voices before the mixer is opened again
    backend_ = MakeSdlMixerBackend(dummyFirst);
    if (backend_) return true;
    // With a null backend in place, Backend() does not retry the device for each sound; an
    // explicit UseSdl call does.
    backend_ = MakeNullAudioBackend();
    return false;
}

AudioBackend& AudioOutput::Backend() {
    if (!backend_) {
        switch (choice_) {
            case Choice::Null: UseNull(); break;
            case Choice::Sdl: UseSdl(false); break;
            case Choice::SdlDummy: UseSdl(true); break;
            case Choice::FromEnvironment: {
                const char* env = std::getenv("TAXI_AUDIO");
                if (env && std::strcmp(env, "null") == 0) {
                    backend_ = MakeNullAudioBackend();
                } else {
                    UseSdl(false);
                    // UseSdl has just overwritten the choice; put it back, since nobody chose SDL
                    // explicitly.
                    choice_ = Choice::FromEnvironment;
                }
                break;
            }
        }
    }
    return *backend_;
}

void Audio::UseNullBackend() { CurrentService<AudioOutput>().UseNull(); }
bool Audio::UseSdlBackend(bool dummyFirst) { return CurrentService<AudioOutput>().UseSdl(dummyFirst); }
AudioBackend& Audio::Backend() { return CurrentService<AudioOutput>().Backend(); }
std::string Audio::BackendName() { return Backend().Name(); }

// ---- AudioSource ----

void AudioSource::Awake() {
    if (Runtime* rt = Runtime::Current()) {
        rt->GetService<AudioSystem>().Add(this);
        registered_ = true;
    }
}

void AudioSource::OnEnable() {
    // Runs on each enable, so a source that is switched off and on again plays again.
    if (playOnAwake && clip_) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
    Stop();
    if (registered_) {
        if (Runtime* rt = Runtime::Current()) {
            if (auto* sys = rt->FindService<AudioSystem>()) sys->Remove(this);
        }
        registered_ = false;
    }
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    // Stops while clip_ still holds the old clip, so the voice is halted before the decoded data
    // it reads can be freed.
    Stop();
    clip_ = std::move(clip);
}

void AudioSource::SetVolume(float v) {
    volume_ = std::clamp(v, 0.0f, 1.0f);
    if (voice_ >= 0) BackendOf(*this).SetVolume(voice_, volume_);
    for (auto& o : oneShots_) {
        // Volume 0.5 with a scale of 0.8 plays at 0.4.
        if (o.voice >= 0) BackendOf(*this).SetVolume(o.voice, volume_ * o.volumeScale);
    }
}

// Leaves a running voice as it was started; Advance settles any mismatch when the clip reaches its
// end.
void AudioSource::SetLoop(bool loop) { loop_ = loop; }

float AudioSource::time() const { return static_cast<float>(static_cast<double>(ticks_) / TicksPerSecond); }

void AudioSource::SetTime(float seconds) {
    double len = clip_ ? clip_->lengthTicks() : 0.0;
    double t = std::max(0.0, static_cast<double>(seconds) * TicksPerSecond);
    // In a 10 s clip, 23 s becomes 3 s when looping, else 10 s, which the next Advance treats as
    // the natural end.
    if (len > 0.0 && t >= len) t = loop_ ? std::fmod(t, len) : len;
    ticks_ = static_cast<int64_t>(std::llround(t));
    if (playing_) {
        StopVoice();
        StartVoice();
        // The replacement voice starts out running, so a paused source must pause it again.
        if (paused_ && voice_ >= 0) BackendOf(*this).Pause(voice_);
    }
}

// Needs a clip, and the previous voice already stopped, since its id is overwritten. Only a start
// from tick 0 can loop on the device; from part-way the SDL_mixer backend plays just the tail,
// once.
void AudioSource::StartVoice() {
    voice_ = BackendOf(*this).Play(*clip_, volume_, loop_, static_cast<double>(ticks_) / TicksPerSecond);
    voiceLoops_ = loop_ && ticks_ == 0;
}

// Touches the device side only: playing_ and ticks_ survive, which lets SetTime restart at a new
// place.
void AudioSource::StopVoice() {
    if (voice_ >= 0) BackendOf(*this).Stop(voice_);
    voice_ = -1;
    voiceLoops_ = false;
}

void AudioSource::Play() {
    if (!clip_) {
        Log::Warning("AudioSource.Play on '" + gameObject()->transform()->Path() + "': no clip");
        return;
    }
    if (!isActiveAndEnabled()) {
        Log::Warning("AudioSource.Play on '" + gameObject()->transform()->Path() + "': the source is disabled");
        return;
    }
    StopVoice();
    // A playhead left at the end, as by SetTime, starts over. Play on a source that is already
    // playing restarts its voice at the current position, not at 0.
    if (static_cast<double>(ticks_) >= clip_->lengthTicks()) ticks_ = 0;
    playing_ = true;
    if (paused_) {
        // Play un-pauses the one-shots as well.
        paused_ = false;
        for (auto& o : oneShots_) {
            if (o.voice >= 0) BackendOf(*this).Resume(o.voice);
        }
    }
    StartVoice();
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
    if (!clip) return;
    if (!isActiveAndEnabled()) {
        Log::Warning("AudioSource.PlayOneShot on '" + gameObject()->transform()->Path() + "': the source is disabled");
        return;
    }
    if (clip->lengthTicks() <= 0.0) return;
    OneShot o;
    o.clip = clip;
    // Has no upper bound here; the SDL_mixer backend clamps the final product to 1.
    o.volumeScale = std::max(0.0f, volumeScale);
    o.voice = BackendOf(*this).Play(*clip, volume_ * o.volumeScale, false, 0.0);
    // On a paused source the one-shot waits with the rest, and its ticks stand still until Play or
    // UnPause.
    if (paused_ && o.voice >= 0) BackendOf(*this).Pause(o.voice);
    // Kept even when no voice started, so isPlaying() holds for the clip's length on every
    // backend.
    oneShots_.push_back(std::move(o));
}

void AudioSource::Stop() {
    StopVoice();
    for (auto& o : oneShots_) {
        if (o.voice >= 0) BackendOf(*this).Stop(o.voice);
    }
    oneShots_.clear();
    playing_ = false;
    paused_ = false;
    ticks_ = 0;
}

void AudioSource::Pause() {
    // An idle source cannot become paused, so a later one-shot on it is heard at once.
    if (paused_ || (!playing_ && oneShots_.empty())) return;
    paused_ = true;
    if (voice_ >= 0) BackendOf(*this).Pause(voice_);
    for (auto& o : oneShots_) {
        if (o.voice >= 0) BackendOf(*this).Pause(o.voice);
    }
}

void AudioSource::UnPause() {
    if (!paused_) return;
    paused_ = false;
    if (voice_ >= 0) BackendOf(*this).Resume(voice_);
    for (auto& o : oneShots_) {
        if (o.voice >= 0) BackendOf(*this).Resume(o.voice);
    }
}

bool AudioSource::isPlaying() const { return !paused_ && (playing_ || !oneShots_.empty()); }

void AudioSource::Advance(int64_t dtTicks) {
    if (paused_ || dtTicks <= 0) return;
    if (playing_ && clip_) {
        ticks_ += dtTicks;
        double len = clip_->lengthTicks();
        if (len <= 0.0) {
            Stop();
        } else if (static_cast<double>(ticks_) >= len) {
            if (loop_) {
                // With a length of 1000 ticks, 990 + 30 = 1020 wraps to 20. The remainder also
                // copes with a frame longer than the whole clip.
                double t = std::fmod(static_cast<double>(ticks_), len);
                ticks_ = static_cast<int64_t>(std::llround(t));
                if (!voiceLoops_) {
                    // Started part-way or switched to looping: the device voice ends at the
                    // clip's end, so the whole clip starts over, looping by itself from now on.
                    StopVoice();
                    // StartVoice takes both the start position and the looping decision from
                    // ticks_, so it must see 0; the overshoot is put back afterwards to keep the
                    // playhead on time.
                    int64_t keep = ticks_;
                    ticks_ = 0;
                    StartVoice();
                    ticks_ = keep;
                }
            } else {
                // The natural end; a device voice that still loops (loop turned off) is halted.
                if (voiceLoops_) StopVoice();
                // A voice that does not loop is only forgotten, not halted, so the device can play
                // out its last samples.
                voice_ = -1;
                voiceLoops_ = false;
                playing_ = false;
                ticks_ = 0;
            }
        }
    }
    // One-shots age even when the main clip is not playing.
    for (auto& o : oneShots_) o.ticks += dtTicks;
    oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(),
                                   [](const OneShot& o) { return static_cast<double>(o.ticks) >= o.clip->lengthTicks(); }),
                    oneShots_.end());
}

// ---- AudioSystem ----

AudioSystem::AudioSystem(Runtime& runtime) : runtime_(runtime) {
    Audio::RegisterAssetLoader();
    hook_ = runtime_.AddHook(Phase::BeginFrame, 0, [this] { Update(); });
}

// The hook captures this, so it must not outlive the system.
AudioSystem::~AudioSystem() { runtime_.RemoveHook(hook_); }

void AudioSystem::Add(AudioSource* source) { sources_.emplace_back(Handle<Component>(source), source); }

void AudioSystem::Remove(AudioSource* source) {
    // Only clears the pointer, so a removal during Update does not shift the entries being walked;
    // Update drops them afterwards.
    for (auto& [h, s] : sources_) {
        if (s == source) s = nullptr;
    }
}

void AudioSystem::Update() {
    int64_t dt = runtime_.clock().frameUnscaledTicks;
    // Goes by index, which stays valid if Add grows the list meanwhile.
    for (size_t i = 0; i < sources_.size(); ++i) {
        AudioSource* s = sources_[i].second;
        if (s && sources_[i].first.Alive()) s->Advance(dt);
    }
    sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                  [](const auto& p) { return !p.second || !p.first.Alive(); }),
                   sources_.end());
}

}  // namespace Engine
