// The component on a map's root that hands the run the map's description and its time-of-day
// dressing. The scene controller finds it in the instantiated map or its children.
#pragma once
#include "Engine/Core/Component.h"
#include "Game/Map/MapData.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Game {

class MapObjectViewManager;

class MapDataProvidor : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.MapDataProvidor";
    const char* TypeName() const override { return TypeFullName; }

    ::Mirth::Game::MapData mapdata;
    MapObjectViewManager* viewManager = nullptr;

    ::Mirth::Game::MapData& GetMapData() { return mapdata; }
    ::Mirth::Game::MapData& MapData() { return mapdata; }
    const ::Mirth::Game::MapData& MapData() const { return mapdata; }
    MapObjectViewManager* ViewManager() const { return viewManager; }

    // The provider on the object or below it (inactive children included); null if none.
    static MapDataProvidor* Find(Engine::GameObject* map);

    void ReadFields(Engine::TemplateFieldReader& r);
};

}  // namespace Mirth::Game
