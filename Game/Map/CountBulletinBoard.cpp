/*
 * Keeps the sign's digit renderers in step with the run state's waiting passenger count.
 * ReadFields loads the digit textures and resolves the renderers, Start subscribes to the count,
 * and each value then goes through Show, which picks the one-digit or two-digit layout and lets
 * SetDigit put the texture on. The textures must be loaded before a digit can change, because
 * SetDigit uses the digit itself as the index.
 */
#include "Game/Map/CountBulletinBoard.h"

#include <algorithm>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Render/Material.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Rx/Rx.h"
#include "Engine/Templates/Templates.h"
#include "Game/Run/GameSceneCommonInfo.h"

namespace Mirth::Game {

void CountBulletinBoard::Start() {
    // The subscription is tied to this component, since the lambda captures `this` and must not be
    // called after the component is gone.
    Engine::Rx::AddTo(GameSceneCommonInfo::Instance()->WaitintgPassengerCount().Subscribe([this](const int& n) { Show(n); }),
                      this);
}

void CountBulletinBoard::SetDigit(Engine::MeshRenderer* renderer, int digit) {
    if (!renderer) return;
    renderer->gameObject()->SetActive(true);
    // With too few textures loaded the renderer is still shown but keeps its present texture.
    if (digit < static_cast<int>(textures.size()))
        if (auto* m = renderer->material()) m->SetMainTexture(textures[static_cast<size_t>(digit)]);
}

void CountBulletinBoard::Show(int count) {
    count = std::clamp(count, 0, 99);
    if (count < 10) {
        SetDigit(numberUnderTen, count);
        for (auto* r : numbersTenOver)
            if (r) r->gameObject()->SetActive(false);
        return;
    }
    if (numberUnderTen) numberUnderTen->gameObject()->SetActive(false);
    if (numbersTenOver.size() >= 2) {
        // Index 1 is the tens place: a count of 47 puts 4 on [1] and 7 on [0].
        SetDigit(numbersTenOver[1], count / 10);
        SetDigit(numbersTenOver[0], count % 10);
    }
}

void CountBulletinBoard::ReadFields(Engine::TemplateFieldReader& r) {
    std::vector<std::string> addresses;
    if (!r.Field("textures", addresses)) return;
    if (addresses.size() != 10) {
        r.Fail("textures needs ten digit textures, 0 to 9");
        return;
    }
    for (const std::string& address : addresses) {
        std::string error;
        auto tex = Engine::Assets::Load<Engine::Texture>(address, &error);
        if (!tex) {
            r.Fail("digit texture " + address + ": " + error);
            return;
        }
        // Textures are appended in address order, so the position in the list is the digit shown.
        textures.push_back(tex);
    }
    r.RefList("numbersTenOver", numbersTenOver);
    if (numbersTenOver.size() != 2) r.Fail("numbersTenOver needs two renderers: the ones, then the tens");
    r.Ref("numberUnderTen", numberUnderTen);
}

}  // namespace Mirth::Game
