// The taxi body: the template and look it is built from, its trigger events and flags, the crash
// and its reaction on the real physics world, the crash geometry, the tower sway and the lights.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Common/Device/UniVibration.h"
#include "Engine/Core/Log.h"
#include "Game/Taxi/CarCollisionReactionManager.h"
#include "Game/Taxi/PlayerView.h"
#include "TaxiTestWorld.h"

using namespace TaxiTest;
using Engine::Vector3;
using Span = GameSceneEnums::SpanOfTime;

namespace {

// Gives null for a missing path, so a test can report the absent child with an assertion instead
// of crashing on it.
Engine::GameObject* Child(PlayerCharacter& body, const char* path) {
    Engine::Transform* t = body.transform()->Find(path);
    return t ? t->gameObject() : nullptr;
}

TEST(TaxiBody, IsBuiltFromTheCommonTemplateAndTheSkinsLook) {
    World w;
    w.Build();
    PlayerCharacter& body = w.body();
    EXPECT_EQ(body.transform()->parent(), w.controller->transform());
    EXPECT_EQ(w.controller->GetComponent<PlayerCharacterGenerator>(), nullptr) << "the generator is gone";
    ASSERT_NE(body.Rb(), nullptr);
    EXPECT_FLOAT_EQ(body.Rb()->mass(), 1000.0f);
    EXPECT_FLOAT_EQ(body.transform()->position().y, PlayerCharacter::DefaultPosY());
    EXPECT_EQ(body.gameObject()->layer(), PhysicsLayers::TaxiBody);

    auto* cp = Child(body, "CheckPointCollider");
    ASSERT_NE(cp, nullptr);
    // The route accepts a check point pass only from a collider with this tag, so a changed tag
    // would stop the route from advancing.
    EXPECT_EQ(cp->tag(), "PlayerCheckPointCollider");
    EXPECT_EQ(cp->layer(), PhysicsLayers::TaxiCheckPoint);
    EXPECT_TRUE(cp->GetComponent<Engine::BoxCollider>()->isTrigger());
    ASSERT_NE(body.CrashTrigger(), nullptr);
    EXPECT_EQ(body.CrashTrigger()->gameObject()->layer(), PhysicsLayers::TaxiCrashTrigger);
    EXPECT_EQ(body.CrashTrigger()->size(), (Vector3{2.2f, 1.4f, 4.2f})) << "sized from the look's setting";
    EXPECT_FLOAT_EQ(body.PassengerContainer()->localPosition().y, 0.95f);
    // The body collider must stay solid to hit and be thrown by traffic, while the check point
    // collider only detects overlaps.
    EXPECT_FALSE(body.BodyCollider()->isTrigger());

    // One row per tower layer, indexed by layer and then by place; the sway test below fills rows
    // 0 to 2 by hand.
    EXPECT_EQ(body.GetOnPassengers().size(), 60u);
    EXPECT_EQ(body.Trails().size(), 2u);
    EXPECT_EQ(body.SparkParticles().size(), 2u);
    EXPECT_EQ(body.LightRoots().size(), 1u);
    ASSERT_NE(body.WindParticle(), nullptr);
    ASSERT_NE(body.GasParticle(), nullptr);
    EXPECT_TRUE(body.GasParticle()->activeInHierarchy());
    // The wind effect starts switched off. It comes on while driving, when the taxi is inside a
    // wind area and faster than 25.
    EXPECT_FALSE(body.WindParticle()->gameObject()->activeSelf());
    ASSERT_NE(body.Wheels(), nullptr);
    EXPECT_EQ(body.Wheels()->transform()->childCount(), 4u);
    auto* view = body.GetComponentInChildren<PlayerView>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ViewId(), 1);
}

TEST(TaxiBody, AnUnknownSkinFallsBackToTheFirstLook) {
    World w;
    std::vector<std::string> warnings;
    // The sink writes into a local vector. The previous sink is kept so that it can be put back.
    auto old = Engine::Log::SetSink([&](const Engine::LogLine& l) {
        if (l.level == Engine::LogLevel::Warning) warnings.push_back(l.text);
    });
    // Before Build() the generator is still on the controller, so it can be called directly with
    // any skin id.
    auto* gen = w.controller->GetComponent<PlayerCharacterGenerator>();
    PlayerCharacter* body = gen->Generate(42);
    // Restored before the first assertion, because a failed ASSERT leaves the test at once and
    // later log lines would then go to a vector that no longer exists.
    Engine::Log::SetSink(old);
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body->GetComponentInChildren<PlayerView>(), nullptr);
    bool warned = false;
    for (auto& t : warnings) warned = warned || t.find("skinID") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST(TaxiBody, ALookWithoutItsOwnTextureWearsTheFirstLooksTexture) {
    Engine::Runtime rt;
    TaxiViewMaster table;
    table.param.resize(2);
    table.param[0].id = 1;
    table.param[0].texture = "Textures/Map/Grass";
    // Row 2 gets an id but no texture, which is the case under test.
    table.param[1].id = 2;
    auto first = table.GetSkinTexture(1);
    ASSERT_NE(first, nullptr);
    auto second = table.GetSkinTexture(2);
    ASSERT_NE(second, nullptr) << "a row without a texture falls back to the first row's";
    // Equal width serves as the sign that both rows ended up with the same picture.
    EXPECT_EQ(second->width(), first->width());
    EXPECT_NE(table.GetSkinTexture(42), nullptr) << "an unknown id takes the first row's";
}

TEST(TaxiBody, AreaTriggersSetTheFlagsAndEmitOncePerEntry) {
    World w;
    // Areas are given by centre and size. This one reaches from z -43 to -37, and the gaps between
    // the four areas let every entry and exit be told apart.
    w.Area("GetOnArea", {0, 1, -40}, {6, 4, 6});
    w.Area("StopTutorialPoint", {0, 1, -30}, {6, 4, 2});
    w.Area("Wind", {0, 1, -20}, {6, 4, 6});
    w.Area("GetOffArea", {0, 1, -10}, {6, 4, 6});
    w.Build();
    int on = 0, offOn = 0, off = 0, tutorial = 0;
    auto a = w.body().OnEnterGetOnAreaObservable().Subscribe([&](const auto&) { ++on; });
    auto b = w.body().OnExitGetOnAreaObservable().Subscribe([&](const auto&) { ++offOn; });
    auto c = w.body().OnEnterGetOffAreaObservable().Subscribe([&](const auto&) { ++off; });
    auto d = w.body().OnEnterTutorialPoint().Subscribe([&](const auto&) { ++tutorial; });
    w.PlaceDriving({0, 0, -55}, 0.0f);
    w.body().Rb()->SetVelocity({0, 0, 10});
    w.Info().Phase().SetValue(Phase::Continue);  // no speed step: the body rolls at 10

    bool sawRide = false, sawWind = false, sawOff = false;
    // 240 frames are 8 seconds, about 80 units at speed 10, which carries the taxi from z -55 past
    // the last area.
    for (int i = 0; i < 240; ++i) {
        w.Frames(1);
        float z = w.pos().z;
        // A flag is looked at only within one unit of the area's centre, well away from its edges.
        // At a third of a unit per frame this gives about six looks, and one that finds the flag
        // set is enough.
        if (std::fabs(z + 40) < 1.0f) sawRide = sawRide || w.body().IsRideArea();
        if (std::fabs(z + 20) < 1.0f) sawWind = sawWind || w.body().IsWindArea();
        if (std::fabs(z + 10) < 1.0f) sawOff = sawOff || w.body().IsGetOffArea();
    }
    // Without proof that the taxi has passed every area, the cleared flags checked below would
    // mean nothing.
    ASSERT_GT(w.pos().z, 5.0f);
    EXPECT_TRUE(sawRide);
    EXPECT_TRUE(sawWind);
    EXPECT_TRUE(sawOff);
    // The body carries several colliders, so an entry could be reported once for each of them. The
    // count of 1 fixes that only one of them speaks for the taxi.
    EXPECT_EQ(on, 1) << "one taxi collider sees the area";
    EXPECT_EQ(offOn, 1);
    EXPECT_EQ(off, 1);
    EXPECT_EQ(tutorial, 1);
    EXPECT_FALSE(w.body().IsRideArea());
    EXPECT_FALSE(w.body().IsWindArea());
    EXPECT_FALSE(w.body().IsGetOffArea()) << "leaving the drop-off clears the flag without an event";
    for (auto& s : {a, b, c, d}) s->Dispose();
}

// ---- crash ----

class TaxiCrash : public ::testing::Test {
protected:
    void SetUp() override {
        obstacle = w.Vehicle({0, 0.7f, -40});
        w.Build();
        // Like the scene's crash handler: the run leaves Game at once.
        crashes = w.controller->OnCollisionPlayerAsObservable().Subscribe([this](const auto&) {
            ++crashCount;
            World::info().Phase().SetValue(Phase::Continue);
        });
        // Night switches the headlights on, so that the crash has something to switch off.
        w.body().OnSpanOfTimeChanged(Span::Night);
        // Vibration requests are kept in a static list. Clearing it here leaves the crash's own
        // request as the only entry the test can find.
        Mirth::UniVibration::ClearRequests();
    }
    // The handler captures the fixture, so it is removed before the fixture goes away.
    void TearDown() override { crashes->Dispose(); }
    // Starts 20 units in front of the vehicle at 20 units per second, so the hit comes after about
    // a second. The phase is set last and decides whether that hit counts as a crash.
    void DriveInto(Phase phase) {
        w.PlaceDriving({0, 0, -60}, 20.0f);
        w.Info().Phase().SetValue(phase);
    }
    World w;
    TestObstacle* obstacle = nullptr;
    Engine::Rx::Disposable crashes;
    int crashCount = 0;
};

TEST_F(TaxiCrash, HittingTrafficInGameStopsTheTaxiAndThrowsItAround) {
    DriveInto(Phase::Game);
    // Stops in the frame in which the crash is reported, so the checks below see the state right
    // after the impact. The limit of 60 frames is two seconds, twice the time needed.
    ASSERT_TRUE(w.rt.RunUntil([&] { return crashCount > 0; }, 60));
    EXPECT_EQ(crashCount, 1);
    EXPECT_EQ(w.speed(), 0.0f);
    EXPECT_FALSE(w.body().Wheels()->activeSelf());
    EXPECT_FALSE(w.body().LightRoots()[0]->activeSelf());
    EXPECT_EQ(obstacle->hits, 1) << "the vehicle's own reaction";
    EXPECT_EQ(obstacle->lastPlayerCollider, w.body().BodyCollider());
    // The long buzz goes through the game's vibration table like every other vibration.
    EXPECT_EQ(Mirth::UniVibration::Requests(),
              (std::vector<Mirth::VibrationRequest>{{Mirth::VibrationRequest::Kind::Vibrate, 250}}));

    // Keeps the highest point instead of the last one, since the taxi may already be falling again
    // after 30 frames. It drives at about 0.8, so passing 2 means it really left the road.
    float top = 0.0f;
    for (int i = 0; i < 30; ++i) {
        w.Frames(1);
        top = std::max(top, w.pos().y);
    }
    EXPECT_GT(top, 2.0f) << "thrown upwards by the crash impulse";
    EXPECT_GT(glm::length(w.body().Rb()->angularVelocity()), 0.1f);
    // Still one crash while the taxi tumbles about: the handler has left the Game phase, and
    // outside it a hit is not counted.
    EXPECT_EQ(crashCount, 1);
}

TEST_F(TaxiCrash, NoCrashOutsideGameOrWithTheDebugSwitch) {
    DriveInto(Phase::CountDown);
    // 45 frames at 20 units per second cover 30 units, more than the 20 to the vehicle, so the
    // taxi does reach it and the zero is not for lack of contact.
    w.Frames(45);
    EXPECT_EQ(crashCount, 0);
    World::info().isDebug = true;
    w.body().OnSpanOfTimeChanged(Span::Night);
    DriveInto(Phase::Game);
    w.Frames(45);
    // The switch sits on the shared run info, so it is turned off again as soon as the drive is
    // over.
    World::info().isDebug = false;
    EXPECT_EQ(crashCount, 0);
    EXPECT_TRUE(w.body().Wheels()->activeSelf());
}

// Records the body's height and vertical speed at every physics step.
class StepProbe : public Engine::Component {
public:
    // Must be set before the next physics step, because FixedUpdate() uses it without a check.
    Engine::Rigidbody* rb = nullptr;
    std::vector<std::pair<float, float>> samples;
    void FixedUpdate() override { samples.emplace_back(rb->transform()->position().y, rb->velocity().y); }
};

// Largest and smallest vertical-speed change per step while well above the threshold height.
std::pair<float, float> AirborneDeltas(const std::vector<std::pair<float, float>>& s) {
    // Start values far outside any real change. If no pair of samples passes the height filter, lo
    // stays at 1e9, and the caller can recognise that as never airborne.
    float lo = 1e9f, hi = -1e9f;
    for (size_t i = 1; i < s.size(); ++i) {
        // Both ends of a step must be above 1.5. The extra pull begins above height 1, so the
        // margin keeps out steps that have it for one part and not for the other.
        if (s[i - 1].first < 1.5f || s[i].first < 1.5f) continue;
        float dv = s[i].second - s[i - 1].second;
        lo = std::min(lo, dv);
        hi = std::max(hi, dv);
    }
    return {lo, hi};
}

TEST_F(TaxiCrash, ExtraGravityAboveHeightOneUntilTheRestart) {
    DriveInto(Phase::Game);
    ASSERT_TRUE(w.rt.RunUntil([&] { return crashCount > 0; }, 60));
    // Added only after the crash, so the speed jump of the impact itself does not appear among the
    // samples.
    auto* probe = Engine::GameObject::Create("Probe")->AddComponent<StepProbe>();
    probe->rb = w.body().Rb();
    w.Frames(20);
    auto [lo, hi] = AirborneDeltas(probe->samples);
    // Speed change from plain gravity in one physics step of 0.02 s, about 0.196. With the extra
    // pull a step loses twice that, about 0.392.
    const float g = 9.81f * 0.02f;
    ASSERT_LT(lo, 1e8f) << "the taxi was airborne";
    // The smallest and the largest change must both match, which shows that the pull is the same
    // in every airborne step.
    EXPECT_NEAR(lo, -2 * g, 0.01f);
    EXPECT_NEAR(hi, -2 * g, 0.01f);

    // After the restart only the world's own gravity acts.
    w.body().transform()->SetPosition({0, 30, -80});
    // The time of day has to be set before ReStart(), which decides by it whether the headlights
    // come back on.
    World::info().SpanOfTime().SetValue(Span::Night);
    w.body().ReStart();
    EXPECT_TRUE(w.body().Wheels()->activeSelf());
    EXPECT_TRUE(w.body().LightRoots()[0]->activeSelf()) << "night: headlights back on";
    w.Frames(1);  // the extra gravity asked for before the restart still lands in this step
    probe->samples.clear();
    // The drop starts from height 30, so these samples pass the 1.5 filter of AirborneDeltas().
    w.Frames(20);
    std::tie(lo, hi) = AirborneDeltas(probe->samples);
    EXPECT_NEAR(lo, -g, 0.01f);
    EXPECT_NEAR(hi, -g, 0.01f);
}

TEST(TaxiCrashGeometry, FrontHitsPitchSideHitsRollByTheSide) {
    Engine::Runtime rt;
    CarCollisionReactionManager m;
    auto* self = Engine::GameObject::Create("Self")->transform();
    auto* other = Engine::GameObject::Create("Other")->transform();
    // 10000 stands only in the middle entry, so a roll of that size can come from nowhere else in
    // the table.
    const std::array<float, 3> tbl{20000, 10000, 20000};
    struct Case {
        float degrees;
        Vector3 torque;
    };
    // Within 30 degrees of straight ahead the torque pitches the car about x, the same for both
    // sides. Beyond that it rolls the car about z, with the sign of the side that was hit; 120
    // degrees, already behind, still counts as a side hit.
    const Case cases[] = {
        {0.0f, {-20000, 0, 0}},  {29.5f, {-20000, 0, 0}}, {-29.5f, {-20000, 0, 0}},
        {31.0f, {0, 0, 10000}},  {-31.0f, {0, 0, -10000}}, {120.0f, {0, 0, 10000}},
    };
    for (const auto& c : cases) {
        float a = c.degrees * Engine::Deg2Rad;
        // The angle is measured from the forward axis z towards x, hence sine for x and cosine for
        // z. 31 degrees puts the other car at about x 2.58, z 4.29.
        other->SetPosition({5 * std::sin(a), 0, 5 * std::cos(a)});
        EXPECT_NEAR(m.calc.GetCollisionAngle(*self, *other), c.degrees, 1e-3f);
        Vector3 t = m.CalcTorque(*self, *other, tbl);
        EXPECT_NEAR(glm::length(t - c.torque), 0.0f, 0.05f) << c.degrees << " degrees";
    }
    // Exactly 30 still counts as front on either side. The limit is tested on plain numbers,
    // because an angle computed from positions carries rounding and could fall on either side of
    // it.
    EXPECT_TRUE(CarCollisionReactionManager::IsFrontHit(30.0f));
    EXPECT_TRUE(CarCollisionReactionManager::IsFrontHit(-30.0f));
    EXPECT_FALSE(CarCollisionReactionManager::IsFrontHit(31.0f));
    EXPECT_FALSE(CarCollisionReactionManager::IsFrontHit(-31.0f));

    // The angle's vector carries self's own height: a car straight ahead, 5 units away, seen
    // from height 5 lies 45 degrees off the forward axis and counts as a side hit.
    self->SetPosition({0, 5, 0});
    other->SetPosition({0, 5, 5});
    EXPECT_NEAR(m.calc.GetCollisionAngle(*self, *other), 45.0f, 1e-3f);
    EXPECT_NEAR(m.CalcTorque(*self, *other, tbl).z, 10000.0f, 0.05f);

    // Pushed away from the other car and upwards, not normalised again.
    Vector3 push = m.calc.GetHorizontalNormalizedVector(Vector3{3, 7, 4}, Vector3{0, 0, 0});
    // Only the ground plane counts: the height 7 is dropped, (3, 4) has length 5, and this leaves
    // 0.6 and 0.8.
    EXPECT_NEAR(push.x, 0.6f, 1e-5f);
    EXPECT_EQ(push.y, 0.0f);
    EXPECT_NEAR(push.z, 0.8f, 1e-5f);
}

TEST(TaxiCrashGeometry, ASuperCarHitFromTheFrontUsesTwiceTheTorque) {
    // The table has no entry for enum value 0, so an obstacle type is looked up at its value minus
    // one.
    EXPECT_EQ(CollisionParamaters::torqueFromFrontToPlayer[static_cast<int>(GameSceneEnums::ObstacleType::SuperCar) - 1],
              40000.0f);
    EXPECT_EQ(CollisionParamaters::torqueFromFrontToPlayer[0] * 2, 40000.0f);
}

// ---- lights, trails and the tower ----

TEST(TaxiBody, TimeOfDaySwitchesHeadlightsAndTrailColours) {
    World w;
    w.Build();
    auto& body = w.body();
    body.OnSpanOfTimeChanged(Span::Noon);
    EXPECT_FALSE(body.LightRoots()[0]->activeSelf());
    body.OnSpanOfTimeChanged(Span::Night);
    EXPECT_TRUE(body.LightRoots()[0]->activeSelf());
    // Evening follows Night here, so the lights must really be switched off and not merely stay
    // off.
    body.OnSpanOfTimeChanged(Span::Evening);
    EXPECT_FALSE(body.LightRoots()[0]->activeSelf());
    for (auto* t : body.Trails()) EXPECT_EQ(t->material()->color(), body.brakeTrailColors.at(1));
}

TEST(TaxiBody, TheTowerSwaysAboveTheBottomLayerOnly) {
    World w;
    w.Build();
    auto& body = w.body();
    // A rider moves sideways by sin(time) times the curve at its layer. The curve gives 0, 0.1 and
    // 0.2 for layers 0, 1 and 2, so the bottom layer stands still and the sway grows with height.
    body.shakeCurve = Engine::Curve::Linear(0, 0, 10, 1);  // amplitude 0.1 per layer
    std::vector<TowerPassenger*> riders;
    for (int layer = 0; layer < 3; ++layer) {
        auto* o = Engine::GameObject::Create("Rider", body.PassengerContainer());
        auto* p = o->AddComponent<TowerPassenger>();
        p->SetDefaultPos({-0.5f, layer * 1.0f, 0.5f});
        o->transform()->SetLocalPosition(p->DefaultPos());
        // Riders are placed straight into the body's table, which is where Shake() looks for them;
        // nobody has to board.
        body.GetOnPassengers()[layer][0] = Engine::Handle<TowerPassenger>(p);
        riders.push_back(p);
    }
    w.Frames(17);
    body.Shake();
    // Time moves only with Frames(), so this is the same moment that Shake() has just used.
    float wave = std::sin(Engine::Time::time());
    // Near a zero of the sine every rider would sit at its default place and the comparison would
    // pass without any sway.
    ASSERT_GT(std::fabs(wave), 0.1f);
    EXPECT_EQ(riders[0]->transform()->localPosition(), riders[0]->DefaultPos());
    for (int layer = 1; layer < 3; ++layer) {
        Vector3 p = riders[layer]->transform()->localPosition();
        EXPECT_NEAR(p.x, -0.5f + wave * 0.1f * layer, 1e-5f) << "layer " << layer;
        EXPECT_EQ(p.y, riders[layer]->DefaultPos().y);
        EXPECT_EQ(p.z, 0.5f);
    }
    // The frame after Destroy() lets the removal take effect while the rider's handle is still in
    // the table.
    Engine::Destroy(riders[2]->gameObject());
    w.Frames(1);
    body.Shake();  // a removed rider's seat is skipped
}

TEST(TaxiBody, StreamsEndWhenTheBodyIsDestroyed) {
    World w;
    w.Build();
    int n = 0;
    auto sub = w.body().OnEnterGetOnAreaObservable().Subscribe([&](const auto&) { ++n; });
    // Subscribers may outlive the body. Removing it must neither send them a last event nor harm
    // the handle they hold.
    Engine::Destroy(w.body().gameObject());
    w.Frames(1);
    EXPECT_TRUE(sub);
    EXPECT_EQ(n, 0);
}

}  // namespace
