// Engine/Physics against the real Bullet world: trigger pairs, events, forces, sync, determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Physics/Physics.h"

using namespace Engine;

namespace {

// Writes every physics event it hears into a shared log as "label event other".
class Recorder : public Component, public PhysicsListener {
public:
    Recorder(std::vector<std::string>* log, std::string label) : log_(log), label_(std::move(label)) {}
    void OnTriggerEnter(Collider& o) override { Add("enter", o.name()); }
    void OnTriggerExit(Collider& o) override { Add("exit", o.name()); }
    void OnCollisionEnter(const Collision& c) override {
        Add("hit", c.collider->name());
        // Copied out because the argument is a reference for the duration of the callback, while
        // tests look at contacts and tag afterwards.
        lastCollision = c;
    }
    void OnCollisionExit(const Collision& c) override { Add("unhit", c.collider->name()); }
    Collision lastCollision;

private:
    // Recorders of one test share the log, so its order is the order of delivery across objects. A
    // line reads, for example, "area enter Car": the label of the listener, the event, then the
    // name of the other collider's object.
    void Add(const char* what, const std::string& other) { log_->push_back(label_ + " " + what + " " + other); }
    std::vector<std::string>* log_;
    std::string label_;
};

// Calls a function on trigger enter (teleports, disabling from inside a callback).
class OnEnter : public Component, public PhysicsListener {
public:
    explicit OnEnter(std::function<void(Collider&)> fn) : fn_(std::move(fn)) {}
    void OnTriggerEnter(Collider& o) override { fn_(o); }

private:
    std::function<void(Collider&)> fn_;
};

class PhysicsTest : public ::testing::Test {
protected:
    Runtime rt;
    std::vector<std::string> log;

    // Makes an object with one box centred on it. The position is local, so it equals the world
    // position only when there is no parent to move it. Without a call to Body() on the object or
    // an ancestor the box is static.
    BoxCollider* Box(const std::string& name, Vector3 pos, Vector3 size, bool trigger = false,
                     Transform* parent = nullptr) {
        GameObject* go = GameObject::Create(name, parent);
        go->transform()->SetLocalPosition(pos);
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        return box;
    }
    // Gravity is off by default, unlike a plain AddComponent<Rigidbody>() in the scenes below that
    // fall without asking for it. A test body therefore keeps the velocity it is given unless it
    // touches something.
    Rigidbody* Body(GameObject* go, float mass = 1.0f, bool kinematic = false, bool gravity = false) {
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetMass(mass);
        rb->SetIsKinematic(kinematic);
        rb->SetUseGravity(gravity);
        return rb;
    }
    Recorder* Listen(GameObject* go, const std::string& label) { return go->AddComponent<Recorder>(&log, label); }
    // One fixed step per call.
    void Steps(int n) {
        // Each frame is given exactly one fixed step of time, 0.02 s, so a count of steps converts
        // directly to simulated time: 50 steps are one second.
        for (int i = 0; i < n; ++i) rt.RunFrame(FixedStepTicks);
    }
    PhysicsWorld& World() { return rt.GetService<PhysicsWorld>(); }
    int Count(const std::string& line) const { return static_cast<int>(std::count(log.begin(), log.end(), line)); }
};

TEST_F(PhysicsTest, DynamicBoxCrossesStaticTriggerWithOneEnterAndOneExitEach) {
    // The area covers z from -1 to 1. The car is one unit deep and starts at -5, so its front face
    // at -4.5 has 3.5 units to go and its back face at -5.5 has 6.5, at 10 units per second.
    auto* area = Box("Area", {0, 0, 0}, {4, 4, 2}, true);
    area->gameObject()->SetTag("GetOnArea");
    Listen(area->gameObject(), "area");
    auto* car = Box("Car", {0, 0, -5}, {1, 1, 1});
    Rigidbody* rb = Body(car->gameObject());
    rb->SetVelocity({0, 0, 10});
    Listen(car->gameObject(), "car");

    // Front face reaches z = -1 after 0.35 s (step 18 ends at 0.36 s).
    Steps(17);
    EXPECT_TRUE(log.empty());
    Steps(1);
    ASSERT_EQ(log, (std::vector<std::string>{"area enter Car", "car enter Area"}));
    // Back face leaves z = 1 after 0.65 s (step 33 ends at 0.66 s).
    Steps(14);
    // Step 32 ends at 0.64 s, just short of the exit, so still no more than the two enters are
    // expected.
    EXPECT_EQ(log.size(), 2u);
    Steps(1);
    EXPECT_EQ(log, (std::vector<std::string>{"area enter Car", "car enter Area", "area exit Car", "car exit Area"}));
    Steps(30);
    // Thirty further steps away from the area would reveal a repeated exit or a late enter.
    EXPECT_EQ(log.size(), 4u);
    EXPECT_NEAR(rb->velocity().z, 10.0f, 1e-4f);
}

TEST_F(PhysicsTest, KinematicBodyMovedByItsTransformTriggersAndKeepsPairsWhenToggled) {
    auto* area = Box("Area", {0, 0, 0}, {2, 2, 2}, true);
    Listen(area->gameObject(), "area");
    auto* taxi = Box("Taxi", {10, 0, 0}, {1, 1, 1});
    // Gravity is switched on here on purpose for the check that a kinematic body does not fall.
    Rigidbody* rb = Body(taxi->gameObject(), 1000, true, true);
    Steps(2);
    EXPECT_TRUE(log.empty());

    // Moved through the transform alone, with no velocity, from 10 units away straight into the
    // area.
    taxi->transform()->SetPosition({0.5f, 0, 0});
    Steps(1);
    EXPECT_EQ(log, (std::vector<std::string>{"area enter Taxi"}));
    // Kinematic bodies ignore gravity and stay where their transform puts them.
    Steps(10);
    EXPECT_EQ(taxi->transform()->position(), Vector3(0.5f, 0, 0));

    // Toggling the flag while inside neither ends nor re-starts the pair.
    rb->SetIsKinematic(false);
    // Once the body is dynamic, gravity would start to pull it down during the next steps, so it
    // is turned off before any step runs.
    rb->SetUseGravity(false);
    Steps(3);
    rb->SetIsKinematic(true);
    Steps(3);
    EXPECT_EQ(log, (std::vector<std::string>{"area enter Taxi"}));

    // The taxi now covers x from 4.5 to 5.5 while the area ends at 1, so the pair has to end with
    // a single exit.
    taxi->transform()->SetPosition({5, 0, 0});
    Steps(1);
    EXPECT_EQ(log, (std::vector<std::string>{"area enter Taxi", "area exit Taxi"}));
}

// How a collider leaves the pair: the survivor gets one exit, the side that went gets nothing.
struct EndCase {
    const char* name;
    bool endCar;  // false: the area goes
    int how;      // 0 destroy object, 1 deactivate object, 2 disable collider
};

class PairEndTest : public PhysicsTest, public ::testing::WithParamInterface<EndCase> {};

// Starts a pair, ends it in the way the case names, and for the two reversible ways brings the
// collider back. The side that went away must stay silent even though its recorder may still
// exist, as when only the collider is disabled.
TEST_P(PairEndTest, SurvivorAloneHearsTheExitAndReEnablingGivesAFreshEnter) {
    const EndCase& c = GetParam();
    auto* area = Box("Area", {0, 0, 0}, {4, 4, 4}, true);
    Listen(area->gameObject(), "area");
    auto* car = Box("Car", {0, 0, 0}, {1, 1, 1});
    Body(car->gameObject());
    Listen(car->gameObject(), "car");
    Steps(1);
    ASSERT_EQ(log.size(), 2u);

    BoxCollider* gone = c.endCar ? car : area;
    std::string survivor = c.endCar ? "area exit Car" : "car exit Area";
    if (c.how == 0) Destroy(gone->gameObject());
    if (c.how == 1) gone->gameObject()->SetActive(false);
    if (c.how == 2) gone->SetEnabled(false);
    // More than one step, so that an exit sent again on a later step would show up in the exact
    // comparison.
    Steps(3);
    EXPECT_EQ(log, (std::vector<std::string>{"area enter Car", "car enter Area", survivor}));
    EXPECT_TRUE(World().TriggerPairs().empty());

    // After Destroy the pointer must not be used again, so the cases that destroy an object end
    // here.
    if (c.how == 0) return;
    if (c.how == 1) gone->gameObject()->SetActive(true);
    if (c.how == 2) gone->SetEnabled(true);
    Steps(1);
    // Three earlier lines plus two fresh enters. The enters are then counted rather than compared
    // as a list, so which side hears first is left open.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(Count("area enter Car"), 2);
    EXPECT_EQ(Count("car enter Area"), 2);
}

INSTANTIATE_TEST_SUITE_P(Physics, PairEndTest,
                         ::testing::Values(EndCase{"DestroyCar", true, 0}, EndCase{"DestroyArea", false, 0},
                                           EndCase{"DeactivateCar", true, 1}, EndCase{"DeactivateArea", false, 1},
                                           EndCase{"DisableCarCollider", true, 2},
                                           EndCase{"DisableAreaCollider", false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, DisablingTheOtherColliderInsideAnEnterCallbackStillPairsEveryEnterWithAnExit) {
    auto* area = Box("Area", {0, 0, 0}, {4, 4, 4}, true);
    Listen(area->gameObject(), "area");
    auto* car = Box("Car", {0, 0, 0}, {1, 1, 1});
    Body(car->gameObject());
    auto* car2 = Box("Car2", {0, 1, 0}, {1, 1, 1});
    Body(car2->gameObject());
    // The area hears Car first (lower id) and switches Car2 off before its enter is delivered.
    area->gameObject()->AddComponent<OnEnter>([&](Collider& o) {
        if (o.name() == "Car") car2->SetEnabled(false);
    });
    Steps(1);
    // Car2 was overlapping when the step began but was disabled before its turn. It gets no enter,
    // and no exit either, since an exit without an enter would leave a listener's count wrong.
    EXPECT_EQ(log, (std::vector<std::string>{"area enter Car"}));
    car->SetEnabled(false);
    // No step runs between the disabling and this check, so the exit has to be delivered from
    // within SetEnabled.
    EXPECT_EQ(log, (std::vector<std::string>{"area enter Car", "area exit Car"}));
}

TEST_F(PhysicsTest, LayerMatrixLetsAnAreaSeeExactlyOneTaxiCollider) {
    GameObject* taxi = GameObject::Create("Taxi");
    Body(taxi, 1000);
    Listen(taxi, "taxi");
    auto* bodyBox = Box("BodyBox", {0, 0, 0}, {2, 1, 4}, false, taxi->transform());
    bodyBox->gameObject()->SetLayer(8);
    // A slightly larger trigger around the body box. It lies inside the area too, so without the
    // layer setting the area would hear both colliders and the taxi would hear the area twice.
    auto* crash = Box("CrashTrigger", {0, 0, 0}, {2.2f, 1, 4.2f}, true, taxi->transform());
    crash->gameObject()->SetLayer(9);
    auto* area = Box("Area", {0, 0, 0}, {10, 10, 10}, true);
    area->gameObject()->SetLayer(10);
    Listen(area->gameObject(), "area");

    Physics::SetLayerCollision(10, 9, false);
    // Set as (10, 9) and read as (9, 10): the matrix is symmetric. The next line checks that the
    // neighbouring pair stays enabled.
    EXPECT_FALSE(Physics::GetLayerCollision(9, 10));
    EXPECT_TRUE(Physics::GetLayerCollision(10, 8));
    Steps(1);
    // BodyBox was made before Area: its side hears first.
    EXPECT_EQ(log, (std::vector<std::string>{"taxi enter Area", "area enter BodyBox"}));
}

TEST_F(PhysicsTest, EventsOfAChildColliderReachItsOwnObjectAndTheBodyObject) {
    GameObject* taxi = GameObject::Create("Taxi");
    Rigidbody* rb = Body(taxi, 1000);
    Listen(taxi, "taxi");
    auto* child = Box("Trigger", {0, 0, 1}, {1, 1, 1}, true, taxi->transform());
    Listen(child->gameObject(), "child");
    // The child trigger covers z from 0.5 to 1.5 and the obstacle 1 to 2, so they overlap by half
    // a unit from the start.
    auto* obstacle = Box("Obstacle", {0, 0, 1.5f}, {1, 1, 1});
    obstacle->gameObject()->SetTag("Obstacle");
    Body(obstacle->gameObject(), 1, true);
    Collider* seen = nullptr;
    // Keeps the collider the obstacle is told about. It must be the child's own box, from which
    // the body can be reached through attachedRigidbody, and not something on the taxi object.
    obstacle->gameObject()->AddComponent<OnEnter>([&](Collider& o) { seen = &o; });
    Steps(1);
    // One enter reaches two objects on this side: the collider's own object first, then the object
    // that holds the body.
    EXPECT_EQ(log, (std::vector<std::string>{"child enter Obstacle", "taxi enter Obstacle"}));
    ASSERT_EQ(seen, child);
    EXPECT_EQ(seen->attachedRigidbody(), rb);
    EXPECT_EQ(seen->transform()->parent(), taxi->transform());
}

// Which pairs the trigger pass reports.
struct PairRule {
    const char* name;
    // For each of the two boxes: whether it is a trigger, and whether it has a body.
    bool aTrigger, aBody, bTrigger, bBody;
    bool reported;
};

class PairRuleTest : public PhysicsTest, public ::testing::WithParamInterface<PairRule> {};

// The boxes overlap in every case, so the flags alone decide whether a pair is reported. Bodies
// are kinematic to keep contacts from pushing them apart, and one listener on A means one log line
// per pair.
TEST_P(PairRuleTest, ReportsOnlyPairsWithATriggerAndABody) {
    const PairRule& r = GetParam();
    auto* a = Box("A", {0, 0, 0}, {2, 2, 2}, r.aTrigger);
    if (r.aBody) Body(a->gameObject(), 1, true);
    auto* b = Box("B", {0.5f, 0, 0}, {2, 2, 2}, r.bTrigger);
    if (r.bBody) Body(b->gameObject(), 1, true);
    Listen(a->gameObject(), "a");
    Steps(1);
    EXPECT_EQ(log.size(), r.reported ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, PairRuleTest,
    ::testing::Values(PairRule{"StaticTriggerVsKinematicSolid", true, false, false, true, true},
                      PairRule{"KinematicTriggerVsStaticTrigger", true, true, true, false, true},
                      PairRule{"StaticTriggerVsStaticTrigger", true, false, true, false, false},
                      PairRule{"StaticTriggerVsStaticSolid", true, false, false, false, false},
                      PairRule{"KinematicTriggerVsStaticSolid", true, true, false, false, false},
                      PairRule{"SolidBodiesNeverTrigger", false, true, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, RotatedBoxesUseTheirOrientedShape) {
    // Two thin boxes that overlap as axis-aligned bounds but not as oriented boxes.
    auto* area = Box("Area", {0, 0, 0}, {10, 0.2f, 0.2f}, true);
    // The area is a thin bar with a half length of 5. Turned by 45 degrees its axis-aligned bounds
    // reach about 3.5 along x and z, so they contain the car at (3, 0, 3), although the bar itself
    // runs through the other two corners.
    area->transform()->SetEulerAngles({0, 45, 0});
    Listen(area->gameObject(), "area");
    // Turning 45 degrees about y takes +x to (1, 0, -1) / sqrt 2.
    auto* car = Box("Car", {3, 0, 3}, {0.5f, 0.5f, 0.5f});
    Body(car->gameObject(), 1, true);
    Steps(1);
    EXPECT_TRUE(log.empty());
    // The distance from the centre is 3 times sqrt 2, about 4.24, which is within the bar's half
    // length of 5.
    car->transform()->SetPosition({3, 0, -3});  // on the rotated box's long axis
    Steps(1);
    EXPECT_EQ(log, (std::vector<std::string>{"area enter Car"}));
}

// Change of momentum for each force mode over one step (gravity off).
struct ForceCase {
    const char* name;
    ForceMode mode;
    float mass;
    float amount;
    float expectedDv;
};

class ForceModeTest : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModeTest, LinearVelocityChangesAsTheModeSays) {
    const ForceCase& c = GetParam();
    auto* box = Box("Box", {0, 0, 0}, {1, 1, 1});
    Rigidbody* rb = Body(box->gameObject(), c.mass);
    Steps(1);
    rb->AddForce({c.amount, 0, 0}, c.mode);
    // AddForce stores the force; the velocity does not change until the step uses it.
    EXPECT_EQ(rb->velocity(), Vector3(0.0f));  // applied at the next step
    Steps(1);
    EXPECT_NEAR(rb->velocity().x, c.expectedDv, 1e-5f);
    EXPECT_NEAR(rb->velocity().y, 0.0f, 1e-6f);
    Steps(1);
    // A force that was not cleared after its step would add the same change a second time here.
    EXPECT_NEAR(rb->velocity().x, c.expectedDv, 1e-5f);  // applied once
}

// With a step of 0.02 s the expected values are: impulse 10 / 4 = 2.5, force 10 * 0.02 / 2 = 0.1,
// acceleration 10 * 0.02 = 0.2 for both masses, and a velocity change of 3 taken as it is.
INSTANTIATE_TEST_SUITE_P(Physics, ForceModeTest,
                         ::testing::Values(ForceCase{"ImpulseDividesByMass", ForceMode::Impulse, 4, 10, 2.5f},
                                           ForceCase{"ForceActsOverTheStep", ForceMode::Force, 2, 10, 0.1f},
                                           ForceCase{"AccelerationIgnoresMass", ForceMode::Acceleration, 50, 10, 0.2f},
                                           ForceCase{"AccelerationLight", ForceMode::Acceleration, 0.5f, 10, 0.2f},
                                           ForceCase{"VelocityChangeIgnoresMass", ForceMode::VelocityChange, 1000,
                                                     3, 3.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, TorqueImpulseChangesAngularMomentumByItsAmount) {
    auto* box = Box("Box", {0, 0, 0}, {1, 2, 3});
    Rigidbody* rb = Body(box->gameObject(), 6);
    Steps(1);
    // A solid 1 x 2 x 3 box of mass 6: I = m/12 (b^2 + c^2) per axis.
    Vector3 inertia = rb->inertiaTensor();
    // With m/12 = 0.5 the axes give 0.5 * (4 + 9) = 6.5, 0.5 * (1 + 9) = 5 and 0.5 * (1 + 4) =
    // 2.5.
    EXPECT_NEAR(inertia.x, 6.5f, 1e-4f);
    EXPECT_NEAR(inertia.y, 5.0f, 1e-4f);
    EXPECT_NEAR(inertia.z, 2.5f, 1e-4f);
    rb->AddTorque({0, 6, 0}, ForceMode::Impulse);
    Steps(1);
    // The impulse of 6 over an inertia of 5 gives 1.2 rad/s; multiplied by the inertia again it
    // must return the impulse.
    EXPECT_NEAR(rb->angularVelocity().y * inertia.y, 6.0f, 1e-4f);
    EXPECT_NEAR(rb->angularVelocity().x, 0.0f, 1e-6f);
    // Doubling the mass doubles the inertia and halves the response to the same impulse.
    rb->SetMass(12);
    EXPECT_NEAR(rb->inertiaTensor().y, 10.0f, 1e-4f);
    // The body is already spinning, so the second impulse is judged by the difference: 6 / 10 =
    // 0.6.
    float before = rb->angularVelocity().y;
    rb->AddTorque({0, 6, 0}, ForceMode::Impulse);
    Steps(1);
    EXPECT_NEAR(rb->angularVelocity().y - before, 0.6f, 1e-4f);

    // Acceleration mode does not depend on the mass.
    auto* heavy = Box("Heavy", {10, 0, 0}, {1, 1, 1});
    Rigidbody* hb = Body(heavy->gameObject(), 40000);
    Steps(1);
    hb->AddTorque({0, 0, 10}, ForceMode::Acceleration);
    Steps(1);
    // 10 * 0.02 s = 0.2, in spite of a mass of 40000.
    EXPECT_NEAR(hb->angularVelocity().z, 0.2f, 1e-5f);
}

TEST_F(PhysicsTest, GravityPullsOnlyBodiesThatUseIt) {
    EXPECT_EQ(Physics::Gravity(), Vector3(0, -9.81f, 0));
    auto* falling = Box("Falling", {0, 100, 0}, {1, 1, 1});
    Rigidbody* f = Body(falling->gameObject(), 1, false, true);
    auto* floating = Box("Floating", {10, 100, 0}, {1, 1, 1});
    Rigidbody* g = Body(floating->gameObject(), 1, false, false);
    Steps(50);  // one second
    EXPECT_NEAR(f->velocity().y, -9.81f, 1e-3f);
    // The exact drop after one second is 4.905. Stepping that updates the velocity before the
    // position gives about 5.0 instead, which the tolerance has to allow for.
    EXPECT_NEAR(falling->transform()->position().y, 100 - 0.5f * 9.81f, 0.15f);
    EXPECT_EQ(g->velocity(), Vector3(0.0f));
    // Compared exactly, since a body with no gravity and no velocity should not drift at all.
    EXPECT_EQ(floating->transform()->position().y, 100.0f);
}

TEST_F(PhysicsTest, TransformWrittenOnADynamicBodySurvivesTheStep) {
    auto* box = Box("Box", {0, 0, 0}, {1, 1, 1});
    Rigidbody* rb = Body(box->gameObject());
    rb->SetVelocity({1, 0, 0});
    Steps(5);
    EXPECT_NEAR(box->transform()->position().x, 0.1f, 1e-5f);

    // Writes the pose straight to the transform of a moving body. The step must take it over as
    // its new starting point instead of putting back the pose it had simulated.
    box->transform()->SetPosition({100, 5, 0});
    box->transform()->LookAt({100, 5, -10});  // turn to face -z
    Steps(1);
    // The velocity of 1 along x outlives both the jump and the turn, so one step adds 0.02. It is
    // a world-space velocity and does not turn with the box.
    EXPECT_NEAR(box->transform()->position().x, 100.02f, 1e-4f);
    EXPECT_NEAR(box->transform()->position().y, 5.0f, 1e-5f);
    EXPECT_NEAR(box->transform()->forward().z, -1.0f, 1e-5f);
    EXPECT_NEAR(rb->position().x, 100.02f, 1e-4f);
}

TEST_F(PhysicsTest, SnapFromInsideATriggerCallbackIsNotUndoneByTheNextStep) {
    Box("CheckPoint", {0, 0, 0}, {4, 4, 1}, true);
    auto* taxi = Box("Taxi", {0, 0, -3}, {1, 1, 1});
    Rigidbody* rb = Body(taxi->gameObject());
    rb->SetVelocity({0, 0, 10});
    // The jump happens while the step is still delivering events, so its result must not be
    // overwritten by the pose from that same step.
    taxi->gameObject()->AddComponent<OnEnter>([&](Collider&) { taxi->transform()->SetPosition({50, 0, 0}); });
    // The velocity has no x part, so x can pass 1 only through the jump in the callback. The
    // taxi's front face needs to travel 2 units, about 0.2 s or ten steps, well inside the limit
    // of 50.
    ASSERT_TRUE(rt.RunUntil([&] { return taxi->transform()->position().x > 1; }, 50));
    Steps(2);
    EXPECT_EQ(taxi->transform()->position().x, 50.0f);
    // Two steps at 10 units per second carry it about 0.4 along z, which shows that the jump left
    // the velocity alone.
    EXPECT_GT(taxi->transform()->position().z, 0.1f);  // still moving on
}

// A body rolled in at 20 u/s over ground of the given friction.
struct GroundCase {
    const char* name;
    float friction;
    bool keepsSpeed;
};

class GroundTest : public PhysicsTest, public ::testing::WithParamInterface<GroundCase> {};

TEST_P(GroundTest, FrictionlessGroundKeepsTheRollInSpeedForFourSeconds) {
    // Its top face is at y = 0 and it runs from z = -200 to 200, so the taxi, whose underside
    // starts exactly at 0, stays on it for the whole run.
    auto* ground = Box("Ground", {0, -0.5f, 0}, {20, 1, 400});
    ground->SetFriction(GetParam().friction);
    auto* taxi = Box("Taxi", {0, 0.5f, -80}, {2, 1, 4});
    Rigidbody* rb = Body(taxi->gameObject(), 1000, false, true);
    rb->SetVelocity({0, 0, 20});
    // Four seconds at 20 units per second cover 80 units, from z = -80 to 0.
    Steps(200);
    if (GetParam().keepsSpeed) {
        EXPECT_NEAR(rb->velocity().z, 20.0f, 0.2f);
        EXPECT_NEAR(taxi->transform()->position().z, 0.0f, 1.0f);
        EXPECT_NEAR(taxi->transform()->position().y, 0.5f, 0.05f);
    } else {
        // Checks for a clear loss of speed rather than a precise value, so it does not depend on
        // how the two friction values are combined.
        EXPECT_LT(rb->velocity().z, 15.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Physics, GroundTest,
                         ::testing::Values(GroundCase{"Frictionless", 0.0f, true},
                                           GroundCase{"DefaultFriction", 0.6f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, CollisionEnterNamesTheChildColliderAndTheGround) {
    auto* ground = Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    ground->gameObject()->SetTag("Ground");
    Listen(ground->gameObject(), "ground");
    GameObject* car = GameObject::Create("Car");
    car->transform()->SetPosition({0, 2, 0});
    Body(car, 1, false, true);
    Listen(car, "car");
    // The wheel's underside is 0.75 below the car and starts 1.25 above the ground. The roof sits
    // above the wheel and, as the car lands upright, does not touch anything.
    Box("Wheel", {0, -0.5f, 0}, {1, 0.5f, 1}, false, car->transform());
    Box("Roof", {0, 1, 0}, {0.5f, 0.5f, 0.5f}, false, car->transform());
    Steps(100);
    // The hit arrives at the car object although the box that touched belongs to its child, and
    // the ground is told the child's name. The exact list also rules out a repeated hit or an
    // "unhit" while the car is at rest.
    EXPECT_EQ(log, (std::vector<std::string>{"ground hit Wheel", "car hit Ground"}));
    Recorder* carRec = car->GetComponent<Recorder>();
    EXPECT_EQ(carRec->lastCollision.tag(), "Ground");
    ASSERT_FALSE(carRec->lastCollision.contacts.empty());
    EXPECT_GT(carRec->lastCollision.contacts[0].normal.y, 0.9f);  // from the ground towards the car
    // The ground has no Rigidbody, so the collision carries a null pointer that listeners have to
    // expect.
    EXPECT_EQ(carRec->lastCollision.rigidbody, nullptr);
}

TEST_F(PhysicsTest, LayerMatrixAlsoFiltersContacts) {
    for (bool collide : {true, false}) {
        // A Runtime for each pass keeps the boxes and ground of the first pass out of the second.
        Runtime local;
        Physics::SetLayerCollision(3, 4, collide);
        GameObject* groundGo = GameObject::Create("Ground");
        groundGo->SetLayer(4);
        groundGo->transform()->SetPosition({0, -0.5f, 0});
        groundGo->AddComponent<BoxCollider>()->SetSize({20, 1, 20});
        GameObject* boxGo = GameObject::Create("Box");
        boxGo->SetLayer(3);
        boxGo->transform()->SetPosition({0, 1, 0});
        boxGo->AddComponent<BoxCollider>();
        boxGo->AddComponent<Rigidbody>();
        local.RunFrames(45);
        if (collide) {
            EXPECT_NEAR(boxGo->transform()->position().y, 0.5f, 0.05f);
        } else {
            // With the layers kept apart the box falls through the ground. From 1 to -2 takes
            // about 0.78 s, so the frames run above must cover more than that.
            EXPECT_LT(boxGo->transform()->position().y, -2.0f);
        }
    }
}

TEST_F(PhysicsTest, ConstraintsFreezeAxes) {
    auto* box = Box("Box", {0, 5, 0}, {1, 1, 1});
    Rigidbody* rb = Body(box->gameObject(), 1, false, true);
    rb->SetConstraints(FreezePositionY | FreezeRotation);
    rb->SetVelocity({1, 3, 0});
    // With rotation frozen about every axis this has to leave the angular velocity at exactly
    // zero.
    rb->AddTorque({5, 5, 5}, ForceMode::VelocityChange);
    Steps(10);
    // Neither gravity nor the upward velocity of 3 may move the frozen axis, while x still travels
    // 1 * 0.2 s = 0.2.
    EXPECT_EQ(box->transform()->position().y, 5.0f);
    EXPECT_NEAR(box->transform()->position().x, 0.2f, 1e-4f);
    EXPECT_EQ(rb->angularVelocity(), Vector3(0.0f));
}

// A small scene with stacking, contacts, impulses and torques; returns the final state hash.
uint64_t RunScene(float impulse) {
    Runtime rt;
    GameObject* ground = GameObject::Create("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 20; ++i) {
        GameObject* go = GameObject::Create("Box" + std::to_string(i));
        // Four boxes to a layer and five layers. Columns are 0.9 apart, less than a box's width,
        // so neighbours can press on each other from the start and give the solver plenty of
        // contacts to resolve.
        go->transform()->SetPosition({static_cast<float>(i % 4) * 0.9f, 0.6f + static_cast<float>(i / 4) * 1.1f,
                                      static_cast<float>(i % 3) * 0.3f});
        go->transform()->SetEulerAngles({0, static_cast<float>(i) * 7.0f, 0});
        go->AddComponent<BoxCollider>();
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetMass(1.0f + static_cast<float>(i));
        bodies.push_back(rb);
    }
    auto& world = rt.GetService<PhysicsWorld>();
    for (int step = 0; step < 300; ++step) {
        // The inputs come at fixed step numbers, so two runs with the same impulse receive
        // identical input. The impulse is the one thing that a caller can vary.
        if (step == 60) bodies[5]->AddForce({impulse, 20, 0}, ForceMode::Impulse);
        if (step == 90) bodies[7]->AddTorque({0, 30, 10}, ForceMode::Impulse);
        if (step == 120) bodies[9]->SetVelocity({0, 0, 5});
        rt.RunFrame(FixedStepTicks);
    }
    return world.StateHash();
}

TEST(PhysicsDeterminism, TwoFreshWorldsWithTheSameInputsEndInTheSameState) {
    uint64_t a = RunScene(40);
    uint64_t b = RunScene(40);
    EXPECT_EQ(a, b);
    // A hash that ignored the motion would pass the equality check, so a slightly different
    // impulse must give a different result.
    EXPECT_NE(a, RunScene(41));
}

TEST_F(PhysicsTest, SceneLoadBuildsAFreshWorldAndKeepsPersistentBodies) {
    rt.scenes().RegisterScene("A", [] {
        GameObject* go = GameObject::Create("Crate");
        go->AddComponent<BoxCollider>();
        go->AddComponent<Rigidbody>()->SetUseGravity(false);
    });
    rt.scenes().RegisterScene("B", [] {});
    GameObject* keeper = GameObject::Create("Keeper");
    keeper->transform()->SetPosition({50, 0, 0});
    keeper->AddComponent<BoxCollider>();
    Rigidbody* rb = Body(keeper);
    // Must be set before the first load, which would otherwise destroy the keeper along with the
    // rest of the scene.
    keeper->DontDestroyOnLoad();
    rt.scenes().LoadSceneNow("A");
    rb->SetVelocity({0, 0, 3});
    Steps(2);
    int gen = World().WorldGeneration();
    // The crate from scene A and the keeper carried into it.
    EXPECT_EQ(World().BodyCount(), 2u);
    rt.scenes().LoadSceneNow("B");
    Steps(1);
    // One more world for one load; the keeper is the only body left in it, as scene B creates
    // nothing.
    EXPECT_EQ(World().WorldGeneration(), gen + 1);
    EXPECT_EQ(World().BodyCount(), 1u);
    // The velocity was given in the previous world, so it has to be carried over when the body is
    // put into the new one.
    EXPECT_NEAR(rb->velocity().z, 3.0f, 1e-5f);
}

TEST_F(PhysicsTest, LoadingASceneFromInsideATriggerCallbackDropsTheRemainingEvents) {
    rt.scenes().RegisterScene("Empty", [] {});
    rt.scenes().RegisterScene("Road", [this] {
        auto* area = Box("Area", {0, 0, 0}, {4, 4, 4}, true);
        // Added before the recorder on the same object, so it is called first and replaces the
        // scene while the recorder's enter is still waiting.
        area->gameObject()->AddComponent<OnEnter>([this](Collider&) { rt.scenes().LoadSceneNow("Empty"); });
        Listen(area->gameObject(), "area");
        // Two cars, each with a listener, leave several more enters queued when the first one
        // loads the other scene. These now refer to destroyed objects and must be dropped, not
        // delivered.
        for (const char* name : {"Car1", "Car2"}) {
            auto* car = Box(name, {0, 0, 0}, {1, 1, 1});
            Body(car->gameObject());
            Listen(car->gameObject(), "car");
        }
    });
    rt.scenes().LoadSceneNow("Road");
    Steps(2);
    EXPECT_EQ(World().ColliderCount(), 0u);
    EXPECT_EQ(World().BodyCount(), 0u);
    // The area's own recorder came after the loader on the same object: nothing else was heard.
    EXPECT_TRUE(log.empty());
}

}  // namespace

// The step keeps each collider's box and body between steps; every kind of change that does
// not move the collider's own transform must still be seen at the next step.
struct StandingChange {
    const char* name;
    // Builds the scene around the kinematic "Car" at the origin and returns the change to make
    // after the first step.
    std::function<std::function<void()>(PhysicsTest&, GameObject* car)> setUp;
    // The exact log after the change; lines from the first step are cleared before it. An empty
    // list means the change must cause no event.
    std::vector<std::string> afterChange;
};

class StandingChangeTest : public PhysicsTest, public ::testing::WithParamInterface<StandingChange> {
public:
    // Public forwarders to the fixture's protected helpers, which the case lambdas below could not
    // call from outside the class.
    BoxCollider* MakeBox(const std::string& n, Vector3 p, Vector3 s, bool trigger, Transform* parent = nullptr) {
        return Box(n, p, s, trigger, parent);
    }
    Recorder* MakeListener(GameObject* go, const std::string& label) { return Listen(go, label); }
    Rigidbody* MakeBody(GameObject* go) { return Body(go, 1, true); }
};

TEST_P(StandingChangeTest, IsSeenAtTheNextStep) {
    GameObject* car = GameObject::Create("Car");
    // Kinematic, so the car stays at the origin and any event after the first step comes from the
    // change.
    Body(car, 1, true);
    Box("CarBox", {0, 0, 0}, {1, 1, 1}, false, car->transform());
    std::function<void()> change = GetParam().setUp(*this, car);
    Steps(1);
    // Drops the enters from the first step, such as the one for an area that overlaps from the
    // start.
    log.clear();
    change();
    Steps(1);
    EXPECT_EQ(log, GetParam().afterChange);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, StandingChangeTest,
    ::testing::Values(
        StandingChange{"AncestorMoved",
                       [](PhysicsTest& base, GameObject*) {
                           auto& t = static_cast<StandingChangeTest&>(base);
                           GameObject* holder = GameObject::Create("Holder");
                           // The area's own local position is zero, so it stands at x = 10 because
                           // of its parent. The change then writes to the parent alone.
                           holder->transform()->SetLocalPosition({10, 0, 0});
                           auto* area = t.MakeBox("Area", {0, 0, 0}, {2, 2, 2}, true, holder->transform());
                           t.MakeListener(area->gameObject(), "area");
                           return std::function<void()>([holder] { holder->transform()->SetLocalPosition({0, 0, 0}); });
                       },
                       {"area enter CarBox"}},
        StandingChange{"SizeGrown",
                       [](PhysicsTest& base, GameObject*) {
                           auto& t = static_cast<StandingChangeTest&>(base);
                           auto* area = t.MakeBox("Area", {4, 0, 0}, {1, 1, 1}, true);
                           t.MakeListener(area->gameObject(), "area");
                           // The area first covers x from 3.5 to 4.5. At a width of 8 it covers 0
                           // to 8 and reaches into the car's box, which ends at 0.5, without its
                           // transform being touched.
                           return std::function<void()>([area] { area->SetSize({8, 1, 1}); });
                       },
                       {"area enter CarBox"}},
        StandingChange{"LayerMasked",
                       [](PhysicsTest& base, GameObject*) {
                           auto& t = static_cast<StandingChangeTest&>(base);
                           // Already set before the first step, when the area is not yet on layer
                           // 5, so the pair begins as usual. It ends when the area changes its
                           // layer.
                           Physics::SetLayerCollision(0, 5, false);
                           auto* area = t.MakeBox("Area", {0, 0, 0}, {2, 2, 2}, true);
                           t.MakeListener(area->gameObject(), "area");
                           return std::function<void()>([area] { area->gameObject()->SetLayer(5); });
                       },
                       {"area exit CarBox"}},
        // HolderA was written once and HolderB never: after the move the sum of the versions
        // along Area's chain is what it was before.
        StandingChange{"ReparentedWithAnEqualVersionSum",
                       [](PhysicsTest& base, GameObject*) {
                           auto& t = static_cast<StandingChangeTest&>(base);
                           GameObject* a = GameObject::Create("HolderA");
                           a->transform()->SetLocalPosition({10, 0, 0});
                           GameObject* b = GameObject::Create("HolderB");
                           auto* area = t.MakeBox("Area", {0, 0, 0}, {2, 2, 2}, true, a->transform());
                           t.MakeListener(area->gameObject(), "area");
                           // Passing false keeps the local position, so the area goes from x = 10
                           // to the origin. Something that compared just the sum of versions would
                           // take this for no change.
                           return std::function<void()>([area, b] { area->transform()->SetParent(b->transform(), false); });
                       },
                       {"area enter CarBox"}},
        // A sensor moved from one body to another reports to its new body.
        StandingChange{"SensorMovedToAnotherBody",
                       [](PhysicsTest& base, GameObject*) {
                           auto& t = static_cast<StandingChangeTest&>(base);
                           auto* area = t.MakeBox("Area", {20, 0, 0}, {2, 2, 2}, true);
                           (void)area;
                           GameObject* far = GameObject::Create("Far");
                           far->transform()->SetLocalPosition({20, 0, 30});
                           t.MakeBody(far);
                           // The old body has a listener as well, so an event sent to it by
                           // mistake would appear as "far enter Area".
                           t.MakeListener(far, "far");
                           GameObject* near = GameObject::Create("Near");
                           near->transform()->SetLocalPosition({20, 0, 0});
                           t.MakeBody(near);
                           t.MakeListener(near, "near");
                           auto* sensor = t.MakeBox("Sensor", {0, 0, 0}, {1, 1, 1}, true, far->transform());
                           // The sensor's local position is zero and is kept, so changing the
                           // parent also carries it 30 units along z into the area.
                           return std::function<void()>(
                               [sensor, near] { sensor->transform()->SetParent(near->transform(), false); });
                       },
                       {"near enter Area"}},
        // Moved onto the car's own body, a sensor no longer pairs with the car's box.
        StandingChange{"SensorMovedOntoTheOtherSidesBody",
                       [](PhysicsTest& base, GameObject* car) {
                           auto& t = static_cast<StandingChangeTest&>(base);
                           t.MakeListener(car, "car");
                           GameObject* far = GameObject::Create("Far");
                           far->transform()->SetLocalPosition({0, 0, 30});
                           t.MakeBody(far);
                           auto* sensor = t.MakeBox("Sensor", {0, 0, 0}, {1, 1, 1}, true, far->transform());
                           // Lands right on the car's box. Both now belong to the same body, and
                           // colliders of one body do not form a pair, so the listener on the car
                           // must hear nothing.
                           return std::function<void()>(
                               [sensor, car] { sensor->transform()->SetParent(car->transform(), false); });
                       },
                       {}}),
    [](const ::testing::TestParamInfo<StandingChange>& info) { return std::string(info.param.name); });

// The trigger pass sweeps along whichever axis the boxes spread widest and starts from the
// order of the last step; neither may lose or invent a pair, also while colliders come and go.
class SweepAxisTest : public PhysicsTest, public ::testing::WithParamInterface<int> {};

TEST_P(SweepAxisTest, FindsExactlyTheOverlapsOfACarSteppingAlongARowOfAreas) {
    const int axis = GetParam();
    // Builds a vector with v on the tested axis and the same value on the other two, so one scene
    // can be laid out along x, y or z.
    auto along = [axis](float v, float across) {
        Vector3 p(across);
        p[axis] = v;
        return p;
    };
    constexpr int kAreas = 10;
    std::vector<BoxCollider*> areas;
    // The areas are 2 long and 3 apart, leaving gaps of 1: A0 covers -1 to 1 and A1 covers 2 to 4
    // along the axis.
    for (int i = 0; i < kAreas; ++i) areas.push_back(Box("A" + std::to_string(i), along(3.0f * i, 0), along(2, 4), true));
    auto* car = Box("Car", along(-20, 0), along(2, 1));
    Body(car->gameObject(), 1, true);
    Steps(1);
    ASSERT_TRUE(World().TriggerPairs().empty());
    for (int k = 0; k < kAreas; ++k) {
        // Away from the car, one area leaves and another comes back.
        areas[static_cast<size_t>((k + 5) % kAreas)]->gameObject()->SetActive(false);
        // The area switched off in the previous round returns as the next one goes. For k = 1, A6
        // leaves and A5 comes back. Being 4 and 5 places ahead, modulo 10, these are never areas k
        // or k + 1, so the expected pairs are not affected.
        areas[static_cast<size_t>((k + 4) % kAreas)]->gameObject()->SetActive(true);
        // Spans areas k and k + 1.
        car->transform()->SetPosition(along(3.0f * k + 1.5f, 0));
        Steps(1);
        std::vector<std::pair<uint64_t, uint64_t>> want;
        // At k = 0 the car covers 0.5 to 2.5 and so overlaps A0 and A1. At k = 9 there is no
        // further area, which leaves a single pair.
        for (int i : {k, k + 1}) {
            if (i >= kAreas) continue;
            uint64_t a = areas[static_cast<size_t>(i)]->InstanceId(), c = car->InstanceId();
            // TriggerPairs() is expected to hold the smaller id first in each pair and to be
            // sorted, so the wanted list is brought into the same form.
            want.emplace_back(std::min(a, c), std::max(a, c));
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(World().TriggerPairs(), want) << "car over area " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Physics, SweepAxisTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(1, "xyz"[info.param]); });

// A trigger's box is left out of its body's shape, so moving it is not pushed to Bullet; once
// made solid it must join the shape where it is now.
TEST_F(PhysicsTest, TriggerMovedOnItsBodyThenMadeSolidJoinsTheShapeWhereItIs) {
    Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    GameObject* car = GameObject::Create("Car");
    car->transform()->SetPosition({0, 5, 0});
    // Without gravity the car hovers while the trigger is moved; gravity comes on once the foot is
    // solid.
    Rigidbody* rb = Body(car, 1, false, false);
    rb->SetConstraints(FreezeRotation);
    auto* foot = Box("Foot", {0, 0, 0}, {1, 1, 1}, true, car->transform());
    Steps(2);
    // Shifts the box after the body has been through steps with it as a trigger. If the earlier
    // place were used later, the car would come to rest at 0.5 instead of 2.5.
    foot->transform()->SetLocalPosition({0, -2, 0});
    Steps(2);
    foot->SetIsTrigger(false);
    rb->SetUseGravity(true);
    Steps(150);
    // The foot rests on the ground: its centre half a unit up, the car two above it.
    EXPECT_NEAR(car->transform()->position().y, 2.5f, 0.05f);
}

// More contacts at once than Bullet's pools hold: the rest comes from the heap.
TEST_F(PhysicsTest, MoreRestingBoxesThanThePoolsHoldAllStandOnTheGround) {
    Box("Ground", {0, -0.5f, 0}, {200, 1, 200});
    constexpr int kSide = 18;
    // Each box rests on the ground and so needs its own contact with it. If the pool grows beyond
    // 324, this stops the build rather than letting the test pass without reaching the heap.
    static_assert(kSide * kSide > PhysicsWorld::CollisionPoolSize, "the boxes must outnumber the pools");
    std::vector<BoxCollider*> boxes;
    for (int i = 0; i < kSide * kSide; ++i) {
        // The centres are 2 apart, leaving gaps of 1 between the boxes, so they touch the ground
        // but not one another. They span -18 to 16, far inside the ground's edges.
        auto* b = Box("B", {2.0f * (i % kSide) - kSide, 0.5f, 2.0f * (i / kSide) - kSide}, {1, 1, 1});
        Body(b->gameObject(), 1, false, true);
        boxes.push_back(b);
    }
    Steps(25);
    // A box that got no contact would have fallen about 1.2 units in these 0.5 s, far beyond the
    // tolerance.
    for (BoxCollider* b : boxes) EXPECT_NEAR(b->transform()->position().y, 0.5f, 0.02f);
}

// A body's shape is kept while only the body moves; a box moved on the body, or the body scaled,
// must still reshape it.
TEST_F(PhysicsTest, BodyShapeFollowsItsBoxesAndItsScaleButNotItsOwnMotion) {
    Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    GameObject* car = GameObject::Create("Car");
    car->transform()->SetPosition({0, 3, 0});
    Rigidbody* rb = Body(car, 1, false, true);
    // Keeps the car upright, so that its height follows directly from where the foot is on it.
    rb->SetConstraints(FreezeRotation);
    auto* foot = Box("Foot", {0, 0, 0}, {1, 1, 1}, false, car->transform());
    Steps(100);
    EXPECT_NEAR(car->transform()->position().y, 0.5f, 0.05f);
    // The foot one up: the car sinks until the foot stands on the ground again.
    foot->transform()->SetLocalPosition({0, 1, 0});
    // The car object has no box of its own, so it can sink below the ground's surface: the foot's
    // centre rests at 0.5, one above the car at -0.5.
    Steps(100);
    EXPECT_NEAR(car->transform()->position().y, -0.5f, 0.05f);
    // Twice the size: the foot's centre two above the car and two units high.
    car->transform()->SetLocalScale({2, 2, 2});
    Steps(100);
    // The foot is now 2 units high, so its centre rests at 1, and the car is 2 below that.
    EXPECT_NEAR(car->transform()->position().y, -1.0f, 0.05f);
}
