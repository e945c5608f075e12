// The title's debug buttons (debug mode only): reset the save record, 999999 coins, every skin
// of the master table; each stores the record and plays the title again. With debug mode off the
// buttons switch themselves off when they start.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "Engine/Core/Component.h"

namespace Engine {
class TemplateFieldReader;
namespace UI {
class Button;
}  // namespace UI
}  // namespace Engine

namespace Mirth::Title {

class TitleDebugManager : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Title.TitleDebugManager";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr const char* TitleSceneName = "Title";
    static constexpr std::int32_t DebugCoin = 999999;

    Engine::UI::Button* saveResetButton = nullptr;
    Engine::UI::Button* moneyButton = nullptr;
    Engine::UI::Button* getAllSkinButton = nullptr;
    Engine::UI::Button* inActiveDebugButton = nullptr;
    // Every skin id of the skin master table, in table order (set by the title scene).
    std::vector<std::int32_t> skinIds;
    // Plays the title again; empty loads "Title" through the current runtime's scene manager.
    std::function<void()> reloadTitle;

    void Start() override;

    void ResetSaveData();
    void GiveCoins();
    void GiveAllSkins();

    // "saveResetButton", "moneyButton", "getAllSkinButton", "inActiveDebugButton" (Buttons).
    void ReadFields(Engine::TemplateFieldReader& r);

private:
    // Stores the record (a failure is logged; the record in memory stays) and plays the title again.
    void SaveAndReload();
    void ReloadTitle();
};

}  // namespace Mirth::Title
