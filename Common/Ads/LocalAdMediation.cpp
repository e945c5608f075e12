/*
 * Acts as an ad network inside the app: a load is a countdown, a show is a panel drawn with the
 * engine's UI, and outcomes go out through the event handlers. Load and show calls set the state;
 * Tick, called each frame by the driver on the overlay object, runs the countdowns and ends a show
 * when its time is up. UpdatePanelViews then makes the UI match that state. Instant mode skips the
 * countdowns and panels and fires the events within the call. Loads are refused until Init has
 * accepted an app key.
 */
#include "Common/Ads/LocalAdMediation.h"

#include <cctype>
#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Screen.h"
#include "Engine/Core/Time.h"
#include "Engine/Rx/Rx.h"
#include "Engine/UI/UI.h"

namespace Mirth {

using Engine::GameObject;
using Engine::Handle;
using Engine::Vector2;
namespace UI = Engine::UI;

// Matches the exact lower-case words that AdsModeName returns; other text gives nullopt, so the
// caller decides on the fallback.
std::optional<AdsMode> ParseAdsMode(std::string_view text) {
    if (text == "normal") return AdsMode::Normal;
    if (text == "instant") return AdsMode::Instant;
    if (text == "fail") return AdsMode::Fail;
    if (text == "none") return AdsMode::None;
    return std::nullopt;
}

const char* AdsModeName(AdsMode mode) {
    switch (mode) {
        case AdsMode::Normal: return "normal";
        case AdsMode::Instant: return "instant";
        case AdsMode::Fail: return "fail";
        case AdsMode::None: return "none";
    }
    return "normal";
}

namespace {

constexpr float kBannerHeight = 100.0f;

// The size is added to the span of the anchors. Anchors {0,0} to {1,1} with size 0 fill the
// parent; {0,0} to {1,0} with size {0,100} give a strip of full width and height 100; equal
// anchors make the size the actual box.
UI::RectTransform* AddRect(GameObject* go, Vector2 anchorMin, Vector2 anchorMax, Vector2 position = {0, 0},
                           Vector2 size = {0, 0}) {
    auto* rect = go->AddComponent<UI::RectTransform>();
    rect->SetAnchors(anchorMin, anchorMax);
    rect->SetAnchoredPosition(position);
    rect->SetSizeDelta(size);
    return rect;
}

UI::Text* AddLabel(GameObject* parent, const char* name, const std::string& text, int size, Vector2 anchor,
                   Vector2 position, Vector2 box) {
    GameObject* go = GameObject::Create(name, parent->transform());
    AddRect(go, anchor, anchor, position, box);
    auto* label = go->AddComponent<UI::Text>();
    label->SetText(text);
    label->SetFontSize(size);
    label->SetAlignment(UI::TextAnchor::MiddleCenter);
    label->SetColor(Engine::Color::White());
    // Labels let taps through, so a tap on the text reaches the button underneath.
    label->SetRaycastTarget(false);
    return label;
}

bool IsAppKey(const std::string& key) {
    if (key.size() != 8) return false;
    for (char c : key) {
        // The cast matters because isxdigit is undefined for the negative values a plain char can
        // hold.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// An unset handler is skipped. A handler may call back into the service, so callers bring the
// state up to date before firing an outcome.
template <class F, class... A>
void Fire(const F& handler, const A&... args) {
    if (handler) handler(args...);
}

}  // namespace

// Handles do not own the objects: the engine may destroy them first, so each use checks what Get()
// returns.
struct LocalAdMediation::Overlay {
    Handle<GameObject> root;
    Handle<LocalAdMediationDriver> driver;
    Handle<GameObject> interstitial, rewarded, banner;
    Handle<UI::Text> interstitialCount, rewardedCount;
    Handle<UI::RectTransform> bannerRect;
};

LocalAdMediation::LocalAdMediation(LocalAdMediationSettings settings) : settings_(std::move(settings)) {}

LocalAdMediation::~LocalAdMediation() {
    if (overlay_) {
        // The driver loses its owner before the root is destroyed, so a tap or an Update that
        // still reaches it does nothing.
        if (auto* d = overlay_->driver.Get()) d->owner = nullptr;
        if (auto* root = overlay_->root.Get()) Engine::Destroy(root);
    }
}

// Builds the overlay once, and again if its root has been destroyed. False means there is no
// engine runtime to draw in; the show methods then take the same path as Instant mode.
bool LocalAdMediation::EnsureOverlay() {
    if (overlay_ && overlay_->root.Alive()) return true;
    if (!Engine::Runtime::Current()) return false;
    if (!overlay_) overlay_ = std::make_unique<Overlay>();
    Overlay& o = *overlay_;
    GameObject* root = GameObject::Create(OverlayName);
    // Keeps the overlay, and with it the driver that runs the countdowns, across scene changes.
    root->DontDestroyOnLoad();
    root->AddComponent<UI::Canvas>()->SetSortOrder(settings_.overlaySortOrder);
    auto* driver = root->AddComponent<LocalAdMediationDriver>();
    driver->owner = this;
    o.root = root;
    o.driver = driver;
    Handle<LocalAdMediationDriver> driverHandle(driver);

    // A tap calls the service through the driver, which forgets it when the service goes.
    auto makeButton = [&](GameObject* go, std::function<void(LocalAdMediation&)> action) {
        auto* b = go->AddComponent<UI::Button>();
        // The subscription is tied to the button's lifetime, and it captures the driver's handle
        // rather than this service.
        Engine::Rx::AddTo(b->OnClickAsObservable().Subscribe([driverHandle, action](const Engine::Rx::Unit&) {
                              LocalAdMediationDriver* d = driverHandle.Get();
                              LocalAdMediation* owner = d ? d->owner : nullptr;
                              if (owner) action(*owner);
                          }),
                          b);
        return b;
    };
    auto makePanel = [&](const char* name, const std::string& title, const std::string& note, Engine::Color color,
                         Handle<UI::Text>& countOut) {
        GameObject* panel = GameObject::Create(name, root->transform());
        AddRect(panel, {0, 0}, {1, 1});
        panel->AddComponent<UI::Image>()->SetColor(Engine::Color{0.05f, 0.05f, 0.08f, 0.96f});
        // The advertisement itself: a tap on it is a click on the ad.
        GameObject* body = GameObject::Create("Body", panel->transform());
        AddRect(body, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 700});
        body->AddComponent<UI::Image>()->SetColor(color);
        makeButton(body, [](LocalAdMediation& m) { m.ClickPanel(); });
        AddLabel(body, "Title", title, 56, {0.5f, 0.5f}, {0, 200}, {560, 100});
        AddLabel(body, "Note", note, 28, {0.5f, 0.5f}, {0, 110}, {560, 60});
        countOut = AddLabel(body, "CountDown", "", 96, {0.5f, 0.5f}, {0, -80}, {560, 160});
        GameObject* close = GameObject::Create("CloseButton", panel->transform());
        AddRect(close, {1, 1}, {1, 1}, {-80, -120}, {110, 110});
        close->AddComponent<UI::Image>()->SetColor(Engine::Color{0.85f, 0.85f, 0.85f, 1.0f});
        makeButton(close, [](LocalAdMediation& m) { m.ClosePanel(); });
        UI::Text* x = AddLabel(close, "Label", "×", 64, {0.5f, 0.5f}, {0, 0}, {110, 110});
        x->SetColor(Engine::Color::Black());
        // Panels and banner start hidden; UpdatePanelViews at the end of the build shows whichever
        // the current state calls for.
        panel->SetActive(false);
        return panel;
    };
    GameObject* banner = GameObject::Create(BannerName, root->transform());
    o.bannerRect = AddRect(banner, {0, 0}, {1, 0}, {0, 0}, {0, kBannerHeight});
    o.bannerRect.Get()->SetPivot({0.5f, 0.0f});
    banner->AddComponent<UI::Image>()->SetColor(Engine::Color{0.2f, 0.2f, 0.2f, 0.95f});
    makeButton(banner, [](LocalAdMediation& m) { m.ClickBanner(); });
    AddLabel(banner, "Label", "広告", 36, {0.5f, 0.5f}, {0, 0}, {600, kBannerHeight});
    banner->SetActive(false);
    o.banner = banner;
    // The panels come after the banner, so they cover it.
    o.interstitial = makePanel(InterstitialPanelName, "広告", "(この端末の広告サービス)", Engine::Color{0.16f, 0.42f, 0.78f, 1.0f},
                               o.interstitialCount);
    o.rewarded = makePanel(RewardedPanelName, "動画広告", "最後まで見ると特典がもらえます", Engine::Color{0.78f, 0.45f, 0.12f, 1.0f},
                           o.rewardedCount);


    UpdatePanelViews();
    return true;
}

Engine::GameObject* LocalAdMediation::Panel(PanelKind kind) const {
    if (!overlay_) return nullptr;
    return kind == PanelKind::Interstitial ? overlay_->interstitial.Get() : overlay_->rewarded.Get();
}

void LocalAdMediation::UpdatePanelViews() {
    if (!overlay_) return;
    Overlay& o = *overlay_;
    bool interstitial = showing_ && showing_->kind == PanelKind::Interstitial;
    bool rewarded = showing_ && showing_->kind == PanelKind::Rewarded;
    if (auto* p = o.interstitial.Get()) p->SetActive(interstitial);
    if (auto* p = o.rewarded.Get()) p->SetActive(rewarded);
    if (auto* t = o.interstitialCount.Get()) t->SetText(interstitial ? std::to_string(SecondsLeft()) : "");
    if (auto* t = o.rewardedCount.Get()) t->SetText(rewarded ? "あと " + std::to_string(SecondsLeft()) + " 秒" : "");
    // The banner needs both a finished load and a display request, so DisplayBanner and LoadBanner
    // may come in either order.
    if (auto* b = o.banner.Get()) b->SetActive(banner_ == LoadState::Ready && bannerWanted_);
    if (auto* rect = o.bannerRect.Get()) {
        // The strip spans the safe area's width at its bottom (or top) edge.
        Engine::Rect safe = Engine::Screen::safeArea();
        // Anchors are fractions of the screen. On 1000 x 2000 with a safe area at (50, 100) sized
        // 900 x 1800, x runs from 0.05 to 0.95 and y is 0.05 at the bottom or 0.95 at the top. The
        // minimum of 1 avoids dividing by zero.
        float w = static_cast<float>(std::max(1, Engine::Screen::width()));
        float h = static_cast<float>(std::max(1, Engine::Screen::height()));
        float y = bannerPosition_ == BannerPosition::Bottom ? safe.y / h : (safe.y + safe.height) / h;
        rect->SetAnchors({safe.x / w, y}, {(safe.x + safe.width) / w, y});
        // The pivot sits on the anchored edge, so the strip grows inward: upward from the bottom,
        // downward from the top.
        rect->SetPivot({0.5f, bannerPosition_ == BannerPosition::Bottom ? 0.0f : 1.0f});
    }
}

int LocalAdMediation::SecondsLeft() const {
    if (!showing_) return 0;
    // Rounds up, so 4.2 s left shows 5 and the count reaches 0 only at the end. The small
    // subtraction keeps rounding noise such as 3.0000000001 from showing as 4.
    return static_cast<int>(std::ceil(std::max(0.0, showing_->remaining) - 1e-9));
}

bool LocalAdMediation::IsBannerVisible() const {
    return overlay_ && overlay_->banner.Get() && overlay_->banner.Get()->activeSelf();
}

void LocalAdMediation::Init(const std::string& appKey) {
    if (initialized_) return;
    // A refused key leaves initialized_ false, so a later Init with a usable key still works;
    // after a success, further calls are ignored.
    if (!IsAppKey(appKey)) {
        Engine::Log::Error("LocalAdMediation: the app key is not 8 hexadecimal characters; no advertisement will load");
        return;
    }
    initialized_ = true;
    EnsureOverlay();
    // Rewarded videos load by themselves, here and after each panel show, while interstitials and
    // banners wait for a load call.
    StartRewardedLoad();
}

void LocalAdMediation::ValidateIntegration() {
    Engine::Log::Info(std::string("LocalAdMediation: ") + (initialized_ ? "started" : "not started") + ", mode " +
                      AdsModeName(settings_.mode) + ", client-side callbacks " + (clientSideCallbacks_ ? "on" : "off") +
                      ", network-state tracking " + (trackNetworkState_ ? "on" : "off"));
}

void LocalAdMediation::StartRewardedLoad() {
    if (settings_.mode == AdsMode::Instant) {
        FinishRewardedLoad();
    } else {
        // A set value means a load is running; Tick counts it down and FinishRewardedLoad clears
        // it.
        rewardedLoadLeft_ = settings_.loadSeconds;
    }
}

void LocalAdMediation::FinishRewardedLoad() {
    rewardedLoadLeft_.reset();
    // Fail mode still loads: its error comes only when the advertisement is shown.
    bool available = settings_.mode != AdsMode::None;
    bool changed = available != rewardedAvailable_;
    rewardedAvailable_ = available;
    // A network without fill says so once.
    if (changed || !available) Fire(rewardedEvents_.availabilityChanged, available);
}

void LocalAdMediation::LoadInterstitial() {
    if (!initialized_) {
        Fire(interstitialEvents_.loadFailed, AdError{NotInitializedCode, "the service is not started"});
        return;
    }
    // A call while one is loading or ready is ignored without an event, so there is at most one
    // interstitial in hand.
    if (interstitial_ != LoadState::Empty) return;
    if (settings_.mode == AdsMode::Instant) {
        FinishInterstitialLoad();
        return;
    }
    // The countdown needs the overlay's driver to tick it, which is why the Instant path above can
    // do without.
    EnsureOverlay();
    interstitial_ = LoadState::Loading;
    interstitialLoadLeft_ = settings_.loadSeconds;
}

void LocalAdMediation::FinishInterstitialLoad() {
    if (settings_.mode == AdsMode::None) {
        // Empty again before the event fires, so the handler may call LoadInterstitial at once.
        interstitial_ = LoadState::Empty;
        Fire(interstitialEvents_.loadFailed, AdError{NoFillCode, "no advertisement to show (--ads none)"});
        return;
    }
    interstitial_ = LoadState::Ready;
    Fire(interstitialEvents_.ready);
}

void LocalAdMediation::ShowInterstitial() {
    // A panel already on screen, of either kind, refuses the show too, and the loaded interstitial
    // is kept for later.
    if (interstitial_ != LoadState::Ready || showing_) {
        Fire(interstitialEvents_.showFailed, AdError{NothingLoadedCode, "no interstitial is loaded"});
        return;
    }
    // The interstitial is used up even if the show then fails; another needs a new
    // LoadInterstitial.
    interstitial_ = LoadState::Empty;
    if (settings_.mode == AdsMode::Fail) {
        Fire(interstitialEvents_.showFailed, AdError{ShowFailedCode, "the advertisement could not be played (--ads fail)"});
        return;
    }
    // With no panel to wait for, the whole sequence is fired here in the order a panel show gives
    // it, and showing_ stays unset.
    if (settings_.mode == AdsMode::Instant || !EnsureOverlay()) {
        Fire(interstitialEvents_.opened);
        Fire(interstitialEvents_.showSucceeded);
        Fire(interstitialEvents_.closed);
        return;
    }
    showing_ = Showing{PanelKind::Interstitial, settings_.interstitialSeconds};
    UpdatePanelViews();
    Fire(interstitialEvents_.opened);
    // closed follows later from EndShow, when the time runs out or the user closes the panel.
    Fire(interstitialEvents_.showSucceeded);
}

void LocalAdMediation::ShowRewardedVideo() {
    if (!IsRewardedVideoAvailable()) {
        Fire(rewardedEvents_.showFailed, AdError{NothingLoadedCode, "no rewarded video is available"});
        return;
    }
    // Availability is left as it is, so the next attempt gets past the check above and fails in
    // the same way.
    if (settings_.mode == AdsMode::Fail) {
        Fire(rewardedEvents_.showFailed, AdError{ShowFailedCode, "the advertisement could not be played (--ads fail)"});
        return;
    }
    if (settings_.mode == AdsMode::Instant || !EnsureOverlay()) {
        Fire(rewardedEvents_.opened);
        Fire(rewardedEvents_.started);
        // The reward has to come before closed, since a listener may judge completion when the
        // video closes. This path also leaves the video available for the next show.
        Fire(rewardedEvents_.rewarded, settings_.reward);
        Fire(rewardedEvents_.ended);
        Fire(rewardedEvents_.closed);
        return;
    }
    // Stays false for the whole show; the next load starts only in EndShow.
    rewardedAvailable_ = false;
    showing_ = Showing{PanelKind::Rewarded, settings_.rewardedSeconds};
    UpdatePanelViews();
    Fire(rewardedEvents_.availabilityChanged, false);
    Fire(rewardedEvents_.opened);
    Fire(rewardedEvents_.started);
}

void LocalAdMediation::ClosePanel() {
    // Closing early costs nothing for an interstitial, but a rewarded video then gives no reward.
    if (showing_) EndShow(false);
}

void LocalAdMediation::ClickPanel() {
    if (!showing_) return;
    if (showing_->kind == PanelKind::Interstitial) {
        Fire(interstitialEvents_.clicked);
    } else {
        Fire(rewardedEvents_.clicked, settings_.reward);
    }
}

void LocalAdMediation::ClickBanner() {
    if (banner_ != LoadState::Ready || !bannerWanted_) return;
    Fire(bannerEvents_.clicked);
    // The advertiser's page would open over the app and close again.
    Fire(bannerEvents_.screenPresented);
    Fire(bannerEvents_.screenDismissed);
}

// Requires a running show. The kind is copied and showing_ cleared before any event, so a handler
// already sees the panel gone and may start another show.
void LocalAdMediation::EndShow(bool watchedToEnd) {
    PanelKind kind = showing_->kind;
    showing_.reset();
    UpdatePanelViews();
    if (kind == PanelKind::Interstitial) {
        Fire(interstitialEvents_.closed);
        return;
    }
    if (watchedToEnd) {
        Fire(rewardedEvents_.rewarded, settings_.reward);
        Fire(rewardedEvents_.ended);
    }
    // The next load is under way before closed fires; outside Instant mode the video becomes
    // available only after loadSeconds of ticks.
    StartRewardedLoad();
    Fire(rewardedEvents_.closed);
}

// The size is ignored: the strip has a fixed height. Unlike LoadInterstitial, a repeated call
// starts the load over, and a banner that was ready is hidden until the countdown ends.
void LocalAdMediation::LoadBanner(BannerSize, BannerPosition position) {
    bannerPosition_ = position;
    if (!initialized_) {
        Fire(bannerEvents_.loadFailed, AdError{NotInitializedCode, "the service is not started"});
        return;
    }
    if (settings_.mode == AdsMode::Instant) {
        banner_ = LoadState::Ready;
        EnsureOverlay();
        UpdatePanelViews();
        Fire(bannerEvents_.loaded);
        return;
    }
    EnsureOverlay();
    banner_ = LoadState::Loading;
    bannerLoadLeft_ = settings_.loadSeconds;
}

void LocalAdMediation::DisplayBanner() {
    bannerWanted_ = true;
    UpdatePanelViews();
}

void LocalAdMediation::HideBanner() {
    bannerWanted_ = false;
    UpdatePanelViews();
}

void LocalAdMediation::DestroyBanner() {
    // This also cancels a running load, because Tick counts only while the state is Loading; no
    // event is fired.
    banner_ = LoadState::Empty;
    bannerWanted_ = false;
    UpdatePanelViews();
}

// Advances whatever loads are running and then the show, so loads go on behind an open panel.
// Handlers fired here may change the state that the later steps look at.
void LocalAdMediation::Tick(double seconds) {
    if (rewardedLoadLeft_) {
        *rewardedLoadLeft_ -= seconds;
        if (*rewardedLoadLeft_ <= 0.0) FinishRewardedLoad();
    }
    if (interstitial_ == LoadState::Loading) {
        interstitialLoadLeft_ -= seconds;
        if (interstitialLoadLeft_ <= 0.0) FinishInterstitialLoad();
    }
    if (banner_ == LoadState::Loading) {
        bannerLoadLeft_ -= seconds;
        if (bannerLoadLeft_ <= 0.0) {
            // Without fill, the failure arrives after the same wait as a successful load.
            if (settings_.mode == AdsMode::None) {
                banner_ = LoadState::Empty;
                Fire(bannerEvents_.loadFailed, AdError{NoFillCode, "no advertisement to show (--ads none)"});
            } else {
                banner_ = LoadState::Ready;
                Fire(bannerEvents_.loaded);
            }
        }
    }
    if (showing_) {
        showing_->remaining -= seconds;
        // The same tolerance as in SecondsLeft, so the show ends when the count reads 0.
        if (showing_->remaining <= 1e-9) {
            EndShow(true);
            return;
        }
    }
    // Refreshes the count, shows a banner that became ready above and follows changes of the safe
    // area or screen size.
    UpdatePanelViews();
}

void LocalAdMediationDriver::Update() {
    // Unscaled time keeps advertisements running while the game's time scale is 0.
    if (owner) owner->Tick(Engine::Time::unscaledDeltaTime());
}

}  // namespace Mirth
