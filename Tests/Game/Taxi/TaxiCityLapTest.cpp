// The taxi drives whole laps of the real city map headless and passes every check point in order.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Templates/Templates.h"
#include "Game/Map/MapDataProvidor.h"
#include "TaxiTestWorld.h"

using namespace TaxiTest;

namespace {

TEST(TaxiCityLaps, DrivesTwoFullLapsOfTheCityRoute) {
    WorldOptions o;
    o.route.clear();
    o.ground = false;
    World w(o);
    std::string error;
    Engine::GameObject* city = Engine::Templates::Instantiate("Templates/Map/City", nullptr, &error);
    ASSERT_NE(city, nullptr) << error;
    auto* provider = MapDataProvidor::Find(city);
    ASSERT_NE(provider, nullptr);
    const MapData& map = provider->MapData();
    const int points = static_cast<int>(map.CheckPoints().size());
    ASSERT_GE(points, 2);

    w.Build(map);
    ASSERT_NE(w.controller->Character(), nullptr);
    w.StartRollIn();
    w.Frames(120);
    World::info().Phase().SetValue(Phase::Game);

    std::vector<int> passedOrder;
    auto sub = w.controller->Progress().checkPointsPassed.Changes().Subscribe([&](const int&) {
        passedOrder.push_back((w.controller->CheckPointIdx() + points - 1) % points);
    });
    // A lap of the city is a few hundred units; at up to 30 units per second two laps take well
    // under a minute of game time.
    ASSERT_TRUE(w.rt.RunUntil([&] { return w.controller->Progress().laps.Value() >= 2; }, 30 * 90))
        << "passed " << w.controller->Progress().check_points_passed() << " check points; taxi at z "
        << w.pos().z;
    sub->Dispose();

    EXPECT_EQ(w.controller->Progress().check_points_passed(), 2 * points);
    ASSERT_EQ(static_cast<int>(passedOrder.size()), 2 * points);
    for (int i = 0; i < 2 * points; ++i) EXPECT_EQ(passedOrder[i], (i + 1) % points) << "pass " << i;
    EXPECT_NEAR(w.pos().y, PlayerCharacter::DefaultPosY(), 0.1f) << "still on the road";
}

}  // namespace
