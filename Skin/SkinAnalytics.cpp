/*
 * Forwards the shop's skin events to GameUiAnalytics::Send as three strings, with skin ids spelled
 * by SkinText.
 */
#include "Skin/SkinAnalytics.h"

#include <cstdio>

#include "Game/UI/GameUiAnalytics.h"

namespace Mirth::Skin::SkinAnalytics {

std::string SkinText(int skinId) {
    char text[32];
    // %02d pads but does not cut: 7 gives Skin07, 123 gives Skin123.
    std::snprintf(text, sizeof text, "Skin%02d", skinId);
    return text;
}

void ChangeSkin(int skinId) { Game::GameUiAnalytics::Send("TitleScene", "ChangeSkin", SkinText(skinId)); }
void UnlockSkin(int skinId) { Game::GameUiAnalytics::Send("TitleScene", "SkinUnlock", SkinText(skinId)); }
void AdUnlockSkin(int skinId) { Game::GameUiAnalytics::Send("UnlockSkin", "Skin", SkinText(skinId)); }
void OpenShop() { Game::GameUiAnalytics::Send("TitleScene", "ClickButton", "SkinButton"); }

}  // namespace Mirth::Skin::SkinAnalytics
