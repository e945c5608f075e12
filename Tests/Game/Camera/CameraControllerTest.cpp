// Game/Camera: start poses by layout, the hold tests on the map's edge points, the direction flips
// at the turning point and check point 0 (real triggers), and the rest and return followings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/Core/Runtime.h"
#include "Engine/Physics/Physics.h"
#include "Engine/Render/Camera.h"
#include "Game/Camera/CameraController.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/CheckPoint.h"
#include "Game/Map/MapComponents.h"
#include "Game/Traffic/ObstacleManager.h"
#include "Game/Map/MapData.h"
#include "Game/Run/GameSceneCommonInfo.h"

using namespace Mirth::Game;
using Engine::Vector3;
using Angle = GameSceneCommonInfo::CameraAngle;
using Phase = GameSceneEnums::Phase;

namespace {

// Drives a CameraController by hand over a small map made of bare objects and checks where the
// camera ends up. SetUp builds the map, the camera and the taxi; Start sets the layout and then
// runs Initialize and PreStart. After that a test plays a frame by moving the taxi and calling
// DoLateUpdate itself, so the steps are exact. The trigger test is the exception: it runs real
// frames, since the physics has to fire the callbacks. The phase and the layout live in the
// GameSceneCommonInfo singleton, which SetUp resets before a test begins.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The singleton outlives a test, so the phase and the layout left by the previous one are
        // dropped before anything reads them.
        GameSceneCommonInfo::ResetInstanceForTests();
        Info().Phase().SetValue(Phase::Game);
        // A map reduced to what the camera reads: check point 0, the turning point, two edges.
        cp0 = Point("CheckPoint0", {20, 1, -35});
        turn = Point("CameraTurnPoint", {-20, 1, 88});
        upper = Engine::GameObject::Create("UpperEdgePoint")->transform();
        upper->SetPosition({0, 0, 106});
        lower = Engine::GameObject::Create("LowerEdgePoint")->transform();
        lower->SetPosition({0, 0, -45});
        map.checkPoints = {cp0, Point("CheckPoint1", {20, 1, 12})};
        map.cameraTurnPoint = turn->transform();
        map.upperEdgePoint = upper;
        map.lowerEdgePoint = lower;

        auto* camObject = Engine::GameObject::Create("Main Camera");
        camera = camObject->AddComponent<Engine::Camera>();
        camera->SetFieldOfView(90.0f);
        camObject->transform()->SetPosition({0, 45, 0});
        camObject->transform()->SetEulerAngles({90, 0, 0});
        controller = camObject->AddComponent<CameraController>();
        controller->camera = camera;

        taxi = Engine::GameObject::Create("Taxi");
        taxi->transform()->SetPosition({20, 0.8f, -80});
    }
    static GameSceneCommonInfo& Info() { return *GameSceneCommonInfo::Instance(); }
    // Makes a check point with a trigger box 7 wide, 4 high and 3 deep. The turning point is made
    // the same way, so the trigger test can drive the taxi into either.
    Engine::GameObject* Point(const std::string& name, Vector3 p) {
        auto* go = Engine::GameObject::Create(name);
        go->transform()->SetPosition(p);
        auto* box = go->AddComponent<Engine::BoxCollider>();
        box->SetIsTrigger(true);
        box->SetSize({7, 4, 3});
        go->AddComponent<CheckPoint>();
        return go;
    }
    // The layout has to be in the shared info before Initialize and PreStart place the camera.
    // Tests that want another diagonal sensor size set it on the controller before they call this.
    void Start(Angle layout) {
        Info().cameraMode = layout;
        controller->Initialize(taxi->transform(), map);
        controller->PreStart();
    }
    Vector3 Cam() const { return camera->transform()->position(); }
    void MoveTaxi(Vector3 delta) { taxi->transform()->SetPosition(taxi->transform()->position() + delta); }
    // Viewport y runs from 0 at the bottom of the view to 1 at the top, so a value above 1 or
    // below 0 means the point is out of view.
    float ViewY(const Engine::Transform* t) const { return camera->WorldToViewportPoint(t->position()).y; }

    // Declared first, so the runtime exists before SetUp creates objects in it and is destroyed
    // after the other members.
    Engine::Runtime rt;
    MapData map;
    Engine::GameObject *cp0 = nullptr, *turn = nullptr, *taxi = nullptr;
    Engine::Transform *upper = nullptr, *lower = nullptr;
    Engine::Camera* camera = nullptr;
    CameraController* controller = nullptr;
};

TEST_F(CameraTest, StartPoseFollowsTheLayout) {
    struct Case {
        Angle layout;
        Vector3 position;
        Vector3 euler;
    };
    // The taxi waits at z -80, which gives the expected z values: -80 - 200 = -280 for the
    // diagonal layout and -80 + 7 = -73 for the other two.
    for (Case c : {Case{Angle::Diagonal, {80, 200, -280}, {40, -20, 0}}, Case{Angle::Vertical, {0, 45, -73}, {90, 0, 0}},
                   Case{Angle::Horizontal, {15, 40, -73}, {75, -90, 0}}}) {
        // The cases share one camera, so its pose is put back first; otherwise the vertical case,
        // which expects height 45 and a straight look down, would start from the diagonal pose.
        camera->transform()->SetPosition({0, 45, 0});
        camera->transform()->SetEulerAngles({90, 0, 0});
        Start(c.layout);
        const Vector3 p = Cam();
        EXPECT_NEAR(p.x, c.position.x, 1e-3f) << static_cast<int>(c.layout);
        EXPECT_NEAR(p.y, c.position.y, 1e-3f) << static_cast<int>(c.layout);
        EXPECT_NEAR(p.z, c.position.z, 1e-3f) << static_cast<int>(c.layout);
        // A quaternion and its negative are the same rotation, so the absolute value of the dot
        // product is compared with 1.
        EXPECT_NEAR(std::abs(glm::dot(camera->transform()->rotation(), Engine::Euler(c.euler))), 1.0f, 1e-4f);
        EXPECT_EQ(controller->defaultPosX, c.position.x);
    }
    // The diagonal layout is a long lens and moves the map's edges; the last run was horizontal,
    // which keeps the physical camera from before.
    EXPECT_TRUE(camera->usePhysicalProperties());
    EXPECT_EQ(camera->focalLength(), 300.0f);
    // SetUp put the edges at z 106 and -45; the diagonal case moved them to 185 and -40, and the
    // later two cases left them there.
    EXPECT_EQ(upper->position(), Vector3(0, 0, 185));
    EXPECT_EQ(lower->position(), Vector3(0, 0, -40));
}

TEST_F(CameraTest, DiagonalCameraHoldsWhenTheFarEndComesIntoViewAndTheNearEndOnTheWayBack) {
    // A narrower sensor than the shipped camera's, whose view holds both ends at once.
    controller->diagonalSensorSize = {40.0f, 71.0f};
    Start(Angle::Diagonal);
    ASSERT_GT(ViewY(upper), 1.0f) << "the far end starts out of view";
    // Stays -1 until a frame leaves the camera's z exactly as it was; until then the camera must
    // sit 200 behind the taxi.
    int held = -1;
    for (int f = 0; f < 300 && held < 0; ++f) {
        const float before = Cam().z;
        MoveTaxi({0, 0, 1});
        controller->DoLateUpdate();
        if (Cam().z == before) held = f;
        else EXPECT_FLOAT_EQ(Cam().z, taxi->transform()->position().z - 200.0f);
    }
    ASSERT_GE(held, 0) << "the camera never stopped";
    EXPECT_LE(ViewY(upper), 1.0f);
    // The two bounds together pin the hold to the moment of arrival: a camera that went on for
    // several more frames would push the point well below 0.97.
    EXPECT_GT(ViewY(upper), 0.97f) << "it stopped as soon as the far end reached the top";
    const float heldZ = Cam().z;
    for (int f = 0; f < 20; ++f) {
        MoveTaxi({0, 0, 1});
        controller->DoLateUpdate();
    }
    EXPECT_EQ(Cam().z, heldZ) << "still until the turning point";

    // No physics frame runs in this test, so the turning trigger cannot fire and the direction is
    // flipped by hand.
    controller->isForward = false;
    ASSERT_LT(ViewY(lower), 0.0f);
    int back = 0;
    // The count of 400 keeps a camera that never brings the near end into view from looping for
    // ever; the assert after the loop reports that case.
    for (; back < 400 && ViewY(lower) < 0.0f; ++back) {
        MoveTaxi({0, 0, -1});
        controller->DoLateUpdate();
    }
    ASSERT_LT(back, 400);
    const float nearHeld = Cam().z;
    EXPECT_LT(ViewY(lower), 0.03f);
    // One large move of 5 units shows that the hold does not depend on small steps.
    MoveTaxi({0, 0, -5});
    controller->DoLateUpdate();
    EXPECT_EQ(Cam().z, nearHeld);
}

// This layout looks along the road sideways, so the map's end enters the view along x instead of
// y. After 400 steps the taxi stands at -80 + 400 = 320, far beyond the edge at 106, yet the edge
// must still be near the border of the view.
TEST_F(CameraTest, HorizontalLayoutHoldsOnTheViewportX) {
    Start(Angle::Horizontal);
    for (int f = 0; f < 400; ++f) {
        MoveTaxi({0, 0, 1});
        controller->DoLateUpdate();
    }
    const float vx = camera->WorldToViewportPoint(upper->position()).x;
    EXPECT_LE(vx, 1.0f);
    EXPECT_GT(vx, 0.9f);
}

TEST_F(CameraTest, TurningPointAndCheckPointZeroFlipTheDirectionAfterTheTaxisOwnCallback) {
    std::vector<std::string> heard;
    // The taxi subscribes while the run is built, before the camera.
    cp0->GetComponent<CheckPoint>()->onTriggerEnter += [&](Engine::Collider&, Engine::GameObject&) {
        heard.push_back(controller->isForward ? "taxi forward" : "taxi backward");
    };
    Start(Angle::Diagonal);
    auto* rb = taxi->AddComponent<Engine::Rigidbody>();
    // Kinematic and without gravity, the taxi stays exactly where the test puts it between frames.
    rb->SetIsKinematic(true);
    rb->SetUseGravity(false);
    taxi->AddComponent<Engine::BoxCollider>()->SetSize({2, 1.6f, 4});
    rt.RunFrame(Engine::FixedStepTicks);
    EXPECT_TRUE(controller->isForward);

    taxi->transform()->SetPosition({-20, 0.8f, 88});
    rt.RunFrame(Engine::FixedStepTicks);
    EXPECT_FALSE(controller->isForward);

    taxi->transform()->SetPosition({20, 0.8f, -35});
    rt.RunFrame(Engine::FixedStepTicks);
    EXPECT_TRUE(controller->isForward);
    // The one entry comes from check point 0. It says "backward" because the first subscriber
    // still saw the old direction; the controller's own handler flipped it afterwards, within the
    // same frame.
    EXPECT_EQ(heard, std::vector<std::string>{"taxi backward"});
}

TEST_F(CameraTest, EndAndInitialPhasesFreezeTheCameraOthersFollow) {
    Start(Angle::Vertical);
    for (Phase p : {Phase::GameEnd, Phase::Initial}) {
        Info().Phase().SetValue(p);
        const Vector3 before = Cam();
        MoveTaxi({0, 0, 3});
        controller->DoLateUpdate();
        EXPECT_EQ(Cam(), before);
    }
    // The frozen phases do not note where the taxi went, so the next following catches up.
    float expect = Cam().z + 6.0f;
    // The two frozen phases moved the taxi 3 units each, so the first step here covers 6 + 2 = 8
    // units and the next two cover 2 each.
    for (Phase p : {Phase::CountDown, Phase::Pause, Phase::Continue}) {
        Info().Phase().SetValue(p);
        MoveTaxi({0, 0, 2});
        controller->DoLateUpdate();
        expect += 2.0f;
        EXPECT_FLOAT_EQ(Cam().z, expect);
    }
}

TEST_F(CameraTest, ReturnAfterAContinueCreepsWhileTheTaxiIsFarAheadThenKeepsPace) {
    Start(Angle::Diagonal);
    taxi->transform()->SetPosition({27, 0.8f, -12});
    controller->SetContinueDefaultPos();
    // The camera is placed relative to the taxi: 27 + 80 = 107 in x and -12 - 200 = -212 in z. The
    // x lies beyond the default of 80 until the next update.
    EXPECT_EQ(Cam(), Vector3(27 + 80, 200, -212));

    Info().Phase().SetValue(Phase::ReturnFromContinue);
    controller->DoLateUpdate();
    EXPECT_FLOAT_EQ(Cam().x, 80.0f) << "x never passes the default";
    // The gap is -12 + 212 = 200, which is enough for the creep of 0.2 per update. It leaves a gap
    // of 199.8, so the following update takes the other branch.
    EXPECT_FLOAT_EQ(Cam().z, -211.8f) << "200 ahead: creep";
    controller->DoLateUpdate();
    EXPECT_FLOAT_EQ(Cam().z, -211.8f) << "under 200 ahead: the standing taxi holds the camera";
    MoveTaxi({-2, 0, 0.1f});
    controller->DoLateUpdate();
    // The taxi's own step is copied: 80 - 2 = 78 in x and -211.8 + 0.1 = -211.7 in z.
    EXPECT_FLOAT_EQ(Cam().x, 78.0f);
    EXPECT_NEAR(Cam().z, -211.7f, 1e-4f) << "under 200 ahead: keep pace";
    MoveTaxi({0, 0, 1});
    controller->DoLateUpdate();
    // The taxi is now at -10.9, a gap of 200.8, so the camera gains 0.2 and not the taxi's full
    // unit.
    EXPECT_NEAR(Cam().z, -211.5f, 1e-4f) << "200 or more ahead again: creep";

    Info().Phase().SetValue(Phase::GotoGS);
    MoveTaxi({5, 0, 3});
    controller->DoLateUpdate();
    EXPECT_FLOAT_EQ(Cam().x, 80.0f);
    // In this phase the gap of 203.6 no longer causes a creep: z takes the full 3 units, while x
    // would reach 83 and is held at 80.
    EXPECT_NEAR(Cam().z, -208.5f, 1e-4f);
}

TEST_F(CameraTest, AContinueOnTheWayBackFollowsTheTaxiUpTheOutwardLegAgain) {
    controller->diagonalSensorSize = {40.0f, 71.0f};
    Start(Angle::Diagonal);
    controller->isForward = false;  // crashed after the turning point, on the way back
    taxi->transform()->SetPosition({20, 0.8f, 3});  // the return drive ends on the outward leg
    controller->SetContinueDefaultPos();
    // Placing the camera for a continue also turns the direction forward again; the loop below
    // relies on that to follow up the map.
    EXPECT_TRUE(controller->isForward);
    const float z0 = Cam().z;
    for (int f = 0; f < 30; ++f) {
        MoveTaxi({0, 0, 1});
        controller->DoLateUpdate();
    }
    EXPECT_FLOAT_EQ(Cam().z, z0 + 30.0f) << "the camera slides with the taxi up the map";
}

TEST_F(CameraTest, ShippedCameraTemplateIsTheVerticalPoseWithTheDiagonalSensor) {
    RegisterMapComponents();
    Mirth::Game::RegisterTrafficComponents();
    RegisterCameraComponents();
    std::string error;
    auto* go = Engine::Templates::Instantiate("Templates/Camera/GameCamera", nullptr, &error);
    ASSERT_TRUE(go) << error;
    auto* c = go->GetComponent<CameraController>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->camera, go->GetComponent<Engine::Camera>());
    EXPECT_EQ(go->transform()->position().y, 45.0f) << "the designers' camera height";
    EXPECT_EQ(c->diagonalGateFit, Engine::GateFitMode::Horizontal);

    // The diagonal pose with the asset's sensor and lens shift on a 450 x 800 phone screen: the
    // taxi (3.9 units long) on either leg of the city's loop (x = +-11.25), at the z offsets from
    // the camera that the following and the holds at the map's edges give it over a lap, stays
    // inside the view below the header, its length along the road drawn over 6.5 % of the
    // screen's width (foreshortened; the screenshot test measures its whole yellow patch).
    Engine::ScreenState& screen = Engine::Runtime::Current()->screen();
    // The viewport results depend on the screen's proportions, so the size is set before the
    // camera projects anything.
    screen.width = 450;
    screen.height = 800;
    CameraController::DiagonalCameraSettings settings;
    auto* camera = go->GetComponent<Engine::Camera>();
    go->transform()->SetPosition(settings.InitPosition);
    go->transform()->SetRotation(settings.InitRotation);
    camera->SetPhysical(settings.FocalLength, c->diagonalSensorSize, c->diagonalGateFit);
    camera->SetLensShift(c->diagonalLensShift);
    struct Leg {
        float x, aheadMin, aheadMax;
    };
    for (const Leg& leg : {Leg{11.25f, 196.0f, 222.0f}, Leg{-11.25f, 200.0f, 222.0f}}) {
        // Steps of 2 on whole numbers are exact in float, so the end value 222 is included: 14
        // positions on the first leg and 12 on the second.
        for (float ahead = leg.aheadMin; ahead <= leg.aheadMax; ahead += 2.0f) {
            const float x = leg.x;
            Engine::Vector3 taxi(x, 0.7f, ahead);
            // Half of the taxi's 3.9 units lies in front of its centre and half behind.
            Engine::Vector3 front = camera->WorldToViewportPoint(taxi + Engine::Vector3(0, 0, 1.95f));
            Engine::Vector3 back = camera->WorldToViewportPoint(taxi - Engine::Vector3(0, 0, 1.95f));
            Engine::Vector3 v = camera->WorldToViewportPoint(taxi);
            EXPECT_GT(v.x, 0.04f) << x << " " << ahead;
            EXPECT_LT(v.x, 0.96f) << x << " " << ahead;
            EXPECT_GT(v.y, 0.1f) << x << " " << ahead;
            // On 800 pixels this keeps the taxi's centre below 640, which leaves the top 160 to
            // the header.
            EXPECT_LT(v.y, 0.8f) << x << " " << ahead << ": under the header";
            // Viewport x and y are fractions of different lengths, so they are scaled to pixels
            // separately before the distance is taken; the limit below is 0.065 * 450 = 29.25
            // pixels.
            float lengthPx = std::hypot((front.x - back.x) * 450.0f, (front.y - back.y) * 800.0f);
            EXPECT_GT(lengthPx, 0.065f * 450.0f) << x << " " << ahead;
        }
    }
}

}  // namespace
