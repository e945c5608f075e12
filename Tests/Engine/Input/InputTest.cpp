// Engine/Input: per-frame touch phases from scripts and SDL events, fixed-step visibility,
// record and replay through a real file.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Core/Runtime.h"
#include "Engine/Input/Input.h"

using namespace Engine;

namespace {

using Frame = std::vector<Touch>;

// Feeds touches in through frame-numbered scripts, pushed events, SDL events and replay files,
// then compares the list each frame samples with the one expected. Input arrives before RunFrame,
// which takes the sample that Input::Touches() returns until the next frame. Lists are compared
// whole, so ids, order, positions, deltas and phases must all match exactly. A recording has to be
// stopped before its file is replayed.
Touch T(int id, Vector2 pos, TouchPhase phase, Vector2 delta = Vector2(0.0f)) {
    Touch t;
    t.fingerId = id;
    t.position = pos;
    t.deltaPosition = delta;
    t.phase = phase;
    return t;
}

// Runs n frames and returns the touch list each one sampled.
std::vector<Frame> SampleFrames(Runtime& rt, int n) {
    std::vector<Frame> out;
    for (int i = 0; i < n; ++i) {
        rt.RunFrame();
        out.push_back(Input::Touches());
    }
    return out;
}

// Each caller passes a name of its own, so tests do not overwrite one another's files.
std::string TempPath(const std::string& name) { return ::testing::TempDir() + "/input_" + name + ".txt"; }

TEST(Input, ScriptedPressMoveReleaseShowEachPhaseOnItsFrame) {
    Runtime rt;
    ScriptedInput& s = Input::System().Script();
    s.Press(2, {100, 200});
    s.Move(4, {110, 195});
    s.Release(6);
    auto frames = SampleFrames(rt, 7);
    // Index 0 is frame 1, so the press on frame 2 is the second entry. The move from (100, 200) to
    // (110, 195) gives the delta (10, -5), and a release without a position keeps the last one.
    std::vector<Frame> expected = {
        {},
        {T(0, {100, 200}, TouchPhase::Began)},
        {T(0, {100, 200}, TouchPhase::Stationary)},
        {T(0, {110, 195}, TouchPhase::Moved, {10, -5})},
        {T(0, {110, 195}, TouchPhase::Stationary)},
        {T(0, {110, 195}, TouchPhase::Ended)},
        {},
    };
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(Input::touchCount(), 0);
    // An index past the end gives a default Touch, not an error.
    EXPECT_EQ(Input::GetTouch(3), Touch{});
}

TEST(Input, EventsInsideOneFrameStillShowBeganAndEndedOnce) {
    Runtime rt;
    InputSystem& in = Input::System();
    // A tap shorter than a frame, and a second finger released and pressed again at once.
    in.Push({TouchEvent::Kind::Down, 1, {5, 5}});
    // Uses up finger 1's Began before sampling starts, so the expected lists begin with its end.
    rt.RunFrame();
    in.Push({TouchEvent::Kind::Down, 0, {1, 1}});
    // Finger 0 shows one phase per frame: this frame reports Began at (1, 1), and the release
    // waits for the next, with the delta (1, 1).
    in.Push({TouchEvent::Kind::Up, 0, {2, 2}});
    in.Push({TouchEvent::Kind::Up, 1, {5, 5}});
    // Held back in the same way: finger 1 shows Ended now and Began at (7, 7) one frame later.
    in.Push({TouchEvent::Kind::Down, 1, {7, 7}});
    auto frames = SampleFrames(rt, 3);
    std::vector<Frame> expected = {
        {T(1, {5, 5}, TouchPhase::Ended), T(0, {1, 1}, TouchPhase::Began)},
        {T(0, {2, 2}, TouchPhase::Ended, {1, 1}), T(1, {7, 7}, TouchPhase::Began)},
        {T(1, {7, 7}, TouchPhase::Stationary)},
    };
    EXPECT_EQ(frames, expected);
}

// Records what each fixed step sees.
class StepWatcher : public Component {
public:
    std::vector<std::pair<int64_t, Frame>> seen;
    // Stores the frame number with the touches, so two steps of one frame can be recognised as
    // such.
    void FixedUpdate() override { seen.emplace_back(Time::frameCount(), Input::Touches()); }
};

TEST(Input, BothFixedStepsOfATwoStepFrameSeeTheSameSample) {
    Runtime rt;
    auto* w = GameObject::Create("Watcher")->AddComponent<StepWatcher>();
    // At 30 fps frames carry 1, 2, 2 steps: frame 2 has two.
    Input::System().Script().Tap(2, {300, 400}, 1);
    rt.RunFrames(3);
    // 1 + 2 + 2 steps over three frames. The tap begins in frame 2 and ends in frame 3, so both
    // steps of each must report the same phase.
    ASSERT_EQ(w->seen.size(), 5u);
    Frame began = {T(0, {300, 400}, TouchPhase::Began)};
    Frame ended = {T(0, {300, 400}, TouchPhase::Ended)};
    EXPECT_EQ(w->seen[0], (std::pair<int64_t, Frame>{1, {}}));
    EXPECT_EQ(w->seen[1], (std::pair<int64_t, Frame>{2, began}));
    EXPECT_EQ(w->seen[2], (std::pair<int64_t, Frame>{2, began}));
    EXPECT_EQ(w->seen[3], (std::pair<int64_t, Frame>{3, ended}));
    EXPECT_EQ(w->seen[4], (std::pair<int64_t, Frame>{3, ended}));
}

// SDL_Event is a union, so the coordinates must go into the member that matches the event type:
// motion for movement, button for presses and releases.
SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.which = which;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        e.button.which = which;
    }
    return e;
}

// SDL gives finger positions as fractions of the window from 0 to 1, unlike the mouse's pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

TEST(Input, SdlMouseIsFingerZeroAndTouchesTakeTheNextIdsWithABottomLeftOrigin) {
    Runtime rt;
    const int W = 100, H = 200;
    // SDL counts y from the top, so y = 20 in a window 200 high becomes 180. The finger below
    // lands at x = 0.5 * 100 = 50 and y = 200 - 0.25 * 200 = 150.
    Input::FeedSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 20), W, H);
    Input::FeedSdlEvent(Finger(SDL_FINGERDOWN, 42, 0.5f, 0.25f), W, H);
    // The mouse event SDL synthesises from a touch is not a second finger.
    Input::FeedSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 50, 50, SDL_TOUCH_MOUSEID), W, H);
    rt.RunFrame();
    EXPECT_EQ(Input::Touches(), (Frame{T(0, {10, 180}, TouchPhase::Began), T(1, {50, 150}, TouchPhase::Began)}));

    Input::FeedSdlEvent(Mouse(SDL_MOUSEMOTION, 12, 20), W, H);
    // SDL's id 42 was mapped to finger 1 on the press, and the release must find the same finger.
    Input::FeedSdlEvent(Finger(SDL_FINGERUP, 42, 0.5f, 0.25f), W, H);
    rt.RunFrame();
    EXPECT_EQ(Input::Touches(),
              (Frame{T(0, {12, 180}, TouchPhase::Moved, {2, 0}), T(1, {50, 150}, TouchPhase::Ended)}));

    Input::FeedSdlEvent(Mouse(SDL_MOUSEBUTTONUP, 12, 20), W, H);
    Input::FeedSdlEvent(Mouse(SDL_MOUSEMOTION, 90, 90), W, H);  // hovering is no touch
    rt.RunFrame();
    EXPECT_EQ(Input::Touches(), (Frame{T(0, {12, 180}, TouchPhase::Ended)}));
    rt.RunFrame();
    EXPECT_TRUE(Input::Touches().empty());
}

// A two-finger script, recorded while it plays.
void Script(ScriptedInput& s) {
    s.Press(2, {10.25f, 20.5f});
    s.Move(3, {11.125f, 19.0f});
    s.Press(3, {400, 600}, 1);
    // One third has no short decimal form, so the replay matches only if the file keeps enough
    // digits to restore the exact float.
    s.Move(5, {1.0f / 3.0f, 700}, 1);
    s.Release(6);
    s.Release(8, {390, 650}, 1);
    s.Tap(10, {5, 5}, 2);
}

TEST(Input, ReplayOfARecordingGivesTheSameTouchSequence) {
    const std::string path = TempPath("roundtrip");
    std::vector<Frame> live;
    {
        Runtime rt;
        Script(Input::System().Script());
        ASSERT_TRUE(Input::System().StartRecording(path));
        live = SampleFrames(rt, 15);
        // Ends the recording before the second runtime opens the file.
        Input::System().StopRecording();
    }
    std::vector<Frame> replayed;
    {
        // A fresh runtime with no script, so its touches can only come from the file.
        Runtime rt;
        ASSERT_TRUE(Input::System().StartReplay(path));
        replayed = SampleFrames(rt, 15);
        EXPECT_TRUE(Input::System().ReplayFinished());
    }
    EXPECT_EQ(replayed, live);
    int touched = 0;
    for (auto& f : live) touched += f.empty() ? 0 : 1;
    // Keeps two empty runs from passing as equal. The first two fingers cover frames 2 to 8, which
    // is seven frames, so the tap must show up as well.
    EXPECT_GE(touched, 8);
    std::remove(path.c_str());
}

// A null text means that no file exists at the path.
struct BadFile {
    const char* name;
    const char* text;
};

class BadReplayTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadReplayTest, IsRefusedAndLiveInputKeepsWorking) {
    const std::string path = TempPath(GetParam().name);
    if (GetParam().text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the replay opens it.
        std::ofstream(path) << GetParam().text;
    } else {
        // Removes any leftover, so that the missing file really is missing.
        std::remove(path.c_str());
    }
    Runtime rt;
    EXPECT_FALSE(Input::System().StartReplay(path));
    EXPECT_FALSE(Input::System().IsReplaying());
    // A refused replay must not block live input: this press has to appear in the very first
    // frame.
    Input::System().Script().Press(1, {3, 4});
    rt.RunFrame();
    EXPECT_EQ(Input::Touches(), (Frame{T(0, {3, 4}, TouchPhase::Began)}));
    std::remove(path.c_str());
}

// The name becomes both the file name and the test's suffix, so it must be unique and use only
// characters that GoogleTest allows.
INSTANTIATE_TEST_SUITE_P(Input, BadReplayTest,
                         ::testing::Values(BadFile{"NoHeader", "0 0 1 2 B\n"},
                                           BadFile{"BadPhase", "taxi-touches 1\n0 0 1 2 X\n"},
                                           BadFile{"MissingField", "taxi-touches 1\n0 0 1 B\n"},
                                           BadFile{"FramesBackwards", "taxi-touches 1\n3 0 1 2 B\n1 0 1 2 E\n"},
                                           BadFile{"NotANumber", "taxi-touches 1\n0 0 nan 2 B\n"},
                                           BadFile{"TrailingText", "taxi-touches 1\n0 0 1 2 B junk\n"},
                                           BadFile{"FrameOutOfRange", "taxi-touches 1\n9223372036854775807 0 1 2 B\n"},
                                           BadFile{"EndOutOfRange", "taxi-touches 1\nend 9223372036854775807\n"},
                                           BadFile{"Missing", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
