/*
 * Shows the save record on the title's 3D set. Initialize fills both digit boards and dresses the
 * taxi directly, without the painter; later skin changes go through the painter, whose clip event
 * calls back to swap the look. Both boards share one set of digit textures and one drawing
 * routine.
 */
#include "Title/TitleViewManager.h"

#include "Common/Save/SaveDataManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Templates/Templates.h"
#include "Skin/TaxiViewChangeManager.h"
#include "Title/TitleHumanCharacter.h"

namespace Mirth::Title {

void TitleTaxi::ChangeView(int skinId) {
    if (viewChanger) viewChanger->ChangeView(skinId);
}

void TitleTaxi::ReadFields(Engine::TemplateFieldReader& r) { r.OptionalRef("viewChanger", viewChanger); }

void TitleViewManager::Initialize() {
    auto* record = Common::Save::SaveDataManager::SaveData();
    if (!record) {
        Engine::Log::Warning("TitleViewManager: no save record; the boards show 0 and the taxi the starting skin");
        SetData(0, 0);
        if (taxi) taxi->ChangeView(1);
        return;
    }
    SetData(record->BestScore, record->Coin);
    if (taxi) taxi->ChangeView(record->CurrentSkinId);
}

void TitleViewManager::SetData(int highScore, int coin) {
    SetHighScore(highScore);
    SetCoin(coin);
}

void TitleViewManager::SetValue(int val, const std::vector<Engine::Renderer*>& renderers) {
    const int n = static_cast<int>(renderers.size());
    if (n == 0) return;
    // A long long leaves room for boards whose top place would not fit an int.
    long long place = 1;
    for (int k = 1; k < n; ++k) place *= 10;
    long long remainder = val;
    // Works from the top place down. For val 305 on five renderers, places 10000 and 1000 are
    // hidden, then 3, 0 and 5 are drawn.
    for (int k = n - 1; k >= 0; --k) {
        Engine::Renderer* r = renderers[static_cast<std::size_t>(k)];
        long long d = remainder / place;
        if (r) {
            // Compares the whole value with the place, not the digit with zero, so the 0 inside
            // 305 stays visible.
            r->SetEnabled(k == 0 || val >= place);
            // A negative value or a quotient beyond the digits shows the zero texture.
            std::size_t index = (d >= 0 && d < static_cast<long long>(textures.size())) ? static_cast<std::size_t>(d) : 0;
            if (!textures.empty()) r->material()->SetMainTexture(textures[index]);
        }
        // Runs for a null renderer too; otherwise a gap in the list would spoil the digits below
        // it.
        remainder %= place;
        place /= 10;
    }
}

void TitleViewManager::ChangeSkin(int skinId) {
    // With no painter there is no clip event to wait for, so the taxi changes at once.
    if (!paintMan) {
        if (taxi) taxi->ChangeView(skinId);
        return;
    }
    Engine::Handle<TitleViewManager> self(this);
    paintMan->PlayPaint([self, skinId] {
        if (TitleViewManager* m = self.Get(); m && m->taxi) m->taxi->ChangeView(skinId);
    });
}

void TitleViewManager::ReadFields(Engine::TemplateFieldReader& r) {
    std::vector<std::string> addresses;
    if (r.Optional("textures", addresses)) {
        // Given textures replace the old ones. Loading stops at the first failure, since skipping
        // an address would shift every later digit by one.
        textures.clear();
        for (const auto& a : addresses) {
            std::string error;
            auto t = Engine::Assets::Load<Engine::Texture>(a, &error);
            if (!t) {
                r.Fail("textures: " + error);
                return;
            }
            textures.push_back(t);
        }
    }
    if (r.Has("highScores")) r.RefList("highScores", highScores);
    if (r.Has("coins")) r.RefList("coins", coins);
    r.OptionalRef("taxi", taxi);
    r.OptionalRef("paintMan", paintMan);
}

}  // namespace Mirth::Title
