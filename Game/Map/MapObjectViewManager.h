// The map's time-of-day dressing: shop signs that switch to their evening textures in the evening
// and at night, and the objects (street lamps, lit windows) shown only at night.
#pragma once
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Render/Texture.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Game {

class MapObjectViewManager : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.MapObjectViewManager";
    const char* TypeName() const override { return TypeFullName; }

    // One sign: its two textures and the renderers that show it.
    struct ShopObjectInfo {
        Engine::TexturePtr noonTexture;
        Engine::TexturePtr eveningNightTexture;
        std::vector<Engine::Renderer*> renderers;

        // Every renderer's own material main texture = the evening one if isEveningNight, else noon.
        void SetTexture(bool isEveningNight);
    };

    Engine::GameObject* eveningAndNightObjects = nullptr;
    std::vector<ShopObjectInfo> shopObjectInfos;

    void SetObjectsTexture(bool isEveningNight);
    // Shows or hides eveningAndNightObjects.
    void ActivateEveningAndNitghtObjects(bool isActive);

    void ReadFields(Engine::TemplateFieldReader& r);
};

}  // namespace Mirth::Game
