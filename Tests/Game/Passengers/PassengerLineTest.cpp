// The waiting line (sizes from the stage level, redrawn before each passenger; the big-only debug
// mode; the spacing and facing; the top-up), the passenger figure (waiting states, a step that
// waits for its animation event, the walk-off, landing), the decorative passer-by, and the
// passenger data: the shipped figures and looks, and table rows refused with a message naming them.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "Engine/Assets/Assets.h"
#include "Engine/Render/Renderer.h"
#include "Game/Settings/PassengerSettings.h"
#include "PassengerTestWorld.h"

using namespace PassengerTest;
using Engine::Vector3;

namespace {

// Setting both ends of the range to 3 takes chance out of the length, so positions can be checked
// by index: passenger 2 must stand at x = 9 - 2 * 2 = 5.
TEST(PassengerLine, FixedRangeFillsExactlyAndTheTopUpKeepsALongerLine) {
    World w;
    w.LineLength(3, 3);
    w.BuildAll();
    auto& line = w.line->Passengers();
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(w.info().WaitintgPassengerCount().Value(), 3);
    // The head stands on the spawn point facing the road (-z); each next one 2 units in -x,
    // facing the one ahead.
    for (size_t i = 0; i < line.size(); ++i) {
        Vector3 p = line[i]->transform()->position();
        EXPECT_NEAR(p.x, 9.0f - 2.0f * static_cast<float>(i), 1e-5f) << i;
        EXPECT_NEAR(p.z, 30.0f, 1e-5f) << i;
        Vector3 f = line[i]->transform()->forward();
        if (i == 0) {
            EXPECT_NEAR(f.z, -1.0f, 1e-5f);
        } else {
            EXPECT_NEAR(f.x, 1.0f, 1e-5f);
        }
        EXPECT_TRUE(line[i]->IsStanding());
    }

    // A top-up brings a shorter line back to 3 ...
    Engine::Destroy(line.back()->gameObject());
    // Passengers() hands back the manager's own list, so this edit is what the top-up sees. The
    // entry has to go together with the destroyed object, or the list would still count 3 and
    // there would be nothing to refill.
    line.pop_back();
    w.line->RespawnPassenger();
    EXPECT_EQ(line.size(), 3u);
    // ... only once per lap ...
    line.pop_back();
    // The flag set by the first top-up is still up, so this call leaves the line at 2 although the
    // range asks for 3.
    w.line->RespawnPassenger();
    EXPECT_EQ(line.size(), 2u);
    // ... and never shortens a longer one.
    w.LineLength(1, 1);
    // Lowering the flag allows a top-up again. Without this the next check would pass because of
    // the once-per-lap guard and would say nothing about a line of 2 meeting a wanted size of 1.
    w.line->SetIsRespawn(false);
    w.line->RespawnPassenger();
    EXPECT_EQ(line.size(), 2u);
}

// The line grows while its length is below a freshly drawn size. From length 1 it goes on when the
// draw is 2 to 4 (3/4), from length 2 when it is 3 or 4 (1/2), and from length 3 only on a 4
// (1/4). Multiplying these chances gives the terms of the sum below.
TEST(PassengerLine, TheSizeIsRedrawnBeforeEveryPassengerSoShortLinesAreLikelier) {
    // With sizes 1..4 drawn before each passenger the mean length is 1 + 3/4 + 3/8 + 3/32 = 2.22
    // (a single draw would give 2.5).
    double sum = 0;
    std::set<size_t> seen;
    const int runs = 300;
    for (int seed = 1; seed <= runs; ++seed) {
        World w;
        // The seed must be set before BuildAll, which makes the draws. Using the run number as the
        // seed gives the same 300 lines each time the test is run.
        w.rt.random().Seed(static_cast<uint64_t>(seed));
        w.LineLength(1, 4);
        w.BuildAll();
        size_t n = w.line->Passengers().size();
        ASSERT_GE(n, 1u);
        ASSERT_LE(n, 4u);
        seen.insert(n);
        sum += static_cast<double>(n);
    }
    EXPECT_EQ(seen.size(), 4u);
    // The tolerance accepts means from 2.07 to 2.37, which leaves out the 2.5 of a single draw per
    // line.
    EXPECT_NEAR(sum / runs, 2.22, 0.15);
}

TEST(PassengerLine, TheRangeFollowsTheCurrentStageLevel) {
    World w;
    auto& rows = w.settings->ruleSettings->stageLevelMaster->param;
    ASSERT_GE(rows.size(), 3u);
    // The rows are changed in place and before BuildAll, since the line is filled there. With 1 in
    // the other rows, a length of 6 can only come from the row at index 2, which belongs to level
    // 3.
    for (auto& row : rows) row.minPassengerCount = row.maxPassengerCount = 1;
    rows[2].minPassengerCount = rows[2].maxPassengerCount = 6;
    w.info().StageLevelID().SetValue(3);
    w.BuildAll();
    EXPECT_EQ(w.line->Passengers().size(), 6u);
    // Levels past the table use its last row.
    rows.back().minPassengerCount = rows.back().maxPassengerCount = 9;
    w.info().StageLevelID().SetValue(99);
    // BuildAll does not use up the lap's top-up, so this first call may extend the line from 6 to
    // 9.
    w.line->RespawnPassenger();
    EXPECT_EQ(w.line->Passengers().size(), 9u);
}

TEST(PassengerLine, BigOnlyModeMakesEveryPassengerBigInABigLook) {
    World w;
    w.LineLength(5, 5);
    w.info().IsBigPassengerOnly = true;
    w.BuildAll();
    // Looks are compared by texture pointer, which relies on Load giving the same object for the
    // same address here and when the passenger was dressed.
    std::set<const Engine::Texture*> bigLooks;
    for (const auto& address : w.settings->passengerSettings->GetTextures(1))
        bigLooks.insert(Engine::Assets::Load<Engine::Texture>(address).get());
    ASSERT_EQ(w.line->Passengers().size(), 5u);
    for (PassengerCharacter* p : w.line->Passengers()) {
        EXPECT_EQ(p->Type(), Kind::Big);
        // An empty renderer list would let the loop below pass without checking a single look.
        ASSERT_FALSE(p->renderers.empty());
        for (auto* r : p->renderers) EXPECT_TRUE(bigLooks.count(r->sharedMaterial()->mainTexture().get()));
        EXPECT_EQ(p->StandAnimator()->GetCurrentStateInfo(0).name, "Wait1") << "big passengers always wait with Wait1";
    }
}

TEST(PassengerLine, KindsAndLooksFollowTheirWeights) {
    World w;
    // A line of 400 makes the shares measurable: with spawn weights 3 and 1, a quarter of them,
    // 100, should be big. Row 0 holds the normal kind and row 1 the big kind.
    w.LineLength(400, 400);
    auto& rows = w.settings->passengerSettings->passengerMaster->param;
    rows[0].spawnRate = 3;
    rows[1].spawnRate = 1;
    rows[0].color = {1, 0, 1, 2};  // look 1 is left out
    w.BuildAll();
    const auto& normalLooks = w.settings->passengerSettings->GetTextures(0);
    std::map<std::string, int> looks;
    int big = 0;
    for (PassengerCharacter* p : w.line->Passengers()) {
        if (p->Type() == Kind::Big) {
            ++big;
            continue;
        }
        for (const auto& address : normalLooks)
            if (p->renderers[0]->sharedMaterial()->mainTexture() == Engine::Assets::Load<Engine::Texture>(address))
                ++looks[address];
    }
    EXPECT_NEAR(big, 100, 30);
    // The look shares are taken from the normals really drawn, not from an assumed 300. The color
    // weights add up to 4, so with 300 normals look 3 is expected 2/4 * 300 = 150 times and look 0
    // 1/4 * 300 = 75 times.
    const int normal = 400 - big;
    EXPECT_EQ(looks[normalLooks[1]], 0);
    EXPECT_NEAR(looks[normalLooks[3]], normal / 2, 40);
    EXPECT_NEAR(looks[normalLooks[0]], normal / 4, 35);
    // The exact sum shows that each normal passenger wore one of the listed looks; a texture from
    // elsewhere would leave it short.
    EXPECT_EQ(looks[normalLooks[0]] + looks[normalLooks[2]] + looks[normalLooks[3]], normal);
}

// ---- the figure ----

struct FigureWorld : World {
    // The range has to be set before BuildAll fills the line. Zero keeps the line empty, so these
    // tests work only with the figures they create themselves.
    FigureWorld() { LineLength(0, 0); BuildAll(); }
};

TEST(PassengerFigure, AStepWaitsForTheWalkAnimationsEvent) {
    FigureWorld w;
    PassengerCharacter* p = w.Figure(Kind::Normal, {0, 0, 20});
    // A walk clip that never raises the event.
    std::string error;
    // This controller keeps the state name Walk1 but defines no event, so the walk can play while
    // the step's start signal stays in the test's hands.
    auto silent = Engine::AnimatorController::FromJson(
        nlohmann::json::parse(R"({"defaultState":"Idle","states":[{"name":"Idle","length":1},{"name":"Walk1","length":0.5,"loop":true}]})"),
        "silent", &error);
    ASSERT_TRUE(silent) << error;
    p->StandAnimator()->SetController(silent);
    bool done = false;
    p->StartRoutine(p->Move({0, 0, 20}, {0, 0, 23}, [&] { done = true; }, 0.5f));
    // At 30 frames per second this is one second, twice the 0.5 s of the step, so a step that
    // started without the event would already have finished.
    w.Frames(30);
    EXPECT_EQ(p->transform()->position(), Vector3(0, 0, 20)) << "no event, no step";
    EXPECT_FALSE(done);
    EXPECT_NEAR(p->transform()->forward().z, 1.0f, 1e-5f) << "faces where it steps";
    p->AnimationEvent()->ActivateMoveMotion();  // what the walk clip's event calls
    // Eight frames are about 0.27 s of the 0.5 s step, which catches the figure between its two
    // ends. The ten frames after that bring the total to 0.6 s, past the end of the step.
    w.Frames(8);
    Vector3 mid = p->transform()->position();
    EXPECT_GT(mid.z, 20.0f);
    EXPECT_LT(mid.z, 23.0f);
    w.Frames(10);
    EXPECT_TRUE(done);
    // The comparison is exact because the step has to end on the target itself; a small remainder
    // would add up over a long walk.
    EXPECT_EQ(p->transform()->position(), Vector3(0, 0, 23));
    // A flag left up would let the following step start at once, out of time with the walk clip.
    EXPECT_FALSE(p->AnimationEvent()->IsAnimationEvent()) << "cleared for the next step";
}

TEST(PassengerFigure, AnEightSecondWalkTakesTheStepsThatStartInTimeThenRunsItsAction) {
    FigureWorld w;
    PassengerCharacter* p = w.Figure(Kind::Normal, {0, 0, 0});
    w.Frames(1);
    int doneFrame = -1, frame = 0;
    p->StartRoutine(p->MoveLoop({0, 0, -10}, [&] { doneFrame = frame; }, 8.0f));
    // The loop stops at 10 s even if the action is never run. doneFrame then keeps its -1 and the
    // assertion below fails instead of the test hanging.
    for (; frame < 30 * 10 && doneFrame < 0; ++frame) w.Frames(1);
    ASSERT_GE(doneFrame, 30 * 8) << "not before the 8 seconds are up";
    // A step begun just before the 8 seconds are up may still finish, so the action can come up to
    // a second late.
    EXPECT_LE(doneFrame, 30 * 9);
    // Each step waits for its event; whole steps of 3 units, straight on past the target.
    const int steps = p->StepsTaken();
    EXPECT_GE(steps, 15);
    EXPECT_LE(steps, 18);
    // The target is only 10 units away, yet 15 steps already cover 45, so it serves as a direction
    // and not as a stopping point. A distance of exactly 3 units per step also rules out a step
    // cut short by the time limit.
    EXPECT_NEAR(p->transform()->position().z, -3.0f * static_cast<float>(steps), 1e-3f);
    EXPECT_NEAR(p->transform()->position().x, 0.0f, 1e-5f);
}

TEST(PassengerFigure, StandsAndSitsAndLandsOnAnUntaggedObject) {
    FigureWorld w;
    PassengerCharacter* p = w.Figure(Kind::Normal, {0, 6, 0});
    EXPECT_TRUE(p->IsStanding());
    p->Sit();
    EXPECT_FALSE(p->views[0]->activeSelf());
    EXPECT_TRUE(p->views[1]->activeSelf());
    p->Stand();
    EXPECT_TRUE(p->IsStanding());
    EXPECT_FALSE(p->views[1]->activeSelf());

    w.Box("Crate", {0, 1, 0}, {3, 2, 3}, false, 0);  // untagged
    int grounded = 0;
    auto sub = p->OnGroundedObservable().Subscribe([&](const Engine::Rx::Unit&) { ++grounded; });
    // Figures start out kinematic, so this one hangs at y = 6 until physics is allowed to move it.
    p->Rb()->SetIsKinematic(false);
    w.Frames(40);
    // The count must be exactly one: resting on the crate for the remaining frames may not report
    // another landing.
    EXPECT_EQ(grounded, 1);
    EXPECT_LT(p->transform()->position().y, 2.5f);
    // The callback refers to the local counter, which is destroyed before the world is. Ending the
    // subscription here keeps a late landing event from writing to it.
    sub->Dispose();
}

TEST(PassengerFigure, ADecorativePasserByDressesItselfOnceAndLeavesNoComponent) {
    FigureWorld w;
    auto looks = Engine::Assets::Load<PassengerTextures>("DataAsset/Game/DecorPassengerTextures");
    ASSERT_TRUE(looks);
    std::set<const Engine::Texture*> allowed;
    for (const auto& address : looks->Textures()) allowed.insert(Engine::Assets::Load<Engine::Texture>(address).get());
    std::set<std::string> states;
    // Twelve copies are made because one shows only one waiting state. If both were equally
    // likely, the chance of missing either would be 2 / 2^12, about 0.05 %.
    for (int i = 0; i < 12; ++i) {
        std::string error;
        Engine::GameObject* decor = Engine::Templates::Instantiate("Templates/Passenger/Decor", nullptr, &error);
        ASSERT_TRUE(decor) << error;
        // No frame has run since Instantiate, so the dressing and the removal of the component
        // must both happen during instantiation.
        EXPECT_EQ(decor->GetComponentInChildren<RandomPassenger>(), nullptr) << "removes itself";
        auto* torso = decor->transform()->Find("Stand/Body/Torso")->gameObject()->GetComponent<Engine::MeshRenderer>();
        EXPECT_TRUE(allowed.count(torso->sharedMaterial()->mainTexture().get()));
        states.insert(decor->transform()->Find("Stand")->gameObject()->GetComponent<Engine::Animator>()->GetCurrentStateInfo(0).name);
    }
    EXPECT_EQ(states, (std::set<std::string>{"Wait1", "Wait2"}));
    w.Frames(1);
}

// ---- data ----

TEST(PassengerData, TheShippedFiguresAndLooksLoad) {
    World w;
    auto models = Engine::Assets::Load<PassengerModelMaster>(PassengerManager::DefaultModelMaster);
    ASSERT_TRUE(models);
    ASSERT_EQ(models->Models().size(), 2u);
    const auto& ps = *w.settings->passengerSettings;
    // The same number serves as the Kind value and as the index of the kind's texture list, so the
    // two orders have to agree.
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        auto* p = w.Figure(static_cast<Kind>(kind), {0, 0, 0});
        ASSERT_TRUE(p);
        EXPECT_EQ(p->views.size(), 2u);
        EXPECT_TRUE(p->Rb()->isKinematic());
        EXPECT_TRUE(p->StandAnimator()->HasState("Walk1"));
        EXPECT_TRUE(p->AnimationEvent());
        for (const auto& address : ps.GetTextures(kind)) {
            std::string error;
            EXPECT_TRUE(Engine::Assets::Load<Engine::Texture>(address, &error)) << error;
        }
        EXPECT_GE(ps.GetTextures(kind).size(), kind == 0 ? 3u : 1u);
    }
}

// The expected text is the JSON path of the bad value, searched for as a part of the error so that
// the rest of the message may change.
struct BadRow {
    const char* name;
    const char* json;
    const char* expected;
};

TEST(PassengerData, RowsOutsideTheLimitsAreRefusedNamingTheRow) {
    // The first case puts a valid row ahead of the bad one, so the index 1 in its path shows that
    // the reader names the failing row and not simply the first. In the second case the row has
    // two looks, but their weights add up to 0.
    const BadRow cases[] = {
        {"size 0", R"({"param":[{"id":1,"color":[1],"size":1,"spawnRate":1},{"id":2,"color":[1],"size":0,"spawnRate":1}]})",
         "$.param[1].size"},
        {"no look to draw", R"({"param":[{"id":1,"color":[0,0],"size":1,"spawnRate":1}]})", "$.param[0].color"},
        {"negative weight", R"({"param":[{"id":1,"color":[1],"size":1,"spawnRate":-2}]})", "$.param[0].spawnRate"},
    };
    for (const BadRow& c : cases) {
        SCOPED_TRACE(c.name);
        auto json = nlohmann::json::parse(c.json);
        Engine::JsonReader r(json, "DataAsset/Game/PassengerMaster");
        QK::Excel::PassengerMaster master;
        ReadJson(r, master);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
    }
    {
        SCOPED_TRACE("one figure for two kinds");
        World w;
        // The figure named here loads in other tests, so the error has to come from the list being
        // shorter than the two kinds, and its path points to the list as a whole.
        auto json = nlohmann::json::parse(R"({"models":["Templates/Passenger/Normal"]})");
        Engine::JsonReader r(json, "DataAsset/Game/PassengerModelMaster");
        PassengerModelMaster m;
        ReadJson(r, m);
        EXPECT_NE(r.error().find("$.models"), std::string::npos) << r.error();
    }
    {
        SCOPED_TRACE("a figure that does not exist");
        World w;
        // The list has the right length and a valid first entry, which leaves the second name as
        // the only cause, and the message must contain it.
        auto json = nlohmann::json::parse(R"({"models":["Templates/Passenger/Normal","Templates/Passenger/Nobody"]})");
        Engine::JsonReader r(json, "DataAsset/Game/PassengerModelMaster");
        PassengerModelMaster m;
        ReadJson(r, m);
        EXPECT_NE(r.error().find("Nobody"), std::string::npos) << r.error();
    }
}

}  // namespace
