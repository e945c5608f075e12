// Tweens on the frame clock: exact frames for sequences, delays and waypoints, time bases,
// loops, and lifetimes tied to the target object.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"
#include "Engine/Tween/Tween.h"

using namespace Engine;

namespace {
void ExpectVec(const Vector3& got, const Vector3& want, float eps = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}
}  // namespace

// The return route after a continue: a half-speed sequence holding a path tween of the body's
// local position, 2 s long, linear, 1 s start delay; reaching waypoint 1 switches the sequence to
// full speed.
//
// Derivation at 30 fps (100 ticks a frame, 3000 ticks a second), frames counted from 1:
//  * At time scale 0.5 each frame gives the tween 50 ticks.
//  * The 1 s (3000 tick) delay is consumed by frames 1..60; the path starts in frame 60 with no
//    time left over, so waypoint 0 is reported in frame 60.
//  * The path is 1 + 5 + 10 = 16 units over 6000 ticks; waypoint 1 lies at 1/16 of it, 375 ticks.
//    Frames 61..67 bring the path to 7 * 50 = 350 ticks; frame 68 reaches 375 after 25 of its 50
//    scaled ticks (50 of its 100 frame ticks). The callback sets the time scale to 1, and the
//    remaining 50 frame ticks run at full speed: the path ends frame 68 at 375 + 50 = 425 ticks
//    (it would be at 400 had the change waited for the next frame).
//  * Waypoint 2 at 6/16 = 2250 ticks: 425 + 100 * k >= 2250 first for k = 19, frame 87.
//  * The end at 6000 ticks: 425 + 100 * k >= 6000 first for k = 56, frame 124.
TEST(PathTween, ReturnRouteReferenceFrames) {
    Runtime rt;
    GameObject* root = GameObject::Create("Map");
    root->transform()->SetPosition({10, 0, 0});
    GameObject* body = GameObject::Create("Body", root->transform());
    Transform* t = body->transform();
    t->SetLocalPosition({0, 0, 0});

    std::vector<std::pair<int, int64_t>> reached;  // (waypoint, frame)
    int64_t completedFrame = -1;
    bool done = false;

    auto seq = Tweens::CreateSequence();
    seq->SetTimeScale(0.5f);
    PathOptions opt;
    opt.type = PathType::Linear;
    opt.resolution = 10;
    opt.orientToPath = true;
    opt.lookAhead = 0.05f;
    opt.forwardAxis = Vec3::forward;
    auto path = Tweens::LocalPath(t, {{0, 0, 1}, {5, 0, 1}, {5, 0, 11}}, 2.0f, opt);
    path->SetEase(Ease::Linear).SetDelay(1.0f).OnComplete([&] {
        done = true;
        completedFrame = Time::frameCount();
    });
    Sequence* s = seq.get();
    path->OnWaypointChange([&, s](int index) {
        reached.emplace_back(index, Time::frameCount());
        if (index == 1) s->SetTimeScale(1.0f);
    });
    seq->Append(path);

    rt.RunFrames(59);
    EXPECT_TRUE(reached.empty());
    ExpectVec(t->localPosition(), {0, 0, 0});
    rt.RunFrames(1);  // frame 60
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0], (std::pair<int, int64_t>{0, 60}));

    rt.RunFrames(7);  // frame 67: 350 ticks = 0.9333 units along the first leg
    EXPECT_EQ(reached.size(), 1u);
    ExpectVec(t->localPosition(), {0, 0, 350.0f / 6000.0f * 16.0f});
    ExpectVec(t->position(), {10, 0, 350.0f / 6000.0f * 16.0f});
    // Looking 0.05 of the path (0.8 units) ahead: 1.7333 units along, on the second leg.
    Vector3 ahead{0.7333333f, 0, 1};
    ExpectVec(t->forward(), Normalized(ahead - Vector3{0, 0, 0.9333333f}));

    rt.RunFrames(1);  // frame 68
    ASSERT_EQ(reached.size(), 2u);
    EXPECT_EQ(reached[1], (std::pair<int, int64_t>{1, 68}));
    EXPECT_FLOAT_EQ(seq->timeScale(), 1.0f);
    ExpectVec(t->localPosition(), {425.0f / 6000.0f * 16.0f - 1.0f, 0, 1});

    rt.RunFrames(55);  // frame 123
    EXPECT_FALSE(done);
    rt.RunFrames(1);  // frame 124
    EXPECT_TRUE(done);
    EXPECT_EQ(completedFrame, 124);
    ASSERT_EQ(reached.size(), 4u);
    EXPECT_EQ(reached[2], (std::pair<int, int64_t>{2, 87}));
    EXPECT_EQ(reached[3], (std::pair<int, int64_t>{3, 124}));
    ExpectVec(t->localPosition(), {5, 0, 11});
    // The last leg runs along +z; the heading stays once nothing is ahead.
    ExpectVec(t->forward(), {0, 0, 1});
    EXPECT_FALSE(seq->IsActive());
    EXPECT_TRUE(seq->IsComplete());
    EXPECT_EQ(TweenManager::Get().ActiveCount(), 0u);
}

TEST(PathTween, SpeedIsConstantAlongUnevenLegs) {
    Runtime rt;
    GameObject* go = GameObject::Create("Walker");
    // Legs of 3 and 27 units over 1 s: after 0.5 s the walker is 15 units along, on leg two.
    auto path = Tweens::Path(go->transform(), {{3, 0, 0}, {3, 0, 27}}, 1.0f);
    rt.RunFrames(15);
    ExpectVec(go->transform()->position(), {3, 0, 12});
    EXPECT_FLOAT_EQ(path->Length(), 30.0f);
}

TEST(PathTween, CurvedPathPassesThroughItsWaypoints) {
    Runtime rt;
    GameObject* go = GameObject::Create("Walker");
    std::vector<Vector3> points{{2, 0, 2}, {4, 0, 0}, {6, 0, 2}};
    std::vector<Vector3> seen;
    PathOptions opt;
    opt.type = PathType::CatmullRom;
    opt.resolution = 20;
    auto path = Tweens::Path(go->transform(), points, 1.0f, opt);
    path->OnWaypointChange([&](int) { seen.push_back(go->transform()->position()); });
    rt.RunFrames(31);
    ASSERT_EQ(seen.size(), 4u);
    ExpectVec(seen[0], {0, 0, 0});
    for (size_t i = 0; i < points.size(); ++i) ExpectVec(seen[i + 1], points[i], 1e-3f);
    EXPECT_GT(path->Length(), 3.0f * std::sqrt(8.0f));
}

// Delays, durations and calls at exact frames; time scale 0 holds scaled tweens, not unscaled ones.
TEST(Tweens, TimeBases) {
    Runtime rt;
    GameObject* go = GameObject::Create("Box");
    auto move = Tweens::LocalMove(go->transform(), {3, 0, 0}, 1.0f);  // 0.1 unit a frame
    int scaledCalls = 0, unscaledCalls = 0;
    int64_t unscaledFrame = -1;
    Tweens::DelayedCall(0.5f, [&] { ++scaledCalls; });
    rt.RunFrames(10);
    ExpectVec(go->transform()->localPosition(), {1, 0, 0});

    Time::SetTimeScale(0.0f);
    Tweens::DelayedCall(0.5f, [&] {
        ++unscaledCalls;
        unscaledFrame = Time::frameCount();
    }, true);
    rt.RunFrames(40);
    ExpectVec(go->transform()->localPosition(), {1, 0, 0});
    EXPECT_EQ(scaledCalls, 0);
    EXPECT_EQ(unscaledCalls, 1);
    EXPECT_EQ(unscaledFrame, 25);  // made after frame 10: 15 frames of 1/30 s

    Time::SetTimeScale(1.0f);
    rt.RunFrames(5);  // 15 scaled frames in all: the 0.5 s call is due
    EXPECT_EQ(scaledCalls, 1);
    rt.RunFrames(15);
    ExpectVec(go->transform()->localPosition(), {3, 0, 0});
    EXPECT_TRUE(move->IsComplete());
}

TEST(Tweens, SequenceTimeScaleStretchesDelaysAndIntervals) {
    Runtime rt;
    std::vector<std::pair<std::string, int64_t>> log;
    auto seq = Tweens::CreateSequence();
    seq->SetTimeScale(2.0f);
    seq->AppendInterval(1.0f)
        .AppendCallback([&] { log.emplace_back("a", Time::frameCount()); })
        .AppendInterval(0.5f)
        .AppendCallback([&] { log.emplace_back("b", Time::frameCount()); });
    seq->OnComplete([&] { log.emplace_back("end", Time::frameCount()); });
    rt.RunFrames(40);
    // At double speed 1 s is 15 frames and 0.5 s 7.5 more (the call comes in frame 23).
    EXPECT_EQ(log, (std::vector<std::pair<std::string, int64_t>>{{"a", 15}, {"b", 23}, {"end", 23}}));
}

TEST(Tweens, DestroyedTargetEndsTweenWithoutCallbacks) {
    Runtime rt;
    GameObject* go = GameObject::Create("Passenger");
    int completes = 0, kills = 0, seqCompletes = 0, updates = 0;
    auto move = Tweens::Move(go->transform(), {10, 0, 0}, 1.0f);
    move->OnComplete([&] { ++completes; }).OnUpdate([&] { ++updates; });
    auto seq = Tweens::CreateSequence();
    auto scale = Tweens::Scale(go->transform(), {2, 2, 2}, 1.0f);
    scale->OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
    seq->Append(scale).AppendCallback([&] { ++seqCompletes; });
    seq->OnComplete([&] { ++seqCompletes; });

    rt.RunFrames(5);
    EXPECT_EQ(updates, 5);
    Vector3 before = go->transform()->position();
    Destroy(go);      // marked now, removed at the end of the next frame
    rt.RunFrames(40);
    EXPECT_EQ(updates, 5);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(kills, 0);
    EXPECT_EQ(seqCompletes, 0);
    EXPECT_FALSE(move->IsActive());
    EXPECT_FALSE(move->IsComplete());
    EXPECT_FALSE(seq->IsActive());
    EXPECT_EQ(TweenManager::Get().ActiveCount(), 0u);
    EXPECT_NEAR(before.x, 5.0f / 3.0f, 1e-4f);
}

TEST(Tweens, KillingASequenceEndsWhatItHolds) {
    Runtime rt;
    GameObject* go = GameObject::Create("Box");
    int calls = 0;
    auto seq = Tweens::CreateSequence();
    auto move = Tweens::Move(go->transform(), {3, 0, 0}, 1.0f);
    move->OnComplete([seq, &calls] { ++calls; });  // a cycle the kill must break
    seq->Append(move);
    rt.RunFrames(10);
    seq->Kill();
    rt.RunFrames(30);
    EXPECT_NEAR(go->transform()->position().x, 1.0f, 1e-5f);
    EXPECT_FALSE(move->IsActive());
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(Tweens::Move(nullptr, {1, 0, 0}, 1.0f)->IsActive());
}

TEST(Tweens, LinkToComponentEndsWithItsObject) {
    struct Light : Component {
        Color color = Color::Black();
    };
    Runtime rt;
    GameObject* go = GameObject::Create("Sun");
    auto* light = go->AddComponent<Light>();
    int completes = 0;
    auto tw = Tweens::To([light] { return light->color; }, [light](const Color& c) { light->color = c; },
                         Color(1, 0.5f, 0, 1), 2.0f);
    tw->SetLink(light).OnComplete([&] { ++completes; });
    rt.RunFrames(30);  // halfway
    EXPECT_NEAR(light->color.r, 0.5f, 1e-5f);
    EXPECT_NEAR(light->color.g, 0.25f, 1e-5f);
    Destroy(go);
    rt.RunFrames(60);
    EXPECT_EQ(completes, 0);
    EXPECT_FALSE(tw->IsActive());
}

// Endless back-and-forth scale to (1.25, 1.25, 1) over 0.5 s, held paused until needed.
TEST(Tweens, YoyoScaleLoopPausedPlayedKilled) {
    Runtime rt;
    GameObject* go = GameObject::Create("Badge");
    auto loop = Tweens::Scale(go->transform(), {1.25f, 1.25f, 1}, 0.5f);
    loop->SetLoops(-1, LoopType::Yoyo).Pause();
    rt.RunFrames(10);
    ExpectVec(go->transform()->localScale(), {1, 1, 1});
    loop->Play();
    struct Case {
        int frames;  // frames since Play
        float scale;
    };
    // 15 frames make one 0.5 s leg; the odd legs run back.
    const Case cases[] = {{3, 1.05f}, {15, 1.25f}, {18, 1.20f}, {30, 1.0f}, {33, 1.05f}, {51, 1.15f}};
    int ran = 0;
    for (const Case& c : cases) {
        rt.RunFrames(c.frames - ran);
        ran = c.frames;
        Vector3 s = go->transform()->localScale();
        EXPECT_NEAR(s.x, c.scale, 1e-5f) << "after " << c.frames << " frames";
        EXPECT_NEAR(s.y, c.scale, 1e-5f);
        EXPECT_NEAR(s.z, 1.0f, 1e-6f);
    }
    EXPECT_EQ(loop->CompletedLoops(), 3);
    loop->Kill();
    go->transform()->SetLocalScale({1, 1, 1});
    rt.RunFrames(10);
    ExpectVec(go->transform()->localScale(), {1, 1, 1});
    EXPECT_FALSE(loop->IsActive());
}

TEST(Tweens, RestartLoopsCountAndComplete) {
    Runtime rt;
    float v = 0.0f;
    int steps = 0, completes = 0;
    auto tw = Tweens::To([&] { return v; }, [&](const float& x) { v = x; }, 1.0f, 0.1f);  // 3 frames
    tw->SetLoops(3, LoopType::Restart).OnStepComplete([&] { ++steps; }).OnComplete([&] { ++completes; });
    rt.RunFrames(4);
    EXPECT_NEAR(v, 1.0f / 3.0f, 1e-5f);  // one frame into loop 2, from the start value again
    rt.RunFrames(5);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(completes, 1);
    EXPECT_FLOAT_EQ(v, 1.0f);
}

TEST(Tweens, KillWithCompleteJumpsToEnd) {
    Runtime rt;
    GameObject* go = GameObject::Create("Box");
    int completes = 0;
    auto tw = Tweens::Move(go->transform(), {4, 0, 0}, 1.0f);
    tw->OnComplete([&] { ++completes; });
    rt.RunFrames(3);
    tw->Kill(true);
    ExpectVec(go->transform()->position(), {4, 0, 0});
    EXPECT_EQ(completes, 1);
    rt.RunFrames(3);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(Tweens::Kill(go), 0);
}

TEST(Tweens, SpeedBasedMoveAndStartValueReadAfterDelay) {
    Runtime rt;
    GameObject* go = GameObject::Create("Walker");
    int64_t doneFrame = -1;
    auto tw = Tweens::Move(go->transform(), {10, 0, 0}, 5.0f);  // 5 units a second
    tw->SetSpeedBased().SetDelay(0.5f).OnComplete([&] { doneFrame = Time::frameCount(); });
    rt.RunFrames(5);
    go->transform()->SetPosition({5, 0, 0});  // moved during the delay: the tween starts from here
    rt.RunFrames(40);
    EXPECT_EQ(doneFrame, 15 + 30);            // 0.5 s delay, then 5 units at 5 per second
    ExpectVec(go->transform()->position(), {10, 0, 0});
}

TEST(Tweens, RotateTakesTheShortWay) {
    Runtime rt;
    GameObject* go = GameObject::Create("Body");
    go->transform()->SetEulerAngles({0, 350, 0});
    Tweens::Rotate(go->transform(), {0, 10, 0}, 1.0f);
    rt.RunFrames(15);
    ExpectVec(go->transform()->forward(), {0, 0, 1});
}

TEST(Ease, EndsAndShapes) {
    const Ease all[] = {Ease::Linear,     Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
                        Ease::InOutCubic, Ease::InSine, Ease::OutSine, Ease::InOutSine, Ease::OutBack};
    for (Ease e : all) {
        EXPECT_NEAR(EaseValue(e, 0.0f), 0.0f, 1e-6f) << static_cast<int>(e);
        EXPECT_NEAR(EaseValue(e, 1.0f), 1.0f, 1e-6f) << static_cast<int>(e);
    }
    struct Case {
        Ease e;
        float t, v;
    };
    const Case cases[] = {{Ease::InQuad, 0.5f, 0.25f},     {Ease::OutQuad, 0.5f, 0.75f},
                          {Ease::InOutQuad, 0.25f, 0.125f}, {Ease::InCubic, 0.5f, 0.125f},
                          {Ease::OutCubic, 0.5f, 0.875f},   {Ease::InOutCubic, 0.75f, 0.9375f},
                          {Ease::InSine, 1.0f / 3.0f, 1.0f - std::cos(3.14159265f / 6.0f)},
                          {Ease::InOutSine, 0.5f, 0.5f}};
    for (const Case& c : cases) EXPECT_NEAR(EaseValue(c.e, c.t), c.v, 1e-5f) << static_cast<int>(c.e);
    EXPECT_GT(EaseValue(Ease::OutBack, 0.7f), 1.0f);  // overshoots before settling
}

// A tween whose target is gone has ended without callbacks, even before the next tween update
// notices: killing it then (from an OnDestroy, or the next frame's Update) calls nothing.
TEST(Tweens, KillAfterTheTargetIsDestroyedCallsNothing) {
    Runtime rt;
    GameObject* go = GameObject::Create("Badge");
    int kills = 0, completes = 0;
    auto loop = Tweens::Scale(go->transform(), {1.25f, 1.25f, 1}, 0.5f);
    loop->SetLoops(-1, LoopType::Yoyo).OnKill([&] { ++kills; }).OnComplete([&] { ++completes; });
    auto other = Tweens::Move(go->transform(), {1, 0, 0}, 1.0f);
    other->OnKill([&] { ++kills; }).OnComplete([&] { ++completes; });
    rt.RunFrames(3);
    Destroy(go);
    loop->Kill();
    other->Complete();
    EXPECT_FALSE(loop->IsActive());
    EXPECT_FALSE(other->IsActive());
    EXPECT_EQ(kills, 0);
    EXPECT_EQ(completes, 0);
    rt.RunFrames(2);
    EXPECT_EQ(kills, 0);
    EXPECT_EQ(completes, 0);
}
