// The mixed output as a player hears it, recorded through SDL's disk audio driver: the game's
// music with its effects on top, and a pile of full-scale tones, never reach full scale. Runs in
// a process of its own: the driver is chosen when the mixer opens.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Audio/Audio.h"
#include "Engine/Audio/AudioBackend.h"

namespace {

// A mono 16-bit WAV of a square wave at full scale.
std::vector<uint8_t> FullScaleSquare(int hz, double seconds) {
    const int rate = 22050;
    const int n = static_cast<int>(rate * seconds);
    std::vector<uint8_t> out;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { out.push_back(static_cast<uint8_t>(v)); out.push_back(static_cast<uint8_t>(v >> 8)); };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(36 + 2 * n);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16), put16(1), put16(1), put32(rate), put32(rate * 2), put16(2), put16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(2 * n);
    for (int i = 0; i < n; ++i) put16(static_cast<uint16_t>(((i * 2 * hz / rate) % 2) ? 32767 : -32767));
    return out;
}

TEST(MixLevelTest, SeveralSoundsAtOnceNeverReachFullScale) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("taxi-mix-" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    if (!Engine::Audio::UseSdlBackend(false) || Engine::Audio::BackendName() != "sdl-disk") {
        GTEST_SKIP() << "SDL's disk audio driver is not available (" << Engine::Audio::BackendName() << ")";
    }
    Engine::Audio::RegisterAssetLoader();
    auto& mixer = Engine::Audio::Backend();
    std::vector<std::shared_ptr<Engine::AudioClip>> clips;
    // The music and the effects that come together in a run: a delivery's coins and bonus over
    // the engine, a crash, the siren.
    for (const char* address : {"Sound/BGM/audiostock_828732", "Sound/SE/register", "Sound/SE/Bonus", "Sound/SE/StartEngine",
                                "Sound/SE/audiostock_931636", "Sound/SE/audiostock_798870", "Sound/SE/PatrolCar",
                                "Sound/SE/SE_SYS_DECIDE"}) {
        std::string error;
        auto clip = Engine::AudioClip::Load(address, &error);
        ASSERT_TRUE(clip) << address << ": " << error;
        clips.push_back(clip);
        ASSERT_GE(mixer.Play(*clip, 1.0f, false, 0.0), 0) << address;
    }
    SDL_Delay(700);
    // Then four full-scale tones on top: without headroom and the limiter these clip at once.
    for (int hz : {220, 330, 440, 550}) {
        std::string error;
        auto clip = Engine::AudioClip::FromBytes("square" + std::to_string(hz), FullScaleSquare(hz, 0.5), &error);
        ASSERT_TRUE(clip) << error;
        clips.push_back(clip);
        ASSERT_GE(mixer.Play(*clip, 1.0f, false, 0.0), 0);
    }
    SDL_Delay(800);
    Mix_HaltChannel(-1);
    SDL_Delay(200);  // the driver writes what was mixed; its file stays open with the mixer

    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    ASSERT_GT(bytes.size(), 44100u) << "the driver recorded less than a quarter second";
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.data());
    const size_t n = bytes.size() / 2;
    int peak = 0;
    size_t atFullScale = 0;
    for (size_t i = 0; i < n; ++i) {
        int v = std::abs(static_cast<int>(samples[i]));
        peak = std::max(peak, v);
        atFullScale += v >= 32767;
    }
    EXPECT_EQ(atFullScale, 0u) << "samples at full scale";
    EXPECT_LT(peak, 32767);
    EXPECT_GT(peak, 16000) << "the mix was recorded (the tones alone are loud)";
}

}  // namespace
