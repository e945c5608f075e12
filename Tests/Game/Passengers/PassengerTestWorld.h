// The taxi test world with the passenger side on top: the real taxi, the passenger side from its
// template (mediator, waiting line, penalty labels) wired as the game scene wires it, a spawn
// point and a get-off point, and areas dropped around the taxi to fire its trigger events.
#pragma once
#include <string>
#include <vector>

#include "../Taxi/TaxiTestWorld.h"
#include "Engine/Templates/Templates.h"
#include "Game/Passengers/PassengerCharacter.h"
#include "Game/Passengers/PassengerComponents.h"
#include "Game/Passengers/PassengerManager.h"
#include "Game/Passengers/PlayerPassengerMediator.h"

namespace PassengerTest {

using namespace Mirth::Game;
using Kind = GameSceneEnums::PassengerType;

inline const char* FigureTemplate(Kind k) {
    return k == Kind::Big ? "Templates/Passenger/Big" : "Templates/Passenger/Normal";
}

class World : public TaxiTest::World {
public:
    explicit World(TaxiTest::WorldOptions options = {}) : TaxiTest::World(std::move(options)) {
        RegisterPassengerComponents();
        auto& ps = *settings->passengerSettings;
        ps.getOnInterval = 0.4f;
        ps.passengerDistance = 2;
        ps.scorePerPassenger = 10;
        ps.scoreMaster->passengerLayerScoreTbl = {5, 20, 50, 90};
        spawn = Point("Spawn", {9, 0, 30});
        getOff = Point("GetOff", {0, 0, -40});
        map.passengerSpwnPoint = spawn;
        map.getOffPoint = getOff;
    }

    // Every stage level waits for between min and max passengers.
    void LineLength(int min, int max) {
        auto& rows = settings->ruleSettings->stageLevelMaster->param;
        for (auto& row : rows) {
            row.minPassengerCount = min;
            row.maxPassengerCount = max;
        }
    }

    // The taxi, then the passenger side from its template, initialised as the game scene does.
    void BuildAll() {
        Build();
        std::string error;
        auto tpl = Engine::Templates::Load(PlayerPassengerMediator::DefaultTemplate, &error);
        ASSERT_TRUE(tpl) << error;
        auto roots = Engine::Templates::InstantiateAll(*tpl, nullptr, &error);
        ASSERT_FALSE(roots.empty()) << error;
        mediator = roots[0]->GetComponent<PlayerPassengerMediator>();
        ASSERT_TRUE(mediator);
        mediator->Initialize(playerInfo.get(), &body(), map);
        line = mediator->passengerManager;
        scoreSub = mediator->OnScoreObservable().Subscribe([this](const ScoreEvent& e) { scores.push_back(e); });
    }

    PassengerCharacter* Figure(Kind k, Engine::Vector3 at) {
        std::string error;
        Engine::GameObject* o = Engine::Templates::Instantiate(FigureTemplate(k), nullptr, &error);
        EXPECT_TRUE(o) << error;
        auto* p = o->GetComponent<PassengerCharacter>();
        p->SetParam(k);
        p->transform()->SetPosition(at);
        return p;
    }

    // Replaces the waiting line by figures of these kinds (head first), spaced as the manager does.
    void SetQueue(const std::vector<Kind>& kinds) {
        for (auto* p : line->Passengers()) Engine::Destroy(p->gameObject());
        line->Passengers().clear();
        Engine::Vector3 at = spawn->position();
        for (Kind k : kinds) {
            line->Passengers().push_back(Figure(k, at));
            at.x -= 2.0f;
        }
        info().WaitintgPassengerCount().SetValue(static_cast<int>(kinds.size()));
    }

    // Drops an area of this tag around the taxi for one frame: one enter and one exit.
    void Touch(const std::string& tag) {
        Engine::Vector3 p = pos();
        Engine::GameObject* area = Area(tag, {p.x, 1, p.z}, {6, 4, 8});
        Frames(1);
        Engine::Destroy(area);
        Frames(1);
    }

    int Riding() const { return playerInfo->PassengersInfo().GetCurrentPassengerCount(); }
    PassengerCharacter* Seat(int layer, int idx) const { return body().GetOnPassenger(layer, idx); }

    Engine::Transform* spawn = nullptr;
    Engine::Transform* getOff = nullptr;
    PlayerPassengerMediator* mediator = nullptr;
    PassengerManager* line = nullptr;
    std::vector<ScoreEvent> scores;
    Engine::Rx::Disposable scoreSub;
};

}  // namespace PassengerTest
