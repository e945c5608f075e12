/*
 * Keeps riders as kind numbers in a stack of four-seat layers and mirrors the head count into the
 * run's shared info. Boarding fills the top layer or opens a new one, and single riders can leave
 * from any layer. A delivery pays for everybody and starts over. Total weight is kept as a running
 * sum, while the count is taken from the seats each time it is published.
 */
#include "Game/Taxi/PassengersInfo.h"

#include <string>

#include "Engine/Core/Log.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Settings/PassengerSettings.h"
#include "Game/Taxi/TaxiSettings.h"

namespace Mirth::Game {

namespace {
PassengersInfo::Layer EmptyLayer() {
    PassengersInfo::Layer l;
    // Needed because a new array is not initialised, and zeros would read as riders of kind 0: an
    // empty seat is -1.
    l.fill(PassengersInfo::EmptySeat);
    return l;
}
}  // namespace

PassengersInfo::PassengersInfo() : PassengersInfo(nullptr) {}

PassengersInfo::PassengersInfo(const IReadOnlyPassengerSettings* settings) : settings_(settings) {
    // There is always at least one layer, which the calls to back() rely on. ResetInfo puts one
    // back and GetOff never removes layer 0.
    passengerLayers.push_back(EmptyLayer());
}

const IReadOnlyPassengerSettings& PassengersInfo::Settings() const {
    // Without a given object the current settings are looked up on every call, so nothing is
    // cached here. A given object is not owned and must outlive this one.
    return settings_ ? *settings_ : TaxiSettings::Current().PassengerSettings();
}

int PassengersInfo::SizeOf(GameSceneEnums::PassengerType id) const {
    return Settings().GetPassengerParam(static_cast<int>(id)).Size();
}

int PassengersInfo::GetCurrentPassengerCount() const {
    int n = 0;
    for (const auto& layer : passengerLayers)
        for (auto seat : layer)
            if (seat != EmptySeat) ++n;
    return n;
}

int PassengersInfo::TopLayerWeight() const {
    int w = 0;
    for (auto seat : passengerLayers.back())
        if (seat != EmptySeat) w += SizeOf(static_cast<GameSceneEnums::PassengerType>(seat));
    return w;
}

void PassengersInfo::PublishCount() const {
    GameSceneCommonInfo::Instance()->CurrentPassengerCount().SetValue(GetCurrentPassengerCount());
}

std::pair<int, int> PassengersInfo::OnGetOn(GameSceneEnums::PassengerType id) {
    int layer = 0, idx = 0;
    OnGetOn(id, layer, idx);
    return {layer, idx};
}

void PassengersInfo::OnGetOn(GameSceneEnums::PassengerType id, int& layer, int& idx) {
    layer = 0;
    idx = 0;
    const bool big = id == GameSceneEnums::PassengerType::Big;
    const auto& top = passengerLayers.back();
    // Full means a weight of 4 or more: at weight 3 a rider may still join, at 4 the next one
    // opens a layer. The three flags are worked out before push_back, which can move the layers
    // and leave `top` dangling.
    const bool topFull = TopLayerWeight() > 3;
    const bool seat0Taken = top[0] != EmptySeat;
    const bool seat0Big = top[0] == static_cast<std::int32_t>(GameSceneEnums::PassengerType::Big);
    // A big rider always ends up in seat 0, and while one sits there nobody joins that layer.
    if (topFull || (big && seat0Taken) || seat0Big) passengerLayers.push_back(EmptyLayer());

    auto& target = passengerLayers.back();
    int seat = -1;
    for (int i = 0; i < SeatsPerLayer; ++i) {
        if (target[i] == EmptySeat) {
            seat = i;
            break;
        }
    }
    if (seat < 0) {
        // Kinds smaller than size 1 can fill four seats without counting as full; the fifth
        // rider then starts a layer of its own rather than being lost.
        passengerLayers.push_back(EmptyLayer());
        seat = 0;
    }
    // Fetched through back() again, because the push_back just above may have invalidated
    // `target`.
    passengerLayers.back()[seat] = static_cast<std::int32_t>(id);
    layer = LayerCount() - 1;
    idx = seat;
    totalWeight.SetValue(totalWeight.Value() + SizeOf(id));
    PublishCount();
}

void PassengersInfo::GetOff(int layer, int idx) {
    // The range tests run before the seat is read. The empty-seat test also stops a repeated call
    // from taking the same weight off twice.
    if (layer < 0 || layer >= LayerCount() || idx < 0 || idx >= SeatsPerLayer ||
        passengerLayers[layer][idx] == EmptySeat) {
        Engine::Log::Warning("PassengersInfo.GetOff: no passenger in layer " + std::to_string(layer) + " seat " +
                             std::to_string(idx));
        return;
    }
    // Read before the seat is cleared, since the weight to take off depends on the kind.
    auto kind = static_cast<GameSceneEnums::PassengerType>(passengerLayers[layer][idx]);
    totalWeight.SetValue(totalWeight.Value() - SizeOf(kind));
    passengerLayers[layer][idx] = EmptySeat;
    // Must follow the clearing, as the published number is a fresh count of the seats.
    PublishCount();
    if (layer != 0) {
        bool empty = true;
        for (auto s : passengerLayers[layer]) empty = empty && s == EmptySeat;
        // Layers above move down by one: after layer 1 is erased, the former layer 2 is layer 1,
        // and a (layer, seat) pair kept for it no longer fits.
        if (empty) passengerLayers.erase(passengerLayers.begin() + layer);
    }
}

std::pair<int, int> PassengersInfo::GetTailPassenger() const {
    // Goes by position, not by boarding time: a rider who refilled seat 1 after seat 3 was taken
    // is not the tail.
    for (int l = LayerCount() - 1; l >= 0; --l)
        for (int s = SeatsPerLayer - 1; s >= 0; --s)
            if (passengerLayers[l][s] != EmptySeat) return {l, s};
    return {-1, -1};
}

void PassengersInfo::OnGetOff() {
    const auto& settings = Settings();
    // Example: 5 riders in 2 layers, with a layer score of 50 and 10 per passenger, add 50 + 5 *
    // 10 = 100 coins and 5 to the delivered count. Bonus is replaced by 50, not added to.
    int bonus = settings.LayerScore(LayerCount());
    int n = GetCurrentPassengerCount();
    auto* info = GameSceneCommonInfo::Instance();
    info->GetCoin().SetValue(info->GetCoin().Value() + bonus + n * settings.ScorePerPassenger());
    info->PassengerCount().SetValue(info->PassengerCount().Value() + n);
    info->Bonus().SetValue(bonus);
    // Comes last, because the bonus and the count above are read from the layers it clears.
    ResetInfo();
}

void PassengersInfo::ResetInfo() {
    passengerLayers.clear();
    passengerLayers.push_back(EmptyLayer());
    GameSceneCommonInfo::Instance()->CurrentPassengerCount().SetValue(0);
    totalWeight.SetValue(0);
}

bool PassengersInfo::IsAbleRide(GameSceneEnums::PassengerType id) const {
    if (LayerCount() < TaxiSettings::Current().PlayerSettings().MaxTowerLayer()) return true;
    // At the limit no new layer may open, so the rider must fit what is left on top: with weight 3
    // a size of 1 fits and a size of 2 does not.
    return 4 - TopLayerWeight() >= SizeOf(id);
}

}  // namespace Mirth::Game
