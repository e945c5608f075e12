// The passenger side on the real taxi and physics world: boarding waves and the tower they build,
// the taxi held until everyone is aboard, the weight reaching the speed model, payments and the
// walk-off with its score rows, falls on a sudden brake, the throw on a crash and the continue,
// and the fall penalty with its labels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/Core/Random.h"
#include "Game/Passengers/PassengerPenaltyUiManager.h"
#include "Game/Settings/PlayerSettings.h"
#include "PassengerTestWorld.h"

using namespace PassengerTest;
using Engine::Vector3;
using Phase = GameSceneEnums::Phase;

namespace {

constexpr Kind N = Kind::Normal;
constexpr Kind B = Kind::Big;

// A world with the taxi standing at the origin facing +z in the Game phase.
struct Standing : World {
    Standing() {
        LineLength(2, 2);
        BuildAll();
        PlaceDriving({0, 0, 0}, 0.0f);
    }
    // Boards the line (head first) and runs until the waves are over.
    void Board(const std::vector<Kind>& kinds) {
        SetQueue(kinds);
        Touch("GetOnArea");
        Frames(static_cast<int>(30 * 0.4f * (kinds.size() + 1)) + 2);
    }
};

Vector3 Local(PassengerCharacter* p) { return p->transform()->localPosition(); }

TEST(PassengerBoarding, WavesStopBeforeABigOneAndTheTowerStacksByKind) {
    Standing w;
    w.SetQueue({N, N, B, N, N, N, N, N});
    std::vector<int> counts;
    w.Touch("GetOnArea");
    counts.push_back(w.Riding());
    EXPECT_TRUE(w.controller->IsStopGetOnArea()) << "the taxi stops at the boarding area";
    for (int frame = 0; frame < 60; ++frame) {
        int before = w.Riding();
        w.Frames(1);
        if (w.Riding() != before) counts.push_back(w.Riding());
    }
    // Waves of two (stopping before the big one), the big one alone, four, the last one.
    EXPECT_EQ(counts, (std::vector<int>{2, 3, 7, 8}));
    EXPECT_TRUE(w.line->Passengers().empty());
    EXPECT_EQ(w.info().CurrentPassengerCount().Value(), 8);
    EXPECT_EQ(w.mediator->BoardedCount(), 8);
    EXPECT_EQ(w.mediator->LargestTower(), 4);
    EXPECT_TRUE(w.controller->IsStopGetOnArea()) << "held until a tap";
    EXPECT_EQ(w.speed(), 0.0f);

    struct Seat {
        int layer, idx;
        Kind kind;
        Vector3 local;
    };
    // Layer 1 is the big one at the centre, 1.3 above the normal in seat 0 below; layer 2 sits
    // 1.6 above the big one; the partly filled layer 3 is 1.3 above layer 2.
    const Seat seats[] = {
        {0, 0, N, {-0.5f, 0.0f, 0.5f}}, {0, 1, N, {0.5f, 0.0f, 0.5f}},  {1, 0, B, {0.0f, 1.3f, 0.0f}},
        {2, 0, N, {-0.5f, 2.9f, 0.5f}}, {2, 1, N, {0.5f, 2.9f, 0.5f}},  {2, 2, N, {-0.5f, 2.9f, -0.5f}},
        {2, 3, N, {0.5f, 2.9f, -0.5f}}, {3, 0, N, {-0.5f, 4.2f, 0.5f}},
    };
    const auto& record = w.playerInfo->PassengersInfo();
    ASSERT_EQ(record.LayerCount(), 4);
    for (const Seat& s : seats) {
        SCOPED_TRACE(std::to_string(s.layer) + "/" + std::to_string(s.idx));
        EXPECT_EQ(record.PassengerLayers()[s.layer][s.idx], static_cast<int>(s.kind));
        PassengerCharacter* p = w.Seat(s.layer, s.idx);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Type(), s.kind);
        EXPECT_EQ(p->transform()->parent(), w.body().PassengerContainer());
        EXPECT_FALSE(p->IsStanding());
        EXPECT_NEAR(p->DefaultPos().y, s.local.y, 1e-4f);
        EXPECT_NEAR(p->DefaultPos().x, s.local.x, 1e-4f);
        EXPECT_NEAR(p->DefaultPos().z, s.local.z, 1e-4f);
    }
    EXPECT_EQ(w.Seat(3, 1), nullptr);
    // Riders above layer 0 sway around their seats with the body.
    w.Frames(20);
    EXPECT_NEAR(Local(w.Seat(0, 0)).x, -0.5f, 1e-5f);
    EXPECT_NEAR(Local(w.Seat(2, 0)).y, 2.9f, 1e-4f);
    EXPECT_NE(Local(w.Seat(2, 0)).x, -0.5f);

    // The weight (7 normals of size 1, a big one of size 2) reaches the speed model.
    const auto& tuning = w.playerInfo->Settings();
    EXPECT_NEAR(w.playerInfo->AccelerationPerSecond(), tuning.AccelerationPerSecond() * (1 - tuning.DecreasedAcceleration() * 9), 1e-5f);
    EXPECT_NEAR(w.playerInfo->Deceleration(), tuning.BrakingDistance() * (1 - 9 * tuning.IncreasedBrakingDistancePerPassenger()), 1e-5f);

    // A second entry while boarded is ignored.
    w.SetQueue({N});
    w.Touch("GetOnArea");
    w.Frames(20);
    EXPECT_EQ(w.Riding(), 8);
}

struct SequenceCase {
    const char* name;
    std::vector<Kind> line;
    // Per rider in boarding order: layer, seat, local height on the roof.
    std::vector<std::tuple<int, int, float>> seats;
    int layers;
    int weight;
};

TEST(PassengerBoarding, EachSequenceFillsSeatsAndLayersAsTheRecordSays) {
    const SequenceCase cases[] = {
        {"a big one first uses the empty layer 0", {B, N}, {{0, 0, 0.0f}, {1, 0, 1.6f}}, 2, 3},
        {"five normals: a partly filled second layer", {N, N, N, N, N},
         {{0, 0, 0.0f}, {0, 1, 0.0f}, {0, 2, 0.0f}, {0, 3, 0.0f}, {1, 0, 1.3f}}, 2, 5},
        {"two big ones", {B, B}, {{0, 0, 0.0f}, {1, 0, 1.6f}}, 2, 4},
        {"normals above a big one above normals", {N, N, N, B, N, N},
         {{0, 0, 0.0f}, {0, 1, 0.0f}, {0, 2, 0.0f}, {1, 0, 1.3f}, {2, 0, 2.9f}, {2, 1, 2.9f}}, 3, 7},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Standing w;
        w.SetQueue(c.line);
        std::vector<PassengerCharacter*> order(w.line->Passengers().begin(), w.line->Passengers().end());
        w.Touch("GetOnArea");
        w.Frames(30 * 3);
        ASSERT_EQ(w.Riding(), static_cast<int>(c.line.size()));
        const auto& record = w.playerInfo->PassengersInfo();
        EXPECT_EQ(record.LayerCount(), c.layers);
        EXPECT_EQ(record.TotlaWeight().Value(), c.weight);
        for (size_t i = 0; i < order.size(); ++i) {
            auto [layer, seat, y] = c.seats[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(record.PassengerLayers()[layer][seat], static_cast<int>(c.line[i]));
            EXPECT_EQ(w.Seat(layer, seat), order[i]);
            EXPECT_NEAR(order[i]->DefaultPos().y, y, 1e-4f);
            if (c.line[i] == B) {
                EXPECT_EQ(order[i]->DefaultPos().x, 0.0f) << "a big one sits at the centre";
                EXPECT_EQ(order[i]->DefaultPos().z, 0.0f);
            }
        }
    }
}

TEST(PassengerBoarding, TheLineStepsForwardByTheWaveOverItsShareOfTheInterval) {
    Standing w;
    w.SetQueue({N, N, N, N, N, N});
    Vector3 head = w.line->Passengers()[0]->transform()->position();
    w.Touch("GetOnArea");  // four board; the two left walk 4 places (8 units) in +x over 0.4 s
    ASSERT_EQ(w.line->Passengers().size(), 2u);
    PassengerCharacter* next = w.line->Passengers()[0];
    w.Frames(5);
    EXPECT_GT(next->transform()->position().x, head.x - 8.0f);
    EXPECT_LT(next->transform()->position().x, head.x);
    w.Frames(5);  // 0.4 s after the wave (the touch took two frames)
    EXPECT_NEAR(next->transform()->position().x, head.x, 1e-3f);
    EXPECT_NEAR(w.line->Passengers()[1]->transform()->position().x, head.x - 2.0f, 1e-3f);
}

TEST(PassengerBoarding, ATowerSlowsTheTaxiAndLengthensItsBraking) {
    Standing w;
    const float unloaded = w.playerInfo->AccelerationPerSecond();
    const float unloadedBrake = w.playerInfo->Deceleration();
    w.Board({N, N, N, N, N, N, N, N, N, N});
    EXPECT_LT(w.playerInfo->AccelerationPerSecond(), unloaded);
    EXPECT_LT(w.playerInfo->Deceleration(), unloadedBrake);
    w.Touch("GetOffArea");
    EXPECT_FLOAT_EQ(w.playerInfo->AccelerationPerSecond(), unloaded);
    EXPECT_FLOAT_EQ(w.playerInfo->Deceleration(), unloadedBrake);
}

struct PaymentCase {
    const char* name;
    int riders;
    int coins;  // bonus of the layer count + 10 each
    int bonus;
    std::vector<int> scores;  // last row first
};

TEST(PassengerPayment, PaysPerRiderPlusTheLayerBonusAndSendsOneScorePerRow) {
    const PaymentCase cases[] = {
        {"three normals", 3, 5 + 30, 5, {30}},
        {"five: a second layer", 5, 20 + 50, 20, {10, 40}},
        {"eight: two full rows", 8, 20 + 80, 20, {40, 40}},
        {"nobody aboard", 0, 0, 0, {}},
    };
    for (const PaymentCase& c : cases) {
        SCOPED_TRACE(c.name);
        Standing w;
        w.Board(std::vector<Kind>(static_cast<size_t>(c.riders), N));
        ASSERT_EQ(w.Riding(), c.riders);
        std::vector<Engine::Handle<PassengerCharacter>> riders;
        for (int l = 0; l < 2; ++l)
            for (int s = 0; s < 4; ++s)
                if (auto* p = w.Seat(l, s)) riders.emplace_back(p);

        w.Touch("GetOffArea");
        EXPECT_EQ(w.info().GetCoin().Value(), c.coins);
        EXPECT_EQ(w.info().PassengerCount().Value(), c.riders);
        EXPECT_EQ(w.info().Bonus().Value(), c.bonus);
        EXPECT_EQ(w.mediator->DropOffCount(), c.riders > 0 ? 1 : 0);
        EXPECT_EQ(w.Riding(), 0);
        EXPECT_EQ(w.info().CurrentPassengerCount().Value(), 0);
        EXPECT_EQ(w.playerInfo->PassengersInfo().TotlaWeight().Value(), 0);
        // The line is topped up to the level's two and the taxi will stop for them next lap.
        EXPECT_EQ(w.line->Passengers().size(), 2u);
        EXPECT_EQ(w.info().WaitintgPassengerCount().Value(), 2);
        if (c.riders == 0) {
            EXPECT_TRUE(w.scores.empty());
            continue;
        }
        ASSERT_EQ(w.scores.size(), 1u);
        EXPECT_EQ(w.scores[0].second, c.scores);
        // Riders line up behind the get-off point in rows of four, 2 units apart.
        const float xs[4] = {-3, -1, 1, 3};
        for (size_t i = 0; i < riders.size(); ++i) {
            ASSERT_TRUE(riders[i]) << i;
            Vector3 p = riders[i]->transform()->position();
            EXPECT_TRUE(riders[i]->IsStanding());
            EXPECT_NEAR(p.x, xs[i % 4], 1e-4f) << i;
            EXPECT_LE(p.z, -40.0f - 2.0f * static_cast<float>(i / 4) + 1e-4f) << i;
        }
        const auto& positions = w.scores[0].first;
        ASSERT_EQ(positions.size(), c.scores.size());
        EXPECT_EQ(positions.back(), Vector3(0.0f, 2.0f, -40.0f)) << "the first row comes last";
        if (positions.size() == 2) {
            EXPECT_EQ(positions.front(), Vector3(0.0f, 2.0f, -42.0f));
        }
        // They walk off and are gone once their 8-second walk is over.
        w.Frames(30 * 4);
        EXPECT_LT(riders[0]->transform()->position().z, -44.0f);
        w.Frames(30 * 5);
        for (auto& r : riders) EXPECT_FALSE(r);
    }
}

TEST(PassengerPayment, ADropOffOutsideTheDrivingPhasesIsIgnored) {
    Standing w;
    w.Board({N, N});
    w.info().Phase().SetValue(Phase::GameEnd);
    w.Touch("GetOffArea");
    EXPECT_EQ(w.Riding(), 2);
    EXPECT_EQ(w.info().GetCoin().Value(), 0);
    w.info().Phase().SetValue(Phase::ReturnFromContinue);
    w.Touch("GetOffArea");
    EXPECT_EQ(w.info().PassengerCount().Value(), 2);
}

struct FallCase {
    const char* name;
    int riders;
    int falls;  // MinFallPassenger = MaxFallPassenger
    std::vector<std::pair<int, int>> fallen;  // seats in falling order
    int layersAfter;
};

TEST(PassengerFalls, ASuddenBrakeThrowsRidersOffTheTopOfTheTower) {
    const FallCase cases[] = {
        {"two of three", 3, 2, {{0, 2}, {0, 1}}, 1},
        {"the top layer first", 5, 2, {{1, 0}, {0, 3}}, 1},
        {"more falls than riders", 2, 3, {{0, 1}, {0, 0}}, 1},
    };
    for (const FallCase& c : cases) {
        SCOPED_TRACE(c.name);
        Standing w;
        w.settings->passengerSettings->minFallPassenger = c.falls;
        w.settings->passengerSettings->maxFallPassenger = c.falls;
        w.Board(std::vector<Kind>(static_cast<size_t>(c.riders), N));
        ASSERT_EQ(w.Riding(), c.riders);
        std::vector<Engine::Handle<PassengerCharacter>> falling;
        for (auto [l, s] : c.fallen) falling.emplace_back(w.Seat(l, s));

        w.body().OnSuddenBrake().OnNext(Engine::Rx::Unit{});
        EXPECT_EQ(w.Riding(), c.riders - static_cast<int>(c.fallen.size()));
        EXPECT_EQ(w.info().CurrentPassengerCount().Value(), w.Riding());
        EXPECT_EQ(w.playerInfo->PassengersInfo().LayerCount(), c.layersAfter);
        EXPECT_EQ(w.mediator->FallenCount(), static_cast<int>(c.fallen.size()));
        for (size_t i = 0; i < c.fallen.size(); ++i) {
            auto [l, s] = c.fallen[i];
            EXPECT_EQ(w.Seat(l, s), nullptr);
            ASSERT_TRUE(falling[i]);
            EXPECT_EQ(falling[i]->transform()->parent(), nullptr);
            EXPECT_FALSE(falling[i]->Rb()->isKinematic());
        }
        w.Frames(2);
        for (auto& p : falling) EXPECT_GT(p->Rb()->velocity().y, 5.0f) << "flung upwards";
        w.Frames(30 * 5 + 2);
        for (auto& p : falling) EXPECT_FALSE(p) << "removed 5 s after the fall";
        EXPECT_EQ(w.info().GetCoin().Value(), 0) << "a fall costs riders, not coins";
    }
}

TEST(PassengerFalls, BrakingHardInAWindZoneThrowsTheTopRiderOff) {
    World w;
    w.LineLength(0, 0);
    w.settings->ruleSettings->brakeMaster->brakeSpeedList = {10, 10, 10};
    w.settings->passengerSettings->minFallPassenger = 1;
    w.settings->passengerSettings->maxFallPassenger = 1;
    w.BuildAll();
    // Boarded while the taxi is not driving (it does not stop then).
    w.PlaceDriving({0, 0, -60}, 0.0f);
    w.info().Phase().SetValue(Phase::CountDown);
    w.SetQueue({N, N, N, N, N});
    w.Touch("GetOnArea");
    w.Frames(30);
    ASSERT_EQ(w.Riding(), 5);
    PassengerCharacter* top = w.Seat(1, 0);
    w.Area("Wind", {0, 1, 0}, {8, 4, 40});
    w.PlaceDriving({0, 0, -10}, 20.0f);
    w.Frames(5);  // accelerating inside the wind zone
    ASSERT_TRUE(w.body().IsWindArea());
    EXPECT_EQ(w.Riding(), 5) << "driving on costs nobody";
    w.Hold(true);
    w.Frames(2);
    EXPECT_EQ(w.Riding(), 4);
    EXPECT_EQ(w.Seat(1, 0), nullptr);
    EXPECT_EQ(top->transform()->parent(), nullptr);
    EXPECT_EQ(w.playerInfo->PassengersInfo().LayerCount(), 1);
    w.Frames(10);
    EXPECT_GT(top->transform()->position().z, w.pos().z) << "flung forwards";
}

TEST(PassengerFalls, ASuddenBrakeWithNobodyAboardDrawsNothing) {
    Standing w;
    uint64_t before = Engine::Random::Stream().State();
    w.body().OnSuddenBrake().OnNext(Engine::Rx::Unit{});
    EXPECT_EQ(Engine::Random::Stream().State(), before);
    EXPECT_EQ(w.mediator->FallenCount(), 0);
}

TEST(PassengerFalls, ACrashThrowsEveryRiderAwayHigherOnesFurtherUntilTheContinue) {
    Standing w;
    w.Board({N, N, N, N, N, N, N, N, N});  // layers of 4, 4 and 1
    ASSERT_EQ(w.playerInfo->PassengersInfo().LayerCount(), 3);
    PassengerCharacter* bottom = w.Seat(0, 0);
    PassengerCharacter* top = w.Seat(2, 0);
    Engine::Handle<PassengerCharacter> anyRider(bottom);
    // A vehicle comes in from the side; the crash trigger reports it in the Game phase.
    w.Vehicle({1.85f, 0.7f, w.pos().z});
    w.Frames(2);
    ASSERT_EQ(w.Riding(), 0) << "everybody is off the record at the crash";
    EXPECT_EQ(w.mediator->ViewManager()->CacheList().size(), 9u);
    EXPECT_EQ(w.mediator->FallenCount(), 9);
    auto horizontal = [](PassengerCharacter* p) {
        Vector3 v = p->Rb()->velocity();
        return std::sqrt(v.x * v.x + v.z * v.z);
    };
    // Impulse factors 11 + layer on a body of mass 1, away from the vehicle (-x).
    EXPECT_NEAR(horizontal(bottom), 11.0f, 1.0f);
    EXPECT_NEAR(horizontal(top), 13.0f, 1.0f);
    EXPECT_LT(top->Rb()->velocity().x, 0.0f);
    w.Frames(30 * 6);
    EXPECT_TRUE(anyRider) << "thrown riders stay until the run continues";
    w.mediator->OnContinue();
    w.Frames(1);
    EXPECT_FALSE(anyRider);
    EXPECT_TRUE(w.mediator->ViewManager()->CacheList().empty());
}

TEST(PassengerPenalty, TakesCoinsOnlyWhenThereAreAndAlwaysShowsTheLabelsUntilTheyLand) {
    struct Case {
        int coins;
        int after;
        int penalties;
    };
    for (Case c : {Case{25, 5, 1}, Case{15, 0, 1}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.coins);
        Standing w;
        int penalties = 0;
        auto sub = w.mediator->OnPenaltyObservable().Subscribe([&](const Engine::Rx::Unit&) { ++penalties; });
        w.info().GetCoin().SetValue(c.coins);
        std::vector<PassengerCharacter*> fallen{w.Figure(N, {3, 3, 0}), w.Figure(N, {-3, 3, 0})};
        for (auto* p : fallen) p->Rb()->SetIsKinematic(false);
        w.mediator->GetPenalty(fallen);
        EXPECT_EQ(w.info().GetCoin().Value(), c.after);
        EXPECT_EQ(penalties, c.penalties);
        ASSERT_TRUE(w.mediator->penaltyUiManager);
        EXPECT_EQ(w.mediator->penaltyUiManager->ShownCount(), 2);
        w.Frames(45);  // they land on the ground
        EXPECT_EQ(w.mediator->penaltyUiManager->ShownCount(), 0);
        sub->Dispose();
    }
}

}  // namespace
