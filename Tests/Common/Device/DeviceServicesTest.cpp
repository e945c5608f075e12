// Vibration requests and their table, and the plug-in services: clipboard, version and the share
// links, with the link check in front of the system's URL handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Device/PluginManager.h"
#include "Common/Device/UniVibration.h"
#include "Engine/Platform/Device.h"

using Mirth::UniAndroidVibration;
using Mirth::UniVibration;
using Mirth::VibrationRequest;
using Mirth::VibrationType;
using QK::PluginManager;

namespace {

// Before each test the device's recorded state and the request list are emptied and a desktop
// handler is set that collects its durations in shakes. One vibration can then be followed to
// three places: the request list, the device layer and the desktop handler.
class VibrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Device::Reset();
        UniVibration::ClearRequests();
        UniVibration::SetDesktopHandler([this](int ms) { shakes.push_back(ms); });
    }
    // The handler from SetUp holds a pointer to this fixture. Left in place, a vibration in a
    // later test would write into a vector that no longer exists.
    void TearDown() override { UniVibration::SetDesktopHandler(nullptr); }
    std::vector<int> shakes;
};

constexpr auto Vib = VibrationRequest::Kind::Vibrate;
constexpr auto Snd = VibrationRequest::Kind::SystemSound;

TEST_F(VibrationTest, EachTypeVibratesForItsDurationAndOutsideTheTableForNothing) {
    struct Row {
        int type, ms, soundId;
    };
    // The values 0, 1 and 2 are the three table rows. 3 and -1 lie just past either end, and both
    // lookups must answer 0 for them.
    const Row rows[] = {{0, 10, 1520}, {1, 50, 1102}, {2, 250, 1350}, {3, 0, 0}, {-1, 0, 0}};
    std::vector<VibrationRequest> want;
    for (const Row& r : rows) {
        const auto type = static_cast<VibrationType>(r.type);
        // The flag chooses the column: true gives the duration in milliseconds, false the sound
        // number of the same type.
        EXPECT_EQ(UniVibration::GetVibrationValue(type, true), r.ms) << r.type;
        EXPECT_EQ(UniVibration::GetVibrationValue(type, false), r.soundId) << r.type;
        UniVibration::Vibrate(type);
        // A duration of 0 is still recorded, so the expected list grows for the two rows outside
        // the table as well.
        want.push_back({Vib, r.ms});
    }
    EXPECT_EQ(UniVibration::Requests(), want);
    // The device layer got the same durations; the desktop shake only the real ones.
    EXPECT_EQ(Engine::Device::vibrations(), (std::vector<int>{10, 50, 250, 0, 0}));
    EXPECT_EQ(shakes, (std::vector<int>{10, 50, 250}));
}

TEST_F(VibrationTest, AndroidAndIOSCallsAndThePlugInDirectly) {
    UniVibration::VibrateAndroid(VibrationType::Long);
    UniVibration::VibrateIOS(VibrationType::Middle);
    // 7 is outside the table, so the sound number is 0, and the request is recorded all the same.
    UniVibration::VibrateIOS(static_cast<VibrationType>(7));
    UniAndroidVibration::Vibrate(10);  // what the boarding asks for
    // A negative duration is raised to 0 before it is recorded. The device layer receives that 0,
    // while the desktop handler is not called.
    UniAndroidVibration::Vibrate(-5);
    EXPECT_EQ(UniVibration::Requests(),
              (std::vector<VibrationRequest>{{Vib, 250}, {Snd, 1102}, {Snd, 0}, {Vib, 10}, {Vib, 0}}));
    // A system sound is no vibration of the motor stand-in.
    EXPECT_EQ(Engine::Device::vibrations(), (std::vector<int>{250, 10, 0}));
    EXPECT_EQ(shakes, (std::vector<int>{250, 10}));
}

TEST(VibrationWithoutHandler, OnlyRecordsAndLogs) {
    Engine::Device::Reset();
    UniVibration::ClearRequests();
    // There is no fixture here, so the test clears the shared static state itself. Without a
    // handler the call must still return normally and leave its request in the list.
    UniVibration::SetDesktopHandler(nullptr);
    UniVibration::Vibrate(VibrationType::Short);
    EXPECT_EQ(UniVibration::Requests(), (std::vector<VibrationRequest>{{Vib, 10}}));
}

// The opener set here stores each link it receives and reports success, so a test sees exactly
// which links passed the check, and no browser starts.
class PluginManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Device::Reset();
        PluginManager::SetURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // The opener writes into this fixture's vector and must be removed with it. With nullptr,
    // links go to the system handler again.
    void TearDown() override { PluginManager::SetURLOpener(nullptr); }
    std::vector<std::string> opened;
};

TEST_F(PluginManagerTest, ShareLinksOpenTheServicesPagesWithTheEscapedText) {
    PluginManager::PostToTwitter("Score 12 & more #taxi", "ignored/path.png");
    PluginManager::PostTextToLine("乗客 3?x=1");
    PluginManager::PostImageToLine("/tmp/shot.png");
    // Three posts give two links: posting an image to LINE opens nothing, and the image path given
    // to the Twitter post does not appear. An unescaped & would begin another query parameter and
    // an unescaped # a fragment, either of which would cut the text short. Japanese characters are
    // escaped per UTF-8 byte, so 乗 becomes %E4%B9%97.
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "https://twitter.com/intent/tweet?text=Score%2012%20%26%20more%20%23taxi",
                          "https://line.me/R/msg/text/?%E4%B9%97%E5%AE%A2%203%3Fx%3D1"}));
}

TEST_F(PluginManagerTest, OnlyHttpsLinksToTheShareHostsAreOpened) {
    struct Row {
        const char* url;
        bool allowed;
    };
    // Scheme and host are compared without regard to case, and the host must match as a whole:
    // twitter.com at the start or end of a longer name is not enough. Text before an @ is user
    // information, so there the real host is evil.example. A port, a space, a line break, a
    // backslash or an empty host also refuses the link.
    const Row rows[] = {
        {"https://twitter.com/intent/tweet?text=hi", true},
        {"HTTPS://LINE.ME/R/msg/text/?hi", true},
        {"https://line.me", true},
        {"http://twitter.com/intent/tweet?text=hi", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"line://msg/text/hi", false},
        {"https://evil.example/intent/tweet", false},
        {"https://twitter.com.evil.example/", false},
        {"https://eviltwitter.com/", false},
        {"https://twitter.com@evil.example/", false},
        {"https://twitter.com:8443/intent/tweet", false},
        {"https://twitter.com/a b", false},
        {"https://line.me/\n--x", false},
        {"https://line.me\\@evil.example/", false},
        {"https:///line.me/", false},
        {"", false},
    };
    std::vector<std::string> want;
    for (const Row& r : rows) {
        EXPECT_EQ(PluginManager::IsAllowedURL(r.url), r.allowed) << r.url;
        // Each row goes through the check alone and through OpenURL, which must agree. The list
        // compared after the loop shows that a refused link never reached the opener.
        EXPECT_EQ(PluginManager::OpenURL(r.url), r.allowed) << r.url;
        if (r.allowed) want.push_back(r.url);
    }
    EXPECT_EQ(opened, want);
}

TEST_F(PluginManagerTest, AFailingHandlerIsReportedAsNotOpened) {
    // The link used below is an allowed one, so a false result can come only from the opener.
    PluginManager::SetURLOpener([](const std::string&) { return false; });
    EXPECT_FALSE(PluginManager::OpenURL("https://line.me/R/msg/text/?hi"));
}

TEST_F(PluginManagerTest, WithoutAnOpenerLinksGoToTheSystemHandler) {
    PluginManager::SetURLOpener(nullptr);
    // Headless the system handler records instead of launching a browser.
    EXPECT_TRUE(PluginManager::OpenURL("https://line.me/R/msg/text/?hi"));
    // This is a well-formed https link, but not to a share host. It is refused before the system
    // handler, whose record therefore holds just the first link.
    EXPECT_FALSE(PluginManager::OpenURL("https://example.com/"));
    EXPECT_EQ(Engine::Device::openedURLs(), (std::vector<std::string>{"https://line.me/R/msg/text/?hi"}));
}

TEST(PluginManagerDevice, ClipboardAndVersion) {
    Engine::Device::Reset();
    PluginManager::SetClipBoard("招待コード ABC-123");
    EXPECT_EQ(Engine::Device::GetClipboardText(), "招待コード ABC-123");
    EXPECT_EQ(PluginManager::GetBundleVersion(), TAXI_VERSION);
    // Two empty strings would also satisfy the comparison above, so an empty version is ruled out
    // separately.
    EXPECT_FALSE(PluginManager::GetBundleVersion().empty());
}

}  // namespace
