// The header of the real canvas template for staged and endless runs (the target's size and
// colours, the endless-run mark, the coin flash), the placeholder advertisement's timing, the
// numbers drawn from the number sheet, and the leaving buttons acting on their first click only.
#include <gtest/gtest.h>

#include "Engine/Animation/Animator.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Screen.h"
#include "Engine/Render/Camera.h"
#include "Game/UI/FeedbackUI.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/EventSystem.h"
#include "Engine/UI/Graphic.h"
#include "Engine/UI/RectTransform.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/UI/DigitText.h"
#include "Game/UI/GamePanels.h"
#include "Game/UI/GameSceneCanvas.h"
#include "Game/UI/GameUIComponents.h"
#include "Game/UI/HeaderView.h"
#include "Tests/Game/Scene/GameFixture.h"
#include "Tests/Support/UiPaths.h"

using namespace Mirth::Game;
using Mirth::Game::Testing::GameFixture;
using Mirth::Game::Testing::GameFixtureOptions;
using Phase = GameSceneEnums::Phase;

namespace {

namespace UiPath = Mirth::Testing::UiPath;

// Where a number drawn from the sheet lies on the screen (its cells, by its alignment).
Engine::Rect DrawnRect(const DigitText& d) {
    // Screen rects grow upward from the bottom left, so the top row below is placed at r.y +
    // r.height - h and the bottom row at r.y.
    const Engine::Rect r = d.rectTransform()->ScreenRect();
    // The rect's width on the screen over its width in layout units gives the canvas scale, which
    // turns SheetWidth and the font size into pixels. The rect must not have zero width.
    const float toScreen = r.width / d.rectTransform()->rect().width;
    const float w = d.SheetWidth() * toScreen, h = static_cast<float>(d.fontSize()) * toScreen;
    // The alignment is read as an index into a 3 by 3 grid, row by row from the top left: a % 3 is
    // the column and a / 3 the row. A value of 5 gives column 2 and row 1, so the digits end at
    // the right edge and are centred in height.
    const int a = static_cast<int>(d.alignment());
    const float x = a % 3 == 0 ? r.x : a % 3 == 1 ? r.x + (r.width - w) * 0.5f : r.x + r.width - w;
    const float y = a / 3 == 0 ? r.y + r.height - h : a / 3 == 1 ? r.y + (r.height - h) * 0.5f : r.y;
    return {x, y, w, h};
}

// The canvas template on its own, with the run state of a stage of the given target.
class CanvasTemplate : public ::testing::Test {
protected:
    // The run state is a singleton that outlives a test, so it is reset here and again in
    // TearDown. The components are registered before Build instantiates the template that uses
    // them.
    void SetUp() override {
        GameSceneCommonInfo::ResetInstanceForTests();
        RegisterGameUIComponents();
    }
    void TearDown() override { GameSceneCommonInfo::ResetInstanceForTests(); }
    // The order matters: the run state is filled in first, because the header reads the target and
    // the endless flag from it when it is initialised. One frame is then run so the layout has
    // settled before a test measures it. Returns null when the template fails, which the callers'
    // ASSERT_TRUE turns into a stop.
    GameSceneCanvas* Build(int target, bool endless) {
        GameSceneCommonInfo::Instance()->Initialize(StageParam(endless ? -1 : 3, 60.0f, target, endless, 20.0f));
        std::string error;
        Engine::GameObject* o = Engine::Templates::Instantiate(GameSceneCanvas::DefaultTemplate, nullptr, &error);
        EXPECT_NE(o, nullptr) << error;
        canvas = o ? o->GetComponent<GameSceneCanvas>() : nullptr;
        if (canvas) canvas->headerView->Initialize();
        rt.RunFrames(1);
        return canvas;
    }
    HeaderView& Header() { return *canvas->headerView; }
    Engine::Runtime rt;
    // Points into the instantiated template and is not owned by the fixture.
    GameSceneCanvas* canvas = nullptr;
};

// One target and the look expected for it: two digits keep size 55, while three digits drop to 40
// and are moved as well.
struct TargetCase {
    const char* name;
    int target;
    int fontSize;
    bool movedUp;  // anchored y = -5
};

class TargetSizeTest : public CanvasTemplate, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(TargetSizeTest, TheTargetIsSizedByItsDigitsAndStaysClearOfTheEndlessMark) {
    const TargetCase& c = GetParam();
    ASSERT_TRUE(Build(c.target, false));
    // The header declares its counts as plain text, so the cast proves that the template really
    // put a number-sheet component there. DrawnRect needs that type too.
    auto* target = dynamic_cast<DigitText*>(Header().targetCount);
    ASSERT_NE(target, nullptr) << "the target is drawn from the number sheet";
    EXPECT_EQ(target->text(), std::to_string(c.target));
    EXPECT_EQ(target->fontSize(), c.fontSize);
    const float y = target->rectTransform()->anchoredPosition().y;
    if (c.movedUp) {
        EXPECT_EQ(y, -5.0f);
    } else {
        // The layout's own height is not pinned to a number here; it just has to differ from the
        // moved position, so a two-digit target was left alone.
        EXPECT_NE(y, -5.0f);
    }
    EXPECT_TRUE(target->DrawsFromSheet());
    // The mark is the layout's: the header leaves it shown, and the target's digits end before it.
    ASSERT_NE(Header().infinityIcon, nullptr);
    EXPECT_TRUE(Header().infinityIcon->gameObject()->activeInHierarchy());
    // The cells actually drawn are compared, not the text's rect, since the rect may reach past
    // the digits without anything overlapping on the screen.
    const Engine::Rect digits = DrawnRect(*target);
    EXPECT_LT(digits.x + digits.width, Header().infinityIcon->rectTransform()->ScreenRect().x);
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetSizeTest,
                         ::testing::Values(TargetCase{"Ten", 10, 55, false}, TargetCase{"NinetyNine", 99, 55, false},
                                           TargetCase{"OneHundredTwenty", 120, 40, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasTemplate, ReachingTheTargetTurnsTheCountsToTheClearColoursOnce) {
    ASSERT_TRUE(Build(5, false));
    HeaderView& h = Header();
    auto& count = GameSceneCommonInfo::Instance()->PassengerCount();
    // Reads the colours afresh at each call, in the order current count, target, slash. The two
    // lists below use the same order, and the slash shares the target's colour.
    auto colours = [&] {
        return std::vector<Engine::Color>{h.currentCount->color(), h.targetCount->color(), h.slash->color()};
    };
    const std::vector<Engine::Color> before{h.notClearColor, h.notClearColorTarget, h.notClearColorTarget};
    const std::vector<Engine::Color> after{h.clearColor, h.clearColorTarget, h.clearColorTarget};
    // If the layout gave both states the same colours, the later comparisons would pass without
    // the header doing anything.
    ASSERT_NE(before, after) << "the layout gives the two states different colours";
    EXPECT_EQ(colours(), before);
    // No frame is run between SetValue and the checks, so the header has to react within the call
    // itself. With a target of 5, a count of 4 is still short and 5 is enough.
    count.SetValue(4);
    EXPECT_EQ(colours(), before);
    EXPECT_EQ(h.currentCount->text(), "4");
    count.SetValue(5);
    EXPECT_EQ(colours(), after);
    // Once clear, they stay so; nothing repaints them (the coin flash tints the coins only).
    h.currentCount->SetColor(Engine::Color::Red());
    // The red acts as a marker: a header that painted its colours again at 9 would wipe it out,
    // while the text still has to follow the count.
    count.SetValue(9);
    EXPECT_EQ(h.currentCount->color(), Engine::Color::Red());
    EXPECT_EQ(h.currentCount->text(), "9");
}

TEST_F(CanvasTemplate, TheEndlessRunNeverTurnsClearAndKeepsTheMark) {
    // The target is 0 here, so a bare comparison of count and target would hold at once. The count
    // of 200 shows that the endless flag keeps the header from turning clear.
    ASSERT_TRUE(Build(0, true));
    HeaderView& h = Header();
    GameSceneCommonInfo::Instance()->PassengerCount().SetValue(200);
    EXPECT_FALSE(h.IsClearColored());
    EXPECT_EQ(h.currentCount->color(), h.notClearColor);
    // The target is switched off on its own object, hence activeSelf. The mark must really be
    // visible, which also needs its parents to be active, hence activeInHierarchy.
    EXPECT_FALSE(h.targetCount->gameObject()->activeSelf());
    EXPECT_TRUE(h.infinityIcon->gameObject()->activeInHierarchy());
}

TEST_F(CanvasTemplate, ThePenaltyFlashPlaysOnTheCoinsFromTheGivenTime) {
    ASSERT_TRUE(Build(10, false));
    HeaderView& h = Header();
    ASSERT_NE(h.coinAnimator, nullptr);
    ASSERT_TRUE(h.coinAnimator->HasState(HeaderView::PenaltyAnimationStr));
    // Taken before the flash starts, as the later check needs the untinted colour to compare with.
    const Engine::Color coins = h.score->color();
    h.PlayPenaltyAnimation(0.0f);
    // The state is entered within the call, but the tint is written only as the animation
    // advances, so a few frames are run before the colour is checked.
    EXPECT_TRUE(h.coinAnimator->GetCurrentStateInfo(0).IsName("GetPenalty"));
    rt.RunFrames(3);
    EXPECT_NE(h.score->color(), coins) << "the flash tints the coin count";
    // The argument is a fraction of the animation's length, not seconds: 0.5 starts it halfway,
    // even though the flash from the previous call may still be playing.
    h.PlayPenaltyAnimation(0.5f);
    EXPECT_NEAR(h.coinAnimator->GetCurrentStateInfo(0).normalizedTime, 0.5f, 0.05f);
}

TEST_F(CanvasTemplate, ThePlaceholderAdvertisementShowsForOneSecondOfGameTime) {
    ASSERT_TRUE(Build(10, false));
    int ran = 0;
    canvas->RunAdd([&] { ++ran; });
    EXPECT_TRUE(canvas->IsRunAddShown());
    // The frames on both sides of the pause add up: 15 before and 14 after make 29, still short of
    // the second, and 2 more make 31, just past it. If the 60 paused frames counted, the callback
    // would already have run at the first check.
    rt.RunFrames(15);
    Engine::Time::SetTimeScale(0.0f);  // paused time does not count
    rt.RunFrames(60);
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(canvas->IsRunAddShown());
    Engine::Time::SetTimeScale(1.0f);
    rt.RunFrames(14);
    EXPECT_EQ(ran, 0);
    rt.RunFrames(2);
    // The callback runs once, and the placeholder is hidden again by then.
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(canvas->IsRunAddShown());
}

// ---- the numbers ----

TEST(DigitTextTest, DrawsOutlinesFirstThenTheGlyphsFromTheirColumns) {
    // The runtime has to exist before the object is created. This test uses its own, without the
    // canvas template.
    Engine::Runtime rt;
    RegisterGameUIComponents();
    auto* o = Engine::GameObject::Create("Number");
    auto* text = o->AddComponent<DigitText>();
    ASSERT_NE(text->sheet(), nullptr) << "the number sheet loads";
    text->SetFontSize(100);
    text->SetText("+40");
    text->SetColor(Engine::Color(1.0f, 0.8f, 0.1f, 0.5f));
    text->SetAlignment(Engine::UI::TextAnchor::MiddleRight);
    o->GetComponent<Engine::UI::RectTransform>()->SetSizeDelta({400, 200});
    Engine::UI::DrawList list;
    text->BuildDraw(list, {});
    // Three characters are drawn twice each, once as outline and once as glyph, which makes six
    // quads. Quads 0 to 2 are the outlines and 3 to 5 the glyphs, so no outline can cover a
    // neighbouring glyph.
    ASSERT_EQ(list.quads.size(), 6u);
    // The sheet is one row of 13 equal cells. The digits sit in the columns of their own value and
    // the plus sign in column 10, so "+40" reads columns 10, 4 and 0.
    const float du = text->sheet()->uv.width / 13.0f;
    const int columns[] = {10, 4, 0};
    for (int i = 0; i < 6; ++i) {
        // i % 3 pairs an outline with its glyph: quads 1 and 4 both belong to the "4" and start at
        // 4 / 13 of the sheet's width.
        const auto& q = list.quads[i];
        EXPECT_EQ(q.texture, text->sheet()->texture);
        EXPECT_NEAR(q.uv[0].x, du * columns[i % 3], 1e-5f) << i;
        EXPECT_EQ(q.color.a, 0.5f) << "outlines fade with the glyphs";
        EXPECT_EQ(q.color.r, i < 3 ? text->outlineColor().r : 1.0f) << i;
    }
    // Right-aligned: the last glyph's cell ends at the rect's right edge.
    const Engine::Rect box = text->rectTransform()->ScreenRect();
    // Quad 5 is the glyph of the final "0". Corners 0 and 2 lie opposite each other, so corner 2
    // gives the right edge and their difference in y the cell's height.
    EXPECT_NEAR(list.quads[5].corners[2].x, box.x + box.width, 0.01f);
    EXPECT_NEAR(list.quads[5].corners[2].y - list.quads[5].corners[0].y, 100.0f, 0.01f) << "a cell is the font size high";

    // Text that is not on the sheet is the font's.
    text->SetText("12a");
    EXPECT_FALSE(text->DrawsFromSheet());
    // Drops the six sheet quads, so the atlas check below sees just the quads of the new text.
    list.Clear();
    text->BuildDraw(list, {});
    ASSERT_FALSE(list.quads.empty());
    for (const auto& q : list.quads) EXPECT_NE(q.atlas, nullptr);
}

// ---- leaving buttons ----

class LeavingButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameFixtureOptions o;
        o.scene.mapTemplate.clear();
        // The stage number that the retry button has to hand to the navigation handler.
        o.scene.stageId = 4;
        o.doubles = {.taxi = true, .passengers = true, .advertisement = true, .advertisementFrames = 10};
        game = std::make_unique<GameFixture>(std::move(o));
        // Where the buttons would go is recorded; the scene stays, so later clicks reach them.
        GameUiNavigation::SetHandlers([this](std::optional<int> stage) { toGame.push_back(stage); }, [this] { ++toTitle; });
        ASSERT_TRUE(game->StartDriving());
        game->info().IsAdd = false;
    }
    // The handlers capture this fixture, so they are cleared before it is destroyed; a later
    // navigation would otherwise call into a dead object.
    void TearDown() override { GameUiNavigation::SetHandlers({}, {}); }
    std::unique_ptr<GameFixture> game;
    // One entry for each request to load the game scene, with the stage it carried.
    std::vector<std::optional<int>> toGame;
    int toTitle = 0;
};

TEST_F(LeavingButtonsTest, RetryAndTitleActOnTheirFirstClickOnly) {
    const std::string w = "GameSceneCanvas/GameEndPanel/Contents/Window/";
    // The way to the result panel: a crash brings up the continue offer within 100 steps, and
    // declining it shows the panel with the two buttons.
    game->doubles().taxi->Crash();
    ASSERT_TRUE(game->StepUntil([&] { return game->objects.canvas->ContinueUI().IsShown(); }, 100));
    ASSERT_TRUE(Engine::UI::Press(UiPath::kContinueNo));
    ASSERT_TRUE(game->objects.canvas->GameEndUI().IsShown());
    auto* retry = Engine::GameObject::Find(w + "RetryButton");
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(Engine::UI::Press(retry));
    // An assertion rather than an expectation, because the next line indexes the first entry.
    ASSERT_EQ(toGame.size(), 1u);
    EXPECT_EQ(toGame[0], std::optional<int>(4)) << "a staged run is retried with its stage";
    // Again at once, and long after the throttle: nothing more, and the title button is off too.
    Engine::UI::Press(retry);
    // The results of the repeated presses are not checked, since a button that is off may refuse
    // them; what counts is that no further navigation was recorded.
    game->Step(40);
    Engine::UI::Press(retry);
    Engine::UI::Press(w + "TitleButton");
    EXPECT_EQ(toGame.size(), 1u);
    EXPECT_EQ(toTitle, 0);
}

TEST_F(LeavingButtonsTest, ThePausePanelsTitleButtonActsOnceAndTurnsOffReturn) {
    const std::string w = "GameSceneCanvas/PausePanel/Contents/Window/";
    ASSERT_TRUE(Engine::UI::Press(UiPath::kPause));
    ASSERT_EQ(game->phase(), Phase::Pause);
    ASSERT_TRUE(Engine::UI::Press(w + "TitleButton"));
    EXPECT_EQ(toTitle, 1);
    // Leaving puts the time scale at 1, so the next scene does not start frozen. The phase stays
    // Pause because the recording handler loads nothing.
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
    game->Step(40);
    Engine::UI::Press(w + "TitleButton");
    Engine::UI::Press(w + "ReturnButton");
    EXPECT_EQ(toTitle, 1);
    EXPECT_EQ(game->phase(), Phase::Pause) << "the return button was turned off";
    EXPECT_TRUE(toGame.empty());
}


// A driving run on the real canvas with the scripted taxi, seen through the main camera.
class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameFixtureOptions o;
        o.scene.mapTemplate.clear();
        o.doubles = {.taxi = true, .passengers = true};
        fixture = std::make_unique<GameFixture>(std::move(o));
        ASSERT_TRUE(fixture->StartDriving());
        // Looked up after the run has started, and not owned by the test.
        camera = Engine::Camera::main();
        ASSERT_NE(camera, nullptr);
    }
    std::unique_ptr<GameFixture> fixture;
    Engine::Camera* camera = nullptr;
};

// A coin-loss label at a point near the screen's corner is moved just far enough that its number
// stays inside the safe area; one in the middle stays at the point.
TEST_F(PlacementTest, FloatingNumbersStayInsideTheSafeArea) {
    const Engine::Rect safe = Engine::Screen::safeArea();
    struct Case {
        const char* name;
        Engine::Vector2 screen;
        bool moved;
    };
    const Case cases[] = {{"middle", {safe.x + safe.width * 0.5f, safe.y + safe.height * 0.5f}, false},
                          {"right edge", {safe.x + safe.width - 2.0f, safe.y + safe.height * 0.5f}, true},
                          {"bottom left", {safe.x + 2.0f, safe.y + 2.0f}, true}};
    auto* target = Engine::GameObject::Create("LabelTarget");
    for (const Case& c : cases) {
        // The third component is the distance from the camera. A target placed 30 units away on
        // the ray through the point projects back onto that same point.
        target->transform()->SetPosition(camera->ScreenToWorldPoint({c.screen.x, c.screen.y, 30.0f}));
        fixture->objects.canvas->PenaltyUI().ShowPenalty(target->transform(), 10);
        FloatingUI* label = nullptr;
        // Inactive copies are skipped by the search and those without an origin by the test, so
        // the last match is the label just shown.
        for (auto* ui : fixture->objects.canvas->CanvasTransform()->gameObject()->GetComponentsInChildren<FloatingUI>(false)) {
            if (ui->Origin()) label = ui;  // the newest shown copy comes last
        }
        ASSERT_NE(label, nullptr) << c.name;
        auto* value = dynamic_cast<DigitText*>(label->valueText);
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_EQ(value->text(), "-10");
        // The digits themselves have to fit, not the label's rect. The 0.01 tolerance absorbs
        // rounding when the label is pushed exactly onto the edge.
        const Engine::Rect drawn = DrawnRect(*value);
        EXPECT_GE(drawn.x, safe.x - 0.01f) << c.name;
        EXPECT_LE(drawn.x + drawn.width, safe.x + safe.width + 0.01f) << c.name;
        EXPECT_GE(drawn.y, safe.y - 0.01f) << c.name;
        EXPECT_LE(drawn.y + drawn.height, safe.y + safe.height + 0.01f) << c.name;
        // The distance between where the label stands and the point it was asked for tells whether
        // it was moved: under half a pixel counts as unmoved, over one pixel as moved.
        const float offset = glm::length(label->GetComponent<Engine::UI::RectTransform>()->ScreenPosition() - c.screen);
        if (c.moved) {
            EXPECT_GT(offset, 1.0f) << c.name;
        } else {
            EXPECT_LT(offset, 0.5f) << c.name;
        }
        // At 30 frames a second, 70 steps are about 2.3 s, so no old label is left for the next
        // case to pick up.
        fixture->Step(70);  // the label's two seconds are over
    }
}


// The delivery badge rides beside the taxi, and inside the safe area when the taxi is at the
// screen's edge.
TEST_F(PlacementTest, TheDeliveryBadgeStaysInsideTheSafeAreaAtTheScreensEdges) {
    Engine::Transform* taxi = fixture->doubles().taxi->CharacterTransform();
    fixture->objects.canvas->FollowingTaxiPenaltyTimerUI().Show();
    Engine::GameObject* badge = Engine::GameObject::Find("GameSceneCanvas/FollowingTimer/Badge");
    ASSERT_NE(badge, nullptr);
    const Engine::Rect safe = Engine::Screen::safeArea();
    const Engine::Vector2 points[] = {{safe.x + safe.width * 0.5f, safe.y + safe.height * 0.5f},
                                      {safe.x + 4.0f, safe.y + safe.height * 0.5f},
                                      {safe.x + safe.width - 4.0f, safe.y + 4.0f}};
    for (const auto& p : points) {
        // The taxi is moved by hand, and the badge follows on the next step, so it is measured
        // after that.
        taxi->SetPosition(camera->ScreenToWorldPoint({p.x, p.y, 40.0f}));
        fixture->Step(1);
        const Engine::Rect b = badge->GetComponent<Engine::UI::RectTransform>()->ScreenRect();
        EXPECT_GE(b.x, safe.x - 0.01f) << p.x << ", " << p.y;
        EXPECT_GE(b.y, safe.y - 0.01f) << p.x << ", " << p.y;
        EXPECT_LE(b.x + b.width, safe.x + safe.width + 0.01f) << p.x << ", " << p.y;
        EXPECT_LE(b.y + b.height, safe.y + safe.height + 0.01f) << p.x << ", " << p.y;
        // With only 4 pixels between the taxi and the edge, pushing the badge inward could lay it
        // over the taxi. Checking both rules together demands a place that is inside the area and
        // still beside the taxi.
        EXPECT_FALSE(b.Contains(p.x, p.y)) << "the badge covers the taxi at " << p.x << ", " << p.y;
    }
}


// Three-digit counts and six-digit coins fit their places in the header of a staged run.
TEST_F(CanvasTemplate, LongNumbersKeepToTheirPlaces) {
    ASSERT_TRUE(Build(120, false));
    HeaderView& h = Header();
    GameSceneCommonInfo::Instance()->PassengerCount().SetValue(120);
    GameSceneCommonInfo::Instance()->GetCoin().SetValue(999999);
    // Gives the left and right edges of the drawn digits. A text of another type records a failure
    // and yields an empty rect instead of a null access.
    auto drawn = [](Engine::UI::Text* text) {
        auto* d = dynamic_cast<DigitText*>(text);
        EXPECT_NE(d, nullptr);
        const Engine::Rect r = d ? DrawnRect(*d) : Engine::Rect{};
        return std::pair<float, float>{r.x, r.x + r.width};
    };
    // Left to right, each number must end strictly before the next one begins: current count,
    // slash, target.
    EXPECT_LT(drawn(h.currentCount).second, drawn(h.slash).first);
    EXPECT_LT(drawn(h.slash).second, drawn(h.targetCount).first);
    // The coins end inside their plate.
    auto* plate = h.score->transform()->parent()->gameObject()->GetComponent<Engine::UI::RectTransform>();
    ASSERT_NE(plate, nullptr);
    EXPECT_LT(drawn(h.score).second, plate->ScreenRect().x + plate->ScreenRect().width);
}

}  // namespace
