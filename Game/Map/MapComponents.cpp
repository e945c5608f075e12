#include "Game/Map/MapComponents.h"

#include "Engine/Assets/Assets.h"
#include "Engine/Physics/PhysicsTemplates.h"
#include "Engine/Render/RenderTemplates.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/CheckPoint.h"
#include "Game/Map/CountBulletinBoard.h"
#include "Game/Map/MapDataProvidor.h"
#include "Game/Map/MapObjectViewManager.h"
#include "Game/Map/MapScript.h"
#include "Game/Map/StopTutorialEvent.h"

namespace Mirth::Game {

namespace {
// Shop signs ("Sign...") are drawn once and keep clamped edges; facades, roads and ground repeat.
bool SignsKeepClampedEdges(const Engine::AssetFile& file) { return file.name.rfind("Sign", 0) == 0; }
}  // namespace

void RegisterMapComponents() {
    using Engine::TemplateRegistry;
    Engine::RegisterPhysicsComponents();
    Engine::RegisterRenderComponents(SignsKeepClampedEdges);
    TemplateRegistry::Register<CheckPoint>(CheckPoint::TypeFullName);
    TemplateRegistry::Register<LaneEdgePoint>(LaneEdgePoint::TypeFullName);
    TemplateRegistry::Register<StopArea>(StopArea::TypeFullName);
    TemplateRegistry::Register<StopTutorialEvent>(StopTutorialEvent::TypeFullName);
    TemplateRegistry::Register<CountBulletinBoard>(CountBulletinBoard::TypeFullName);
    TemplateRegistry::Register<MapDataProvidor>(MapDataProvidor::TypeFullName);
    TemplateRegistry::Register<MapObjectViewManager>(MapObjectViewManager::TypeFullName);
    TemplateRegistry::Register<MapScript>(MapScript::TypeFullName);
    TemplateRegistry::Register<MapPanelScript>(MapPanelScript::TypeFullName);
}

}  // namespace Mirth::Game
