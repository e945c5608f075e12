/*
 * Builds the engine's test scene, then adds a canvas with a title and a button whose label shows
 * how often it was clicked. Nothing is returned: the title, button and label hang together by
 * parent transform, and a click subscription goes on working after the build.
 */
#include "App/taxi/DemoScene.h"

#include <memory>
#include <string>

#include "Engine/Core/GameObject.h"
#include "Engine/Render/Demo/TestScene.h"
#include "Engine/Rx/Rx.h"
#include "Engine/UI/UI.h"

namespace App {
namespace {
// One point serves as both anchors, so the caller names a single spot of the parent: the title
// passes {0.5, 1.0} with the offset {0, -120}.
Engine::GameObject* UiObject(const char* name, Engine::Transform* parent, Engine::Vector2 anchor, Engine::Vector2 pos,
                             Engine::Vector2 size) {
    auto* go = Engine::GameObject::Create(name, parent);
    auto* rect = Engine::UI::EnsureRect(go);
    rect->SetAnchors(anchor, anchor);
    rect->SetAnchoredPosition(pos);
    rect->SetSizeDelta(size);
    return go;
}
}  // namespace

void BuildDemoScene() {
    using namespace Engine;
    Demo::BuildTestScene();
    auto* canvasObject = GameObject::Create("Canvas");
    UI::EnsureRect(canvasObject);
    canvasObject->AddComponent<UI::Canvas>();

    auto* title = UiObject("Title", canvasObject->transform(), {0.5f, 1.0f}, {0, -120}, {700, 120});
    auto* titleText = title->AddComponent<UI::Text>();
    titleText->SetText("タクシー Taxi");
    titleText->SetFontSize(72);
    titleText->SetAlignment(UI::TextAnchor::MiddleCenter);
    titleText->SetColor(Color(1, 1, 1, 1));

    auto* buttonObject = UiObject("Button", canvasObject->transform(), {0.5f, 0.0f}, {0, 200}, {420, 120});
    auto* image = buttonObject->AddComponent<UI::Image>();
    image->SetColor(Color(1.0f, 0.8f, 0.1f, 1.0f));
    auto* button = buttonObject->AddComponent<UI::Button>();
    button->SetTargetGraphic(image);
    auto* label = UiObject("Label", buttonObject->transform(), {0.5f, 0.5f}, {0, 0}, {400, 100})->AddComponent<UI::Text>();
    label->SetText("タップ Tap");
    label->SetFontSize(48);
    label->SetAlignment(UI::TextAnchor::MiddleCenter);

    // On the heap because clicks come after this function has returned; the handler's copy of the
    // pointer keeps the count alive.
    auto clicks = std::make_shared<int>(0);
    // The handler holds label as a raw pointer. The label sits on a child of the button's object,
    // and the subscription is tied to that button.
    Rx::AddTo(button->OnClickAsObservable().Subscribe([label, clicks](const Rx::Unit&) {
                  ++*clicks;
                  label->SetText("タップ × " + std::to_string(*clicks));
              }),
              button);
}

}  // namespace App
