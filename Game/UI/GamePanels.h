// The panels that interrupt or end a run: the pause panel, the continue offer, the result panel,
// their leaving buttons (retry, back to the title) and the full-screen drive button whose held
// state is the taxi's one-finger input.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Rx/Rx.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Engine {
class TemplateFieldReader;
namespace UI {
class Button;
class Text;
}  // namespace UI
}  // namespace Engine

namespace Mirth::Game {

// Where the leaving buttons go. The game scene's builder installs both; without them the game
// scene is reloaded through the current runtime's scene manager.
namespace GameUiNavigation {
// stageId: the stage to replay; none replays the endless run.
using ToGameScene = std::function<void(std::optional<int> stageId)>;
using ToTitleScene = std::function<void()>;
void SetHandlers(ToGameScene toGame, ToTitleScene toTitle);
void ChangeToGameScene(std::optional<int> stageId);
void ChangeToTitleScene();
}  // namespace GameUiNavigation

// Base of the buttons that leave the scene: clicks throttled to one per 30 frames, and only the
// first click acts.
class ButtonBase : public Engine::Component {
public:
    static constexpr int ClickFrames = 30;

    // Runs every appended callback, in order, just before the scene changes.
    void InvokeCallBack();
    void AppendCallBack(std::function<void()> fn) { callBacks_.push_back(std::move(fn)); }
    // The button on this object.
    Engine::UI::Button* Button() const;
    void SetInteractable(bool interactable);
    bool HasActed() const { return acted_; }

    void Start() override;
    void ReadFields(Engine::TemplateFieldReader&) {}

protected:
    virtual void OnClick() = 0;

private:
    std::vector<std::function<void()>> callBacks_;
    bool acted_ = false;
};

// Replays the game scene with the run's stage (none when StageID is -1).
class RetryButton : public ButtonBase {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.RetryButton";
    const char* TypeName() const override { return TypeFullName; }

protected:
    void OnClick() override;
};

// Goes to the title scene with the music stopped; without a registered title scene the game
// scene is reloaded instead (see GameUiNavigation::ChangeToTitleScene).
class TitleButton : public ButtonBase {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.TitleButton";
    const char* TypeName() const override { return TypeFullName; }

protected:
    void OnClick() override;
};

class PauseUI : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PauseUI";
    const char* TypeName() const override { return TypeFullName; }

    void Initialize();
    // Both buttons off, time scale 1 (the title button leaves the run through here).
    void OnChangeScene();
    bool IsShown() const;

    // "titleButton" (a ButtonBase), "returnButton" (Button).
    void ReadFields(Engine::TemplateFieldReader& r);
    ButtonBase* titleButton = nullptr;
    Engine::UI::Button* returnButton = nullptr;
};

class ContinueUI : public Engine::Component, public IContinueUI {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.ContinueUI";
    const char* TypeName() const override { return TypeFullName; }

    void Initialize();
    // Buttons on, offer shown.
    void SetUi() override;
    // Buttons off, offer hidden.
    void Hide();
    Engine::Rx::Observable<Unit> OnClickNo() const { return onClickNo.AsObservable(); }
    Engine::Rx::Observable<Unit> OnContinueNo() const override { return OnClickNo(); }
    bool IsShown() const override;
    void ClickYes() override;
    std::optional<Engine::Vector2> YesScreenPoint() const override;

    void OnDestroy() override { onClickNo.Dispose(); }
    // "yesButton", "noButton" (Buttons).
    void ReadFields(Engine::TemplateFieldReader& r);
    Engine::UI::Button* yesButton = nullptr;
    Engine::UI::Button* noButton = nullptr;

private:
    void SetButtons(bool interactable);
    Engine::Rx::EventStream<Unit> onClickNo;
};

class GameEndUI : public Engine::Component, public IGameEndUI {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.GameEndUI";
    const char* TypeName() const override { return TypeFullName; }
    // The result sound's volume factor.
    static constexpr float ResultVolume = 0.56234133f;

    // Shows the result of the run (the save record already holds it); isGameOver changes nothing.
    void SetUi(bool isGameOver) override;
    // Both buttons off.
    void OnChangeScene();
    bool IsShown() const override;

    // "scoreText", "coinText", "bestScoreText" (Texts), "retryButton", "titleButton" (ButtonBases).
    void ReadFields(Engine::TemplateFieldReader& r);
    Engine::UI::Text* scoreText = nullptr;
    Engine::UI::Text* coinText = nullptr;
    Engine::UI::Text* bestScoreText = nullptr;
    ButtonBase* retryButton = nullptr;
    ButtonBase* titleButton = nullptr;

private:
    bool callbacksAppended_ = false;
};

// The full-screen button under the header: held means the taxi's one-finger input is down.
class BrakeButtonUi : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.BrakeButtonUi";
    const char* TypeName() const override { return TypeFullName; }

    void Initialize();
    void OnDestroy() override;
    // "brakeButton" (Button).
    void ReadFields(Engine::TemplateFieldReader& r);
    Engine::UI::Button* brakeButton = nullptr;

private:
    bool initialized_ = false;
};

}  // namespace Mirth::Game
