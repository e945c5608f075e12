// The stop's count sign as shipped (its template and digit textures), following the run state's
// waiting count: one digit below ten, tens and ones from ten on.
#include <gtest/gtest.h>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"
#include "Engine/Render/Material.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/CountBulletinBoard.h"
#include "Game/Map/MapComponents.h"
#include "Game/Run/GameSceneCommonInfo.h"

using namespace Mirth::Game;

namespace {

// One row of the table: the single digit or the pair is expected, not both. A count of 12 is {12,
// -1, 1, 2}: single hidden, tens 1, ones 2.
struct BoardCase {
    int waiting;
    int single;  // the digit on the single renderer, -1 when it is hidden
    int tens;    // -1 when the two-digit renderers are hidden
    int ones;
};

TEST(CountBulletinBoardTest, ShowsTheWaitingCountInDigits) {
    RegisterMapComponents();
    Engine::Runtime rt;
    std::string error;
    Engine::GameObject* sign = Engine::Templates::Instantiate("Templates/Map/CountBulletinBoard", nullptr, &error);
    ASSERT_NE(sign, nullptr) << error;
    auto* board = sign->GetComponent<CountBulletinBoard>();
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->textures.size(), 10u);
    for (size_t i = 0; i < board->textures.size(); ++i) {
        ASSERT_NE(board->textures[i], nullptr);
        // digitOn below tells digits apart by texture, so two equal entries would make it report
        // the lower digit for both.
        for (size_t j = 0; j < i; ++j) EXPECT_NE(board->textures[i], board->textures[j]) << "digits " << i << ", " << j;
    }
    // The run state is a shared instance that outlives this runtime, which is why the count is set
    // back to 0 at the end.
    auto& waiting = GameSceneCommonInfo::Instance()->WaitintgPassengerCount();
    waiting.SetValue(3);
    rt.RunFrame(Engine::FrameTicks30);  // the sign binds itself on its first run

    // Reads a renderer back as a digit: -1 when its object is switched off, -2 when it shows a
    // texture that isn't one of the ten. No case expects -2, so a wrong texture fails.
    auto digitOn = [&](Engine::MeshRenderer* r) {
        if (!r->gameObject()->activeSelf()) return -1;
        for (size_t d = 0; d < board->textures.size(); ++d)
            if (r->material()->mainTexture() == board->textures[d]) return static_cast<int>(d);
        return -2;
    };
    // The order crosses ten both ways: 7 to 10 has to swap the single digit for the pair, and 42
    // to 9 has to swap back.
    const BoardCase cases[] = {{3, 3, -1, -1}, {0, 0, -1, -1}, {7, 7, -1, -1}, {10, -1, 1, 0},
                               {12, -1, 1, 2}, {42, -1, 4, 2}, {9, 9, -1, -1}};
    for (const BoardCase& c : cases) {
        // No frame runs between setting the count and reading the sign, so the sign has to follow
        // the change at once.
        waiting.SetValue(c.waiting);
        EXPECT_EQ(digitOn(board->numberUnderTen), c.single) << c.waiting;
        // The pair is stored ones first: for 42, entry 1 shows 4 and entry 0 shows 2.
        EXPECT_EQ(digitOn(board->numbersTenOver[1]), c.tens) << c.waiting;
        EXPECT_EQ(digitOn(board->numbersTenOver[0]), c.ones) << c.waiting;
    }
    waiting.SetValue(0);
}

TEST(CountBulletinBoardTest, ASignWithoutTenDigitsFailsToLoad) {
    RegisterMapComponents();
    Engine::Runtime rt;
    // The sign has one digit texture where ten are needed.
    nlohmann::json j = {{"name", "Sign"},
                        {"components", {{{"type", "Mirth.Game.CountBulletinBoard"},
                                         {"textures", {"Textures/UI/Game/Digit0"}},
                                         {"numbersTenOver", {".", "."}},
                                         {"numberUnderTen", "."}}}}};
    std::string error;
    auto tpl = Engine::Templates::Parse(j, "test", &error);
    // Parsing or instantiating may be the step that refuses. Both write to the same error text,
    // and either way the object ends up null.
    Engine::GameObject* o = tpl ? Engine::Templates::Instantiate(*tpl, nullptr, &error) : nullptr;
    EXPECT_EQ(o, nullptr);
    EXPECT_NE(error.find("ten digit textures"), std::string::npos) << error;
}

}  // namespace
