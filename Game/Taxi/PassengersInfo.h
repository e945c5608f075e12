// The riders' record: which kind of passenger sits in which seat of which roof layer, and their
// total size. It belongs to the taxi's speed model (PlayerInfo) because the load slows the taxi;
// the passenger side seats and frees riders through it.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "Engine/Rx/Rx.h"
#include "Game/Run/GameSceneEnums.h"

namespace Mirth::Game {

class IReadOnlyPassengerSettings;

class PassengersInfo {
public:
    static constexpr int SeatsPerLayer = 4;
    static constexpr std::int32_t EmptySeat = -1;
    using Layer = std::array<std::int32_t, SeatsPerLayer>;

    // One empty layer, total weight 0. Sizes of the kinds are read from the current game
    // settings (GameSettingsProvider, or the default asset) unless a settings object is given.
    PassengersInfo();
    explicit PassengersInfo(const IReadOnlyPassengerSettings* settings);

    // Read-only view of the total size of everybody aboard.
    const Engine::Rx::ObservableValue<int>& TotlaWeight() const { return totalWeight; }
    int GetCurrentPassengerCount() const;
    int LayerCount() const { return static_cast<int>(passengerLayers.size()); }
    const std::vector<Layer>& PassengerLayers() const { return passengerLayers; }

    // Seats one passenger of kind id (opening a layer when the top one is full or a big one is
    // involved); returns (layer, seat). Updates the run's CurrentPassengerCount.
    std::pair<int, int> OnGetOn(GameSceneEnums::PassengerType id);
    void OnGetOn(GameSceneEnums::PassengerType id, int& layer, int& idx);
    // Frees one seat; an emptied layer above 0 is removed. An empty or missing seat is ignored
    // with a warning.
    void GetOff(int layer, int idx);
    // (layer, seat) of the last seated passenger, or (-1, -1).
    std::pair<int, int> GetTailPassenger() const;
    // Pays for everybody aboard (coins, delivered count, bonus) and resets.
    void OnGetOff();
    void ResetInfo();
    // Whether a passenger of kind id may still board under the tower limit (never consulted by
    // the boarding wave).
    bool IsAbleRide(GameSceneEnums::PassengerType id) const;

    // Size (weight) of a passenger kind from the kinds table.
    int SizeOf(GameSceneEnums::PassengerType id) const;
    int TopLayerWeight() const;

private:
    const IReadOnlyPassengerSettings& Settings() const;
    void PublishCount() const;

    std::vector<Layer> passengerLayers;
    Engine::Rx::ObservableValue<int> totalWeight{0};
    const IReadOnlyPassengerSettings* settings_ = nullptr;
};

}  // namespace Mirth::Game
