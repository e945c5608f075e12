// Where the tests find the buttons they press: the paths of the UI templates' objects that
// several tests reach (a path only one test needs stays in that test).
#pragma once

namespace Mirth::Testing::UiPath {

inline constexpr const char* kTitleStart = "TitleCanvas/TitleContents/EndlessButton";
inline constexpr const char* kTitleSkin = "TitleCanvas/TitleContents/SkinButton";
inline constexpr const char* kBuyYes = "TitleCanvas/PaymentPopup/Contents/Window/YesButton";
inline constexpr const char* kIconConfirm = "CommonPopupProvidor/IconPopup/Contents/Window/ConfirmButton";
inline constexpr const char* kPause = "GameSceneCanvas/Header/Bar/PauseButton";
inline constexpr const char* kContinueYes = "GameSceneCanvas/ContinuePanel/Contents/Window/YesButton";
inline constexpr const char* kContinueNo = "GameSceneCanvas/ContinuePanel/Contents/Window/NoButton";
inline constexpr const char* kResultRetry = "GameSceneCanvas/GameEndPanel/Contents/Window/RetryButton";
inline constexpr const char* kResultTitle = "GameSceneCanvas/GameEndPanel/Contents/Window/TitleButton";

}  // namespace Mirth::Testing::UiPath
