// The taxi's speed model for one run: current speed, acceleration and the deceleration factor,
// both derived from the load on the roof, and the riders' record.
#pragma once
#include <memory>

#include "Game/Taxi/PassengersInfo.h"

namespace Mirth::Game {

class IReadOnlyPlayerSettings;
class IReadOnlyRuleSettings;

class PlayerInfo {
public:
    // Reads the current game settings (GameSettingsProvider, or the default asset).
    PlayerInfo();
    // Reads the given settings (kept by reference; they must outlive this object).
    PlayerInfo(const IReadOnlyPlayerSettings& player, const IReadOnlyPassengerSettings* passengers);

    float CurrentSpeed() const { return currentSpeed; }
    void SetCurrentSpeed(float v) { currentSpeed = v; }
    float AccelerationPerSecond() const { return accelerationPerSecond; }
    float Deceleration() const { return deceleration; }
    Mirth::Game::PassengersInfo& PassengersInfo() { return *passengersInfo_; }
    const Mirth::Game::PassengersInfo& PassengersInfo() const { return *passengersInfo_; }

    // Re-reads acceleration and the deceleration factor from the settings (debug menu).
    void UpdateInfo();
    // Adds to the speed, capped at MaxSpeed.
    void Accelerate(float acceleration);
    // Takes from the speed, floored at MinBrakeSpeed.
    void Decelerate(float deceleration);
    void SetMinSpeed();
    // acceleration = AccelerationPerSecond * (1 - DecreasedAcceleration * W), never below 0.
    void UpdateAcceleration(int totalWeight);
    // factor = BrakingDistance * (1 - min(cap, W) * IncreasedBrakingDistancePerPassenger), or 0.1
    // when that is not positive.
    void UpdateBrakingDistance(int totalWeight);

    const IReadOnlyPlayerSettings& Settings() const { return *settings_; }

private:
    float currentSpeed = 0.0f;
    float accelerationPerSecond = 0.0f;
    float deceleration = 0.0f;
    std::unique_ptr<Mirth::Game::PassengersInfo> passengersInfo_;
    const IReadOnlyPlayerSettings* settings_ = nullptr;
};

}  // namespace Mirth::Game
