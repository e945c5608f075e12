// A vehicle hit by the taxi: which kinds are knocked away and with which force row, which drive
// on, and the motor bike's thrown rider.
#include <gtest/gtest.h>

#include "Engine/Physics/Physics.h"
#include "Game/Settings/ColliderSettings.h"
#include "Tests/Game/Traffic/TrafficTestWorld.h"

namespace TrafficTest {
namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// kind added without a template.
const char* ModelOf(ObstacleType t) {
    switch (t) {
        case ObstacleType::Normal: return "Templates/Obstacle/ObstacleNormal";
        case ObstacleType::Truck: return "Templates/Obstacle/ObstacleTruck";
        case ObstacleType::CargoTruck: return "Templates/Obstacle/ObstacleCargoTruck";
        case ObstacleType::SuperCar: return "Templates/Obstacle/ObstacleSuperCar";
        case ObstacleType::MotorBike: return "Templates/Obstacle/ObstacleMotorBike";
        case ObstacleType::PoliceCar: return "Templates/Obstacle/ObstaclePoliceCar";
    }
    return "";
}

// Each test gets a new fixture and with it a new World. Vehicles are made directly from their
// templates and hit by calling OnCollision() by hand, so neither the spawner nor a real contact
// decides the moment of impact.
class ObstacleVehicleTest : public ::testing::Test {
protected:
    ObstacleVehicleTest() {
        auto* ground = Engine::GameObject::Create("Ground");
        ground->SetLayer(PhysicsLayers::Ground);
        ground->SetTag(std::string(GameSceneTagList::Ground));
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<Engine::BoxCollider>()->SetSize({200, 1, 200});
        // The taxi's body box, standing to the vehicle's left (a hit from the side).
        taxi = Engine::GameObject::Create("Taxi");
        taxi->SetLayer(PhysicsLayers::TaxiBody);
        taxi->transform()->SetPosition({-3.0f, 0.8f, 0.0f});
        // Centred at x = -3 and 1.8 wide, the box ends at x = -2.1, beside the vehicle at x = 0.
        // It has no Rigidbody and stays where it is put.
        taxiBox = taxi->AddComponent<Engine::BoxCollider>();
        taxiBox->SetSize({1.8f, 1.6f, 3.6f});
    }
    // Lifted clear of the ground for the impulse checks, so no contact adds to them.
    ObstacleChracterBase* Make(ObstacleType type, float height = 1.0f) {
        // A failed load is reported with this text and Make() then returns null, as it does when
        // the template lacks the vehicle component, so callers assert on the result before using
        // it.
        std::string error;
        Engine::GameObject* o = Engine::Templates::Instantiate(ModelOf(type), nullptr, &error);
        EXPECT_NE(o, nullptr) << error;
        auto* v = o ? o->GetComponent<ObstacleChracterBase>() : nullptr;
        if (!v) return nullptr;
        o->transform()->SetPosition({0, height, 0});
        // The taxi follows the vehicle's height, for example 5.8 for a vehicle at 6. Left at 0.8
        // it would be far below, and the push away from it would no longer come from the side.
        taxi->transform()->SetPosition({-3.0f, height - 0.2f, 0.0f});
        v->SetParam(type, 0, 1.0f);
        // Lets the new components run and the physics take over the moved positions before a test
        // acts on the vehicle.
        world.rt.RunFrames(2);
        return v;
    }
    // As a member it is complete before the fixture's constructor body runs, which already creates
    // objects in it.
    World world;
    Engine::GameObject* taxi = nullptr;
    Engine::BoxCollider* taxiBox = nullptr;
};

TEST_F(ObstacleVehicleTest, EachKindReactsToTheTaxiWithItsOwnForceRow) {
    struct Case {
        ObstacleType type;
        bool knocked;
        float push;  // the impulse's up component (the push row, or the bike's fixed table)
    };
    // Expected pushes are read from the game's own table, so retuning a row does not break the
    // test.
    const auto& rows = CollisionParamaters::addForceToObstacle;
    for (Case c : {Case{ObstacleType::Normal, true, rows[0]}, Case{ObstacleType::Truck, true, rows[1]},
                   Case{ObstacleType::CargoTruck, true, rows[2]}, Case{ObstacleType::SuperCar, false, 0},
                   Case{ObstacleType::MotorBike, true, ObstacleCharacterBike::BikeForceTable[2]},
                   Case{ObstacleType::PoliceCar, false, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // At height 6 the vehicle cannot reach the ground within the few steps that follow.
        ObstacleChracterBase* v = Make(c.type, 6.0f);
        ASSERT_NE(v, nullptr);
        // Switched on first; otherwise the later check that the hit turns the lights off could
        // pass without the hit doing anything.
        v->SetActiveLight(true);
        const float mass = v->Rb()->mass();
        const Engine::Vector3 drive = v->transform()->forward() * 10.0f;
        v->Rb()->SetVelocity(drive);
        v->OnCollision(*taxiBox);
        EXPECT_EQ(v->IsCollision(), c.knocked);
        ASSERT_NE(v->Wheels(), nullptr);
        // Wheels and lights go off for every kind, including the two that are not knocked away.
        EXPECT_FALSE(v->Wheels()->activeSelf());
        EXPECT_FALSE(v->LightRoot()->activeSelf());
        world.rt.RunFrames(1);  // two physics steps
        const Engine::Vector3 vel = v->Rb()->velocity();
        if (c.knocked) {
            // One push of (away + up) x push, then gravity twice over 0.02 s (and once more: the
            // reaction's extra gravity at height 1 or above).
            const float g = 9.81f * 0.02f;
            // An impulse changes speed by push / mass, and four gravity shares of 0.196 come off,
            // 0.785 in all. With push / mass = 5 the expected rise is about 4.2, give or take 1.3.
            EXPECT_NEAR(vel.y, c.push / mass - 4.0f * g, 0.2f * c.push / mass + 0.3f);
            EXPECT_GT(vel.x, 0.0f) << "pushed away from the taxi";
            EXPECT_GT(Engine::Magnitude(v->Rb()->angularVelocity()), 0.01f);
        } else {
            // The spawner keeps driving it: nothing stopped or pushed it.
            EXPECT_NEAR(vel.z, drive.z, 0.5f);
            // Two steps of plain gravity alone would give about -0.39, still inside the margin, so
            // this check rules out a push and not gravity.
            EXPECT_NEAR(vel.y, 0.0f, 0.5f);
        }
        // Removed at once, because the next kind is placed at the same spot in the same world and
        // would overlap it.
        Engine::DestroyImmediate(v->gameObject());
    }
}

TEST_F(ObstacleVehicleTest, TheBikeThrowsItsRiderWhoStaysUntilTheBikeIsGone) {
    // The cast gives null both for a failed Make() and for a vehicle of another class, so one
    // assertion covers both.
    auto* bike = dynamic_cast<ObstacleCharacterBike*>(Make(ObstacleType::MotorBike));
    ASSERT_NE(bike, nullptr);
    Engine::GameObject* rider = bike->RiderRoot();
    ASSERT_NE(rider, nullptr);
    auto* riderBody = rider->GetComponent<Engine::Rigidbody>();
    // Kinematic while seated, so forces and gravity do not pull the rider off the bike.
    ASSERT_TRUE(riderBody->isKinematic());
    // Model 1 shows while the rider is seated and model 0 after the hit; the checks below expect
    // the exact swap.
    EXPECT_TRUE(bike->riderModels[1]->activeSelf());
    EXPECT_FALSE(bike->riderModels[0]->activeSelf());

    bike->OnCollision(*taxiBox);
    // Without a parent the rider no longer follows the bike's transform, and being no longer
    // kinematic it is moved by the physics.
    EXPECT_EQ(rider->transform()->parent(), nullptr);
    EXPECT_FALSE(riderBody->isKinematic());
    EXPECT_FALSE(bike->riderModels[1]->activeSelf());
    EXPECT_TRUE(bike->riderModels[0]->activeSelf());
    EXPECT_FLOAT_EQ(bike->Collider()->size().x, ObstacleCharacterBike::HitColliderWidth);
    // Taken after the hit, so only movement during the following frames counts.
    const Engine::Vector3 before = rider->transform()->position();
    world.rt.RunFrames(3);
    // Three frames are six physics steps, in which a fall from rest under plain gravity covers
    // about 0.08 units. More than 0.2 therefore needs a throw.
    EXPECT_GT(Engine::Distance(rider->transform()->position(), before), 0.2f) << "the rider was not thrown";

    // A handle turns false once its object is gone, whereas the raw rider pointer would dangle.
    Engine::Handle<Engine::GameObject> riderHandle(rider);
    world.rt.RunFrames(30);
    EXPECT_TRUE(riderHandle);
    // The rider is detached by now, so destroying the bike does not take it along as a child; the
    // bike has to remove it. The frame after this call lets the destruction happen.
    Engine::Destroy(bike->gameObject());
    world.rt.RunFrames(1);
    EXPECT_FALSE(riderHandle);
}

// The two flags behave differently: the stop line flag follows the overlap, while the crossing
// flag stays set. That memory keeps a second stop line behind the crossing from holding a vehicle
// that is already through.
TEST_F(ObstacleVehicleTest, StopLinesAreLeftAndCrossingsRemembered) {
    ObstacleChracterBase* v = Make(ObstacleType::Normal);
    ASSERT_NE(v, nullptr);
    auto zone = [](const char* name, std::string_view tag, float x) {
        auto* o = Engine::GameObject::Create(name);
        o->SetTag(std::string(tag));
        o->SetLayer(PhysicsLayers::LaneTrigger);
        o->transform()->SetPosition({x, 1, 0});
        auto* box = o->AddComponent<Engine::BoxCollider>();
        box->SetSize({3, 3, 3});
        box->SetIsTrigger(true);
        return o;
    };
    // The zones are 3 wide, covering x = 8.5 to 11.5 and 18.5 to 21.5. The gap of 7 between them
    // keeps the vehicle from touching both at once.
    zone("StopLine", GameSceneTagList::StopLine, 10.0f);
    zone("Crossing", GameSceneTagList::InterSection, 20.0f);
    v->transform()->SetPosition({10, 1, 0});
    // The vehicle is moved by its transform, so physics steps must run before the triggers notice
    // the new overlap.
    world.rt.RunFrames(2);
    EXPECT_TRUE(v->IsStopLine());
    EXPECT_FALSE(v->IsInterSection());
    v->transform()->SetPosition({20, 1, 0});
    world.rt.RunFrames(2);
    EXPECT_FALSE(v->IsStopLine());
    EXPECT_TRUE(v->IsInterSection());
    // Clear of both zones but still above the ground, which reaches to x = 100.
    v->transform()->SetPosition({40, 1, 0});
    world.rt.RunFrames(2);
    EXPECT_TRUE(v->IsInterSection()) << "leaving the crossing must not clear it";
}

}  // namespace
}  // namespace TrafficTest

namespace TrafficTest {
namespace {

// Compares the rider's rigidbody with its transform, since a seated rider could look right on
// screen while its body stayed behind in the physics world.
TEST(ObstacleBikeRider, TheSeatedRiderTravelsWithTheBikeInThePhysicsWorldToo) {
    World w(13);
    w.OnlyTypes({ObstacleType::MotorBike});
    w.LightIntervals(1000.0f, 1.0f, 1.0f);
    // At rate 1 the first attempt surely spawns, whichever level is active.
    for (auto& row : w.settings->ruleSettings->stageLevelMaster->param) row.spawnRate = 1.0f;
    w.Build();
    // The first attempt falls at 5.02 s and the second at 7.04 s, so at 6.1 s the lane holds
    // exactly one bike.
    w.Seconds(3.0 + 2.1 + 1.0);
    auto v = w.Lane(0).Vehicles();
    ASSERT_EQ(v.size(), 1u);
    auto* bike = dynamic_cast<ObstacleCharacterBike*>(v[0]);
    ASSERT_NE(bike, nullptr);
    w.Seconds(1.0);
    auto* rider = bike->RiderRoot()->GetComponent<Engine::Rigidbody>();
    const Engine::Vector3 seen = bike->RiderRoot()->transform()->position();
    // At most one physics step behind the bike (about 11 units/s x 0.02 s), never left at the
    // spawn point where the next vehicle would meet it.
    EXPECT_LT(Engine::Distance(rider->position(), seen), 0.5f);
    // Lane 0 starts at x = 36 and runs west. After about 2 s at 11 units/s the bike should be near
    // x = 13, so 30 leaves ample room.
    EXPECT_LT(seen.x, 30.0f) << "the bike did not drive";
}

}  // namespace
}  // namespace TrafficTest
