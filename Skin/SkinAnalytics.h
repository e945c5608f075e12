// The analytics events of the shop and the title screen.
#pragma once
#include <string>

namespace Mirth::Skin::SkinAnalytics {

// "Skin" and the id with at least two digits: Skin01, Skin12.
std::string SkinText(int skinId);
// "TitleScene" with "ChangeSkin" = SkinText(id): an owned skin is set.
void ChangeSkin(int skinId);
// "TitleScene" with "SkinUnlock" = SkinText(id): a skin is bought or earned by total score.
void UnlockSkin(int skinId);
// "UnlockSkin" with "Skin" = SkinText(id): a skin is unlocked by a rewarded video.
void AdUnlockSkin(int skinId);
// "TitleScene" with "ClickButton" = "SkinButton": the shop is opened.
void OpenShop();

}  // namespace Mirth::Skin::SkinAnalytics
