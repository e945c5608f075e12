// The advertising wrapper over the local ad service, through its real panels: which callback a
// rewarded video or an interstitial reaches (exactly once) in every mode and when the player closes
// early, the immediate success when no interstitial is ready, the reload after a failed load, the
// debug mode's test key, the banner strip, and service events that arrive on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Common/Ads/AdvertisementManager.h"
#include "Common/Ads/LocalAdMediation.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Screen.h"
#include "Engine/UI/UI.h"
#include "Tests/Common/Ads/AdsTestSupport.h"

using namespace Mirth;
using Mirth::Testing::AdsWorld;

namespace {

// Drives the wrapper through simulated frames and judges it by two records: how often each
// callback ran and which lines the wrapper added to its DebutText. The fixture's Start installs
// the local service in a chosen mode, and a test then runs enough frames for a load, shows an
// advertisement and runs on past its end. Wrapper, services and configuration are shared static
// state, so a test that goes through several cases resets them before each one and fetches its
// pointers again. The last two tests replace the local service with one that answers from its own
// thread.
constexpr const char* kRewardedClose = "AdMediationOverlay/RewardedVideoPanel/CloseButton";
constexpr const char* kInterstitialClose = "AdMediationOverlay/InterstitialPanel/CloseButton";
// Frames of 1/30 s: the load (1 s), a rewarded count-down (5 s), an interstitial's (3 s).
constexpr int kLoadFrames = 31;
// One frame more than the exact duration, 151 instead of 150, so that small rounding in the summed
// frame times cannot leave the count-down just short of its end.
constexpr int kRewardedFrames = 5 * 30 + 1;
constexpr int kInterstitialFrames = 3 * 30 + 1;

// An object of the overlay, also while it is hidden.
Engine::GameObject* OverlayChild(std::string_view path) {
    // The path starts below the overlay root, so it is "Banner" here, while the close button paths
    // above include the root's name. The result is null when either the root or the child does not
    // exist.
    Engine::GameObject* root = Engine::GameObject::Find(LocalAdMediation::OverlayName);
    Engine::Transform* t = root ? root->transform()->Find(path) : nullptr;
    return t ? t->gameObject() : nullptr;
}

// Counts rather than flags, so a callback that runs twice shows up as 2 instead of passing as a
// success.
struct Outcome {
    int completed = 0;
    int error = 0;
};

class AdNetworkManagerTest : public ::testing::Test {
protected:
    // The mode and the debug setting must be in place before Initialize, which starts the service
    // and picks the app key by the debug setting. The cast gives null if the wrapper holds some
    // other service than the local one.
    void Start(AdsMode mode) {
        world.Configure(mode);
        AdsWorld::SetDebugMode(false);
        ads = AdNetworkManager::Instance();
        ads->Initialize();
        local = dynamic_cast<LocalAdMediation*>(ads->Service());
        ASSERT_TRUE(local);
        ASSERT_TRUE(local->IsInitialized()) << "the shipped app key is refused";
    }
    // The returned callback refers to the caller's counter and does not copy it, so the Outcome
    // must outlive every frame in which the advertisement can still report.
    std::function<void()> Count(int& n) {
        return [&n] { ++n; };
    }
    std::vector<std::string> DebutLines() const {
        std::vector<std::string> lines;
        std::string text = ads->DebutText;
        size_t start = 0;
        // After each newline, start moves to the character behind it. For "A\nB\n" it goes 0, 2, 4
        // and ends equal to the size, 4; a last line without its newline would leave start short
        // of the size and fail the check below. Empty text gives no lines and passes.
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
            lines.push_back(text.substr(start, nl - start));
        }
        EXPECT_EQ(start, text.size()) << "every DebutText line ends with a newline";
        return lines;
    }

    AdsWorld world;
    // Neither pointer owns its object. Both are stale after AdsWorld::Reset until Start sets them
    // again.
    AdNetworkManager* ads = nullptr;
    LocalAdMediation* local = nullptr;
};

// ---- rewarded videos ----

struct RewardedCase {
    const char* name;
    AdsMode mode;
    // Frames run after the show; -1 presses the close button after 60 frames (2 s) instead.
    int frames;
    int completed, error;
    // Compared with the start of the log only, because the log is cut to this length first; an
    // empty list therefore asks nothing of it.
    std::vector<std::string> debut;
};

TEST_F(AdNetworkManagerTest, ARewardedVideoReachesExactlyOneCallback) {
    const std::vector<RewardedCase> cases = {
        {"watched to the end", AdsMode::Normal, kRewardedFrames + 60, 1, 0,
         {"RewardedVideoAvailabilityChangedEvent value = False", "RewardedVideoAdOpenedEvent",
          "RewardedVideoAdStartedEvent", "RewardedVideoAdRewardedEvent amount = 1 name = Reward",
          "RewardedVideoAdEndedEvent", "RewardedVideoAdClosedEvent"}},
        {"closed before the reward", AdsMode::Normal, -1, 0, 1,
         {"RewardedVideoAvailabilityChangedEvent value = False", "RewardedVideoAdOpenedEvent",
          "RewardedVideoAdStartedEvent", "RewardedVideoAdClosedEvent"}},
        {"instant", AdsMode::Instant, 5, 1, 0,
         {"RewardedVideoAdOpenedEvent", "RewardedVideoAdStartedEvent",
          "RewardedVideoAdRewardedEvent amount = 1 name = Reward", "RewardedVideoAdEndedEvent",
          "RewardedVideoAdClosedEvent"}},
        {"the show fails", AdsMode::Fail, 5, 0, 1,
         {"RewardedVideoAdShowFailedEvent code = 520 des = the advertisement could not be played (--ads fail)"}},
        {"nothing to show", AdsMode::None, 5, 0, 1, {}},
    };
    for (const RewardedCase& c : cases) {
        SCOPED_TRACE(c.name);
        AdsWorld::Reset();
        Start(c.mode);
        world.rt->RunFrames(kLoadFrames);
        // The fail mode also counts as valid here: its load succeeds and only the show goes wrong.
        EXPECT_EQ(ads->IsRewardVideoValid(), c.mode != AdsMode::None);
        Outcome o;
        ads->ShowRewardVideo(Count(o.completed), Count(o.error));
        if (c.frames < 0) {
            world.rt->RunFrames(60);
            EXPECT_EQ(o.completed + o.error, 0) << "nothing before the player closes";
            EXPECT_TRUE(Engine::UI::Press(kRewardedClose));
            // Runs a full count-down's length after the close, so a count-down that wrongly went
            // on would reach its end here and add a second callback.
            world.rt->RunFrames(kRewardedFrames);
        } else {
            if (c.mode == AdsMode::Normal) {
                // Stops at frame 141, or 4.7 s, just before the 5 s are over. The remaining 211 -
                // 141 = 70 frames pass the end and leave time for a repeated callback to show
                // itself.
                world.rt->RunFrames(kRewardedFrames - 10);
                EXPECT_TRUE(local->IsShowingPanel());
                EXPECT_EQ(o.completed + o.error, 0) << "not before the count-down ends";
                world.rt->RunFrames(c.frames - (kRewardedFrames - 10));
            } else {
                world.rt->RunFrames(c.frames);
            }
        }
        EXPECT_FALSE(local->IsShowingPanel());
        EXPECT_EQ(o.completed, c.completed);
        EXPECT_EQ(o.error, c.error);
        std::vector<std::string> lines = DebutLines();
        // The next video's load may have reported since; the show's own lines come first.
        if (lines.size() > c.debut.size()) lines.resize(c.debut.size());
        EXPECT_EQ(lines, c.debut);
    }
}

TEST_F(AdNetworkManagerTest, ARewardedPanelCountsDownAndPlaysOnWhileTheGameIsPaused) {
    Start(AdsMode::Normal);
    world.rt->RunFrames(kLoadFrames);
    Outcome o;
    // The load has already finished by now, so only the panel has to run with the game's time
    // stopped.
    Engine::Time::SetTimeScale(0.0f);
    ads->ShowRewardVideo(Count(o.completed), Count(o.error));
    world.rt->RunFrames(1);
    EXPECT_EQ(local->SecondsLeft(), 5);
    ASSERT_TRUE(OverlayChild("RewardedVideoPanel"));
    EXPECT_TRUE(OverlayChild("RewardedVideoPanel")->activeInHierarchy());
    world.rt->RunFrames(60);
    // About 2 of the 5 seconds are gone after these 60 frames, and the count-down has to follow
    // them although scaled time stands still.
    EXPECT_EQ(local->SecondsLeft(), 3);
    // Stopping as soon as the panel closes matters for the validity check below: a fixed, longer
    // run could let the next video's 1 s load finish and make it ready already.
    ASSERT_TRUE(world.rt->RunUntil([&] { return !local->IsShowingPanel(); }, kRewardedFrames));
    Engine::Time::SetTimeScale(1.0f);
    EXPECT_EQ(o.completed, 1);
    EXPECT_FALSE(OverlayChild("RewardedVideoPanel")->activeSelf());
    // The next video loads again.
    EXPECT_FALSE(ads->IsRewardVideoValid());
    world.rt->RunFrames(kLoadFrames);
    EXPECT_TRUE(ads->IsRewardVideoValid());
}

TEST_F(AdNetworkManagerTest, ANewShowReplacesTheCallbacksOfThePendingOne) {
    Start(AdsMode::Normal);
    world.rt->RunFrames(kLoadFrames);
    Outcome first, second;
    ads->ShowRewardVideo(Count(first.completed), Count(first.error));
    ads->ShowRewardVideo(Count(second.completed), Count(second.error));  // a second panel is refused...
    world.rt->RunFrames(kRewardedFrames + 5);
    // ... at once, and the first panel's end reaches the callbacks stored last.
    EXPECT_EQ(first.completed + first.error, 0);
    // The second pair gets both calls, the error from its own refused show and the success from
    // the first panel. The refusal must not clear the stored callbacks, or the end of the running
    // panel would reach nobody.
    EXPECT_EQ(second.error, 1);
    EXPECT_EQ(second.completed, 1);
}

// ---- interstitials ----

TEST_F(AdNetworkManagerTest, WithoutAReadyInterstitialTheGameGoesOnAtOnce) {
    for (AdsMode mode : {AdsMode::None, AdsMode::Normal}) {
        SCOPED_TRACE(AdsModeName(mode));
        AdsWorld::Reset();
        Start(mode);  // normal: the first interstitial is still loading
        Outcome o;
        Game::AdvertisementManager::ShowInterstitial(Count(o.completed), Count(o.error));
        // No frame has run since Start, so the callback can only have come from inside the call
        // itself.
        EXPECT_EQ(o.completed, 1) << "success within the call";
        EXPECT_EQ(o.error, 0);
        EXPECT_FALSE(local->IsShowingPanel());
    }
    // Before the wrapper is started at all.
    AdsWorld::Reset();
    Outcome o;
    Game::AdvertisementManager::ShowInterstitial(Count(o.completed), Count(o.error));
    EXPECT_EQ(o.completed, 1);
}

TEST_F(AdNetworkManagerTest, AnInterstitialShowsItsPanelAndThenCallsSuccessOnce) {
    struct Case {
        const char* name;
        bool closeEarly;
    };
    // Unlike a rewarded video, an interstitial closed early still counts as success, so both cases
    // expect the same result.
    for (Case c : {Case{"to the end", false}, Case{"closed early", true}}) {
        SCOPED_TRACE(c.name);
        AdsWorld::Reset();
        Start(AdsMode::Normal);
        world.rt->RunFrames(kLoadFrames);
        ASSERT_TRUE(ads->IsInterstitialValid());
        Outcome o;
        Game::AdvertisementManager::ShowInterstitial(Count(o.completed), Count(o.error));
        world.rt->RunFrames(30);
        EXPECT_TRUE(local->IsShowingPanel());
        EXPECT_EQ(o.completed, 0);
        if (c.closeEarly) {
            EXPECT_TRUE(Engine::UI::Press(kInterstitialClose));
        }
        // With the 30 frames before, this makes 121, about 4 s, which is past the 3 s count-down
        // in the case that plays to the end.
        world.rt->RunFrames(kInterstitialFrames);
        EXPECT_EQ(o.completed, 1);
        EXPECT_EQ(o.error, 0);
        std::vector<std::string> lines = DebutLines();
        // More lines may follow because the next load can already have reported; the check also
        // guards the three indexed reads below.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "InterstitialAdOpenedEvent");
        EXPECT_EQ(lines[1], "InterstitialAdShowSucceededEvent");
        EXPECT_EQ(lines[2], "InterstitialAdClosedEvent");
        // The next one is asked for after the close.
        world.rt->RunFrames(kLoadFrames);
        EXPECT_TRUE(ads->IsInterstitialValid());
    }
}

TEST_F(AdNetworkManagerTest, AFailingInterstitialReachesTheErrorCallback) {
    Start(AdsMode::Fail);
    world.rt->RunFrames(kLoadFrames);
    ASSERT_TRUE(ads->IsInterstitialValid());
    Outcome o;
    Game::AdvertisementManager::ShowInterstitial(Count(o.completed), Count(o.error));
    world.rt->RunFrames(5);
    EXPECT_EQ(o.completed, 0);
    EXPECT_EQ(o.error, 1);
    // The whole log is compared here, not just its start, so the failed show must be the only
    // event in it.
    EXPECT_EQ(ads->DebutText,
              "InterstitialAdShowFailedEvent code = 520 des = the advertisement could not be played (--ads fail)\n");
}

TEST_F(AdNetworkManagerTest, AFailedInterstitialLoadIsRetriedEveryTwoSeconds) {
    Start(AdsMode::None);
    auto failures = [this] {
        int n = 0;
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test that ignores the description after the code. The bool adds 1 or 0.
        for (const std::string& line : DebutLines()) n += line.rfind("InterstitialAdLoadFailedEvent code = 509", 0) == 0;
        return n;
    };
    // The failures fall at about 1, 4 and 7 s, that is near frames 30, 120 and 210; the checks
    // come at frames 31, 121 and 211.
    world.rt->RunFrames(kLoadFrames);
    EXPECT_EQ(failures(), 1);
    // Each failure asks again 2 s later, and that load takes 1 s: one more every 3 s.
    world.rt->RunFrames(3 * 30);
    EXPECT_EQ(failures(), 2);
    world.rt->RunFrames(3 * 30);
    EXPECT_EQ(failures(), 3);
}

TEST_F(AdNetworkManagerTest, DebugModeStartsTheServiceWithTheTestKey) {
    // Only the key the mode asks for is well formed, so only it starts the service.
    for (bool debug : {false, true}) {
        // Start is not used in this test because it turns debug mode off and insists that the key
        // is accepted.
        SCOPED_TRACE(debug ? "debug" : "release");
        AdsWorld::Reset();
        world.Configure(AdsMode::Instant);
        auto config = std::make_shared<AdsConfig>();
        config->appKey = debug ? "not-a-key" : "7c1b9e2d";
        config->testAppKey = debug ? "0a6b3c9f" : "";
        // Has to come after Reset, which drops the configuration, and before Initialize, which
        // needs the key.
        AdsConfig::Override(config);
        AdsWorld::SetDebugMode(debug);
        AdNetworkManager::Instance()->Initialize();
        auto* service = dynamic_cast<LocalAdMediation*>(AdNetworkManager::Instance()->Service());
        ASSERT_TRUE(service);
        EXPECT_TRUE(service->IsInitialized());
        EXPECT_TRUE(AdNetworkManager::Instance()->IsInterstitialValid());
    }
    // A key of the wrong form leaves every advertisement unready; the game goes on without them.
    AdsWorld::Reset();
    world.Configure(AdsMode::Instant);
    auto config = std::make_shared<AdsConfig>();
    // One character shorter than the release key accepted above.
    config->appKey = "7c1b9e2";
    AdsConfig::Override(config);
    AdsWorld::SetDebugMode(false);
    AdNetworkManager::Instance()->Initialize();
    EXPECT_FALSE(AdNetworkManager::Instance()->IsInterstitialValid());
    EXPECT_FALSE(AdNetworkManager::Instance()->IsRewardVideoValid());
    Outcome o;
    AdNetworkManager::Instance()->ShowRewardVideo(Count(o.completed), Count(o.error));
    EXPECT_EQ(o.error, 1);
}

TEST_F(AdNetworkManagerTest, TheBannerIsAStripAtTheBottomOfTheSafeArea) {
    Start(AdsMode::Normal);
    // The area begins 68 above the bottom of the screen and is 750 wide, so the strip must have
    // its lower edge at 68 rather than 0 and span the full 750.
    Engine::Screen::SetSafeArea({0, 68, 750, 1200});
    ads->ShowBanner();  // nothing loaded: nothing shows
    world.rt->RunFrames(1);
    EXPECT_FALSE(local->IsBannerVisible());
    ads->LoadBanner();
    EXPECT_FALSE(ads->isCompletedLoadBanner);
    world.rt->RunFrames(kLoadFrames);
    EXPECT_TRUE(ads->isCompletedLoadBanner);
    // Only the end is compared, since the loads begun by Start may have written their lines before
    // this one.
    EXPECT_TRUE(ads->DebutText.ends_with("BannerAdLoadedEvent\n")) << ads->DebutText;
    ads->ShowBanner();
    world.rt->RunFrames(1);
    ASSERT_TRUE(local->IsBannerVisible());
    auto* rect = OverlayChild("Banner")->GetComponent<Engine::UI::RectTransform>();
    Engine::Rect screen = rect->ScreenRect();
    EXPECT_NEAR(screen.y, 68.0f, 0.5f);
    EXPECT_NEAR(screen.width, 750.0f, 0.5f);
    ads->HideBanner();
    world.rt->RunFrames(1);
    EXPECT_FALSE(local->IsBannerVisible());
    // Deleting also forgets the finished load, so the following ShowBanner has nothing to show
    // until LoadBanner is called again.
    ads->DeleteBanner();
    EXPECT_FALSE(ads->isCompletedLoadBanner);
    ads->ShowBanner();
    world.rt->RunFrames(1);
    EXPECT_FALSE(local->IsBannerVisible());
}

// ---- events from another thread ----

// An ad service that answers from a thread of its own, as an SDK without client-side callbacks
// would: every show plays a whole rewarded video there.
class ThreadedAdService final : public IAdMediationService {
public:
    ~ThreadedAdService() override {
        // Destroying a std::thread that is still joinable ends the process. The tests normally
        // join first, which makes this a no-op; it covers a test that leaves early.
        if (worker.joinable()) worker.join();
    }
    void SetClientSideCallbacks(bool) override {}
    void Init(const std::string&) override {}
    void ShouldTrackNetworkState(bool) override {}
    void ValidateIntegration() override {}
    void SetRewardedVideoEvents(RewardedVideoEvents e) override { events = std::move(e); }
    void SetInterstitialEvents(InterstitialEvents) override {}
    void SetBannerEvents(BannerEvents) override {}
    bool IsRewardedVideoAvailable() const override { return true; }
    void ShowRewardedVideo() override {
        // Assigning to a thread that is still joinable would end the process too, so a second show
        // needs a join before it. The events must be set by then, as the thread reads them without
        // a lock.
        worker = std::thread([this] {
            events.opened();
            events.rewarded(AdReward{"Coin", 3});
            events.closed();
            // Set last, so true means that all three events have been delivered to the wrapper.
            done = true;
        });
    }
    void LoadInterstitial() override {}
    bool IsInterstitialReady() const override { return false; }
    void ShowInterstitial() override {}
    void LoadBanner(BannerSize, BannerPosition) override {}
    void DisplayBanner() override {}
    void HideBanner() override {}
    void DestroyBanner() override {}

    RewardedVideoEvents events;
    std::thread worker;
    std::atomic<bool> done{false};
};

TEST_F(AdNetworkManagerTest, EventsFromAnotherThreadAreHandledOnTheMainThread) {
    auto service = std::make_shared<ThreadedAdService>();
    ads = AdNetworkManager::Instance();
    // The service is installed before Initialize so that the wrapper registers its event handlers
    // with this one.
    ads->SetService(service);
    ads->Initialize();
    const std::thread::id main = std::this_thread::get_id();
    std::thread::id ranOn;
    int completed = 0, errors = 0;
    ads->ShowRewardVideo(
        [&] {
            ++completed;
            ranOn = std::this_thread::get_id();
        },
        [&] { ++errors; });
    // After the join all three events have certainly been sent, so a count of zero below proves
    // that they are waiting and not merely late.
    service->worker.join();
    ASSERT_TRUE(service->done);
    // Nothing has run yet: the events wait in the main-thread queue for the next frame.
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(ads->DebutText, "");
    world.rt->RunFrames(1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(ranOn, main);
    EXPECT_EQ(ads->DebutText,
              "RewardedVideoAdOpenedEvent\nRewardedVideoAdRewardedEvent amount = 3 name = Coin\nRewardedVideoAdClosedEvent\n");
}

TEST_F(AdNetworkManagerTest, EventsQueuedForAWrapperThatIsGoneAreDropped) {
    auto service = std::make_shared<ThreadedAdService>();
    ads = AdNetworkManager::Instance();
    ads->SetService(service);
    ads->Initialize();
    int completed = 0;
    ads->ShowRewardVideo([&] { ++completed; }, {});
    service->worker.join();
    // The events are already queued when the wrapper goes, so the next frame meets them without
    // their receiver. The test's own shared pointer keeps the service alive through the reset.
    AdNetworkManager::ResetInstanceForTests();
    world.rt->RunFrames(1);
    EXPECT_EQ(completed, 0);
}

}  // namespace
