// The tuning bundle of a run (taxi, traffic, passengers, rules) loaded from the data asset
// "DataAsset/Game/GameSettings", and the scene component that hands it out.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "Engine/Assets/Assets.h"
#include "Framework/Core/SingletonComponent.h"
#include "Game/Settings/ObstacleSettings.h"
#include "Game/Settings/PassengerSettings.h"
#include "Game/Settings/PlayerSettings.h"
#include "Game/Settings/RuleSettings.h"

namespace Mirth::Game {

class GameSettings : public Engine::DataAsset {
public:
    static constexpr const char* DefaultAddress = "DataAsset/Game/GameSettings";

    IReadOnlyPlayerSettings& PlayerSettings() const { return *playerSettings; }
    IReadOnlyObstacleSettings& ObstacleSettings() const { return *obstacleSettings; }
    IReadOnlyPassengerSettings& PassengerSettings() const { return *passengerSettings; }
    IReadOnlyRuleSettings& RuleSettings() const { return *ruleSettings; }

    // A fresh copy of the designers' tuning, built into the code: what a run plays with when
    // the asset cannot be read.
    static std::shared_ptr<GameSettings> Defaults();
    // Reads the asset (the members may embed their settings or name another asset's address).
    // Null with *error naming the address and JSON path when it is missing or malformed.
    static std::shared_ptr<GameSettings> Load(std::string_view address, std::string* error = nullptr);
    // Load, or on failure the defaults with the reason logged as an error. Loaded assets are
    // cached and the fallback is made once, so repeated calls hand out the same objects and the
    // debug menu's in-memory changes last until the application ends.
    static std::shared_ptr<GameSettings> LoadOrDefaults(std::string_view address = DefaultAddress);

    // Never null: a new asset holds new (all-default) settings objects.
    std::shared_ptr<Mirth::Game::PlayerSettings> playerSettings = std::make_shared<Mirth::Game::PlayerSettings>();
    std::shared_ptr<Mirth::Game::ObstacleSettings> obstacleSettings = std::make_shared<Mirth::Game::ObstacleSettings>();
    std::shared_ptr<Mirth::Game::PassengerSettings> passengerSettings = std::make_shared<Mirth::Game::PassengerSettings>();
    std::shared_ptr<Mirth::Game::RuleSettings> ruleSettings = std::make_shared<Mirth::Game::RuleSettings>();
};

void ReadJson(Engine::JsonReader& r, GameSettings& out);

// The game scene's way to the tuning: GameSettingsProvider::Instance()->GameSettings().
class GameSettingsProvider : public QK::SingletonComponent<GameSettingsProvider> {
public:
    static const char* TypeFullName() { return "Mirth.Game.GameSettingsProvider"; }

    // The scene sets gameSettings; when it has not, the provider loads the default asset on
    // Awake (or on first use) with the defaults fallback, rather than handing out nothing.
    const Mirth::Game::GameSettings& GameSettings();
    void Awake() override;

    std::shared_ptr<Mirth::Game::GameSettings> gameSettings;
};

// Registers the template component types of this folder ("Mirth.Game.GameSettingsProvider",
// field "gameSettings": the bundle's address, loaded with the defaults fallback).
void RegisterSettingsComponents();

}  // namespace Mirth::Game
