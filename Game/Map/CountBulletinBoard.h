// The sign at the stop that shows how many passengers wait: one digit renderer for counts below
// ten, two (tens and ones) from ten on. It binds itself to the run state when it first runs.
#pragma once
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Render/Texture.h"

namespace Engine {
class MeshRenderer;
class TemplateFieldReader;
}  // namespace Engine

namespace Mirth::Game {

class CountBulletinBoard : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.CountBulletinBoard";
    const char* TypeName() const override { return TypeFullName; }

    void Start() override;
    // Shows `count` (0 to 99; outside that range the nearest end is shown).
    void Show(int count);

    // "textures" (ten texture addresses, digit 0 to 9), "numbersTenOver" (two renderers: [0] the
    // ones, [1] the tens), "numberUnderTen" (one renderer).
    void ReadFields(Engine::TemplateFieldReader& r);
    std::vector<Engine::TexturePtr> textures;
    std::vector<Engine::MeshRenderer*> numbersTenOver;
    Engine::MeshRenderer* numberUnderTen = nullptr;

private:
    void SetDigit(Engine::MeshRenderer* renderer, int digit);
};

}  // namespace Mirth::Game
