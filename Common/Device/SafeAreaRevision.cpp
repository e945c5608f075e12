/*
 * Adjusts the RectTransform of its own object to the current screen size and safe area. Start runs
 * Revision once; nothing here watches for later screen changes, so a caller must run Revision
 * again after one. Narrow screens take the letterbox path and stop there, while other screens may
 * get the safe-area step and then the width cap, in that order.
 */
#include "Common/Device/SafeAreaRevision.h"

#include <string>

#include "Common/Device/ScreenLayout.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/RectTransform.h"

namespace Mirth {

using Engine::Vector2;
using Engine::Vector3;

void SafeAreaRevision::Start() { Revision(); }

void SafeAreaRevision::Revision(float) { Revision(); }

void SafeAreaRevision::Revision() {
    const int width = Engine::Screen::width();
    const int height = Engine::Screen::height();
    // Keeps the aspect division below from dividing by zero.
    if (width <= 0 || height <= 0) {
        Engine::Log::Warning("SafeAreaRevision: screen size " + std::to_string(width) + " x " +
                             std::to_string(height) + " unusable; panel " + name() + " left as it is");
        return;
    }
    Engine::UI::RectTransform* rect = Engine::UI::EnsureRect(gameObject());
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Engine::Rect safe = Engine::Screen::safeArea();

    // The ideal aspect is 1334 / 750, about 1.779, so a 1024 x 768 screen (1.333) is letterboxed
    // and its safe area is not considered. With isLetterBox off, a narrow screen goes on to the
    // steps below.
    if (aspect < ScreenLayout::IdealAspectRate() && isLetterBox) {
        LetterBox(*rect);
        return;
    }
    if (isRevisionX && (safe.width != static_cast<float>(width) || safe.height != static_cast<float>(height))) {
        ApplySafeArea(*rect, width, height, safe);
    }
    // Comes last so that its anchors, pivot and size replace those of the safe-area step; a scale
    // set there stays. The limit is about 2.166, so 2400 x 1080 (2.222) is capped.
    if (aspect > ScreenLayout::MaxAspectRate()) {
        rect->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        rect->SetPivot({0.5f, 0.5f});
        rect->SetAnchoredPosition({0.0f, 0.0f});
        rect->SetSizeDelta({ScreenLayout::MaxWidth, ScreenLayout::Height});
    }
}

void SafeAreaRevision::LetterBox(Engine::UI::RectTransform& rect) const {
    // Anchors stretched from 0 to 1 with a width delta of 0 follow the parent's width, while the
    // height is fixed at the layout's 750.
    rect.SetAnchors({0.0f, 0.5f}, {1.0f, 0.5f});
    rect.SetPivot({0.5f, 0.5f});
    rect.SetAnchoredPosition({0.0f, 0.0f});
    rect.SetSizeDelta({0.0f, ScreenLayout::Height});
}

void SafeAreaRevision::ApplySafeArea(Engine::UI::RectTransform& rect, int width, int height,
                                     const Engine::Rect& safe) const {
    // An empty safe area (a platform reporting nothing) would scale the panel to nothing or
    // divide by zero; the panel keeps its authored layout instead.
    if (safe.width <= 0.0f || safe.height <= 0.0f) {
        Engine::Log::Warning("SafeAreaRevision: empty safe area; panel " + name() + " not adjusted");
        return;
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (revisionType == SafeAreaRevisionType::Anchor) {
        // A phone's first display is the screen itself.
        rect.SetAnchors({safe.x / w, safe.y / h}, {(safe.x + safe.width) / w, (safe.y + safe.height) / h});
        return;
    }
    // The share of the screen height that is safe, used as a uniform scale: 1026 of 1080 gives
    // 0.95.
    const float s = safe.height / h;
    if (isFit) {
        const float ideal = ScreenLayout::Height;
        rect.SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
        // Dividing by s cancels the scale set below, so the rect still covers the screen while its
        // content shrinks. At 2436 x 1125 the width is 1624 / s, which scales back to 1624.
        rect.SetSizeDelta({ideal / h * w / s, ideal / s});
    } else {
        // With s = 0.95 and a safe width share of 0.9, m is 0.025 and the anchors are 0.025 and
        // 0.975. When the width share exceeds s, m is negative and the anchors reach past the
        // parent.
        const float m = (s - safe.width / w) * 0.5f;
        rect.SetAnchors({m, 0.0f}, {1.0f - m, 1.0f});
    }
    // Scaling works around the pivot, so the top edge stays in place and the freed space lies at
    // the bottom.
    rect.SetPivot({0.5f, 1.0f});
    rect.SetLocalScale(Vector3(s, s, s));
}

void SafeAreaRevision::ReadFields(Engine::TemplateFieldReader& r) {
    if (r.Has("revisionType")) {
        r.Enum("revisionType", revisionType,
               {{"Scale", SafeAreaRevisionType::Scale}, {"Anchor", SafeAreaRevisionType::Anchor}});
    }
    r.Optional("isRevisionX", isRevisionX);
    r.Optional("isFit", isFit);
    r.Optional("isLetterBox", isLetterBox);
}

}  // namespace Mirth
