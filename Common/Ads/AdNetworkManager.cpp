/*
 * Puts one callback-based interface over the ad-mediation service for rewarded videos,
 * interstitials and a banner. Initialize must run first: it picks the service, starts it and
 * installs the handlers. A Show call stores the caller's callbacks and clears a completion flag,
 * the service's events set that flag, and the close event reads it to choose between the completed
 * and the error callback. Events pass through OnMain, so this shared state is touched on the main
 * thread while an engine runs.
 */
#include "Common/Ads/AdNetworkManager.h"

#include "Common/Ads/AdServices.h"
#include "Common/Ads/AdsConfig.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Rx/Rx.h"
#include "Framework/Core/BasicConfig.h"
#include "Framework/Core/CompositeFormat.h"
#include "Framework/Core/QKDebug.h"

namespace Mirth {

AdNetworkManager::AdNetworkManager() {
    const AdsConfig& config = AdsConfig::Instance();
    AppKey = config.appKey;
    TestAppKey = config.testAppKey;
}

// Wraps a handler so that the service can call it from its own thread. The wrapper holds a weak
// reference to alive_ and not to the manager itself, so events that arrive after the manager is
// gone are dropped.
template <class... A>
std::function<void(A...)> AdNetworkManager::OnMain(std::function<void(AdNetworkManager&, A...)> handler) {
    std::weak_ptr<int> alive = alive_;
    AdNetworkManager* self = this;
    MainThreadQueue queue = mainThread_;
    return [alive, self, queue, handler](A... args) {
        // The arguments are copied into run because a posted call happens after the service's
        // event has returned and its references may have ended.
        auto run = [alive, self, handler, args...] {
            // The check is made when the handler runs, not when it is posted, since the manager
            // can be destroyed while the call waits in the queue.
            if (alive.lock()) handler(*self, args...);
        };
        // Without an engine there is no other thread to come from and nowhere to go.
        if (!queue.IsAlive() || queue.IsMainThread()) {
            run();
        } else {
            queue.Post(run);
        }
    };
}

void AdNetworkManager::Initialize() {
    // Repeated calls do nothing, so the service is started and its handlers are installed once.
    if (initialized_) return;
    initialized_ = true;
    // A service that is already set is kept; the shared one is only the fallback.
    if (!service_) service_ = AdServices::AdMediation();
    // The queue must be taken before the handlers are built, because OnMain copies it into each of
    // them.
    mainThread_ = MainThreadQueue::ForCurrentRuntime();
    service_->SetClientSideCallbacks(true);
    service_->Init(QK::BasicConfig::Instance().IsDebugMode() ? TestAppKey : AppKey);
    service_->ShouldTrackNetworkState(true);
    service_->ValidateIntegration();
    service_->SetRewardedVideoEvents(RewardedHandlers());
    service_->SetInterstitialEvents(InterstitialHandlers());
    // The first load follows the interstitial handlers, so its ready or failed event has somewhere
    // to go.
    service_->LoadInterstitial();
    service_->SetBannerEvents(BannerHandlers());
}

RewardedVideoEvents AdNetworkManager::RewardedHandlers() {
    using M = AdNetworkManager;
    RewardedVideoEvents e;
    e.opened = OnMain<>(std::function<void(M&)>([](M& m) { m.Log("RewardedVideoAdOpenedEvent"); }));
    e.closed = OnMain<>(std::function<void(M&)>([](M& m) {
        m.Log("RewardedVideoAdClosedEvent");
        // The outcome is decided at the close, not at the reward. The reward event must therefore
        // be handled first for the completed callback to run; a video closed early takes the error
        // path.
        if (m.isCompletedReward) {
            Invoke(m.onCompletedRewardEvent);
        } else {
            Invoke(m.onErrorRewardEvent);
        }
    }));
    e.availabilityChanged = OnMain<bool>(std::function<void(M&, bool)>([](M& m, bool available) {
        m.Log(std::string("RewardedVideoAvailabilityChangedEvent value = ") + (available ? "True" : "False"));
    }));
    e.started = OnMain<>(std::function<void(M&)>([](M& m) { m.Log("RewardedVideoAdStartedEvent"); }));
    e.ended = OnMain<>(std::function<void(M&)>([](M& m) { m.Log("RewardedVideoAdEndedEvent"); }));
    e.rewarded = OnMain<AdReward>(std::function<void(M&, AdReward)>([](M& m, AdReward reward) {
        m.Log(QK::Format("RewardedVideoAdRewardedEvent amount = {0} name = {1}", reward.amount, reward.name));
        // Only records the reward. The caller hears of it when the video closes, so the game does
        // not react while the ad still covers it.
        m.isCompletedReward = true;
    }));
    e.showFailed = OnMain<AdError>(std::function<void(M&, AdError)>([](M& m, AdError error) {
        m.Log(QK::Format("RewardedVideoAdShowFailedEvent code = {0} des = {1}", error.code, error.description));
        Invoke(m.onErrorRewardEvent);
    }));
    e.clicked = OnMain<AdReward>(std::function<void(M&, AdReward)>(
        [](M& m, AdReward reward) { m.Log("RewardedVideoAdClickedEvent name = " + reward.name); }));
    return e;
}

InterstitialEvents AdNetworkManager::InterstitialHandlers() {
    using M = AdNetworkManager;
    InterstitialEvents e;
    e.ready = OnMain<>(std::function<void(M&)>([](M& m) { m.Log("InterstitialAdReadyEvent"); }));
    e.loadFailed = OnMain<AdError>(std::function<void(M&, AdError)>([](M& m, AdError error) {
        m.Log(QK::Format("InterstitialAdLoadFailedEvent code = {0} des = {1}", error.code, error.description));
        // A failed retry raises this event again, so loading is attempted at a fixed interval
        // until one succeeds.
        m.LoadInterstitialLater();
    }));
    e.showSucceeded = OnMain<>(std::function<void(M&)>([](M& m) {
        m.Log("InterstitialAdShowSucceededEvent");
        m.isCompletedInterstitial = true;
    }));
    e.showFailed = OnMain<AdError>(std::function<void(M&, AdError)>([](M& m, AdError error) {
        m.Log(QK::Format("InterstitialAdShowFailedEvent code = {0} des = {1}", error.code, error.description));
        Invoke(m.onErrorInterstitialEvent);
    }));
    e.clicked = OnMain<>(std::function<void(M&)>([](M& m) { m.Log("InterstitialAdClickedEvent"); }));
    e.opened = OnMain<>(std::function<void(M&)>([](M& m) { m.Log("InterstitialAdOpenedEvent"); }));
    e.closed = OnMain<>(std::function<void(M&)>([](M& m) {
        m.Log("InterstitialAdClosedEvent");
        // The next interstitial is requested as soon as this one closes, before the caller's
        // callback runs, so that one can be ready for the next show.
        if (m.service_) m.service_->LoadInterstitial();
        if (m.isCompletedInterstitial) {
            Invoke(m.onCompletedInterstitialEvent);
        } else {
            Invoke(m.onErrorInterstitialEvent);
        }
    }));
    return e;
}

BannerEvents AdNetworkManager::BannerHandlers() {
    using M = AdNetworkManager;
    BannerEvents e;
    e.loaded = OnMain<>(std::function<void(M&)>([](M& m) {
        m.Log("BannerAdLoadedEvent");
        // ShowBanner and HideBanner have no effect until this flag is set.
        m.isCompletedLoadBanner = true;
    }));
    e.loadFailed = OnMain<AdError>(std::function<void(M&, AdError)>([](M& m, AdError error) {
        m.Log(QK::Format("BannerAdLoadFailedEvent code = {0} des = {1}", error.code, error.description));
        Invoke(m.onErrorLoadBannerEvent);
    }));
    e.clicked = OnMain<>(std::function<void(M&)>([](M& m) { m.Log("BannerAdClickedEvent"); }));
    e.screenPresented = OnMain<>(std::function<void(M&)>([](M& m) { m.Log("BannerAdScreenPresentedEvent"); }));
    e.screenDismissed = OnMain<>(std::function<void(M&)>([](M& m) { m.Log("BannerAdScreenDismissedEvent"); }));
    e.leftApplication = OnMain<>(std::function<void(M&)>([](M& m) { m.Log("BannerAdLeftApplicationEvent"); }));
    return e;
}

// Does nothing without a current runtime, as there is no scheduler to wait on.
void AdNetworkManager::LoadInterstitialLater() {
    if (!Engine::Runtime::Current()) return;
    std::weak_ptr<int> alive = alive_;
    // Unscaled time keeps the wait the same when the game is slowed or paused. The weak reference
    // guards the captured this, which may be gone when the timer fires.
    Engine::Rx::Scheduler::Schedule(InterstitialRetrySeconds, Engine::Rx::TimeBase::Unscaled, [alive, this] {
        if (alive.lock() && service_) service_->LoadInterstitial();
    });
}

// False before Initialize has provided a service, so a Show call made too early goes to the error
// callback.
bool AdNetworkManager::IsRewardVideoValid() const { return service_ && service_->IsRewardedVideoAvailable(); }
bool AdNetworkManager::IsInterstitialValid() const { return service_ && service_->IsInterstitialReady(); }

// The callbacks and the cleared flag are in place before the service is called, because a service
// may report events from inside the show call and OnMain runs them at once on the main thread. A
// new call replaces the callbacks of the previous one.
void AdNetworkManager::ShowRewardVideo(std::function<void()> onCompleted, std::function<void()> error) {
    onCompletedRewardEvent = std::move(onCompleted);
    onErrorRewardEvent = std::move(error);
    isCompletedReward = false;
    DebutText.clear();
    if (IsRewardVideoValid()) {
        service_->ShowRewardedVideo();
    } else {
        Invoke(onErrorRewardEvent);
    }
}

// Follows the same order as ShowRewardVideo, with its own callbacks and flag, so the two kinds of
// ad do not disturb each other's result.
void AdNetworkManager::ShowInterstitial(std::function<void()> onCompleted, std::function<void()> error) {
    onCompletedInterstitialEvent = std::move(onCompleted);
    onErrorInterstitialEvent = std::move(error);
    isCompletedInterstitial = false;
    DebutText.clear();
    if (IsInterstitialValid()) {
        service_->ShowInterstitial();
    } else {
        Invoke(onErrorInterstitialEvent);
    }
}

void AdNetworkManager::LoadBanner(std::function<void()>, std::function<void()>) {
    // Cleared before the request, so the loaded event of this request is what allows the banner to
    // be shown.
    isCompletedLoadBanner = false;
    DebutText.clear();
    if (service_) service_->LoadBanner(BannerSize::Banner, BannerPosition::Bottom);
}

void AdNetworkManager::ShowBanner() {
    if (isCompletedLoadBanner && service_) service_->DisplayBanner();
}

void AdNetworkManager::HideBanner() {
    if (isCompletedLoadBanner && service_) service_->HideBanner();
}

// Clearing the flag makes ShowBanner wait for a new LoadBanner to finish.
void AdNetworkManager::DeleteBanner() {
    if (service_) service_->DestroyBanner();
    isCompletedLoadBanner = false;
}

}  // namespace Mirth
