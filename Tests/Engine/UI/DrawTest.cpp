// Drawing order and content of the UI draw list (canvases by sort order, siblings in order,
// sprites, fills, preserve-aspect, native size) and world labels placed by a projection.
#include "UITestUtil.h"

#include "Engine/Render/Camera.h"
#include "Engine/Render/Render2D.h"

using namespace UITest;

namespace {
// Anchors and pivot are all at the centre, so pos is the offset from the middle of the parent and
// a zero offset stacks images on one another.
Image* MakeImage(const std::string& name, GameObject* parent, Vector2 pos, Vector2 size, Color c) {
    auto* r = MakeRect(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
    auto* img = r->gameObject()->AddComponent<Image>();
    img->SetColor(c);
    return img;
}
}  // namespace

TEST(UIDraw, CanvasesBySortOrderThenHierarchyOrder) {
    Runtime rt;
    // The canvas with the higher sort order is made first, so creation order alone would give the
    // wrong result.
    Canvas* top = MakeCanvas("Top", 5);
    Canvas* base = MakeCanvas("Base", 0);
    MakeImage("T", top->gameObject(), {0, 0}, {10, 10}, {0, 0, 1, 1});
    Image* a = MakeImage("A", base->gameObject(), {0, 0}, {10, 10}, {1, 0, 0, 1});
    MakeImage("A1", a->gameObject(), {0, 0}, {10, 10}, {1, 1, 0, 1});
    MakeImage("B", base->gameObject(), {0, 0}, {10, 10}, {0, 1, 0, 1});
    Image* hidden = MakeImage("H", base->gameObject(), {0, 0}, {10, 10}, {1, 1, 1, 1});
    hidden->gameObject()->SetActive(false);
    MakeImage("Clear", base->gameObject(), {0, 0}, {10, 10}, {1, 1, 1, 0});  // nothing to draw

    DrawList list;
    UIRenderer::BuildDrawList(list);
    std::vector<Color> order;
    for (auto& q : list.quads) order.push_back(q.color);
    // Depth first within a canvas: A, then its child A1, then A's sibling B. T follows because its
    // canvas sorts above. The inactive image and the one with zero alpha add no quad.
    EXPECT_EQ(order, (std::vector<Color>{{1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}));
    // The render pass builds the same list every frame.
    rt.RunFrame();
    EXPECT_EQ(rt.GetService<UIRenderer>().lastDrawList().quads.size(), 4u);
    // A changed sort order counts from the next build: at -1 this canvas is below Base, so its
    // blue quad comes first.
    top->SetSortOrder(-1);
    UIRenderer::BuildDrawList(list);
    EXPECT_EQ(list.quads.front().color, Color(0, 0, 1, 1));
}

TEST(UIDraw, ImageSpriteFillPreserveAspectAndNativeSize) {
    Runtime rt;
    Canvas* canvas = MakeCanvas();
    auto tex = Texture::Create({4, 4, TextureFormat::RGBA8}, nullptr);
    // The sprite uses a quarter of the texture, from uv (0.5, 0.5) to (1, 1), and has a size of 64
    // x 32. An offset uv rect shows whether a fill is cut from the sprite's part or from the whole
    // texture.
    auto sprite = std::make_shared<Sprite>(Sprite{"Coin", tex, {0.5f, 0.5f, 0.5f, 0.5f}, {64, 32}});
    Image* img = MakeImage("Img", canvas->gameObject(), {0, 0}, {200, 200}, Color::White());
    img->SetSprite(sprite);

    Rect local, uv;
    img->SetPreserveAspect(true);
    img->DrawnRect(local, uv);
    ExpectRect(local, -100, -50, 200, 100);  // 2:1 sprite centred in the square
    img->SetPreserveAspect(false);
    img->SetType(ImageType::Filled);
    img->SetFillAmount(0.25f);
    img->DrawnRect(local, uv);
    ExpectRect(local, -100, -100, 50, 200);
    // The uv is cut in the same proportion as the rect, so the picture is cropped, not squeezed:
    // 0.5 * 0.25 = 0.125 wide, with the height kept at 0.5.
    ExpectRect(uv, 0.5f, 0.5f, 0.125f, 0.5f);
    // Origin 1 fills from the right: the 50 wide strip starts at 100 - 50 = 50.
    img->SetFillOrigin(1);
    img->DrawnRect(local, uv);
    ExpectRect(local, 50, -100, 50, 200);
    // The vertical fill with origin 0 grows from the bottom edge, so a quarter of 200 gives a 50
    // high strip at y -100.
    img->SetFillMethod(FillMethod::Vertical);
    img->SetFillOrigin(0);
    img->DrawnRect(local, uv);
    ExpectRect(local, -100, -100, 200, 50);

    // Back to Simple, so the draw list below covers the sprite's full uv rect and not the filled
    // quarter.
    img->SetType(ImageType::Simple);
    img->SetNativeSize();
    ExpectRect(img->rectTransform()->ScreenRect(), 375 - 32, 667 - 16, 64, 32);
    DrawList list;
    UIRenderer::BuildDrawList(list);
    ASSERT_EQ(list.quads.size(), 1u);
    EXPECT_EQ(list.quads[0].texture, tex);
    // Corners 0 and 2 are diagonal opposites, so these two checks pin the whole uv rect.
    EXPECT_EQ(list.quads[0].uv[0], Vector2(0.5f, 0.5f));
    EXPECT_EQ(list.quads[0].uv[2], Vector2(1.0f, 1.0f));
}

TEST(UIDraw, WorldLabelFollowsItsTargetThroughTheProjection) {
    Runtime rt(RuntimeSettings{1, 1125, 2436});
    Canvas* canvas = MakeCanvas();
    RectTransform* root = MakeRect("ScoreRoot", canvas->gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    RectTransform* badge = MakeRect("Badge", root->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {80, 40});
    auto* label = badge->gameObject()->AddComponent<WorldLabel>();
    // A stand-in camera: 10 px per world unit, x to the right, z up the screen, origin at (500, 800).
    label->SetProjection([](const Vector3& w) { return Vector3{500 + 10 * w.x, 800 + 10 * w.z, 5.0f - w.y}; });
    GameObject* taxi = GameObject::Create("Taxi");
    taxi->transform()->SetPosition({3, 0, 20});
    label->SetTarget(taxi);
    label->SetOffset({0, 0, -5});
    // The offset is added in world space before projecting: (3, 0, 20 - 5) gives x 500 + 30 = 530
    // and y 800 + 150 = 950.
    rt.RunFrame();
    Vector2 p = badge->ScreenPosition();
    EXPECT_NEAR(p.x, 530.0f, 1e-3f);
    EXPECT_NEAR(p.y, 950.0f, 1e-3f);
    // Height 8 makes the projected depth 5 - 8 = -3, which counts as behind the camera. The label
    // is still placed, at x 500 - 100 = 400 and y 800 + 350 = 1150, and only raises the flag.
    taxi->transform()->SetPosition({-10, 8, 40});
    rt.RunFrame();
    p = badge->ScreenPosition();
    EXPECT_NEAR(p.x, 400.0f, 1e-3f);
    EXPECT_NEAR(p.y, 1150.0f, 1e-3f);
    EXPECT_TRUE(label->behindCamera());
    // A destroyed target leaves the label where it was.
    Destroy(taxi);
    // A destroyed object is removed at the end of the next frame, so the second frame runs with
    // the target gone.
    rt.RunFrames(2);
    EXPECT_FALSE(label->Place());
    EXPECT_NEAR(badge->ScreenPosition().x, 400.0f, 1e-3f);
    // A fixed world point works too.
    label->SetWorldPosition({1, 0, 1});
    // A fixed point replaces the lost target, so placing succeeds again. The offset has no x part,
    // so x is 500 + 10 = 510.
    EXPECT_TRUE(label->Place());
    EXPECT_NEAR(badge->ScreenPosition().x, 510.0f, 1e-3f);
}

TEST(UIDraw, RenderPassQueuesQuadsForRender2D) {
    Runtime rt;
    Canvas* canvas = MakeCanvas();
    auto tex = Texture::Create({2, 2, TextureFormat::RGBA8}, nullptr);
    Image* img = MakeImage("Panel", canvas->gameObject(), {0, 0}, {300, 200}, {1, 1, 1, 0.5f});
    img->SetSprite(std::make_shared<Sprite>(Sprite{"Panel", tex, {0, 0, 1, 1}, {2, 2}}));
    img->gameObject()->AddComponent<RectMask>();
    auto* label = MakeRect("Label", img->gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    Text* text = label->gameObject()->AddComponent<Text>();
    text->SetText("乗車");
    text->SetFontSize(30);
    rt.RunFrame();
    const auto& queued = Render2D::Queued();
    // One quad for the panel and one for each of the two characters. This must hold before the
    // indexing below.
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0].texture, tex.get());
    EXPECT_FLOAT_EQ(queued[0].color.a, 0.5f);
    ASSERT_NE(queued[1].texture, nullptr);
    EXPECT_EQ(queued[1].texture->format(), TextureFormat::R8);
    EXPECT_EQ(queued[1].texture, queued[2].texture);  // one atlas
    EXPECT_TRUE(queued[1].clipEnabled);
    // The label is clipped to the masked panel around it: 300 x 200 about (375, 667) starts at
    // (225, 567).
    ExpectRect(queued[1].clip, 225, 567, 300, 200);
    // The atlas texture holds the CPU atlas's ink.
    const auto& px = queued[1].texture->pixels();
    // Counting bright texels shows that glyph shapes reached the texture, which a blank atlas of
    // the right format would not.
    EXPECT_GT(std::count_if(px.begin(), px.end(), [](uint8_t v) { return v > 128; }), 50);
    // Switched off, the pass queues nothing.
    rt.GetService<UIRenderer>().SetEnabled(false);
    rt.RunFrame();
    // Also shows that the queue does not keep the three quads of the frame before.
    EXPECT_TRUE(Render2D::Queued().empty());
}

TEST(UIDraw, WorldLabelDefaultsToTheMainCamera) {
    Runtime rt;
    Canvas* canvas = MakeCanvas();
    RectTransform* badge = MakeRect("Badge", canvas->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {80, 40});
    auto* label = badge->gameObject()->AddComponent<WorldLabel>();
    label->SetWorldPosition({0, 0, 10});
    EXPECT_FALSE(label->Place());  // no camera yet: left alone
    EXPECT_EQ(badge->anchoredPosition(), Vector2(0, 0));
    GameObject* camObject = GameObject::Create("Main Camera");
    // The label is given no camera; it finds this one as the main camera.
    camObject->SetTag("MainCamera");
    Camera* cam = camObject->AddComponent<Camera>();
    camObject->transform()->SetPosition({-2, 0, 0});
    rt.RunFrame();
    // The camera has not moved since the frame that placed the label, so both use the same view.
    Vector3 expected = cam->WorldToScreenPoint({0, 0, 10});
    EXPECT_NEAR(badge->ScreenPosition().x, expected.x, 1e-3f);
    EXPECT_NEAR(badge->ScreenPosition().y, expected.y, 1e-3f);
    // Guards against a match that means nothing, such as both values resting at the centre. The
    // camera stands at x -2 and the point at x 0.
    EXPECT_GT(expected.x, 375.0f);  // a point right of the camera lands right of the centre
}
