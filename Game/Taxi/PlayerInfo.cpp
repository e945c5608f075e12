/*
 * Keeps the taxi's speed within limits from the settings and derives two handling values from the
 * load. Accelerate and Decelerate take a ready-made speed step, with no time factor here. The
 * weight methods start again from the settings, so repeated calls don't compound.
 */
#include "Game/Taxi/PlayerInfo.h"

#include <algorithm>

#include "Framework/Core/QKDebug.h"
#include "Game/Settings/PlayerSettings.h"
#include "Game/Taxi/TaxiSettings.h"

namespace Mirth::Game {

PlayerInfo::PlayerInfo()
    : PlayerInfo(TaxiSettings::Current().PlayerSettings(), &TaxiSettings::Current().PassengerSettings()) {}

PlayerInfo::PlayerInfo(const IReadOnlyPlayerSettings& player, const IReadOnlyPassengerSettings* passengers)
    : passengersInfo_(std::make_unique<Mirth::Game::PassengersInfo>(passengers)), settings_(&player) {
    UpdateInfo();
}

void PlayerInfo::UpdateInfo() {
    // Both values go back to their unloaded figures until the weight methods run again.
    accelerationPerSecond = settings_->AccelerationPerSecond();
    deceleration = settings_->BrakingDistance();
}

void PlayerInfo::Accelerate(float acceleration) {
    currentSpeed += acceleration;
    if (currentSpeed > settings_->MaxSpeed()) currentSpeed = settings_->MaxSpeed();
}

// The floor can also raise the speed: 2 with a MinBrakeSpeed of 5 becomes 5.
void PlayerInfo::Decelerate(float dec) {
    currentSpeed -= dec;
    if (currentSpeed < settings_->MinBrakeSpeed()) currentSpeed = settings_->MinBrakeSpeed();
}

void PlayerInfo::SetMinSpeed() { currentSpeed = settings_->MinSpeed(); }

void PlayerInfo::UpdateAcceleration(int totalWeight) {
    float w = static_cast<float>(totalWeight);
    accelerationPerSecond = std::max(0.0f, settings_->AccelerationPerSecond() * (1.0f - settings_->DecreasedAcceleration() * w));
    QK::QKDebug::LogFormat("現在の加速度　：{0}", accelerationPerSecond);
}

void PlayerInfo::UpdateBrakingDistance(int totalWeight) {
    // With BrakingDistance 10, a cap of 3 and 0.25 per passenger, a weight of 5 counts as 3 and
    // gives 2.5.
    float w = std::min(static_cast<float>(settings_->MaxTotalWeightAffectBrakeDistance()), static_cast<float>(totalWeight));
    float d = settings_->BrakingDistance() * (1.0f - w * settings_->IncreasedBrakingDistancePerPassenger());
    deceleration = d > 0.0f ? d : 0.1f;
}

}  // namespace Mirth::Game
