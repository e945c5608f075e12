// Frames drawn offscreen (SDL's offscreen driver, llvmpipe): regions and colours, not exact images.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <filesystem>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Transform.h"
#include "Engine/Platform/Platform.h"
#include "Engine/Render/Camera.h"
#include "Engine/Render/Demo/TestScene.h"
#include "Engine/Render/GLBackend.h"
#include "Engine/Render/Light.h"
#include "Engine/Render/Render2D.h"
#include "Engine/Render/RenderWorld.h"
#include "Engine/Render/Renderer.h"

using namespace Engine;

namespace {

constexpr int W = 90, H = 160;

struct Pixel {
    int r, g, b;
};

// Gives each test a 90 x 160 runtime, a GL surface of the same size and a tagged camera on a blue
// background. Tests build their scene, call Draw() once and then sample single pixels with At().
struct PixelFixture : ::testing::Test {
    Runtime rt{RuntimeSettings{.seed = 1, .screenWidth = W, .screenHeight = H}};
    Platform::OffscreenSurface surface;
    Camera* cam = nullptr;
    std::vector<uint8_t> px;

    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test draws without a
        // context.
        ASSERT_TRUE(surface.Create(W, H)) << "no offscreen GL context";
        GameObject* go = GameObject::Create("Main Camera");
        go->SetTag("MainCamera");
        cam = go->AddComponent<Camera>();
        cam->SetBackgroundColor(Color(0, 0, 1));
        RenderSettings::Current().ambientLight = Color(1, 1, 1);  // unshaded colours: easy to check
    }
    // Runs one frame so that hooks and components take effect, renders it, then reads the pixels
    // back into px. The ASSERT macros need a function returning void, which is why the result is
    // left in a member. At() is valid only after this.
    void Draw() {
        rt.RunFrames(1);
        surface.Render(rt);
        int w = 0, h = 0;
        ASSERT_TRUE(Render::ReadPixels(px, w, h));
        ASSERT_EQ(w, W);
        ASSERT_EQ(h, H);
    }
    // x, y from the bottom-left like the screen.
    Pixel At(int x, int y) const {
        // px holds rows top-down with four bytes a pixel, so y is flipped: At(1, 1) reads row 158,
        // byte (158 * 90 + 1) * 4 = 56884. There is no bounds check; x must be within 0 to 89 and
        // y within 0 to 159.
        const uint8_t* p = &px[(static_cast<size_t>(H - 1 - y) * W + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // The margins allow for small differences in rasterizing while keeping red and the blue
    // background clearly apart.
    static bool IsRed(Pixel p) { return p.r > 200 && p.g < 40 && p.b < 40; }
    static bool IsBackground(Pixel p) { return p.r < 20 && p.g < 20 && p.b > 230; }
};

TEST_F(PixelFixture, RedBoxAheadFillsTheCentreAndLeavesTheCorners) {
    GameObject* box = CreatePrimitive(PrimitiveType::Cube, Material::Create("Red", Color(1, 0, 0)));
    box->transform()->SetPosition(Vector3(0, 0, 5));
    Draw();
    EXPECT_TRUE(IsRed(At(W / 2, H / 2)));
    for (auto [x, y] : {std::pair{1, 1}, {W - 2, 1}, {1, H - 2}, {W - 2, H - 2}})
        EXPECT_TRUE(IsBackground(At(x, y))) << x << "," << y;
    EXPECT_GT(surface.backend().stats().drawCalls, 0);
}

TEST_F(PixelFixture, ScreenPositionsMatchTheCameraMaths) {
    // A box to the right and above lands where WorldToScreenPoint says, so drawing and game
    // logic agree on handedness and the bottom-left origin.
    GameObject* box = CreatePrimitive(PrimitiveType::Cube, Material::Create("Red", Color(1, 0, 0)));
    box->transform()->SetPosition(Vector3(1.2f, 2.0f, 8));
    box->transform()->SetLocalScale(Vector3(0.6f));
    Draw();
    Vector3 s = cam->WorldToScreenPoint(box->transform()->position());
    // The box must be well off centre, beyond 55, 90 here. Otherwise the mirrored positions
    // checked below could fall on the box itself.
    ASSERT_GT(s.x, W / 2 + 10);
    ASSERT_GT(s.y, H / 2 + 10);
    EXPECT_TRUE(IsRed(At(static_cast<int>(s.x), static_cast<int>(s.y))));
    // The same point mirrored left to right, then top to bottom. A flip of either axis in drawing
    // would put the box at one of these.
    EXPECT_TRUE(IsBackground(At(W - 1 - static_cast<int>(s.x), static_cast<int>(s.y))));
    EXPECT_TRUE(IsBackground(At(static_cast<int>(s.x), H - 1 - static_cast<int>(s.y))));
}

TEST_F(PixelFixture, LitFacesAndCulling) {
    // Ambient off, sun straight down: the top of a box is bright, its front (facing the camera) dark.
    RenderSettings::Current().ambientLight = Color(0, 0, 0);
    GameObject* sun = GameObject::Create("Sun");
    sun->AddComponent<Light>();
    // A light shines along its forward axis; turning +z by 90 degrees about x points it straight
    // down.
    sun->transform()->SetEulerAngles(Vector3(90, 0, 0));
    // From above and in front, both the top and the front face are in view. The position is set
    // first because LookAt works out the direction from it.
    cam->transform()->SetPosition(Vector3(0, 3, -4));
    cam->transform()->LookAt(Vector3(0, 0, 0));
    GameObject* box = CreatePrimitive(PrimitiveType::Cube, Material::Create("White", Color(1, 1, 1)));
    (void)box;
    Draw();
    // One point on each face of the unit cube, which spans -0.5 to 0.5: y = 0.5 is the top, z =
    // -0.5 the side towards the camera.
    Vector3 top = cam->WorldToScreenPoint(Vector3(0, 0.5f, 0.1f));
    Vector3 front = cam->WorldToScreenPoint(Vector3(0, -0.1f, -0.5f));
    Pixel t = At(static_cast<int>(top.x), static_cast<int>(top.y));
    Pixel f = At(static_cast<int>(front.x), static_cast<int>(front.y));
    EXPECT_GT(t.r, 200);
    EXPECT_LT(f.r, 30);
    // Red alone would not tell a dark face from a hole, since the blue background has no red
    // either. Low blue does.
    EXPECT_LT(f.b, 30) << "the front face is drawn (not culled away to the background)";
}

TEST_F(PixelFixture, QuadsDrawOverTheSceneWithBottomLeftOriginAndUprightTextures) {
    // Texture rows are given top-down: red on top, green below.
    const uint8_t tex[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    auto t = Render2D::CreateTexture(2, 2, TextureFormat::RGBA8, tex, false);
    // The hook refers to t, a local of this test, so no frame may run once the test body has
    // ended.
    rt.AddHook(Phase::LateStreams, 0, [&] {
        Render2D::DrawQuad(Rect{0, 0, 30, 40}, Color::White(), t.get());
        Render2D::Quad clipped;
        clipped.corners = {Vector2{50, 100}, Vector2{50, 150}, Vector2{90, 150}, Vector2{90, 100}};
        clipped.color = Color(1, 1, 0);
        clipped.clipEnabled = true;
        // The quad spans x from 50 to 90 but the clip only 50 to 70, so 60 is drawn and 80 keeps
        // the background.
        clipped.clip = Rect{50, 100, 20, 50};
        Render2D::DrawQuad(clipped);
    });
    Draw();
    // The quad is 40 high, so each texture row covers 20 pixels; y = 30 and y = 10 are the middles
    // of the upper and lower row.
    Pixel top = At(15, 30), bottom = At(15, 10);
    EXPECT_TRUE(IsRed(top));
    EXPECT_GT(bottom.g, 200);
    EXPECT_LT(bottom.r, 40);
    EXPECT_TRUE(IsBackground(At(15, 60)));
    Pixel inClip = At(60, 120), outClip = At(80, 120);
    EXPECT_GT(inClip.r, 200);
    EXPECT_GT(inClip.g, 200);
    EXPECT_TRUE(IsBackground(outClip));
}

TEST(Offscreen, RunOffscreenWritesTheDemoSceneAsPng) {
    Runtime rt;
    Demo::BuildTestScene();
    auto path = std::filesystem::temp_directory_path() / ("taxi-shot-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(Platform::RunOffscreen(rt, 180, 320, 3, path.string()));
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, so the offsets below can
    // count four bytes a pixel. Rows come top-down.
    stbi_uc* img = stbi_load(path.string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(w, 180);
    EXPECT_EQ(h, 320);
    // The run resizes the runtime's own screen to the size of the picture.
    EXPECT_EQ(rt.screen().width, 180);
    // The top rows show the sky colour of the demo camera, the bottom rows the ground.
    const stbi_uc* sky = img + (2 * w + w / 2) * 4;
    EXPECT_GT(sky[2], sky[0]);
    const stbi_uc* ground = img + ((h - 3) * w + 3) * 4;
    EXPECT_GT(ground[1], ground[2]);
    stbi_image_free(img);
    std::filesystem::remove(path);
    // The surface lives only as long as the run, so a later capture has nothing to read and
    // reports failure.
    EXPECT_FALSE(Render::CaptureScreenshot(path.string())) << "no context left after the run";
}

}  // namespace
