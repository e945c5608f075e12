// What the advertisement wrapper asks of an ad-mediation service: start-up, rewarded videos,
// interstitials and a banner, with the events each reports. LocalAdMediation is the service of
// this platform; a phone build puts its network's SDK behind the same interface.
#pragma once
#include <functional>
#include <string>

namespace Mirth {

struct AdError {
    int code = 0;
    std::string description;
};

struct AdReward {
    std::string name;
    int amount = 0;
};

enum class BannerSize { Banner };  // the standard 320 x 50 strip
enum class BannerPosition { Top, Bottom };

// Every handler may be empty. Events arrive on the main thread unless a service says otherwise.
struct RewardedVideoEvents {
    std::function<void()> opened;
    std::function<void()> closed;
    std::function<void(bool available)> availabilityChanged;
    std::function<void()> started;
    std::function<void()> ended;
    std::function<void(const AdReward&)> rewarded;
    std::function<void(const AdError&)> showFailed;
    std::function<void(const AdReward&)> clicked;
};

struct InterstitialEvents {
    std::function<void()> ready;
    std::function<void(const AdError&)> loadFailed;
    std::function<void()> showSucceeded;
    std::function<void(const AdError&)> showFailed;
    std::function<void()> clicked;
    std::function<void()> opened;
    std::function<void()> closed;
};

struct BannerEvents {
    std::function<void()> loaded;
    std::function<void(const AdError&)> loadFailed;
    std::function<void()> clicked;
    std::function<void()> screenPresented;
    std::function<void()> screenDismissed;
    std::function<void()> leftApplication;
};

class IAdMediationService {
public:
    virtual ~IAdMediationService() = default;

    // Events are delivered on the thread that drives the application (true), or on the service's own.
    virtual void SetClientSideCallbacks(bool enabled) = 0;
    // Starts the service with the app key; nothing loads before it.
    virtual void Init(const std::string& appKey) = 0;
    virtual void ShouldTrackNetworkState(bool track) = 0;
    // Checks the set-up and reports what is wrong (in the log).
    virtual void ValidateIntegration() = 0;

    virtual void SetRewardedVideoEvents(RewardedVideoEvents events) = 0;
    virtual void SetInterstitialEvents(InterstitialEvents events) = 0;
    virtual void SetBannerEvents(BannerEvents events) = 0;

    virtual bool IsRewardedVideoAvailable() const = 0;
    virtual void ShowRewardedVideo() = 0;

    virtual void LoadInterstitial() = 0;
    virtual bool IsInterstitialReady() const = 0;
    virtual void ShowInterstitial() = 0;

    virtual void LoadBanner(BannerSize size, BannerPosition position) = 0;
    virtual void DisplayBanner() = 0;
    virtual void HideBanner() = 0;
    virtual void DestroyBanner() = 0;
};

}  // namespace Mirth
