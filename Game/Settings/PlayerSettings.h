// The taxi's driving model as designers tune it, and the interface the run reads it through
// (its setters serve only the debug menu, to retune a running game in memory).
#pragma once
#include "Engine/Assets/Assets.h"
#include "Engine/Core/Math.h"

namespace Mirth::Game {

// Splits the driving values into an abstract view and the data asset that stores them. The getters
// hand back PlayerSettings' fields, which ReadJson fills straight from JSON without going through
// the setters. Braking distance is the exception to this plain pass-through: it is stored as a
// distance but crosses the interface as its reciprocal, in both directions. Range checks happen
// only while reading JSON, so a setter stores what it is given.
class IReadOnlyPlayerSettings {
public:
    virtual ~IReadOnlyPlayerSettings() = default;
    virtual float MinSpeed() const = 0;
    virtual void SetMinSpeed(float v) = 0;
    virtual float MaxSpeed() const = 0;
    virtual void SetMaxSpeed(float v) = 0;
    virtual float MinBrakeSpeed() const = 0;
    virtual void SetMinBrakeSpeed(float v) = 0;
    virtual float AccelerationPerSecond() const = 0;
    virtual void SetAccelerationPerSecond(float v) = 0;
    // The base deceleration factor: the reciprocal of the stored braking-distance value.
    virtual float BrakingDistance() const = 0;
    // Takes the factor, not the distance: a larger v means a shorter stored distance.
    virtual void SetBrakingDistance(float v) = 0;
    virtual float IncreasedBrakingDistancePerPassenger() const = 0;
    virtual void SetIncreasedBrakingDistancePerPassenger(float v) = 0;
    virtual float DecreasedAcceleration() const = 0;
    virtual void SetDecreasedAcceleration(float v) = 0;
    virtual int MaxTowerLayer() const = 0;
    virtual void SetMaxTowerLayer(int v) = 0;
    virtual bool IsMode01() const = 0;
    virtual void SetIsMode01(bool v) = 0;
    virtual float SlowMoveTime() const = 0;
    virtual void SetSlowMoveTime(float v) = 0;
    virtual int MaxTotalWeightAffectBrakeDistance() const = 0;
    virtual void SetMaxTotalWeightAffectBrakeDistance(int v) = 0;
    virtual const Engine::Curve& BrakingDistanceCurve() const = 0;
};

// The fields are public so that ReadJson can fill them by name; the getters and setters add no
// state of their own, so a changed field shows at the next read.
class PlayerSettings : public Engine::DataAsset, public IReadOnlyPlayerSettings {
public:
    float MinSpeed() const override { return minSpeed; }
    void SetMinSpeed(float v) override { minSpeed = v; }
    float MaxSpeed() const override { return maxSpeed; }
    void SetMaxSpeed(float v) override { maxSpeed = v; }
    float MinBrakeSpeed() const override { return minBrakeSpeed; }
    void SetMinBrakeSpeed(float v) override { minBrakeSpeed = v; }
    float AccelerationPerSecond() const override { return accelerationPerSecond; }
    void SetAccelerationPerSecond(float v) override { accelerationPerSecond = v; }
    // Reading and writing back the same value leaves the field unchanged: both directions invert.
    float BrakingDistance() const override { return 1.0f / brakingDistance; }
    // v must not be 0. SetBrakingDistance(0.25f) stores 4, and BrakingDistance() then gives back 1
    // / 4 = 0.25.
    void SetBrakingDistance(float v) override { brakingDistance = 1.0f / v; }
    float IncreasedBrakingDistancePerPassenger() const override { return increasedBrakingDistancePerPassenger; }
    void SetIncreasedBrakingDistancePerPassenger(float v) override { increasedBrakingDistancePerPassenger = v; }
    float DecreasedAcceleration() const override { return decreasedAcceleration; }
    void SetDecreasedAcceleration(float v) override { decreasedAcceleration = v; }
    int MaxTowerLayer() const override { return maxTowerLayer; }
    void SetMaxTowerLayer(int v) override { maxTowerLayer = v; }
    bool IsMode01() const override { return isMode01; }
    void SetIsMode01(bool v) override { isMode01 = v; }
    float SlowMoveTime() const override { return slowMoveTime; }
    void SetSlowMoveTime(float v) override { slowMoveTime = v; }
    int MaxTotalWeightAffectBrakeDistance() const override { return maxTotalWeightAffectBrakeDistance; }
    void SetMaxTotalWeightAffectBrakeDistance(int v) override { maxTotalWeightAffectBrakeDistance = v; }
    const Engine::Curve& BrakingDistanceCurve() const override { return brakingDistanceCurve; }

    float minSpeed = 0.0f;
    float maxSpeed = 0.0f;
    float minBrakeSpeed = 0.0f;
    float accelerationPerSecond = 0.0f;
    // Has to be non-zero before BrakingDistance() is called, since the getter divides by it;
    // ReadJson accepts only values above 0.
    float brakingDistance = 0.0f;  // the designer's distance value; the property inverts it
    float increasedBrakingDistancePerPassenger = 0.0f;
    float decreasedAcceleration = 0.0f;
    int maxTowerLayer = 0;
    Engine::Curve brakingDistanceCurve;
    bool isMode01 = false;
    float slowMoveTime = 0.0f;
    // Optional in the JSON, like isMode01 and slowMoveTime: 15 stays in force when the member is
    // left out.
    int maxTotalWeightAffectBrakeDistance = 15;
};

// Writes the raw fields, so the JSON holds the distance and not the factor: a brakingDistance of 4
// is read back through the getter as 0.25.
void ReadJson(Engine::JsonReader& r, PlayerSettings& out);

}  // namespace Mirth::Game
