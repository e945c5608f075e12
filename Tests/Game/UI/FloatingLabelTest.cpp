// The floating labels' pool on the real label template (rent, reuse, growth, a label destroyed
// while out, the rise and fade of every showing), and the panels' texts taken from the text table.
#include <gtest/gtest.h>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Text.h"
#include "Framework/Text/TextManager.h"
#include "Game/UI/FeedbackUI.h"
#include "Game/UI/GameUIComponents.h"

using namespace Mirth::Game;

namespace {

// Checks a label pool and text lookup against the real UI templates. The fixture loads the coin
// label and creates the parent that the pool puts its labels under, and the pool tests then move
// labels through Rent and Return over running frames. SetUp registers the UI components before it
// loads the template; a failed load ends there, and the test body does not run. The last test
// needs no pool: it puts a text table in place first and then builds the canvas that reads it.
class FloatingLabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameUIComponents();
        std::string error;
        label.address = "Templates/UI/GameCoinLabel";
        label.tpl = Engine::Templates::Load(label.address, &error);
        ASSERT_TRUE(label.tpl) << error;
        parent = Engine::GameObject::Create("Labels")->transform();
    }
    // Declared first, so it is constructed before the template reference and destroyed after it.
    Engine::Runtime rt;
    Engine::TemplateRef label;
    Engine::Transform* parent = nullptr;
};

TEST_F(FloatingLabelTest, RentedLabelsAreReusedAfterTheyComeBack) {
    FloatingUIPool pool(label, parent);
    FloatingUI* a = pool.Rent();
    FloatingUI* b = pool.Rent();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b) << "a second rent while the first is out makes a new label";
    for (FloatingUI* ui : {a, b}) {
        EXPECT_TRUE(ui->gameObject()->activeInHierarchy());
        EXPECT_EQ(ui->transform()->parent(), parent);
        EXPECT_NE(ui->valueText, nullptr);
        EXPECT_NE(ui->Origin(), nullptr) << "a copy of the pool's template label";
    }
    // Origin() leads back to the pool's own label, which stays inactive under the same parent and
    // so counts among its children below.
    FloatingUI* templateLabel = a->Origin();
    EXPECT_FALSE(templateLabel->gameObject()->activeSelf()) << "the template label itself is never shown";
    EXPECT_EQ(templateLabel->transform()->parent(), parent);

    a->SetValue("+40");
    a->transform()->SetParent(nullptr);  // shown under another root meanwhile
    pool.Return(a);
    EXPECT_FALSE(a->gameObject()->activeSelf());
    EXPECT_EQ(a->transform()->parent(), parent);
    EXPECT_EQ(pool.StoredCount(), 1u);
    // b is still out, so a is the one stored label: the count goes from 1 to 0 and no copy is
    // made.
    EXPECT_EQ(pool.Rent(), a);
    EXPECT_TRUE(a->gameObject()->activeSelf());
    EXPECT_EQ(pool.StoredCount(), 0u);
    EXPECT_EQ(parent->childCount(), 3u) << "the template label and two labels";
}

TEST_F(FloatingLabelTest, ALabelDestroyedWhileOutIsReplacedByANewOne) {
    FloatingUIPool pool(label, parent);
    FloatingUI* a = pool.Rent();
    pool.Return(a);
    // The label is already back in the pool here, so the pool is left with an entry whose object
    // is gone. The next Rent has to pass over it.
    Engine::Destroy(a->gameObject());
    rt.RunFrames(1);
    FloatingUI* b = pool.Rent();
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->gameObject()->activeInHierarchy());
    pool.Return(nullptr);  // what a destroyed label's handle yields
    EXPECT_EQ(pool.StoredCount(), 0u);
}

TEST_F(FloatingLabelTest, CoinLabelsRiseAndFadeOutEveryTimeTheyAreShown) {
    FloatingUIPool pool(label, parent);
    // The second round rents the label stored by the first, so its animation must start over from
    // the low position with full alpha.
    for (int shown = 0; shown < 2; ++shown) {
        FloatingUI* ui = pool.Rent();
        ASSERT_TRUE(ui && ui->Animator()) << "the coin label has its animator";
        Engine::Transform* value = ui->valueText->transform();
        rt.RunFrames(1);
        const float startY = value->localPosition().y;
        EXPECT_LT(startY, 10.0f) << "each showing starts low";
        rt.RunFrames(30);
        EXPECT_GT(value->localPosition().y, startY + 20.0f);
        EXPECT_EQ(ui->valueText->color().a, 1.0f);
        // 1 + 30 + 28 = 59 frames have now run since the rent.
        rt.RunFrames(28);  // near the end of the label's two seconds
        EXPECT_LT(ui->valueText->color().a, 0.3f);
        pool.Return(ui);
    }
}

TEST(PanelTexts, TheCanvasLabelsComeFromTheTextTable) {
    RegisterGameUIComponents();
    auto table = std::make_shared<QK::Text::TextList>();
    table->textList = {"?", "PAUSED", "GO ON"};
    // The numbers are positions in textList: "Game.Pause.Title" gives entry 1, "PAUSED".
    table->indexer = {{"Game.Pause.Title", 1}, {"Game.Pause.Return", 2}};
    QK::Text::TextManager::SetTextData(table);
    Engine::Runtime rt;
    std::string error;
    // The table is static state, so it is cleared on leaving the scope, also when an ASSERT
    // returns early.
    struct Restore {
        ~Restore() { QK::Text::TextManager::SetTextData(nullptr); }
    } restore;
    Engine::GameObject* canvas = Engine::Templates::Instantiate("Templates/UI/GameSceneCanvas", nullptr, &error);
    ASSERT_TRUE(canvas) << error;
    // The panel is hidden at first; its labels are filled when it is first shown.
    canvas->transform()->Find("PausePanel")->gameObject()->SetActive(true);
    // A missing object or label yields a marker with its path, so the comparison fails readably
    // instead of following a null pointer.
    auto text = [&](const char* path) {
        Engine::Transform* t = canvas->transform()->Find(path);
        auto* label = t ? t->gameObject()->GetComponentInChildren<Engine::UI::Text>() : nullptr;
        return label ? label->text() : std::string("<none at ") + path + ">";
    };
    const char* title = "PausePanel/Contents/Window/Head/Title";
    const char* back = "PausePanel/Contents/Window/ReturnButton/Label";
    EXPECT_EQ(text(title), "PAUSED");
    EXPECT_EQ(text(back), "GO ON");
}

}  // namespace
