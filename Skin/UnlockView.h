// The end-of-run announcement of skins earned by total score: one icon popup per skin, in order,
// each with the unlock sound; the next one shows when the last is confirmed.
#pragma once
#include <memory>
#include <vector>

#include "Engine/Core/Component.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Skin {

class SkinThumbnailMaster;

class UnlockView : public Engine::Component, public Game::IUnlockView {
public:
    static constexpr const char* TypeFullName = "Mirth.Skin.UnlockView";
    const char* TypeName() const override { return TypeFullName; }

    void ShowPopup(const std::vector<int>& skinIds) override;
    // Whether popups are still waiting to be confirmed.
    bool IsShowing() const { return showing_; }

    // "thumbnailMaster": address of the thumbnail table.
    void ReadFields(Engine::TemplateFieldReader& r);

    std::shared_ptr<SkinThumbnailMaster> thumbnailMaster;

private:
    void ShowAt(std::shared_ptr<const std::vector<int>> ids, std::size_t position);
    bool showing_ = false;
};

}  // namespace Mirth::Skin
