// Game/Map: trigger relays against the real physics world, the time-of-day dressing, the panel
// grid tool, the collision layers and the map check over the shipped city.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Physics/Physics.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/CheckPoint.h"
#include "Game/Map/MapCheck.h"
#include "Game/Map/MapComponents.h"
#include "Game/Traffic/ObstacleManager.h"
#include "Game/Map/MapDataProvidor.h"
#include "Game/Map/MapObjectViewManager.h"
#include "Game/Map/MapScript.h"
#include "Game/Map/PhysicsLayers.h"

using namespace Mirth::Game;
using Engine::Vector3;

namespace {

// Gives the map tests a runtime with physics and helpers to build objects from inline JSON and
// move boxes through triggers.
class MapTest : public ::testing::Test {
protected:
    // The component types have to be registered before a template names them, for instance
    // "Mirth.Game.CheckPoint".
    void SetUp() override { RegisterMapComponents();
    Mirth::Game::RegisterTrafficComponents(); }

    // Builds an object from inline JSON. A parse error fails the test here, while a failed
    // instantiation just returns null, so callers assert the result.
    Engine::GameObject* Make(const nlohmann::json& j) {
        std::string error;
        auto tpl = Engine::Templates::Parse(j, "test", &error);
        EXPECT_TRUE(tpl) << error;
        return tpl ? Engine::Templates::Instantiate(*tpl, nullptr, &error) : nullptr;
    }
    // A kinematic box standing in for a vehicle or the taxi, moved by its transform.
    Engine::GameObject* Mover(const std::string& name, Vector3 pos, int layer = 0) {
        auto* go = Engine::GameObject::Create(name);
        go->SetLayer(layer);
        go->transform()->SetPosition(pos);
        go->AddComponent<Engine::BoxCollider>()->SetSize({2, 1, 2});
        auto* rb = go->AddComponent<Engine::Rigidbody>();
        // A kinematic body is not pushed about by contacts or gravity, so it stays where a test
        // puts it and still sets off triggers.
        rb->SetIsKinematic(true);
        rb->SetUseGravity(false);
        return go;
    }
    // Each frame lasts one fixed step, so physics gets its step in each frame instead of waiting
    // for time to add up.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) rt.RunFrame(Engine::FixedStepTicks);
    }
    Engine::Runtime rt;
};

// A node with a 3 x 3 x 3 trigger box and the given component. The box is listed first, so the
// collider stands ahead of the component that relays its events.
nlohmann::json TriggerNode(const std::string& name, Vector3 p, nlohmann::json component) {
    return {{"name", name},
            {"transform", {{"position", {p.x, p.y, p.z}}}},
            {"components", nlohmann::json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {3, 3, 3}}},
                                                   component})}};
}

TEST_F(MapTest, LaneStartPointIsSilentAndEndPointCallsBack) {
    auto* lane = Make({{"name", "Lane"},
                       {"children",
                        {TriggerNode("Start", {30, 1, 0}, {{"type", "Mirth.Game.LaneEdgePoint"}, {"isStart", true}}),
                         TriggerNode("End", {-30, 1, 0}, {{"type", "Mirth.Game.LaneEdgePoint"}, {"isStart", false}})}}});
    ASSERT_TRUE(lane);
    auto* start = lane->transform()->Find("Start")->gameObject();
    auto* end = lane->transform()->Find("End")->gameObject();
    // The start point is silent because its collider is off; the relay component itself is still
    // there and can be subscribed to.
    EXPECT_FALSE(start->GetComponent<Engine::BoxCollider>()->enabled());
    EXPECT_TRUE(end->GetComponent<Engine::BoxCollider>()->enabled());

    std::vector<std::string> heard;
    start->GetComponent<LaneEdgePoint>()->onTriggerEnter += [&](Engine::Collider& c) { heard.push_back("start " + c.name()); };
    end->GetComponent<LaneEdgePoint>()->onTriggerEnter += [&](Engine::Collider& c) { heard.push_back("end " + c.name()); };

    auto* car = Mover("Car", {30, 1, 0});  // spawned inside the start point
    Steps(2);
    EXPECT_TRUE(heard.empty());
    car->transform()->SetPosition({-30, 1, 0});
    Steps(2);
    // One entry proves two things: spawning inside the start point was not heard, and staying
    // inside the end point for a second step did not repeat the call.
    EXPECT_EQ(heard, std::vector<std::string>{"end Car"});
}

TEST_F(MapTest, CheckPointCallsEverySubscriberInOrderWithItsOwnObject) {
    auto* cp = Make(TriggerNode("CheckPoint0", {0, 1, 10}, {{"type", "Mirth.Game.CheckPoint"}}));
    ASSERT_TRUE(cp);
    std::vector<std::string> heard;
    auto* relay = cp->GetComponent<CheckPoint>();
    relay->onTriggerEnter += [&](Engine::Collider& c, Engine::GameObject& o) { heard.push_back("taxi " + c.name() + " " + o.name()); };
    // Add returns a handle that Remove takes. Removing the middle subscriber must leave the other
    // two in the order they were added.
    auto removed = relay->onTriggerEnter.Add([&](Engine::Collider&, Engine::GameObject&) { heard.push_back("gone"); });
    relay->onTriggerEnter += [&](Engine::Collider&, Engine::GameObject& o) { heard.push_back("camera " + o.name()); };
    EXPECT_TRUE(relay->onTriggerEnter.Remove(removed));

    // The taxi first spends a step outside the trigger: its box ends at z = 1 and the trigger
    // begins at z = 8.5. The move that follows is then an entry.
    auto* taxi = Mover("Taxi", {0, 1, 0});
    Steps(1);
    taxi->transform()->SetPosition({0, 1, 10});
    Steps(1);
    EXPECT_EQ(heard, (std::vector<std::string>{"taxi Taxi CheckPoint0", "camera CheckPoint0"}));
}

TEST_F(MapTest, ShopSignsSwitchTexturesPerRendererAndNoonComesBack) {
    auto noon = Engine::Texture::Create({2, 2}, nullptr);
    auto evening = Engine::Texture::Create({2, 2}, nullptr);
    // Both signs start on this one material, so writing the evening texture into it would change
    // every user of it. The test expects the switch to be made per renderer.
    auto shared = Engine::Material::Create("Sign");
    shared->SetMainTexture(noon);
    auto* go = Engine::GameObject::Create("Map");
    auto* vm = go->AddComponent<MapObjectViewManager>();
    auto* night = Engine::GameObject::Create("Night", go->transform());
    // Starts hidden, as by day, so the later check sees the switch and not the initial state.
    night->SetActive(false);
    vm->eveningAndNightObjects = night;
    MapObjectViewManager::ShopObjectInfo info;
    info.noonTexture = noon;
    info.eveningNightTexture = evening;
    for (int i = 0; i < 2; ++i) {
        auto* r = Engine::GameObject::Create("Sign" + std::to_string(i), go->transform())->AddComponent<Engine::MeshRenderer>();
        r->SetSharedMaterial(shared);
        info.renderers.push_back(r);
    }
    vm->shopObjectInfos.push_back(info);

    vm->SetObjectsTexture(true);
    vm->ActivateEveningAndNitghtObjects(true);
    for (auto* r : info.renderers) EXPECT_EQ(r->sharedMaterial()->mainTexture(), evening);
    EXPECT_EQ(shared->mainTexture(), noon) << "the shared material itself is left alone";
    EXPECT_TRUE(night->activeSelf());

    vm->SetObjectsTexture(false);
    vm->ActivateEveningAndNitghtObjects(false);
    for (auto* r : info.renderers) EXPECT_EQ(r->sharedMaterial()->mainTexture(), noon);
    EXPECT_FALSE(night->activeSelf());
}

// ---- the panel grid ----

class MapScriptTest : public MapTest {
protected:
    // The base set-up registers the map components, which the tool's template needs, so it runs
    // first.
    void SetUp() override {
        MapTest::SetUp();
        std::string error;
        tool = Engine::Templates::Instantiate("Templates/Map/MapTool", nullptr, &error);
        ASSERT_TRUE(tool) << error;
        script = tool->GetComponent<MapScript>();
        ASSERT_TRUE(script);
    }
    Engine::GameObject* tool = nullptr;
    MapScript* script = nullptr;
};

TEST_F(MapScriptTest, GenerateMapLaysPanelsThreeUnitsApartFromTheFarLeftCorner) {
    script->GenerateMap();
    ASSERT_EQ(script->panels.size(), 70u);
    ASSERT_EQ(script->panels[0].size(), 21u);
    EXPECT_EQ(script->parent->childCount(), 70u * 21u);
    // Row i and column j lie at x = -30 + 3j and z = 105 - 3i. Row 69 gives 105 - 207 = -102, and
    // column 20 gives -30 + 60 = 30.
    auto at = [&](int i, int j) { return script->panels[i][j]->transform()->position(); };
    EXPECT_EQ(at(0, 0), Vector3(-30, 0, 105));
    EXPECT_EQ(at(0, 20), Vector3(30, 0, 105));
    EXPECT_EQ(at(69, 0), Vector3(-30, 0, -102));
    EXPECT_EQ(at(1, 1), Vector3(-27, 0, 102));

    // Generating again replaces the grid instead of adding to it.
    script->GenerateMap();
    EXPECT_EQ(script->parent->childCount(), 70u * 21u);
}

TEST_F(MapScriptTest, MoveOffTheGridLeavesCellAndCursorAlone) {
    script->GenerateMap();
    script->CursorReset();
    // The reset goes to the middle cell: row 35 gives z = 105 - 105 = 0 and column 10 gives x =
    // -30 + 30 = 0.
    EXPECT_EQ(script->cursorTate, 35);
    EXPECT_EQ(script->cursorYoko, 10);
    EXPECT_EQ(script->cursor->transform()->position(), Vector3(0, 0, 0));

    struct Case {
        int tate, yoko;
        MapScript::Direction dir;
    };
    // One case for each edge. Up raises the row number, so it leaves the grid from the last row,
    // 69, and Down leaves it from row 0.
    for (Case c : {Case{35, 20, MapScript::Direction::Right}, Case{35, 0, MapScript::Direction::Left},
                   Case{69, 4, MapScript::Direction::Up}, Case{0, 4, MapScript::Direction::Down}}) {
        script->cursorTate = c.tate;
        script->cursorYoko = c.yoko;
        // A position that belongs to no cell, so a refused move that still placed the cursor would
        // be noticed.
        script->cursor->transform()->SetPosition({1, 2, 3});
        script->Move(c.dir);
        EXPECT_EQ(script->cursorTate, c.tate);
        EXPECT_EQ(script->cursorYoko, c.yoko);
        EXPECT_EQ(script->cursor->transform()->position(), Vector3(1, 2, 3));
    }
    script->cursorTate = 35;
    script->cursorYoko = 19;
    script->Move(MapScript::Direction::Right);
    EXPECT_EQ(script->cursorYoko, 20);
    // Column 20 is the last valid one, at x = 30. A move sets the cursor 5 above the panel, unlike
    // the reset, which left it at height 0.
    EXPECT_EQ(script->cursor->transform()->position(), Vector3(30, 5, 0));
    script->Move(MapScript::Direction::Up);  // rows count down the map
    EXPECT_EQ(script->cursor->transform()->position(), Vector3(30, 5, -3));
}

TEST_F(MapScriptTest, CursorPanelTakesMaterialsAndQuarterTurns) {
    script->GenerateMap();
    // Clearing the lists leaves the panel objects in the scene under the parent, so the grid can
    // be found again without generating it.
    script->panels.clear();  // absent: CursorReset rebuilds it from the children
    script->CursorReset();
    ASSERT_EQ(script->panels.size(), 70u);
    auto* ps = script->CursorPanel()->GetComponent<MapPanelScript>();
    ASSERT_TRUE(ps && ps->model);
    script->ChangeMaterial(RoadType::Stripe);
    auto* renderer = ps->model->gameObject()->GetComponent<Engine::Renderer>();
    // Stripe picks entry 2 of the material list, so the order of that list and the values of
    // RoadType have to stay in step.
    EXPECT_EQ(renderer->sharedMaterial(), script->mapPanels->Materials()[2]);
    // Copied before the turn. Afterwards the old and new up directions are at right angles, so
    // their dot product is 0, while forward still points straight down: the turn is about the
    // panel's own normal.
    const Vector3 before = ps->model->up();
    script->Rotate();
    EXPECT_NEAR(glm::dot(before, ps->model->up()), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(ps->model->forward(), Vector3(0, -1, 0)), 1.0f, 1e-5f) << "the panel still lies flat";
}

// ---- collision layers ----

TEST_F(MapTest, AreasAndCheckPointsSeeOnlyTheTaxisCheckPointCollider) {
    // The layer rules are applied before the area and the taxi exist, so that their very first
    // step already obeys them.
    PhysicsLayers::Apply();
    std::vector<std::string> heard;
    // Writes down the other collider of each trigger entry. It sits on the object with the rigid
    // body, where the events of the child colliders arrive too.
    struct Ear : Engine::Component, Engine::PhysicsListener {
        std::vector<std::string>* log = nullptr;
        void OnTriggerEnter(Engine::Collider& o) override { log->push_back(o.name()); }
    };
    auto area = Make({{"name", "GetOnArea"}, {"tag", "GetOnArea"}, {"layer", PhysicsLayers::Area},
                      {"components", {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {6, 4, 6}}}}}});
    ASSERT_TRUE(area);
    // The taxi: a solid body, a check-point trigger and a crash trigger on one rigid body.
    auto* taxi = Mover("TaxiBody", {0, 1, -20}, PhysicsLayers::TaxiBody);
    auto* cpc = Engine::GameObject::Create("CheckPointCollider", taxi->transform());
    cpc->SetLayer(PhysicsLayers::TaxiCheckPoint);
    cpc->AddComponent<Engine::BoxCollider>()->SetIsTrigger(true);
    auto* crash = Engine::GameObject::Create("CrashTrigger", taxi->transform());
    crash->SetLayer(PhysicsLayers::TaxiCrashTrigger);
    crash->AddComponent<Engine::BoxCollider>()->SetIsTrigger(true);
    taxi->AddComponent<Ear>()->log = &heard;
    Steps(1);
    taxi->transform()->SetPosition({0, 1, 0});
    Steps(1);
    // All three taxi colliders now overlap the area, yet there is one entry: the solid body and
    // the crash trigger are filtered out by layer. Without that the area would be heard several
    // times for one arrival.
    EXPECT_EQ(heard, std::vector<std::string>{"GetOnArea"});

    EXPECT_TRUE(PhysicsLayers::Collide(PhysicsLayers::TaxiCrashTrigger, PhysicsLayers::Vehicle));
    EXPECT_FALSE(PhysicsLayers::Collide(PhysicsLayers::TaxiCrashTrigger, PhysicsLayers::Area));
    EXPECT_TRUE(PhysicsLayers::Collide(PhysicsLayers::LaneTrigger, PhysicsLayers::Vehicle));
    // An end point passes on whatever collider enters it, as the lane test shows, so this rule is
    // what keeps the taxi body from setting off the lane ends.
    EXPECT_FALSE(PhysicsLayers::Collide(PhysicsLayers::LaneTrigger, PhysicsLayers::TaxiBody));
    EXPECT_FALSE(PhysicsLayers::Collide(PhysicsLayers::Passenger, PhysicsLayers::TaxiBody));
    EXPECT_TRUE(PhysicsLayers::Collide(PhysicsLayers::Ground, PhysicsLayers::Vehicle));
}

// ---- the shipped map and the check ----

nlohmann::json LoadCityJson() {
    // Reads the city as plain JSON instead of a template, so that a test can edit it before it is
    // parsed.
    std::ifstream in(Engine::Assets::Root() / "Templates/Map/City.json");
    std::stringstream s;
    s << in.rdbuf();
    return nlohmann::json::parse(s.str());
}

// Returns a reference into the document, so that callers change it in place and can chain calls to
// go deeper. When the name is missing, the test is marked failed and the node itself comes back,
// just to have something valid to refer to.
nlohmann::json& Child(nlohmann::json& node, const std::string& name) {
    for (auto& c : node["children"])
        if (c["name"] == name) return c;
    ADD_FAILURE() << "no child " << name;
    return node;
}

TEST_F(MapTest, ShippedCityPassesTheMapCheck) {
    std::string error;
    auto* city = Engine::Templates::Instantiate("Templates/Map/City", nullptr, &error);
    ASSERT_TRUE(city) << error;
    MapCheckResult r = CheckMap(city);
    // Each complaint becomes a failure of its own, so one run lists everything that is wrong with
    // the city.
    for (auto& e : r.errors) ADD_FAILURE() << e;
    const MapData& md = MapDataProvidor::Find(city)->MapData();
    EXPECT_GE(md.CheckPoints().size(), 8u);
    EXPECT_GE(md.LaneDatas().size(), 4u);
    EXPECT_NEAR(md.GetOffPoint()->position().x, 0.0f, 3.0f);
    for (const auto& lane : md.LaneDatas()) {
        ASSERT_EQ(lane.EdgePoints().size(), 2u);
        // Vehicles run from +x to -x, so the first edge point is the start and has the larger x.
        EXPECT_GT(lane.EdgePoints()[0]->position().x, lane.EdgePoints()[1]->position().x);
        EXPECT_TRUE(lane.StartPoint() && lane.EndPoint());
        // Vehicles appear inside the start point, so its collider has to be off or each new one
        // would set it off.
        EXPECT_FALSE(lane.StartPoint()->gameObject()->GetComponent<Engine::BoxCollider>()->enabled());
    }
    // The run starts at (x of check point 1, 0.8, -80) rolling +z for the 80 units of the
    // count-down: check point 1 is straight ahead of where the roll ends, on the leg that leaves
    // check point 0.
    const Vector3 cp0 = md.CheckPoints()[0]->transform()->position();
    const Vector3 cp1 = md.CheckPoints()[1]->transform()->position();
    // The roll ends at z = -80 + 80 = 0, so a check point ahead of the taxi needs z above 0.
    EXPECT_GT(cp1.z, 0.0f);
    EXPECT_GT(cp1.z, cp0.z);
    // Exact equality is meant: the leg between the two check points runs along z, with no sideways
    // drift.
    EXPECT_EQ(cp1.x, cp0.x);
}

TEST_F(MapTest, MapCheckNamesWhatIsWrong) {
    // One way to spoil the city: breakIt edits a copy of its JSON, and expect is a piece of the
    // message that the check must then give.
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> breakIt;
        const char* expect;
    };
    const std::vector<Case> cases = {
        {"thin check point",
         [](nlohmann::json& m) { Child(m, "Route")["children"][2]["components"][0]["size"] = {7, 4, 0.5}; },
         "thick along the route"},
        {"lane with its -x end first",
         [](nlohmann::json& m) {
             auto& lane = m["components"][0]["mapdata"]["laneDatas"][0]["edgePoints"];
             // The references point into the document, so the swap changes the map itself and puts
             // the smaller x first.
             std::swap(lane[0], lane[1]);
         },
         "+x end first"},
        {"one check point",
         [](nlohmann::json& m) {
             auto& cps = m["components"][0]["mapdata"]["checkPoints"];
             // The one-entry array is complete before it replaces the list it was taken from.
             cps = nlohmann::json::array({cps[0]});
         },
         "at least 2 check points"},
        {"empty rest route", [](nlohmann::json& m) { m["components"][0]["mapdata"]["returnFromGSRoute"] = nlohmann::json::array(); },
         "returnFromGSRoute"},
        {"misspelt tag", [](nlohmann::json& m) { Child(Child(m, "Areas"), "GetOnArea")["tag"] = "GetonArea"; },
         "unknown tag \"GetonArea\""},
        {"tutorial after the stop",
         [](nlohmann::json& m) { Child(Child(m, "Areas"), "StopTutorialPoint")["transform"]["position"] = {-20.25, 1, 60}; },
         "comes after the boarding area"},
    };
    const nlohmann::json city = LoadCityJson();
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so the faults don't pile up and a message can be
        // tied to its own case.
        nlohmann::json broken = city;
        c.breakIt(broken);
        auto* map = Make(broken);
        // A spoiled map still has to load: these faults are for the map check to report, not for
        // the template loader.
        ASSERT_TRUE(map) << c.what;
        MapCheckResult r = CheckMap(map);
        bool found = false;
        // One fault may bring several messages, so it is enough that one of them contains the
        // expected words.
        for (auto& e : r.errors) found = found || e.find(c.expect) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": no error containing \"" << c.expect << "\"";
        // Removed at once, so that the next case doesn't build its city beside this one in the
        // same runtime.
        Engine::DestroyImmediate(map);
    }
}

}  // namespace
