/*
 * Moves passenger figures between the waiting line, the taxi's seat table and the ground. Boarding
 * writes a handle into that table, and later seat heights are worked out from the riders already
 * in it, so seat 0 of a layer should be filled before its other seats. The drop-off empties the
 * table, while brake and crash falls expect the caller to clear the seat. Figures are kept through
 * handles, since a passenger may be destroyed while a list still mentions it.
 */
#include "Game/Passengers/PassengerViewManager.h"

#include <string>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Transform.h"
#include "Game/Passengers/PassengerCharacter.h"
#include "Game/Settings/PassengerSettings.h"
#include "Game/Taxi/PlayerCharacter.h"
#include "Game/Taxi/TaxiSettings.h"

namespace Mirth::Game {

using Type = GameSceneEnums::PassengerType;

PassengerViewManager::PassengerViewManager(const ViewInfo& info, Engine::Transform* leaveRoot,
                                           const IReadOnlyPassengerSettings* settings)
    : playerCharacter(info.PlayerCharacter()),
      passengers(info.Passengers()),
      passengerGetOffPoint(info.PassengerGetOffPoint()),
      passengerDistance(info.PassengerDistance()),
      leavePassengerRoot(leaveRoot),
      settings_(settings),
      reactionManager(settings) {}

PassengerViewManager::~PassengerViewManager() { onScore.Dispose(); }

const IReadOnlyPassengerSettings& PassengerViewManager::Settings() const {
    return settings_ ? *settings_ : TaxiSettings::Current().PassengerSettings();
}

// The result is local to the passenger container. A big rider sits in the centre, while others
// take x and z from the seat list, so idx must be 0 to 3 for them; OnGetOn checks this before
// calling.
Engine::Vector3 PassengerViewManager::SeatPosition(Type type, int layer, int idx) const {
    Engine::Vector3 p{0.0f};
    if (type != Type::Big) {
        const auto& offset = PlayerCharacter::ContainerPosList()[static_cast<std::size_t>(idx)];
        p.x = offset.x;
        p.z = offset.z;
    }
    if (layer <= 0) return p;
    const bool onSeatZero = idx == 0;
    // Seat 0 stands on the seat-0 rider below; the other seats share seat 0's height.
    const int refLayer = onSeatZero ? layer - 1 : layer;
    auto* ref = playerCharacter ? playerCharacter->GetOnPassenger(refLayer, 0) : nullptr;
    if (!ref) {
        // The reference seat is empty only when riders were lost out of order; stack by layer.
        p.y = NormalLayerHeight * static_cast<float>(layer);
        return p;
    }
    p.y = ref->DefaultPos().y;
    // The height depends on the kind of rider below. If the layer 1 rider sits at 1.3, seat 0 of
    // layer 2 is at 2.6 above a normal rider and at 2.9 above a big one.
    if (onSeatZero) p.y += ref->Type() == Type::Big ? BigLayerHeight : NormalLayerHeight;
    return p;
}

void PassengerViewManager::OnGetOn(PassengerCharacter* p, int layer, int idx) {
    if (!p) return;
    // Done before the seat checks, so it also happens for a passenger that ends up without a seat.
    p->Disposable().Dispose();
    if (!playerCharacter || !playerCharacter->PassengerContainer()) {
        Engine::Log::Error("PassengerViewManager: the taxi has no passenger container; the rider is not shown");
        return;
    }
    auto& seats = playerCharacter->GetOnPassengers();
    if (layer < 0 || idx < 0 || idx >= 4) {
        Engine::Log::Warning("PassengerViewManager: no seat " + std::to_string(layer) + "/" + std::to_string(idx));
        return;
    }
    // The table grows on demand and is never shrunk here; new layers start with empty handles.
    if (layer >= static_cast<int>(seats.size())) seats.resize(static_cast<std::size_t>(layer) + 1);
    Engine::Transform* t = p->transform();
    t->SetParent(playerCharacter->PassengerContainer(), true);
    t->SetRotation(playerCharacter->transform()->rotation());
    seats[static_cast<std::size_t>(layer)][static_cast<std::size_t>(idx)] = Engine::Handle<TowerPassenger>(p);
    Engine::Vector3 local = SeatPosition(p->Type(), layer, idx);
    t->SetLocalPosition(local);
    // Must match the position just set: SeatPosition reads DefaultPos of this rider when the next
    // ones are stacked on or beside it.
    p->SetDefaultPos(local);
    p->Sit();
}

void PassengerViewManager::PlayAdvanceLineAnimation(int moveCount) {
    if (!passengers || moveCount <= 0) return;
    // A wave of four takes one full boarding interval, so the line arrives as the next wave is
    // due; a lone big passenger's step takes a quarter of it.
    const float seconds = Settings().GetOnInterval() * static_cast<float>(moveCount) * 0.25f;
    for (PassengerCharacter* p : *passengers) {
        if (!p) continue;
        Engine::Vector3 to = p->transform()->position() + Engine::Vector3(passengerDistance * static_cast<float>(moveCount), 0.0f, 0.0f);
        p->MoveTween(to, nullptr, seconds);
    }
}

Engine::Vector3 PassengerViewManager::LineUpOffset(int i) {
    static constexpr float X[4] = {-3.0f, -1.0f, 1.0f, 3.0f};
    // Four columns per row, and rows go back by 2 units: i = 5 gives column 1 and row 1, so (-1,
    // 0, -2).
    return {X[i % 4], 0.0f, -2.0f * static_cast<float>(i / 4)};
}

void PassengerViewManager::OnGetOff() {
    // This forgets the previous group without stopping it; those figures walk on through their own
    // routines.
    leavePassengers.clear();
    if (playerCharacter) {
        for (auto& layer : playerCharacter->GetOnPassengers()) {
            for (auto& seat : layer) {
                // The cast relies on seats holding PassengerCharacter objects, which is what
                // OnGetOn stores. The pointer is taken before the handle is cleared.
                auto* p = static_cast<PassengerCharacter*>(seat.Get());
                seat = {};
                if (!p) continue;
                p->transform()->SetParent(leavePassengerRoot, true);
                p->Stand();
                // Riders are collected from the lowest layer up and by seat within it, which
                // decides who stands in the front row.
                leavePassengers.emplace_back(p);
            }
        }
    }
    const Engine::Vector3 base = passengerGetOffPoint ? passengerGetOffPoint->position() : Engine::Vector3(0.0f);
    const int n = static_cast<int>(leavePassengers.size());
    for (int i = 0; i < n; ++i) {
        PassengerCharacter* p = leavePassengers[static_cast<std::size_t>(i)].Get();
        Engine::Vector3 at = base + LineUpOffset(i);
        p->transform()->SetPosition(at);
        p->transform()->SetRotation(Engine::IdentityRotation());
        Engine::Handle<PassengerCharacter> self(p);
        // The walk ends seconds later, so the callback holds a handle and does nothing if the
        // figure is already gone.
        auto leave = [self] {
            if (auto* q = self.Get()) Engine::Destroy(q->gameObject());
        };
        p->StartRoutine(p->MoveLoop(at + Engine::Vector3(0.0f, 0.0f, -LeaveWalkDistance), leave, LeaveWalkSeconds));
    }
    if (n == 0) return;

    const int perPassenger = Settings().ScorePerPassenger();
    // Rounds up: 6 riders make (6 + 3) / 4 = 2 rows. The last row then holds 6 % 4 = 2, while with
    // 8 riders the remainder is 0 and it counts as a full 4.
    const int rows = (n + 3) / 4;
    ScoreEvent event;
    // Back row first, and both lists are filled in step, so entry k of the positions belongs to
    // entry k of the scores. For 6 riders the scores are 2 and then 4 times the score per
    // passenger.
    for (int r = rows - 1; r >= 0; --r) {
        PassengerCharacter* first = leavePassengers[static_cast<std::size_t>(r * 4)].Get();
        event.first.emplace_back(0.0f, 2.0f, first->transform()->position().z);
        const bool lastRow = r == rows - 1;
        const int inRow = lastRow && n % 4 != 0 ? n % 4 : 4;
        event.second.push_back(perPassenger * inRow);
    }
    onScore.OnNext(event);
}

void PassengerViewManager::OnSuddenBraking(PassengerCharacter* target) {
    if (!target) return;
    Engine::Handle<PassengerCharacter> self(target);
    reactionManager.OnSuddenBraking(playerCharacter ? playerCharacter->transform() : nullptr, target, [self] {
        PassengerCharacter* p = self.Get();
        if (!p) return;
        // Bound to the passenger itself: it is removed whatever happens to the view.
        Engine::Rx::DelayTime(p, FallenLifeSeconds).Subscribe([self](const Engine::Rx::Unit&) {
            if (auto* q = self.Get()) Engine::Destroy(q->gameObject());
        });
    });
}

void PassengerViewManager::OnCollision(PassengerCharacter* p, const Engine::Vector3& vec, int idx) {
    if (!p) return;
    reactionManager.OnCollision(p, vec, idx);
    // No removal timer is started here, unlike a brake fall; the figure stays until OnContinue.
    cacheList.emplace_back(p);
}

void PassengerViewManager::OnContinue() {
    while (!cacheList.empty()) {
        if (auto* p = cacheList.back().Get()) Engine::Destroy(p->gameObject());
        cacheList.pop_back();
    }
}

}  // namespace Mirth::Game
