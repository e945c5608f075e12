// The title's 3D set: the best score and the coins on digit boards, the taxi in its skin and the
// painter who repaints it when another skin is set.
#pragma once
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Render/Texture.h"

namespace Engine {
class Renderer;
class TemplateFieldReader;
}  // namespace Engine
namespace Mirth::Skin {
class TaxiViewChangeManager;
}

namespace Mirth::Title {

class TitleHumanCharacter;

class TitleTaxi : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Title.TitleTaxi";
    const char* TypeName() const override { return TypeFullName; }

    void ChangeView(int skinId);
    // "viewChanger": TaxiViewChangeManager reference.
    void ReadFields(Engine::TemplateFieldReader& r);

    Skin::TaxiViewChangeManager* viewChanger = nullptr;
};

class TitleViewManager : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Title.TitleViewManager";
    const char* TypeName() const override { return TypeFullName; }

    // The record's BestScore and Coin on the boards; the taxi in the record's CurrentSkinId.
    void Initialize();
    // Draws val on a board whose renderer k shows the digit of place 10^k: leading zeros are
    // hidden, the units digit always shows; an excess quotient in the top place (or a digit
    // without a texture) shows textures[0].
    void SetValue(int val, const std::vector<Engine::Renderer*>& renderers);
    void SetData(int highScore, int coin);
    void SetHighScore(int val) { SetValue(val, highScores); }
    void SetCoin(int val) { SetValue(val, coins); }
    // The painter paints; the taxi takes the skin at the paint moment.
    void ChangeSkin(int skinId);

    // "textures" (texture addresses, index = digit), "highScores" and "coins" (Renderer
    // references, units first), "taxi" (TitleTaxi), "paintMan" (TitleHumanCharacter).
    void ReadFields(Engine::TemplateFieldReader& r);

    std::vector<Engine::TexturePtr> textures;
    std::vector<Engine::Renderer*> highScores;
    std::vector<Engine::Renderer*> coins;
    TitleTaxi* taxi = nullptr;
    TitleHumanCharacter* paintMan = nullptr;
};

}  // namespace Mirth::Title
