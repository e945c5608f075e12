// The ad-mediation service of this platform. There is no ad network here, so the advertisements
// are our own full-screen panels drawn over the game on a canvas that survives scene loads: an
// interstitial (a title, a count-down, a close button; it counts as shown once it opens) and a
// rewarded video (the reward comes only when the count-down runs out; closing it earlier gives
// none). The banner is a strip at the bottom of the safe area. The mode decides what the network
// would do: normal (ads load after a short wait and play their full length), instant (ads are
// ready at once and play out within the call, for headless runs and tests), fail (ads load but
// every show fails) and none (nothing ever loads). Timing counts unscaled time, so ads play on
// while the game is paused. Events arrive on the main thread, inside the frame that caused them.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Common/Ads/AdMediationService.h"
#include "Engine/Core/Component.h"

namespace Engine {
class GameObject;
namespace UI {
class Text;
class RectTransform;
}  // namespace UI
}  // namespace Engine

namespace Mirth {

enum class AdsMode { Normal, Instant, Fail, None };
// "normal", "instant", "fail", "none"; nothing for any other text.
std::optional<AdsMode> ParseAdsMode(std::string_view text);
const char* AdsModeName(AdsMode mode);

struct LocalAdMediationSettings {
    AdsMode mode = AdsMode::Instant;
    // Unscaled seconds until a load completes (normal, fail, none).
    double loadSeconds = 1.0;
    // Length of each panel's count-down.
    double interstitialSeconds = 3.0;
    double rewardedSeconds = 5.0;
    AdReward reward{"Reward", 1};
    // Sort order of the overlay canvas: above every game canvas.
    int overlaySortOrder = 1000;
};

class LocalAdMediation final : public IAdMediationService {
public:
    static constexpr const char* OverlayName = "AdMediationOverlay";
    static constexpr const char* InterstitialPanelName = "InterstitialPanel";
    static constexpr const char* RewardedPanelName = "RewardedVideoPanel";
    static constexpr const char* BannerName = "Banner";
    // Error codes of the events.
    static constexpr int NotInitializedCode = 501;
    static constexpr int NoFillCode = 509;
    static constexpr int NothingLoadedCode = 510;
    static constexpr int ShowFailedCode = 520;

    explicit LocalAdMediation(LocalAdMediationSettings settings = {});
    ~LocalAdMediation() override;
    LocalAdMediation(const LocalAdMediation&) = delete;
    LocalAdMediation& operator=(const LocalAdMediation&) = delete;

    void SetClientSideCallbacks(bool enabled) override { clientSideCallbacks_ = enabled; }
    void Init(const std::string& appKey) override;
    void ShouldTrackNetworkState(bool track) override { trackNetworkState_ = track; }
    void ValidateIntegration() override;

    void SetRewardedVideoEvents(RewardedVideoEvents events) override { rewardedEvents_ = std::move(events); }
    void SetInterstitialEvents(InterstitialEvents events) override { interstitialEvents_ = std::move(events); }
    void SetBannerEvents(BannerEvents events) override { bannerEvents_ = std::move(events); }

    bool IsRewardedVideoAvailable() const override { return rewardedAvailable_ && !showing_; }
    void ShowRewardedVideo() override;
    void LoadInterstitial() override;
    bool IsInterstitialReady() const override { return interstitial_ == LoadState::Ready; }
    void ShowInterstitial() override;
    void LoadBanner(BannerSize size, BannerPosition position) override;
    void DisplayBanner() override;
    void HideBanner() override;
    void DestroyBanner() override;

    // Advances the pending loads and the panel on show; the overlay calls it every frame.
    void Tick(double unscaledSeconds);
    // The close button of the panel on show (what a tap on it does).
    void ClosePanel();
    // The panel's body (a tap on the advertisement).
    void ClickPanel();
    // A tap on the banner.
    void ClickBanner();

    const LocalAdMediationSettings& Settings() const { return settings_; }
    bool IsInitialized() const { return initialized_; }
    bool IsShowingPanel() const { return showing_.has_value(); }
    bool IsBannerVisible() const;
    // Whole seconds left on the panel's count-down (0 when none shows).
    int SecondsLeft() const;

private:
    enum class LoadState { Empty, Loading, Ready };
    enum class PanelKind { Interstitial, Rewarded };
    struct Showing {
        PanelKind kind;
        double remaining;
    };

    bool EnsureOverlay();
    void UpdatePanelViews();
    void FinishRewardedLoad();
    void FinishInterstitialLoad();
    void StartRewardedLoad();
    void EndShow(bool watchedToEnd);
    Engine::GameObject* Panel(PanelKind kind) const;

    LocalAdMediationSettings settings_;
    bool clientSideCallbacks_ = true;
    bool trackNetworkState_ = false;
    bool initialized_ = false;
    RewardedVideoEvents rewardedEvents_;
    InterstitialEvents interstitialEvents_;
    BannerEvents bannerEvents_;

    bool rewardedAvailable_ = false;
    std::optional<double> rewardedLoadLeft_;
    LoadState interstitial_ = LoadState::Empty;
    double interstitialLoadLeft_ = 0.0;
    LoadState banner_ = LoadState::Empty;
    double bannerLoadLeft_ = 0.0;
    bool bannerWanted_ = false;
    BannerPosition bannerPosition_ = BannerPosition::Bottom;
    std::optional<Showing> showing_;

    struct Overlay;
    std::unique_ptr<Overlay> overlay_;  // handles only: the objects belong to the runtime
};

// Drives a LocalAdMediation from the overlay object: ticks it every frame and keeps the banner
// inside the safe area.
class LocalAdMediationDriver : public Engine::Component {
public:
    const char* TypeName() const override { return "Mirth.LocalAdMediationDriver"; }
    void Update() override;
    LocalAdMediation* owner = nullptr;
};

}  // namespace Mirth
