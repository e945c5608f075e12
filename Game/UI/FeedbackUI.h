// Short-lived feedback on the game screen: the coin labels that rise over a delivery, the
// coin-loss label of a timer penalty (pooled labels placed at the main camera's screen point of a
// world position), and the delivery-timer badge that rides along behind the taxi.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Rx/Rx.h"
#include "Engine/Templates/Templates.h"
#include "Framework/Utility/PreloadTemplate.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Engine {
class Animator;
class Tween;
namespace UI {
class RectTransform;
class Text;
}  // namespace UI
}  // namespace Engine

namespace Mirth::Game {

// One label: a text and an optional animator. Labels are pooled copies of a hidden template label.
class FloatingUI : public QK::PreloadTemplate<FloatingUI> {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.FloatingUI";
    const char* TypeName() const override { return TypeFullName; }

    void SetValue(const std::string& val);
    // Plays that state when the label has an animator with it.
    void PlayAnim(const std::string& animStr);
    Engine::Animator* Animator() const { return animator; }
    const std::string& Value() const;

    void Awake() override;
    // "valueText" (Text), "animatorController" (address, optional).
    void ReadFields(Engine::TemplateFieldReader& r);
    Engine::UI::Text* valueText = nullptr;
    Engine::Animator* animator = nullptr;
    std::string animatorController;
};

// Labels made from a template under a parent, kept hidden between uses. The label template is
// instantiated once, on the first rent, as a hidden template label under the parent (so it goes
// with the parent); the labels are its pooled copies.
class FloatingUIPool {
public:
    FloatingUIPool(Engine::TemplateRef labelTemplate, Engine::Transform* parent);
    FloatingUIPool(const FloatingUIPool&) = delete;
    FloatingUIPool& operator=(const FloatingUIPool&) = delete;
    // A stored label, else a new one under the parent; shown. Null when the template cannot be
    // instantiated.
    FloatingUI* Rent();
    // Hides the label and stores it under the parent for the next rent.
    void Return(FloatingUI* ui);
    // Labels stored and ready for a rent.
    size_t StoredCount() const;

private:
    FloatingUI* TemplateLabel();
    Engine::TemplateRef template_;
    Engine::Handle<Engine::GameObject> parent_;  // its transform is the parent
    Engine::Handle<FloatingUI> templateLabel_;
};

// Moves a label to the main camera's screen point of a world position (screen x, y, 0), shifted
// just enough to keep a number drawn from the number sheet inside the safe area.
void PlaceAtScreenPointOf(FloatingUI* ui, const Engine::Vector3& worldPos);

class GetScoreUIManager : public Engine::Component, public IGetScoreUIManager {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.GetScoreUIManager";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr double RowDelay = 0.1;
    static constexpr double BonusDelay = 0.3;
    static constexpr double TrackSeconds = 2.0;

    void Initialize();
    void ShowScore(const std::vector<Engine::Vector3>& posList, const std::vector<int>& scores) override;

    // "BonusTemplate", "CoinTemplate" (label templates), "scoreUIRoot" (Transform).
    void ReadFields(Engine::TemplateFieldReader& r);
    Engine::TemplateRef BonusTemplate;
    Engine::TemplateRef CoinTemplate;
    Engine::Transform* scoreUIRoot = nullptr;

private:
    void KeepPosition(FloatingUI* ui, Engine::Vector3 worldPos, std::function<void()> action);
    std::unique_ptr<FloatingUIPool> floatingBonusUIPool;
    std::unique_ptr<FloatingUIPool> floatingCoinUIPool;
};

class PenaltyUI : public Engine::Component, public IPenaltyUI {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PenaltyUI";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr const char* FadeOutState = "PenaltyCoinFadeOut";
    static constexpr double LifeSeconds = 2.0;

    void Initialize();
    // The rules' PenaltyCoin.
    void ShowPenalty(Engine::Transform* target);
    void ShowPenalty(Engine::Transform* target, int penaltyCoin) override;

    // "penaltyUiTemplate" (label template), "parent" (Transform, default this object).
    void ReadFields(Engine::TemplateFieldReader& r);
    Engine::TemplateRef penaltyUiTemplate;
    Engine::Transform* parent = nullptr;

private:
    std::unique_ptr<FloatingUIPool> floatingPenaltyUIPool;
};

// The badge with the delivery timer's whole seconds left; pulses red for the last five.
class PenaltyTimerUI : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PenaltyTimerUI";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr float WarningSeconds = 5.0f;

    void Show();
    void Hide();
    void ResetTimer();
    Engine::UI::RectTransform* PenaltyTimerRtf();
    bool IsShown() const;
    bool IsPulsing() const;

    void OnDestroy() override;
    // "penaltyTimer" (the badge object), "penaltyTimeText" (Text), "warningColor" (optional).
    void ReadFields(Engine::TemplateFieldReader& r);
    Engine::GameObject* penaltyTimer = nullptr;
    Engine::UI::Text* penaltyTimeText = nullptr;
    Engine::Color normalColor = Engine::Color::White();
    Engine::Color warningColor{0.95f, 0.15f, 0.1f, 1.0f};

private:
    void ResetView();
    void EndDisplay();
    std::shared_ptr<Engine::Rx::CompositeDisposable> penaltyTimerDisposable;
    std::shared_ptr<Engine::Rx::EventStream<Unit>> onHide;
    std::shared_ptr<Engine::Tween> pulse_;
    Engine::UI::RectTransform* penaltyUiRtf = nullptr;
};

class FollowingTaxiPenaltyTimerUI : public Engine::Component, public IFollowingTaxiPenaltyTimerUI {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.FollowingTaxiPenaltyTimerUI";
    const char* TypeName() const override { return TypeFullName; }
    // World units behind the taxi (-z) where the badge rides; it is pushed further out on the
    // screen where it would cover the taxi (TaxiRadius world units around its centre).
    static constexpr float BehindOffset = 5.0f;
    static constexpr float TaxiRadius = 2.5f;
    static constexpr float PulseScale = 1.25f;

    void Initialize(Engine::Transform* playerTransform);
    void Show() override;
    void Hide() override;
    void ResetTimer() override;

    // "timerUi" (PenaltyTimerUI).
    void ReadFields(Engine::TemplateFieldReader& r);
    PenaltyTimerUI* timerUi = nullptr;

private:
    // Puts the badge beside the taxi on the screen.
    void Place();
    bool initialized_ = false;
    Engine::Handle<Engine::GameObject> player_;
};

}  // namespace Mirth::Game
