// Renderer state that game code relies on headless: materials, particle systems, trails, 2D queue.
#include <gtest/gtest.h>

#include "Engine/Core/Log.h"

#include <stb_image_write.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/ParticleSystem.h"
#include "Engine/Render/Render2D.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Render/TrailRenderer.h"

using namespace Engine;

namespace {

TEST(Material, WritingARenderersMaterialAffectsOnlyThatRenderer) {
    Runtime rt;
    auto shared = Material::Create("Body", Color(1, 1, 1));
    GameObject* a = CreatePrimitive(PrimitiveType::Cube, shared);
    GameObject* b = CreatePrimitive(PrimitiveType::Cube, shared);
    auto* ra = a->GetComponent<MeshRenderer>();
    auto* rb = b->GetComponent<MeshRenderer>();

    // The first material() call gives ra an instance of its own, and later calls hand back the
    // same pointer. The writes through own must therefore show up in neither shared nor rb, which
    // still points at shared.
    Material* own = ra->material();
    own->SetColor(Color(1, 0, 0));
    auto tex = Texture::White();
    own->SetTexture("_MainTex", tex);
    EXPECT_EQ(ra->material(), own) << "the instance is made once";
    EXPECT_TRUE(ra->hasInstancedMaterial());
    EXPECT_EQ(shared->color(), Color(1, 1, 1));
    EXPECT_EQ(shared->mainTexture(), nullptr);
    EXPECT_EQ(rb->sharedMaterial(), shared);
    // DrawMaterial() resolves to the instance while there is one, and to the shared material again
    // once SetSharedMaterial has dropped it below.
    EXPECT_EQ(ra->DrawMaterial().color(), Color(1, 0, 0));
    EXPECT_EQ(ra->DrawMaterial().GetTexture("_MainTex"), tex);

    // Assigning one material to both shares it again; a write through it reaches both.
    auto signs = Material::Create("Sign");
    // Assigning a shared material also ends ra's instance, so the red colour set above no longer
    // applies and own is not used past this point.
    ra->SetSharedMaterial(signs);
    rb->SetSharedMaterial(signs);
    // Writing "_Color" by name reaches the same value that color() reads.
    signs->SetColor("_Color", Color(0, 0, 1));
    EXPECT_EQ(ra->DrawMaterial().color(), Color(0, 0, 1));
    EXPECT_EQ(rb->DrawMaterial().color(), Color(0, 0, 1));
    EXPECT_FALSE(ra->hasInstancedMaterial());
}

struct ParticleCase {
    const char* name;
    bool looping;
    float seconds;
    // Expected for both isPlaying() and IsAlive(): a system whose emission is over still counts as
    // playing until its last particle is gone.
    bool playing;
};

// Found by gtest through argument-dependent lookup, so it has to stay in the namespace of
// ParticleCase. Without it a failing case would print as raw bytes.
void PrintTo(const ParticleCase& c, std::ostream* os) { *os << c.name; }

class ParticleLifetime : public ::testing::TestWithParam<ParticleCase> {};

// Emission lasts 1.0 s and a particle lives 0.5 s, so a system that does not loop is finished at
// about 1.5 s. The cases sit on both sides of that: at 1.3 s particles are still fading, at 1.7 s
// nothing is left.
TEST_P(ParticleLifetime, NonLoopingSystemsStopAfterDurationAndLastParticle) {
    const ParticleCase& c = GetParam();
    Runtime rt;
    auto* ps = GameObject::Create("Sparks")->AddComponent<ParticleSystem>();
    ps->duration = 1.0f;
    ps->looping = c.looping;
    ps->startLifetime = 0.5f;
    ps->rateOverTime = 30;
    // Converts seconds to frames at 30 a second. Adding 0.5 before the cast rounds to nearest, so
    // 1.3 s gives 39 frames even if the float product falls just short of 39.
    rt.RunFrames(static_cast<int>(c.seconds * 30 + 0.5f));
    EXPECT_EQ(ps->isPlaying(), c.playing);
    EXPECT_EQ(ps->IsAlive(), c.playing);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParticleLifetime,
                         ::testing::Values(ParticleCase{"emitting", false, 0.5f, true},
                                           ParticleCase{"lastParticlesFading", false, 1.3f, true},
                                           ParticleCase{"finished", false, 1.7f, false},
                                           ParticleCase{"looping", true, 3.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParticleSystem, PlayStopSimulateAndCosmeticRandomness) {
    Runtime rt;
    GameObject* root = GameObject::Create("Effect");
    auto* ps = root->AddComponent<ParticleSystem>();
    // Has to be off before the first frame runs, or the system would start by itself and the
    // checks before Play() would fail.
    ps->playOnAwake = false;
    ps->looping = false;
    ps->duration = 2.0f;
    ps->startLifetime = 3.0f;
    ps->startSpeed = MinMax(1.0f, 3.0f);
    ps->rateOverTime = 0;
    // Each entry is a time and a count. With rateOverTime at 0 the bursts are the only source of
    // particles, and a lifetime of 3 s keeps the first 12 alive when the 5 arrive at 1 s, so the
    // counts below are exact.
    ps->bursts = {{0.0f, 12}, {1.0f, 5}};
    GameObject* child = GameObject::Create("Child", root->transform());
    auto* childPs = child->AddComponent<ParticleSystem>();
    childPs->playOnAwake = false;
    rt.RunFrames(1);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FALSE(childPs->isPlaying());

    // startSpeed is a range, so each particle needs a random number. Drawing it from the gameplay
    // generator would change this state and make game logic depend on effects.
    uint64_t gameplay = rt.random().State();
    ps->Play();
    EXPECT_TRUE(childPs->isPlaying()) << "Play takes the children along";
    rt.RunFrames(1);
    EXPECT_EQ(ps->particleCount(), 12);
    EXPECT_EQ(rt.random().State(), gameplay) << "particles draw from the cosmetic stream only";

    // Simulate without restart continues where the system is: the second burst fires once.
    ps->Simulate(1.0f, false, false);
    // 12 from the burst at 0 s, which must not fire again, plus 5 from the one at 1 s.
    EXPECT_EQ(ps->particleCount(), 17);
    EXPECT_TRUE(ps->isPlaying());
    // Goes well past the end: the last burst fires at 1 s and its particles live 3 s, so all are
    // gone by 4 s, while the clock ends at about 6 s.
    ps->Simulate(5.0f, false, false);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_EQ(ps->particleCount(), 0);

    // A restart goes back to time 0, and 0.01 s covers only the first burst: 12 particles, not 17.
    ps->Simulate(0.01f, false, true);  // restart
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_EQ(ps->particleCount(), 12);
    // The first argument includes the children, so the child started by Play() above stops too.
    ps->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FALSE(childPs->isPlaying());
    EXPECT_EQ(ps->particleCount(), 0);

    // Deactivation clears; playOnAwake restarts on activation.
    ps->playOnAwake = true;
    root->SetActive(false);
    root->SetActive(true);
    EXPECT_TRUE(ps->isPlaying());
}

TEST(ParticleSystem, TimeScaleZeroFreezesUnlessUnscaled) {
    Runtime rt;
    auto* scaled = GameObject::Create("A")->AddComponent<ParticleSystem>();
    auto* unscaled = GameObject::Create("B")->AddComponent<ParticleSystem>();
    unscaled->useUnscaledTime = true;
    rt.RunFrames(3);
    Time::SetTimeScale(0.0f);
    // One frame passes between the change of scale and the readings, so they are compared only
    // over frames that run wholly at scale 0.
    rt.RunFrames(1);
    float a = scaled->time(), b = unscaled->time();
    rt.RunFrames(6);
    EXPECT_FLOAT_EQ(scaled->time(), a);
    // Six frames at 30 a second are 0.2 s of unscaled time.
    EXPECT_NEAR(unscaled->time(), b + 0.2f, 1e-4f);
}

TEST(TrailRenderer, RecordsWhileEmittingAndForgetsOldPoints) {
    Runtime rt;
    GameObject* go = GameObject::Create("Trail");
    auto* trail = go->AddComponent<TrailRenderer>();
    trail->SetTime(0.5f);
    trail->SetEmitting(false);
    // The object moves in these frames too, so the count of 0 comes from emitting being off and
    // not from standing still.
    for (int i = 0; i < 5; ++i) {
        go->transform()->Translate(Vector3(0, 0, 1));
        rt.RunFrames(1);
    }
    EXPECT_EQ(trail->positionCount(), 0);
    trail->SetEmitting(true);
    // One point for each frame with movement. Six frames take 0.2 s, less than the 0.5 s a point
    // lasts, so none has expired when they are counted.
    for (int i = 0; i < 6; ++i) {
        go->transform()->Translate(Vector3(0, 0, 1));
        rt.RunFrames(1);
    }
    EXPECT_EQ(trail->positionCount(), 6);
    // Points are ordered oldest first, so the last index holds the current position.
    EXPECT_EQ(trail->GetPosition(5), go->transform()->position());
    trail->SetEmitting(false);
    // 30 frames are 1 s, twice the lifetime of a point.
    rt.RunFrames(30);
    EXPECT_EQ(trail->positionCount(), 0) << "points older than time() fade out";
    // Standing still adds no points.
    trail->SetEmitting(true);
    rt.RunFrames(5);
    EXPECT_EQ(trail->positionCount(), 1);
}

TEST(Render2D, QueueHoldsOneFrameOfQuads) {
    Runtime rt;
    auto tex = Render2D::CreateTexture(2, 2, TextureFormat::R8, nullptr);
    ASSERT_TRUE(tex);
    const uint8_t px[2] = {10, 20};
    // The 2 x 1 region starts at the last column, so only its first pixel fits: 10 lands at index
    // 1 * 2 + 1 = 3 and 20 is dropped. A region wholly outside, as in the call at 5, 5, returns
    // false.
    EXPECT_TRUE(Render2D::UpdateTexture(*tex, 1, 1, 2, 1, px)) << "clipped to the texture";
    EXPECT_EQ(tex->pixels()[3], 10);
    EXPECT_FALSE(Render2D::UpdateTexture(*tex, 5, 5, 1, 1, px));
    // The quad is queued from a hook inside the frame because the queue is cleared every frame.
    rt.AddHook(Phase::LateStreams, 0, [&] {
        Render2D::DrawQuad(Rect{10, 20, 30, 40}, Color::Red(), tex.get());
    });
    rt.RunFrames(1);
    ASSERT_EQ(Render2D::Queued().size(), 1u);
    const auto& q = Render2D::Queued()[0];
    EXPECT_EQ(q.corners[0], Vector2(10, 20));
    // Corner 2 is opposite corner 0: 10 + 30 = 40 and 20 + 40 = 60.
    EXPECT_EQ(q.corners[2], Vector2(40, 60));
    EXPECT_EQ(q.texture, tex.get());
    rt.RunFrames(2);
    EXPECT_EQ(Render2D::Queued().size(), 1u) << "cleared each frame, not accumulated";
}

}  // namespace

namespace {

TEST(Texture, LoadsPngRowsTopDownAndRejectsBadFiles) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("taxi-tex-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const uint8_t px[] = {255, 0, 0, 255, 0, 0, 255, 255};  // 1 x 2: red above blue
    std::string good = (dir / "a.png").string();
    ASSERT_TRUE(stbi_write_png(good.c_str(), 1, 2, 4, px, 4));
    auto t = Texture::LoadFile(good);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width(), 1);
    EXPECT_EQ(t->height(), 2);
    EXPECT_EQ(t->pixels()[0], 255);
    // Index 6 is the blue byte of the second pixel (4 + 2), so the lower row of the image comes
    // second in memory.
    EXPECT_EQ(t->pixels()[6], 255);

    std::string bad = (dir / "b.png").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // LoadFile opens it.
    std::ofstream(bad) << "not a png";
    EXPECT_EQ(Texture::LoadFile(bad), nullptr);
    EXPECT_EQ(Texture::LoadFile((dir / "missing.png").string()), nullptr);

    // A header claiming 16500 x 16000 pixels (a gigabyte once decoded) is refused before decoding.
    const unsigned char huge[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                  0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0, 0, 0x40, 0x74, 0, 0, 0x3e, 0x80, 8, 6, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0};
    std::string big = (dir / "huge.png").string();
    std::ofstream(big, std::ios::binary).write(reinterpret_cast<const char*>(huge), sizeof huge);
    std::vector<std::string> errors;
    // The sink captures errors by reference, so the previous one must be back before errors goes
    // out of scope. The check in between is an EXPECT, which carries on after a failure and cannot
    // skip the restore.
    auto previous = Engine::Log::SetSink([&](const Engine::LogLine& l) { errors.push_back(l.text); });
    EXPECT_EQ(Texture::LoadFile(big), nullptr);
    Engine::Log::SetSink(previous);
    ASSERT_EQ(errors.size(), 1u);
    // Only the width of 16500 is over the limit; the height of 16000 is within it.
    EXPECT_NE(errors[0].find("larger than 16384"), std::string::npos) << errors[0];
    std::filesystem::remove_all(dir);
}

}  // namespace
