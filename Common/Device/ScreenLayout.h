// The screen sizes the UI panels are drawn for: the ideal landscape-reference size and the widest
// one. SafeAreaRevision fits panels to the device by them; GameModel republishes them.
#pragma once

namespace Mirth::ScreenLayout {

inline constexpr float IdealWidth = 1334.0f;
inline constexpr float MaxWidth = 1624.0f;
inline constexpr float Height = 750.0f;

constexpr float IdealAspectRate() { return IdealWidth / Height; }
// A hair over the widest aspect, so that exactly that aspect still counts as fitting.
constexpr float MaxAspectRate() { return MaxWidth / Height + 0.001f; }

}  // namespace Mirth::ScreenLayout
