// UI panels authored as templates: fields of every UI type, references between controls, and a
// press through the real event path on the instantiated panel.
#include <nlohmann/json.hpp>

#include "Engine/Templates/Templates.h"
#include "UITestUtil.h"

using namespace UITest;

// The JSON names component types by string, so they are registered before Parse. Parse builds the
// template, Instantiate turns it into objects, and the checks then find controls by path. Each
// ASSERT stops the test before a null result is used.
TEST(UITemplates, PanelFromJsonLaysOutAndPresses) {
    Runtime rt;
    RegisterUIComponents();
    // References are written as object paths relative to the component's own object: "." is the
    // pause button itself, and "Area/Handle" leads from Volume down to its grandchild. That handle
    // is described after the slider that names it, so the reference can only be filled in once the
    // children exist.
    auto json = nlohmann::json::parse(R"({
      "name": "Canvas",
      "components": [ { "type": "Canvas", "sortOrder": 3, "referenceResolution": [750, 1334] } ],
      "children": [
        { "name": "Header",
          "components": [ { "type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
                            "pivot": [0.5, 1], "sizeDelta": [0, 120] },
                          { "type": "CanvasGroup", "alpha": 0.5 } ],
          "children": [
            { "name": "PauseButton",
              "components": [ { "type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1],
                                "pivot": [1, 1], "anchoredPosition": [-10, -10], "sizeDelta": [100, 100] },
                              { "type": "Image", "color": {"r": 1, "g": 0, "b": 0, "a": 1} },
                              { "type": "Button", "targetGraphic": ".",
                                "colors": { "pressedColor": {"r": 0.5, "g": 0.5, "b": 0.5, "a": 1} } } ] },
            { "name": "Score",
              "components": [ { "type": "RectTransform", "sizeDelta": [300, 80] },
                              { "type": "Text", "text": "コイン 120", "fontSize": 40,
                                "alignment": "MiddleRight", "horizontalOverflow": "Overflow" } ] } ] },
        { "name": "Volume",
          "components": [ { "type": "RectTransform", "sizeDelta": [400, 40] },
                          { "type": "Image" },
                          { "type": "Slider", "minValue": 0, "maxValue": 10, "wholeNumbers": true,
                            "value": 4.4, "handleRect": "Area/Handle" } ],
          "children": [ { "name": "Area",
                          "components": [ { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                            "sizeDelta": [0, 0] } ],
                          "children": [ { "name": "Handle",
                                          "components": [ { "type": "RectTransform" } ] } ] } ] }
      ] })");
    std::string error;
    auto tpl = Templates::Parse(json, "test/Panel", &error);
    ASSERT_TRUE(tpl) << error;
    GameObject* root = Templates::Instantiate(*tpl, nullptr, &error);
    ASSERT_TRUE(root) << error;

    EXPECT_EQ(root->GetComponent<Canvas>()->sortOrder(), 3);
    auto* pause = GameObject::Find("Canvas/Header/PauseButton");
    ASSERT_TRUE(pause);
    // Header is stretched along the top edge, so the button's corner is at 750 - 10 - 100 = 640
    // and 1334 - 10 - 100 = 1224.
    ExpectRect(pause->GetComponent<RectTransform>()->ScreenRect(), 640, 1224, 100, 100);
    // The image is opaque, so the 0.5 comes entirely from the CanvasGroup on Header.
    EXPECT_FLOAT_EQ(pause->GetComponent<Image>()->EffectiveColor().a, 0.5f);
    Text* score = GameObject::Find("Canvas/Header/Score")->GetComponent<Text>();
    EXPECT_EQ(score->alignment(), TextAnchor::MiddleRight);
    EXPECT_GT(score->preferredWidth(), 100.0f);

    Slider* slider = GameObject::Find("Canvas/Volume")->GetComponent<Slider>();
    // The authored 4.4 becomes 4 because of wholeNumbers. The handle then sits at (4 - 0) / (10 -
    // 0) = 0.4 of the range, which the slider writes into the handle's anchors.
    EXPECT_FLOAT_EQ(slider->value(), 4.0f);
    ASSERT_NE(slider->handleRect(), nullptr);
    EXPECT_NEAR(slider->handleRect()->anchorMin().x, 0.4f, 1e-6f);

    ButtonLog log(pause->GetComponent<Button>());
    // Press runs the normal hit test and event pass, so this also shows that the loaded layout,
    // image and button work together. The log is attached first, or the click would be missed.
    EXPECT_TRUE(Press("Canvas/Header/PauseButton"));
    EXPECT_EQ(log.click, 1);
}

// "Stretchy" is no scale mode, and Parse already refuses it, so nothing is instantiated and no
// Runtime is needed. The message has to contain both the template's name and the field, so that an
// author can find the mistake.
TEST(UITemplates, BadFieldsFailTheLoadWithTheirPath) {
    RegisterUIComponents();
    auto json = nlohmann::json::parse(R"({ "name": "Canvas",
      "components": [ { "type": "Canvas", "scaleMode": "Stretchy" } ] })");
    std::string error;
    auto tpl = Templates::Parse(json, "test/BadPanel", &error);
    EXPECT_FALSE(tpl);
    EXPECT_NE(error.find("test/BadPanel"), std::string::npos) << error;
    EXPECT_NE(error.find("scaleMode"), std::string::npos) << error;
}
