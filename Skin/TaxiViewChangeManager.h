// Dresses a standing taxi (the title's) in a skin: one copy of each body model it has worn, the
// skin's model active with the skin's texture, the others inactive.
#pragma once
#include <memory>
#include <vector>

#include "Engine/Core/Component.h"
#include "Game/Taxi/TaxiViewSetting.h"

namespace Engine {
class TemplateFieldReader;
}
namespace Mirth::Game {
class PlayerView;
}

namespace Mirth::Skin {

class TaxiViewChangeManager : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Skin.TaxiViewChangeManager";
    const char* TypeName() const override { return TypeFullName; }

    void ChangeView(int skinId);
    // The model worn now, or null.
    Game::PlayerView* CurrentView() const;
    const std::vector<Game::PlayerView*>& Views() const { return views; }

    // "texMaster": address of the skin look table (default: TaxiViewMaster::DefaultAddress).
    void ReadFields(Engine::TemplateFieldReader& r);

    std::shared_ptr<Game::TaxiViewMaster> texMaster;

private:
    std::vector<Game::PlayerView*> views;
    Game::PlayerView* current_ = nullptr;
};

}  // namespace Mirth::Skin
