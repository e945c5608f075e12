// The advertising wrapper: starts the ad-mediation service, shows rewarded videos and
// interstitials and loads the banner, keeping one pending outcome of each kind. Every service
// event appends its line to DebutText; the outcome callbacks run on the main thread (an event
// that arrives on another thread is moved there through the engine's job queue). A rewarded video
// counts as completed only when the reward arrived before the video closed.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "Common/Ads/AdMediationService.h"
#include "Common/Ads/MainThreadQueue.h"
#include "Framework/Core/SingletonClass.h"

namespace Mirth {

class AdNetworkManager : public QK::SingletonClass<AdNetworkManager> {
public:
    static const char* TypeFullName() { return "Mirth.AdNetworkManager"; }
    // Seconds (unscaled) after a failed interstitial load until the next try.
    static constexpr double InterstitialRetrySeconds = 2.0;

    AdNetworkManager();

    // Starts the service (the test key in debug mode) and loads the first interstitial; once.
    void Initialize();
    bool IsInitialized() const { return initialized_; }

    bool IsRewardVideoValid() const;
    bool IsInterstitialValid() const;
    void ShowRewardVideo(std::function<void()> onCompleted, std::function<void()> error);
    void ShowInterstitial(std::function<void()> onCompleted, std::function<void()> error);
    // The callbacks are not stored; the banner's outcome shows in the flags and DebutText.
    void LoadBanner(std::function<void()> onCompleted = {}, std::function<void()> error = {});
    void ShowBanner();
    void HideBanner();
    void DeleteBanner();
    void InitDebugLog() { DebutText.clear(); }

    // The service the wrapper talks to (AdServices::AdMediation() unless set before Initialize).
    void SetService(std::shared_ptr<IAdMediationService> service) { service_ = std::move(service); }
    IAdMediationService* Service() const { return service_.get(); }

    // Settings: the service's app keys (from AdsConfig).
    std::string AppKey;
    std::string TestAppKey;

    std::function<void()> onCompletedRewardEvent, onErrorRewardEvent;
    bool isCompletedReward = false;
    std::function<void()> onCompletedInterstitialEvent, onErrorInterstitialEvent;
    bool isCompletedInterstitial = false;
    std::function<void()> onCompletedLoadBannerEvent, onErrorLoadBannerEvent;
    bool isCompletedLoadBanner = false;
    std::string DebutText;

private:
    void Log(const std::string& line) { DebutText += line + "\n"; }
    // Wraps a handler so it runs on the main thread.
    template <class... A>
    std::function<void(A...)> OnMain(std::function<void(AdNetworkManager&, A...)> handler);
    RewardedVideoEvents RewardedHandlers();
    InterstitialEvents InterstitialHandlers();
    BannerEvents BannerHandlers();
    void LoadInterstitialLater();
    static void Invoke(std::function<void()> callback) {  // a copy: the callback may replace the stored one
        if (callback) callback();
    }

    std::shared_ptr<IAdMediationService> service_;
    MainThreadQueue mainThread_;
    // Jobs and timers of this object check it is still the one they were made for.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool initialized_ = false;
};

}  // namespace Mirth
