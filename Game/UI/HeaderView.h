// The strip at the top of the game screen: the run's coins, the delivered count against the
// target (coloured once the target is reached), the pause button and the coin penalty flash.
#pragma once
#include <string>

#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Engine {
class Animator;
class TemplateFieldReader;
namespace UI {
class Button;
class Image;
class Text;
}  // namespace UI
}  // namespace Engine

namespace Mirth::Game {

class HeaderView : public Engine::Component, public IGameHeaderUI {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.HeaderView";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr const char* PenaltyAnimationStr = "GetPenalty";
    // Clicks of the pause button closer than this many frames count once.
    static constexpr int PauseClickFrames = 30;

    // Binds the pause button, the coins and the counts to the run state (call once per run).
    void Initialize();
    void ShowPuaseButton() override;
    void HidePauseButton() override;
    void PlayPenaltyAnimation(float startTime) override;

    void Awake() override;
    // Text references "score", "currentCount", "targetCount", "slash" (required), "minuteText",
    // "secondText", "doubleColonText" (optional), "infinityIcon" (Image, optional), "pauseButton"
    // (Button), "coinAnimatorController" (address, optional; its animator goes on "coinAnimator",
    // an object reference, default this object), and the four colours.
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::UI::Text* score = nullptr;
    Engine::UI::Text* currentCount = nullptr;
    Engine::UI::Text* targetCount = nullptr;
    Engine::UI::Text* slash = nullptr;
    Engine::UI::Text* minuteText = nullptr;
    Engine::UI::Text* secondText = nullptr;
    Engine::UI::Text* doubleColonText = nullptr;
    Engine::UI::Image* infinityIcon = nullptr;
    Engine::UI::Button* pauseButton = nullptr;
    Engine::Animator* coinAnimator = nullptr;
    Engine::GameObject* coinAnimatorObject = nullptr;
    std::string coinAnimatorController;
    Engine::Color notClearColor = Engine::Color::White();
    Engine::Color clearColor{1.0f, 0.85f, 0.1f, 1.0f};
    Engine::Color notClearColorTarget = Engine::Color::White();
    Engine::Color clearColorTarget{1.0f, 0.85f, 0.1f, 1.0f};

    bool IsPauseButtonShown() const;
    // Header counts are drawn in the clear colours.
    bool IsClearColored() const { return clearColored_; }

private:
    void SetCountColors(bool clear);
    bool initialized_ = false;
    bool clearColored_ = false;
};

// The float in its shortest text form ("10" for 10, "12.5" for 12.5).
std::string FloatText(float value);

}  // namespace Mirth::Game
