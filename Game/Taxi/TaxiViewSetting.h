// Per-look settings of the taxi: the height of the roof container on that model and the size
// and centre of the crash trigger box; and TaxiViewMaster, the table that maps a skin id to its
// look (body model template, texture, settings), read from a data asset whose first row is the
// fallback.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Render/Texture.h"
#include "Game/Settings/ColliderSettings.h"

namespace Mirth::Game {

class TaxiViewSetting : public Engine::DataAsset {
public:
    float PassengerContainerPosY() const { return passengerContainerPosY; }
    const Mirth::Game::ColliderSettings& ColliderSettings() const { return colliderSettings; }

    float passengerContainerPosY = 0.0f;
    Mirth::Game::ColliderSettings colliderSettings;
};

void ReadJson(Engine::JsonReader& r, TaxiViewSetting& out);

// The skin look table, one row per skin id (skins may share a body model and differ by texture):
//   { "param": [ { "Id": 1, "view": "Templates/Taxi/Looks/Classic", "texture": "Textures/Taxi/Classic",
//                  "setting": "DataAsset/Game/Taxi/ClassicSetting" or { inline fields } } ] }
// "texture" may be null or absent (the look keeps its own material).
class TaxiViewMaster : public Engine::DataAsset {
public:
    static constexpr const char* DefaultAddress = "DataAsset/Game/Taxi/TaxiViewMaster";

    struct Param {
        std::int32_t id = 0;
        std::string view;      // template address of the look (a PlayerView at its root)
        std::string texture;   // texture address, empty for none
        std::shared_ptr<TaxiViewSetting> setting = std::make_shared<TaxiViewSetting>();
        std::int32_t Id() const { return id; }
    };

    // The row of skinId; an unknown id logs a warning and gives the first row. Null only for an
    // empty table.
    const Param* GetParam(int skinId) const;
    // The row's texture, loaded; a row without one (or an unknown id) gives the first row's. Null
    // when that has none either or it cannot be loaded (with a warning).
    Engine::TexturePtr GetSkinTexture(int skinId) const;
    // The template address of the row's body model; empty when the id has no row.
    std::string GetSkinView(int skinId) const;

    std::vector<Param> param;

private:
    // Each texture is read once; every look that wears it shares it.
    mutable std::vector<std::pair<std::string, Engine::TexturePtr>> loaded_;
};

void ReadJson(Engine::JsonReader& r, TaxiViewMaster& out);

}  // namespace Mirth::Game
