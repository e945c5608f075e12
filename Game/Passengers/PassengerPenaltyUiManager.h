// Labels with the coins lost over fallen passengers: each follows its passenger on the screen
// until the passenger first touches the ground, then goes back to the pool.
#pragma once
#include <memory>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Templates/Templates.h"

namespace Mirth::Game {

class FloatingUI;
class FloatingUIPool;
class IReadOnlyPassengerSettings;
class PassengerCharacter;

class PassengerPenaltyUiManager : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PassengerPenaltyUiManager";
    const char* TypeName() const override { return TypeFullName; }

    PassengerPenaltyUiManager();
    ~PassengerPenaltyUiManager() override;

    void Initialize();
    // Plays the fall sound and shows "-PenaltyPerPassenger" over each passenger until it lands.
    void OnShowPenalty(const std::vector<PassengerCharacter*>& passengers);
    // Labels out on the screen right now.
    int ShownCount() const { return shown_; }

    const IReadOnlyPassengerSettings* passengerSettings = nullptr;

    // "penaltyUiTemplate" (label template), "parent" (Transform, default this object).
    void ReadFields(Engine::TemplateFieldReader& r);
    Engine::TemplateRef penaltyUiTemplate;
    Engine::Transform* parent = nullptr;

private:
    std::unique_ptr<FloatingUIPool> floatingPenaltyUIPool;
    int shown_ = 0;
};

}  // namespace Mirth::Game
