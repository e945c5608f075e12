#include "Game/Map/MapComponents.h"

#include "Engine/Assets/Assets.h"
#include "Engine/Render/Texture.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/CheckPoint.h"
#include "Game/Map/CountBulletinBoard.h"
#include "Game/Map/EngineComponentReaders.h"
#include "Game/Map/MapDataProvidor.h"
#include "Game/Map/MapObjectViewManager.h"
#include "Game/Map/MapScript.h"
#include "Game/Map/StopTutorialEvent.h"

namespace Mirth::Game {

namespace {
// Shop signs name their textures by address; the map needs PNG textures to load even when the
// renderer's own start-up has not registered a texture loader.
void EnsureTextureLoader() {
    if (Engine::Assets::HasLoader(std::type_index(typeid(Engine::Texture)))) return;
    Engine::Assets::RegisterLoader<Engine::Texture>(
        {".png"}, [](const Engine::AssetFile& file, std::string* error) -> std::shared_ptr<Engine::Texture> {
            auto loaded = Engine::Texture::LoadFile(file.path.string());
            if (!loaded) {
                *error = "not a readable image: " + file.path.string();
                return nullptr;
            }
            // Facades, roads and ground repeat across their faces (material texture scale); signs
            // ("Sign...") are drawn once and keep clamped edges.
            Engine::TextureDesc desc = loaded->desc();
            desc.repeat = file.name.rfind("Sign", 0) != 0;
            auto tex = Engine::Texture::Create(desc, loaded->pixels().data());
            tex->SetName(file.name);
            return tex;
        });
}
}  // namespace

void RegisterMapComponents() {
    using Engine::TemplateRegistry;
    EnsureTextureLoader();
    RegisterEngineComponentReaders();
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
