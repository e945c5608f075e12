// Interstitials as the game shows them: when none is ready the game goes on at once.
#pragma once
#include <functional>

namespace Mirth::Game {

class AdvertisementManager {
public:
    // success at once when no interstitial is ready; else the interstitial, then success (shown)
    // or error (it failed).
    static void ShowInterstitial(std::function<void()> success, std::function<void()> error);
};

}  // namespace Mirth::Game
