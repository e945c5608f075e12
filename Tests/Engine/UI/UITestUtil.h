// Builders for UI tests: a canvas on a fresh runtime and elements with rect, image or button.
#pragma once
#include <gtest/gtest.h>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/UI/UI.h"

namespace UITest {
using namespace Engine;
using namespace Engine::UI;

inline Canvas* MakeCanvas(const std::string& name = "Canvas", int sortOrder = 0) {
    auto* go = GameObject::Create(name);
    auto* c = go->AddComponent<Canvas>();
    c->SetSortOrder(sortOrder);
    return c;
}

// An element under parent with explicit anchors, pivot, position and size.
inline RectTransform* MakeRect(const std::string& name, GameObject* parent, Vector2 anchorMin, Vector2 anchorMax,
                               Vector2 pivot, Vector2 pos, Vector2 size) {
    auto* go = GameObject::Create(name, parent->transform());
    auto* r = go->AddComponent<RectTransform>();
    r->SetAnchors(anchorMin, anchorMax);
    r->SetPivot(pivot);
    r->SetAnchoredPosition(pos);
    r->SetSizeDelta(size);
    return r;
}

// A centred square button with an image, at a canvas position relative to the centre.
inline Button* MakeButton(const std::string& name, GameObject* parent, Vector2 pos, Vector2 size) {
    auto* r = MakeRect(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
    r->gameObject()->AddComponent<Image>();
    return r->gameObject()->AddComponent<Button>();
}

// Counts what a button reports.
struct ButtonLog {
    int down = 0, up = 0, click = 0;
    Rx::CompositeDisposable subs;
    explicit ButtonLog(Button* b) {
        subs.Add(b->OnPointerDownAsObservable().Subscribe([this](const Rx::Unit&) { ++down; }));
        subs.Add(b->OnPointerUpAsObservable().Subscribe([this](const Rx::Unit&) { ++up; }));
        subs.Add(b->OnClickAsObservable().Subscribe([this](const Rx::Unit&) { ++click; }));
    }
};

inline void ExpectRect(const Rect& r, float x, float y, float w, float h, float eps = 1e-3f) {
    EXPECT_NEAR(r.x, x, eps);
    EXPECT_NEAR(r.y, y, eps);
    EXPECT_NEAR(r.width, w, eps);
    EXPECT_NEAR(r.height, h, eps);
}

}  // namespace UITest
