// Sound without a sound card: clip headers and lengths, loading by address, and the playback
// state of sources on the null backend (and the same state on SDL's dummy driver).
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Audio/Audio.h"
#include "Engine/Audio/AudioBackend.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

struct WavSpec {
    int rate = 44100;
    int channels = 1;
    int bits = 16;
    int64_t frames = 11025;   // 0.25 s at 44.1 kHz
    uint16_t format = 1;      // 1 PCM, 3 float, 0xFFFE extensible
    bool extraChunk = false;  // an odd-sized LIST chunk before the data
    int64_t declaredExtra = 0;  // data chunk claims this many bytes more than it holds
};

// A tone, so SDL_mixer has something real to decode.
std::vector<uint8_t> MakeWav(const WavSpec& s) {
    std::vector<uint8_t> b;
    int bytesPerSample = s.bits / 8;
    uint32_t dataBytes = static_cast<uint32_t>(s.frames * s.channels * bytesPerSample);
    PutTag(b, "RIFF");
    Put32(b, 0);  // patched below
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    bool ext = s.format == 0xFFFE;
    Put32(b, ext ? 40 : 16);
    Put16(b, s.format);
    Put16(b, static_cast<uint16_t>(s.channels));
    Put32(b, static_cast<uint32_t>(s.rate));
    Put32(b, static_cast<uint32_t>(s.rate * s.channels * bytesPerSample));
    Put16(b, static_cast<uint16_t>(s.channels * bytesPerSample));
    Put16(b, static_cast<uint16_t>(s.bits));
    if (ext) {
        Put16(b, 22);
        Put16(b, static_cast<uint16_t>(s.bits));
        Put32(b, 0);
        Put16(b, 1);  // sub-format PCM, then the rest of the GUID
        const uint8_t guid[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert(b.end(), guid, guid + 14);
    }
    if (s.extraChunk) {
        PutTag(b, "LIST");
        Put32(b, 3);
        b.insert(b.end(), {'a', 'b', 'c', 0});  // 3 bytes and a pad byte
    }
    PutTag(b, "data");
    Put32(b, dataBytes + static_cast<uint32_t>(s.declaredExtra));
    for (int64_t i = 0; i < s.frames; ++i) {
        double v = 0.3 * std::sin(2.0 * 3.14159265358979 * 440.0 * static_cast<double>(i) / s.rate);
        for (int c = 0; c < s.channels; ++c) {
            if (s.bits == 8) {
                b.push_back(static_cast<uint8_t>(128 + v * 127));
            } else if (s.bits == 16) {
                Put16(b, static_cast<uint16_t>(static_cast<int16_t>(v * 32767)));
            } else {
                float f = static_cast<float>(v);
                uint32_t u;
                std::memcpy(&u, &f, 4);
                Put32(b, u);
            }
        }
    }
    uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);  // little-endian host
    return b;
}

// A minimal Ogg stream: the Vorbis identification page, then pages carrying granule positions.
std::vector<uint8_t> MakeOgg(int rate, int channels, std::vector<int64_t> granules) {
    std::vector<uint8_t> b;
    auto page = [&](int64_t granule, const std::vector<uint8_t>& payload) {
        PutTag(b, "OggS");
        b.push_back(0);
        b.push_back(0);
        Put32(b, static_cast<uint32_t>(granule));
        Put32(b, static_cast<uint32_t>(static_cast<uint64_t>(granule) >> 32));
        Put32(b, 77);  // serial
        Put32(b, 0);
        Put32(b, 0);
        b.push_back(1);
        b.push_back(static_cast<uint8_t>(payload.size()));
        b.insert(b.end(), payload.begin(), payload.end());
    };
    std::vector<uint8_t> id{1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, static_cast<uint8_t>(channels)};
    Put32(id, static_cast<uint32_t>(rate));
    id.resize(30, 0);
    page(0, id);
    for (int64_t g : granules) page(g, std::vector<uint8_t>(10, 0));
    return b;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        Audio::UseNullBackend();
        dir_ = fs::temp_directory_path() / ("audiotest_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "Sound" / "SE");
        fs::create_directories(dir_ / "Sound" / "BGM");
        Assets::SetRoot(dir_);
    }
    void TearDown() override {
        Assets::SetRoot({});
        fs::remove_all(dir_);
    }
    fs::path Write(const std::string& rel, const std::vector<uint8_t>& bytes) {
        fs::path p = dir_ / rel;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    std::shared_ptr<AudioClip> Clip(const std::string& name, double seconds, int rate = 44100) {
        WavSpec s;
        s.rate = rate;
        s.frames = static_cast<int64_t>(std::llround(seconds * rate));
        Write("Sound/SE/" + name + ".wav", MakeWav(s));
        std::string error;
        auto clip = AudioClip::Load("Sound/SE/" + name, &error);
        EXPECT_TRUE(clip) << error;
        return clip;
    }
    fs::path dir_;
};

}  // namespace

TEST_F(AudioTest, HeaderLengths) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int rate, channels;
        int64_t samples;
    };
    WavSpec stereo8{22050, 2, 8, 11025};
    WavSpec float32{48000, 1, 32, 4800, 3};
    WavSpec ext{44100, 2, 16, 441, 0xFFFE};
    WavSpec padded;
    padded.extraChunk = true;
    WavSpec truncated;
    truncated.declaredExtra = 1000;
    const Case cases[] = {
        {"mono 16-bit", MakeWav({}), 44100, 1, 11025},
        {"stereo 8-bit", MakeWav(stereo8), 22050, 2, 11025},
        {"float", MakeWav(float32), 48000, 1, 4800},
        {"extensible", MakeWav(ext), 44100, 2, 441},
        {"odd chunk before data", MakeWav(padded), 44100, 1, 11025},
        {"data chunk longer than the file", MakeWav(truncated), 44100, 1, 11025},
        {"ogg vorbis", MakeOgg(22050, 2, {0, 10000, 33075}), 22050, 2, 33075},
    };
    for (const Case& c : cases) {
        AudioFileInfo info;
        std::string error;
        ASSERT_TRUE(ReadAudioFileInfo(c.bytes, &info, &error)) << c.what << ": " << error;
        EXPECT_EQ(info.frequency, c.rate) << c.what;
        EXPECT_EQ(info.channels, c.channels) << c.what;
        EXPECT_EQ(info.samples, c.samples) << c.what;
    }
}

TEST_F(AudioTest, BadFilesAreRefusedWithAReason) {
    auto noData = MakeWav({});
    noData.resize(36);  // header and fmt only
    auto badAlign = MakeWav({});
    badAlign[32] = 3;  // block align
    auto zeroChannels = MakeWav({});
    zeroChannels[22] = 0;
    struct Case {
        std::vector<uint8_t> bytes;
        const char* want;
    };
    const Case cases[] = {
        {{'n', 'o', 'p', 'e'}, "neither a WAV nor an Ogg"},
        {noData, "no data chunk"},
        {badAlign, "block alignment"},
        {zeroChannels, "0 channels"},
        {MakeOgg(22050, 1, {}), "no audio pages"},
    };
    for (const Case& c : cases) {
        AudioFileInfo info;
        std::string error;
        EXPECT_FALSE(ReadAudioFileInfo(c.bytes, &info, &error)) << c.want;
        EXPECT_NE(error.find(c.want), std::string::npos) << error;
    }
    Write("Sound/SE/Broken.wav", {'R', 'I', 'F', 'F', 0, 0});
    std::string error;
    EXPECT_FALSE(AudioClip::Load("Sound/SE/Broken", &error));
    EXPECT_NE(error.find("Sound/SE/Broken"), std::string::npos) << error;
}

TEST_F(AudioTest, LoadByAddressNamesTheClipAfterItsAsset) {
    Runtime rt;
    auto clip = Clip("audiostock_93834", 0.25);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "audiostock_93834");
    EXPECT_FLOAT_EQ(clip->length(), 0.25f);
    EXPECT_DOUBLE_EQ(clip->lengthTicks(), 750.0);
    EXPECT_EQ(AudioClip::Load("Sound/SE/audiostock_93834"), clip);  // cached

    Write("Sound/BGM/Theme.ogg", MakeOgg(44100, 2, {44100 * 3}));
    auto bgm = AudioClip::Load("Sound/BGM/Theme");
    ASSERT_TRUE(bgm);
    EXPECT_EQ(bgm->name(), "Theme");
    EXPECT_FLOAT_EQ(bgm->length(), 3.0f);

    std::string error;
    EXPECT_FALSE(AudioClip::Load("Sound/SE/Missing", &error));
    EXPECT_NE(error.find("Sound/SE/Missing"), std::string::npos);
    EXPECT_FALSE(AudioClip::Load("Sound/../../etc/passwd", &error));

    auto request = Assets::LoadAsync<AudioClip>("Sound/SE/audiostock_93834");
    rt.RunFrames(1);
    ASSERT_TRUE(request->IsDone());
    EXPECT_EQ(request->result(), clip);
}

// A one-shot effect ends after its length of unscaled time, also while the game is paused.
// Started before frame 1, a 0.25 s (750 tick) clip has 700 ticks behind it after frame 7 and
// 800 after frame 8.
TEST_F(AudioTest, ClipEndsAfterItsLengthInUnscaledTime) {
    for (bool oneShot : {false, true}) {
        Runtime rt;
        auto clip = Clip("Crash", 0.25);
        auto* src = GameObject::Create("Sound")->AddComponent<AudioSource>();
        Time::SetTimeScale(0.0f);
        if (oneShot) {
            src->PlayOneShot(clip);
        } else {
            src->SetClip(clip);
            src->Play();
        }
        EXPECT_TRUE(src->isPlaying());
        rt.RunFrames(7);
        EXPECT_TRUE(src->isPlaying()) << oneShot;
        if (!oneShot) {
            EXPECT_NEAR(src->time(), 700.0f / 3000.0f, 1e-6f);
        }
        rt.RunFrames(1);
        EXPECT_FALSE(src->isPlaying()) << oneShot;
        EXPECT_FLOAT_EQ(src->time(), 0.0f);
        EXPECT_EQ(src->clip(), oneShot ? nullptr : clip);  // a one-shot leaves the source's clip alone
    }
}

TEST_F(AudioTest, LoopingSourceKeepsPlaying) {
    Runtime rt;
    auto* src = GameObject::Create("Music")->AddComponent<AudioSource>();
    src->SetClip(Clip("Hum", 0.25));
    src->SetLoop(true);
    src->Play();
    rt.RunFrames(100);  // 10000 ticks = 13 loops of 750 and 250 ticks
    EXPECT_TRUE(src->isPlaying());
    EXPECT_NEAR(src->time(), 250.0f / 3000.0f, 1e-6f);
    src->SetLoop(false);  // finishes the current pass (500 ticks more), then stops
    rt.RunFrames(4);
    EXPECT_TRUE(src->isPlaying());
    rt.RunFrames(1);
    EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioTest, PauseKeepsThePositionAndStopRewinds) {
    Runtime rt;
    auto* src = GameObject::Create("Music")->AddComponent<AudioSource>();
    src->SetClip(Clip("Bgm", 20.0, 8000));
    src->Play();
    rt.RunFrames(9);
    EXPECT_NEAR(src->time(), 0.3f, 1e-6f);
    src->Pause();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_TRUE(src->isPaused());
    rt.RunFrames(30);
    EXPECT_NEAR(src->time(), 0.3f, 1e-6f);
    src->UnPause();
    rt.RunFrames(3);
    EXPECT_NEAR(src->time(), 0.4f, 1e-6f);

    // Stopping the music keeps nothing; resuming is the caller's: it reads the time first.
    rt.RunFrames(363);  // 12.5 s in all
    float bgmTime = src->time();
    EXPECT_NEAR(bgmTime, 12.5f, 1e-5f);
    src->Stop();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_FLOAT_EQ(src->time(), 0.0f);
    src->SetTime(bgmTime);
    src->Play();
    rt.RunFrames(15);
    EXPECT_NEAR(src->time(), 13.0f, 1e-5f);
    // A new clip stops the source.
    src->SetClip(Clip("Other", 1.0));
    EXPECT_FALSE(src->isPlaying());
}

// The effect pool: a seventeenth effect finds no free source until one of the sixteen ends.
TEST_F(AudioTest, PoolSourcesFreeUpWhenTheirClipsEnd) {
    Runtime rt;
    GameObject* go = GameObject::Create("SoundManager");
    std::vector<AudioSource*> pool;
    for (int i = 0; i < 16; ++i) pool.push_back(go->AddComponent<AudioSource>());
    auto shortClip = Clip("Short", 0.1);
    auto longClip = Clip("Long", 0.5);
    auto freeSource = [&]() -> AudioSource* {
        for (auto* s : pool) {
            if (!s->isPlaying()) return s;
        }
        return nullptr;
    };
    for (int i = 0; i < 16; ++i) {
        AudioSource* s = freeSource();
        ASSERT_TRUE(s);
        s->SetClip(i == 5 ? shortClip : longClip);
        s->Play();
    }
    EXPECT_EQ(freeSource(), nullptr);
    rt.RunFrames(3);  // the 0.1 s effect ends
    EXPECT_EQ(freeSource(), pool[5]);
}

TEST_F(AudioTest, DisabledSourcesDoNotPlay) {
    Runtime rt;
    std::vector<std::string> warnings;
    auto old = Log::SetSink([&](const LogLine& l) {
        if (l.level == LogLevel::Warning) warnings.push_back(l.text);
    });
    GameObject* go = GameObject::Create("Siren");
    auto* src = go->AddComponent<AudioSource>();
    src->SetClip(Clip("PatrolCar", 4.0));
    src->SetLoop(true);
    src->Play();
    rt.RunFrames(3);
    go->SetActive(false);  // stops it
    EXPECT_FALSE(src->isPlaying());
    src->Play();
    EXPECT_FALSE(src->isPlaying());
    Log::SetSink(old);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("disabled"), std::string::npos);
}

// The SDL_mixer backend on SDL's dummy driver (or the null backend where even that cannot open)
// keeps the very same state as the null backend.
TEST_F(AudioTest, SdlBackendKeepsTheSameState) {
    bool opened = Audio::UseSdlBackend(true);
    std::string name = Audio::BackendName();
    EXPECT_TRUE(opened ? name.rfind("sdl-", 0) == 0 : name == "null") << name;
    RecordProperty("backend", name);
    {
        Runtime rt;
        auto* src = GameObject::Create("Sound")->AddComponent<AudioSource>();
        src->SetClip(Clip("Brake", 0.25));
        src->SetVolume(0.5f);
        src->Play();
        src->PlayOneShot(Clip("GetOn", 0.1));
        rt.RunFrames(7);
        EXPECT_TRUE(src->isPlaying());
        rt.RunFrames(1);
        EXPECT_FALSE(src->isPlaying());
        src->SetLoop(true);
        src->SetTime(0.2f);  // starts part-way, then wraps to the whole clip
        src->Play();
        rt.RunFrames(40);
        EXPECT_TRUE(src->isPlaying());
        EXPECT_NEAR(src->time(), std::fmod(600.0f + 4000.0f, 750.0f) / 3000.0f, 1e-6f);
    }
    Audio::UseNullBackend();
}

// Clips that end by themselves leave nothing behind in the SDL_mixer backend: a long session of
// short effects keeps its bookkeeping at the size of the channel pool.
TEST_F(AudioTest, SdlBackendForgetsVoicesThatEndedByThemselves) {
    if (!Audio::UseSdlBackend(true)) GTEST_SKIP() << "no SDL audio driver opens here";
    {
        Runtime rt;
        auto* src = GameObject::Create("Sound")->AddComponent<AudioSource>();
        auto blip = Clip("Blip", 0.02);
        src->SetClip(Clip("Horn", 0.02));
        for (int i = 0; i < 300; ++i) {
            src->PlayOneShot(blip);
            src->Play();
            rt.RunFrames(1);  // both end within the frame
            EXPECT_FALSE(src->isPlaying());
            // The dummy device plays in real time; here it has finished them too.
            Mix_HaltChannel(-1);
        }
        // At most one voice per mixer channel.
        EXPECT_LE(Audio::Backend().TrackedVoices(), static_cast<size_t>(Mix_AllocateChannels(-1)));
        EXPECT_LE(Mix_AllocateChannels(-1), 64);
    }
    Audio::UseNullBackend();
}
