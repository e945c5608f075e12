/*
 * Finds the provider in a map's object tree and fills it from template fields, leaving the nested
 * "mapdata" object to MapData's own reader.
 */
#include "Game/Map/MapDataProvidor.h"

#include "Engine/Templates/Templates.h"
#include "Game/Map/MapObjectViewManager.h"

namespace Mirth::Game {

MapDataProvidor* MapDataProvidor::Find(Engine::GameObject* map) {
    return map ? map->GetComponentInChildren<MapDataProvidor>(true) : nullptr;
}

void MapDataProvidor::ReadFields(Engine::TemplateFieldReader& r) {
    r.Object("mapdata", [this](Engine::TemplateFieldReader& m) { mapdata.ReadFields(m); });
    r.OptionalRef("viewManager", viewManager);
}

}  // namespace Mirth::Game
