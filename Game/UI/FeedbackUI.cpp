/*
 * Places short-lived labels at the screen point of a world position and keeps a countdown badge
 * beside the player's object. The score and penalty components rent a label from a pool built on
 * first use, set its text, place it, and give it back when a timer runs out. A badge display
 * gathers its subscriptions in one disposable, which must be ended before the next display begins.
 * Another component moves that badge in late update while it is active. Delayed callbacks reach
 * labels through handles, because a label can be destroyed before its timer fires.
 */
#include "Game/UI/FeedbackUI.h"

#include <algorithm>
#include <cmath>

#include "Common/Sound/SoundManager.h"
#include "Engine/Animation/Animator.h"
#include "Engine/Animation/AnimatorController.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Screen.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Camera.h"
#include "Engine/Tween/Tween.h"
#include "Engine/UI/RectTransform.h"
#include "Engine/UI/Text.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Settings/GameSettings.h"
#include "Game/UI/DigitText.h"

namespace Mirth::Game {

using Common::Sound::SoundManager;
using Engine::Rx::AddTo;

namespace {

// Prefers the live provider's settings and otherwise reads LoadOrDefaults(), so callers get rules
// even where no provider exists.
const IReadOnlyRuleSettings& Rules() {
    if (auto* provider = GameSettingsProvider::Instance()) return provider->GameSettings().RuleSettings();
    return GameSettings::LoadOrDefaults()->RuleSettings();
}

// Writes out only when it returns true, so callers must test the result before using the point.
// The projected depth is dropped.
bool ScreenPointOf(const Engine::Vector3& world, Engine::Vector2& out) {
    Engine::Camera* camera = Engine::Camera::main();
    if (!camera) return false;
    Engine::Vector3 p = camera->WorldToScreenPoint(world);
    out = {p.x, p.y};
    return true;
}

}  // namespace

// ---- labels ----

void FloatingUI::Awake() {
    // An animator that is already set is kept. An empty address means a label without animation,
    // for which PlayAnim() does nothing.
    if (animator || animatorController.empty()) return;
    std::string error;
    auto controller = Engine::AnimatorController::Load(animatorController, &error);
    // Loading comes before the component is added, so a failed load leaves animator null and the
    // label still works as plain text.
    if (!controller) {
        Engine::Log::Error("FloatingUI: animator controller " + animatorController + " unusable: " + error);
        return;
    }
    animator = gameObject()->AddComponent<Engine::Animator>();
    animator->SetController(controller);
    if (valueText) {
        // The animator keeps this callback, so the text is held by handle and checked at each
        // colour change. The path is empty when the text sits on the label object itself, and
        // otherwise just the name of the text's object, without any parents in between.
        Engine::Handle<Engine::UI::Text> text(valueText);
        std::string path = valueText->gameObject() == gameObject() ? "" : valueText->gameObject()->name();
        animator->BindColor(path, [text](const Engine::Color& c) {
            if (auto* t = text.Get()) t->SetColor(c);
        });
    }
}

void FloatingUI::SetValue(const std::string& val) {
    if (valueText) valueText->SetText(val);
}

const std::string& FloatingUI::Value() const {
    // The method returns a reference, so the empty result needs storage that outlives the call.
    static const std::string none;
    return valueText ? valueText->text() : none;
}

void FloatingUI::PlayAnim(const std::string& animStr) {
    // Asking for the state first lets callers pass a name that this label's controller lacks; the
    // animator then goes on as it was.
    if (animator && animator->HasState(animStr)) animator->Play(animStr);
}

void FloatingUI::ReadFields(Engine::TemplateFieldReader& r) {
    r.Ref("valueText", valueText);
    r.Optional("animatorController", animatorController);
}

// Keeps the parent's game object in a handle instead of a raw Transform pointer, so later calls
// can tell when the parent is gone.
FloatingUIPool::FloatingUIPool(Engine::TemplateRef labelTemplate, Engine::Transform* parent)
    : template_(std::move(labelTemplate)), parent_(parent ? parent->gameObject() : nullptr) {}

// Builds the template label on demand and caches it in a handle. If that label is destroyed along
// with its parent, the next call builds a new one instead of using a stale pointer.
FloatingUI* FloatingUIPool::TemplateLabel() {
    if (FloatingUI* t = templateLabel_.Get()) return t;
    if (!template_) return nullptr;
    Engine::Transform* parent = parent_ ? parent_->transform() : nullptr;
    std::string error;
    Engine::GameObject* o = Engine::Templates::Instantiate(template_.tpl, parent, &error);
    FloatingUI* t = o ? o->GetComponent<FloatingUI>() : nullptr;
    if (!t) {
        Engine::Log::Error("FloatingUIPool: no label from " + template_.address + ": " + error);
        // An object without a FloatingUI is removed again; otherwise each failed rent would leave
        // another one under the parent.
        if (o) Engine::Destroy(o);
        return nullptr;
    }
    // Hidden because this instance only serves as the source of copies and must not appear on the
    // screen itself.
    o->SetActive(false);
    t->SetParentObj(parent);
    templateLabel_ = t;
    return t;
}

FloatingUI* FloatingUIPool::Rent() {
    FloatingUI* t = TemplateLabel();
    if (!t) return nullptr;
    return t->GetTemplate(parent_ ? parent_->transform() : nullptr);
}

// Accepts null, so a delayed callback can pass a handle's result straight in even when the label
// has been destroyed.
void FloatingUIPool::Return(FloatingUI* ui) {
    if (ui) ui->Release();
}

// Looks at the cached handle rather than calling TemplateLabel(), so counting does not instantiate
// anything.
size_t FloatingUIPool::StoredCount() const {
    FloatingUI* t = templateLabel_.Get();
    if (!t) return 0;
    size_t n = 0;
    // Adds 1 for an entry that is neither rented nor destroyed: of three entries, one in use and
    // one dead, the count is 1.
    for (const auto& entry : t->LoadedLists()) n += !entry.isUsing && entry.copy.Alive();
    return n;
}

void PlaceAtScreenPointOf(FloatingUI* ui, const Engine::Vector3& worldPos) {
    Engine::Vector2 screen;
    if (!ui || !ScreenPointOf(worldPos, screen)) return;
    auto* rect = Engine::UI::EnsureRect(ui->gameObject());
    // The label has to be at its new point before ScreenRect() below measures where the number
    // lands.
    rect->SetScreenPosition(screen);
    // A point near the screen's edge would cut the number off: the drawn number is kept inside
    // the safe area.
    auto* value = dynamic_cast<DigitText*>(ui->valueText);
    if (!value || !value->DrawsFromSheet()) return;
    auto* valueRect = value->rectTransform();
    const float units = valueRect->rect().width;
    // A rect without width gives no scale to screen units and would divide by zero; the label then
    // stays at the plain point.
    if (units <= 0.0f) return;
    const Engine::Rect box = valueRect->ScreenRect();
    // Screen units per rect unit. A rect 200 units wide that covers 100 on the screen gives 0.5,
    // so a sheet width of 120 makes halfW 30.
    const float toScreen = box.width / units;
    const float halfW = 0.5f * value->SheetWidth() * toScreen;
    const float halfH = 0.5f * static_cast<float>(value->fontSize()) * toScreen;
    const Engine::Vector2 centre{box.x + box.width * 0.5f, box.y + box.height * 0.5f};
    const Engine::Rect safe = Engine::Screen::safeArea();
    Engine::Vector2 shift{0.0f, 0.0f};
    // An axis is corrected only if the number fits into the safe area; a wider number would
    // overrun one edge whichever way it moved.
    if (2.0f * halfW <= safe.width) {
        // Pushes right by the overrun on the left, minus the overrun on the right. With a safe
        // area from 0 to 1000, centre 980 and halfW 30, the terms are 0 and 10, so the shift is
        // -10.
        shift.x = std::max(0.0f, safe.x + halfW - centre.x) - std::max(0.0f, centre.x + halfW - (safe.x + safe.width));
    }
    if (2.0f * halfH <= safe.height) {
        shift.y = std::max(0.0f, safe.y + halfH - centre.y) - std::max(0.0f, centre.y + halfH - (safe.y + safe.height));
    }
    // The shift is added to the original point, not to the box centre, because the number's box
    // need not be centred on the label's own position.
    if (shift.x != 0.0f || shift.y != 0.0f) rect->SetScreenPosition(screen + shift);
}

// ---- coin labels of a delivery ----

void GetScoreUIManager::Initialize() {
    floatingBonusUIPool = std::make_unique<FloatingUIPool>(BonusTemplate, transform());
    floatingCoinUIPool = std::make_unique<FloatingUIPool>(CoinTemplate, transform());
}

void GetScoreUIManager::ShowScore(const std::vector<Engine::Vector3>& posListIn, const std::vector<int>& scores) {
    // One check covers both pools, since Initialize() creates them together.
    if (!floatingCoinUIPool) Initialize();
    std::vector<Engine::Vector3> posList = posListIn;
    // Stacks the rows one world unit apart above the first; x and z stay as given. A first y of 2
    // gives 2, 3, 4.
    for (size_t i = 1; i < posList.size(); ++i) posList[i].y = posList[i - 1].y + 1.0f;
    // Surplus positions or scores get no row: three positions with two scores show two labels.
    const size_t rows = std::min(posList.size(), scores.size());
    for (size_t j = 0; j < rows; ++j) {
        Engine::Vector3 at = posList[j];
        int value = scores[j];
        // Row j waits j * RowDelay, so the third row appears after 0.2 seconds. Position and value
        // are captured by copy because the lists are gone by then.
        AddTo(Engine::Rx::DelayTime(this, static_cast<double>(j) * RowDelay).Subscribe([this, at, value](const Unit&) {
                  if (auto* sound = SoundManager::Instance()) sound->PlaySE(SoundSE::GetCoin, false, SoundManager::NoFactor);
                  FloatingUI* ui = floatingCoinUIPool->Rent();
                  if (!ui) return;
                  ui->SetValue("+" + std::to_string(value));
                  // Reparented before KeepPosition(), so the first placement already happens under
                  // the final parent.
                  if (scoreUIRoot) ui->transform()->SetParent(scoreUIRoot, false);
                  Engine::Handle<FloatingUI> label(ui);
                  KeepPosition(ui, at, [this, label] { floatingCoinUIPool->Return(label.Get()); });
              }),
              this);
    }
    // Also guards posList.back() below, which must not be called on an empty list.
    if (GameSceneCommonInfo::Instance()->Bonus().Value() <= 0 || posList.empty()) return;
    // The bonus follows the last row: three rows give 2 * 0.1 + 0.3 = 0.5 seconds. The test for
    // zero rows keeps the unsigned rows - 1 from wrapping around.
    double delay = static_cast<double>(rows > 0 ? rows - 1 : 0) * RowDelay + BonusDelay;
    // Measured from the restacked list, so with rows at y 2, 3 and 4 the bonus sits at 7.
    Engine::Vector3 at = posList.back() + Engine::Vector3(0.0f, 3.0f, 0.0f);
    AddTo(Engine::Rx::DelayTime(this, delay).Subscribe([this, at](const Unit&) {
              if (auto* sound = SoundManager::Instance()) sound->PlaySE(SoundSE::Bonus, false, SoundManager::NoFactor);
              FloatingUI* ui = floatingBonusUIPool->Rent();
              if (!ui) return;
              if (scoreUIRoot) ui->transform()->SetParent(scoreUIRoot, false);
              // Read again when the label appears, so a bonus that changed during the delay shows
              // its current value.
              ui->SetValue("+" + std::to_string(GameSceneCommonInfo::Instance()->Bonus().Value()));
              Engine::Handle<FloatingUI> label(ui);
              KeepPosition(ui, at, [this, label] { floatingBonusUIPool->Return(label.Get()); });
          }),
          this);
}

// Places the label at once, follows the point on every update, and runs action a single time:
// after TrackSeconds, or sooner if the label is destroyed.
void GetScoreUIManager::KeepPosition(FloatingUI* ui, Engine::Vector3 worldPos, std::function<void()> action) {
    Engine::Handle<FloatingUI> label(ui);
    PlaceAtScreenPointOf(ui, worldPos);
    // Both subscriptions hold a copy of finish, so the flag is shared between them. It is set
    // before action runs, which keeps a nested call from running it again.
    auto done = std::make_shared<bool>(false);
    auto finish = [done, action] {
        if (*done) return;
        *done = true;
        if (action) action();
    };
    // Created before the subscription so that the update callback can capture it and end its own
    // subscription.
    auto tracking = std::make_shared<Engine::Rx::SingleAssignmentDisposable>();
    tracking->Set(Engine::Rx::EveryUpdate().Subscribe([label, worldPos, finish, tracking](const int64_t&) {
        if (!label) {
            finish();
            tracking->Dispose();
            return;
        }
        // The world point is fixed, but its screen point changes as the camera moves.
        PlaceAtScreenPointOf(label.Get(), worldPos);
    }));
    AddTo(tracking, this);
    AddTo(Engine::Rx::DelayTime(this, TrackSeconds).Subscribe([finish, tracking](const Unit&) {
              // Tracking stops before the label goes back to its pool; otherwise a label rented
              // again could still be pulled to this old point.
              tracking->Dispose();
              finish();
          }),
          this);
}

void GetScoreUIManager::ReadFields(Engine::TemplateFieldReader& r) {
    r.Template("BonusTemplate", BonusTemplate);
    r.Template("CoinTemplate", CoinTemplate);
    r.OptionalRef("scoreUIRoot", scoreUIRoot);
}

// ---- coin-loss label ----

void PenaltyUI::Initialize() {
    // The parent is settled when the pool is built, so a later change of parent does not affect
    // it.
    floatingPenaltyUIPool = std::make_unique<FloatingUIPool>(penaltyUiTemplate, parent ? parent : transform());
}

void PenaltyUI::ShowPenalty(Engine::Transform* target) { ShowPenalty(target, Rules().PenaltyCoin()); }

void PenaltyUI::ShowPenalty(Engine::Transform* target, int penaltyCoin) {
    if (!floatingPenaltyUIPool) Initialize();
    FloatingUI* ui = floatingPenaltyUIPool->Rent();
    if (!ui) return;
    // The loss is passed as a positive amount and shown negated: 50 reads "-50".
    ui->SetValue(std::to_string(-penaltyCoin));
    ui->PlayAnim(FadeOutState);
    // Placed once and not tracked afterwards. Without a target the label still shows, just without
    // being moved.
    if (target) PlaceAtScreenPointOf(ui, target->position());
    Engine::Handle<FloatingUI> label(ui);
    AddTo(Engine::Rx::DelayTime(this, LifeSeconds).Subscribe([this, label](const Unit&) {
              floatingPenaltyUIPool->Return(label.Get());
          }),
          this);
}

void PenaltyUI::ReadFields(Engine::TemplateFieldReader& r) {
    r.Template("penaltyUiTemplate", penaltyUiTemplate);
    r.OptionalRef("parent", parent);
}

// ---- delivery-timer badge ----

Engine::UI::RectTransform* PenaltyTimerUI::PenaltyTimerRtf() {
    if (!penaltyUiRtf && penaltyTimer) penaltyUiRtf = Engine::UI::EnsureRect(penaltyTimer);
    return penaltyUiRtf;
}

void PenaltyTimerUI::ResetView() {
    // A pulse can be killed in mid-swing, so scale and colour are put back explicitly.
    if (penaltyTimer) penaltyTimer->transform()->SetLocalScale(Engine::Vector3(1.0f));
    if (penaltyTimeText) {
        penaltyTimeText->SetColor(normalColor);
        penaltyTimeText->SetText(std::to_string(static_cast<int>(Rules().PenaltyLimitTime())));
    }
}

void PenaltyTimerUI::EndDisplay() {
    // The signal must come before the disposal: the listener that kills the pulse is itself in the
    // disposable, and dropping it first would leave the pulse looping. Both pointers are null
    // before the first Show(), so this may be called at any time.
    if (onHide) onHide->OnNext(Unit{});
    if (penaltyTimerDisposable) penaltyTimerDisposable->Dispose();
    penaltyTimerDisposable.reset();
}

void PenaltyTimerUI::Show() {
    if (!penaltyTimer) return;
    // Ends a display that is still running, so repeated calls do not stack pulses. It precedes
    // ResetView() so that the old pulse cannot change the scale afterwards.
    EndDisplay();
    penaltyTimer->SetActive(true);
    ResetView();
    // A new one for each display, because a disposed composite disposes whatever is added to it.
    penaltyTimerDisposable = std::make_shared<Engine::Rx::CompositeDisposable>();
    AddTo(penaltyTimerDisposable, this);

    Engine::Handle<Engine::UI::Text> text(penaltyTimeText);
    penaltyTimerDisposable->Add(GameSceneCommonInfo::Instance()->RemainTime().Subscribe([text](const float& t) {
        // Rounds up, so 0.3 seconds left still reads 1, and clamps negative times to 0.
        int seconds = std::max(0, static_cast<int>(std::ceil(t)));
        if (auto* label = text.Get()) label->SetText(std::to_string(seconds % 60));
    }));

    // Swings between scale 1 and 1.25, half a second each way, without end. It is built paused and
    // waits for the warning threshold.
    auto pulse = Engine::Tweens::Scale(penaltyTimer->transform(), Engine::Vector3(1.25f, 1.25f, 1.0f), 0.5f);
    pulse->SetLoops(-1, Engine::LoopType::Yoyo);
    pulse->Pause();
    pulse_ = pulse;
    // The callbacks hold the tween weakly; pulse_ is the member that owns it.
    std::weak_ptr<Engine::Tween> weakPulse = pulse;
    // First() lets the warning start once per display. With WarningSeconds at 5, the times 7, 5.5,
    // 4.9 start it at 4.9.
    penaltyTimerDisposable->Add(GameSceneCommonInfo::Instance()
                                    ->RemainTime()
                                    .AsObservable()
                                    .First([](const float& t) { return t <= WarningSeconds; })
                                    .Subscribe([this, weakPulse](const float&) {
                                        if (auto p = weakPulse.lock()) p->Play();
                                        if (penaltyTimeText) penaltyTimeText->SetColor(warningColor);
                                    }));
    onHide = std::make_shared<Engine::Rx::EventStream<Unit>>();
    penaltyTimerDisposable->Add(onHide->Subscribe([weakPulse](const Unit&) {
        if (auto p = weakPulse.lock()) p->Kill();
    }));
}

void PenaltyTimerUI::Hide() {
    if (penaltyTimer) penaltyTimer->SetActive(false);
    EndDisplay();
}

// Stops countdown and pulse but leaves the badge as visible as it was. The text stays at the full
// limit until the next Show() subscribes again.
void PenaltyTimerUI::ResetTimer() {
    EndDisplay();
    ResetView();
}

bool PenaltyTimerUI::IsShown() const { return penaltyTimer && penaltyTimer->activeInHierarchy(); }

bool PenaltyTimerUI::IsPulsing() const { return pulse_ && pulse_->IsPlaying(); }

// The pulse has no end of its own, so it is killed here even if Hide() was never called.
void PenaltyTimerUI::OnDestroy() {
    if (pulse_) pulse_->Kill();
}

void PenaltyTimerUI::ReadFields(Engine::TemplateFieldReader& r) {
    r.Ref("penaltyTimer", penaltyTimer);
    r.Ref("penaltyTimeText", penaltyTimeText);
    r.Optional("normalColor", normalColor);
    r.Optional("warningColor", warningColor);
}

void FollowingTaxiPenaltyTimerUI::Initialize(Engine::Transform* playerTransform) {
    // The first call wins; a later one neither changes the player nor adds a second subscription.
    if (initialized_) return;
    initialized_ = true;
    if (timerUi && timerUi->penaltyTimer) timerUi->penaltyTimer->SetActive(false);
    player_ = playerTransform ? playerTransform->gameObject() : nullptr;
    // Late update runs after the frame's regular updates, so the badge follows positions that are
    // already moved.
    AddTo(Engine::Rx::EveryLateUpdate().Subscribe([this](const int64_t&) {
              if (!player_.Get() || !timerUi) return;
              // The badge is placed while it shows; Show() places it at once.
              auto* rect = timerUi->PenaltyTimerRtf();
              if (rect && timerUi->penaltyTimer->activeSelf()) Place();
          }),
          this);
}

void FollowingTaxiPenaltyTimerUI::Place() {
    Engine::GameObject* p = player_.Get();
    if (!p || !timerUi) return;
    Engine::Camera* camera = Engine::Camera::main();
    if (!camera) return;
    // One projection is taken and reused for all seven points below; the local lambda hides the
    // file-level helper for that purpose.
    const Engine::Camera::ScreenProjection view = camera->CurrentScreenProjection();
    auto ScreenPointOf = [&view](const Engine::Vector3& world, Engine::Vector2& out) {
        Engine::Vector3 q = view.WorldToScreenPoint(world);
        out = {q.x, q.y};
        return true;
    };
    const Engine::Vector3 taxi = p->transform()->position();
    Engine::Vector2 screen, centre;
    if (!ScreenPointOf(taxi + Engine::Vector3(0.0f, 0.0f, -BehindOffset), screen) || !ScreenPointOf(taxi, centre)) return;
    auto* rect = timerUi->PenaltyTimerRtf();
    if (!rect) return;
    // Kept beside the taxi: at least the taxi's screen radius plus the (pulsing) badge's
    // away from it, in the direction of the point behind it.
    float taxiRadius = 0.0f;
    const Engine::Vector3 around[] = {{TaxiRadius, 0, 0}, {-TaxiRadius, 0, 0}, {0, 0, TaxiRadius}, {0, 0, -TaxiRadius}, {0, TaxiRadius, 0}};
    for (const auto& d : around) {
        Engine::Vector2 q;
        // The farthest projected offset serves as the radius, so it adapts to the camera's angle
        // and distance.
        if (ScreenPointOf(taxi + d, q)) taxiRadius = std::max(taxiRadius, glm::length(q - centre));
    }
    const Engine::Rect badge = rect->ScreenRect();
    const float scale = std::max(rect->transform()->localScale().x, 1e-3f);
    // Dividing by the current scale takes the pulse out, and PulseScale puts in its largest size,
    // so the gap stays steady while the badge pulses. A badge of 110 at scale 1.1 gives 100, then
    // 125, then half of it, 62.5; with a taxi radius of 80 the gap is 142.5.
    const float gap = taxiRadius + 0.5f * std::max(badge.width, badge.height) / scale * PulseScale;
    Engine::Vector2 away = screen - centre;
    float length = glm::length(away);
    // When both points coincide on the screen there is no direction to follow, so a fixed diagonal
    // of length one is used instead of dividing by nearly zero.
    if (length < 1e-3f) away = {0.7071f, -0.7071f}, length = 1.0f;
    // Only pushes outward. With centre (500, 300), away (0, -50) and gap 142.5, the badge goes to
    // (500, 157.5).
    if (length < gap) screen = centre + away / length * gap;
    // and inside the safe area, where the taxi drives near the screen's edge
    const Engine::Rect safe = Engine::Screen::safeArea();
    const float half = 0.5f * std::max(badge.width, badge.height) / scale * PulseScale;
    // std::clamp needs its lower bound not above the upper one, which the size test ensures.
    // Clamping comes last, so staying inside the safe area wins over the gap to the taxi.
    if (2.0f * half < safe.width) screen.x = std::clamp(screen.x, safe.x + half, safe.x + safe.width - half);
    if (2.0f * half < safe.height) screen.y = std::clamp(screen.y, safe.y + half, safe.y + safe.height - half);
    rect->SetScreenPosition(screen);
}

void FollowingTaxiPenaltyTimerUI::Show() {
    if (!timerUi) return;
    timerUi->Show();
    Place();
}
void FollowingTaxiPenaltyTimerUI::Hide() {
    if (timerUi) timerUi->Hide();
}
void FollowingTaxiPenaltyTimerUI::ResetTimer() {
    if (timerUi) timerUi->ResetTimer();
}

void FollowingTaxiPenaltyTimerUI::ReadFields(Engine::TemplateFieldReader& r) { r.Ref("timerUi", timerUi); }

}  // namespace Mirth::Game
