// Renders the game canvas's states offscreen for a look at the layout:
//   game-canvas-shot <countdown|drive|feedback|stophint|movehint|pause|continue|ad|result> out.png
// The game scene is the app's (real taxi on the city when this build has them, real canvas);
// a crash is made with a box across the road, and the panels are pressed by object path.
#include <cstdio>
#include <string>

#include "Common/Save/SaveDataManager.h"
#include "Engine/Audio/Audio.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Physics/Physics.h"
#include "Engine/Platform/Platform.h"
#include "Engine/UI/Button.h"
#include "Game/Map/PhysicsLayers.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Scene/GameScene.h"
#include "Game/Scene/GameSceneBuilder.h"
#include "Game/Taxi/PlayerCharacter.h"
#include "Game/Taxi/PlayerController.h"
#include "Game/UI/GamePanels.h"
#include "Game/UI/GameSceneCanvas.h"
#include "Game/UI/HeaderView.h"
#include "Game/UI/TutorialUI.h"

using namespace Mirth::Game;
using Phase = GameSceneEnums::Phase;

namespace {

// Plays the game scene to a named state and writes the last frame as an image. An end-of-frame
// hook waits for the driving phase, fills in fixed figures, and twenty frames later triggers what
// the state needs: feedback, a hint, a button click or a crash into a box. For the later panels
// the hook keeps watching and answers the continue offer when it appears. The frame count chosen
// for the state decides at which moment the picture is taken, so it must fit the hook's timing.
void Crash(const GameSceneObjects& o) {
    if (!o.taxi || !o.taxi->Character()) return;
    Engine::Transform* body = o.taxi->Character()->transform();
    auto* box = Engine::GameObject::Create("ShotObstacle");
    box->SetTag("Obstacle");
    box->SetLayer(PhysicsLayers::Vehicle);
    // The box is centred four units ahead and is 3 deep, so for a taxi facing along z the near
    // face is 2.5 units away.
    box->transform()->SetPosition(body->position() + body->forward() * 4.0f);
    auto* rb = box->AddComponent<Engine::Rigidbody>();
    // Kinematic, so the hit does not push the box out of the way.
    rb->SetIsKinematic(true);
    rb->SetMass(1000.0f);
    box->AddComponent<Engine::BoxCollider>()->SetSize(Engine::Vector3(6.0f, 3.0f, 3.0f));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <countdown|drive|feedback|stophint|movehint|pause|continue|ad|result> out.png\n", argv[0]);
        return 2;
    }
    const std::string state = argv[1];
    Engine::Audio::UseNullBackend();
    Engine::Runtime rt(Engine::RuntimeSettings{.seed = 1, .screenWidth = 450, .screenHeight = 800});
    // A record in memory only (no preference folder is opened, nothing is written).
    Mirth::Common::Save::SaveDataManager::SetSaveData({});
    // Above the 9 passengers set below, so the result panel can show a best score that differs
    // from the run's own.
    Mirth::Common::Save::SaveDataManager::SaveData()->BestScore = 14;
    RegisterGameScene(rt.scenes(), {});
    rt.scenes().LoadSceneNow(GameSceneName);
    GameSceneObjects o = FindGameScene();
    Engine::GameObject* canvasObject = Engine::GameObject::Find("GameSceneCanvas");
    GameSceneCanvas* gameCanvas = canvasObject ? canvasObject->GetComponent<GameSceneCanvas>() : nullptr;
    if (!gameCanvas) {
        std::fprintf(stderr, "the game canvas was not built\n");
        return 1;
    }
    auto& info = *GameSceneCommonInfo::Instance();
    // Stays at 40 unless one of the states below sets its own length.
    int frames = 40;
    bool crashed = false;
    bool declined = false;
    // Frame number at which driving began, or -1 before that. The hook's later steps are timed
    // from it.
    int64_t drivingSince = -1;
    rt.AddHook(Engine::Phase::EndOfFrame, 0, [&] {
        if (state == "countdown") return;
        GameSceneCanvas* c = gameCanvas;
        // Passes once, since drivingSince is set inside; the coins and passengers are not
        // overwritten afterwards.
        if (drivingSince < 0 && info.Phase().Value() == Phase::Game) {
            drivingSince = rt.clock().frameCount;
            info.IsAdd = false;
            info.GetCoin().SetValue(260);
            info.PassengerCount().SetValue(9);
        }
        if (drivingSince < 0 || rt.clock().frameCount < drivingSince + 20) return;
        // The check above lets frames through from drivingSince + 20 on, and the equality picks
        // the first of them, so the effects start once.
        if (state == "feedback" && rt.clock().frameCount == drivingSince + 20 && o.taxi->CharacterTransform()) {
            // What a drop-off and a timer penalty show, at the taxi.
            Engine::Vector3 at = o.taxi->CharacterTransform()->position();
            info.RemainTime().SetValue(4.2f);
            c->FollowingTaxiPenaltyTimerUI().Show();
            // Two positions and two amounts, so two scores are shown at the same spot.
            c->GetScoreUIManager().ShowScore({at, at}, {40, 40});
            c->PenaltyUI().ShowPenalty(o.taxi->CharacterTransform(), 10);
            c->Header().PlayPenaltyAnimation(0.0f);
        }
        if (state == "stophint" && rt.clock().frameCount == drivingSince + 20 && c->stopTutorialUI) {
            c->stopTutorialUI->SetUi();
        }
        if (state == "movehint" && rt.clock().frameCount == drivingSince + 20 && c->moveTutorialUI) {
            c->moveTutorialUI->SetUi();
        }
        // The click itself ends this condition, because the phase leaves Game.
        if (state == "pause" && info.Phase().Value() == Phase::Game) {
            c->headerView->pauseButton->Click();
        }
        // The flag keeps it to one box, while later frames go on to wait for the offer.
        if ((state == "continue" || state == "ad" || state == "result") && !crashed) {
            crashed = true;
            Crash(o);
        }
        if (state == "ad" && c->IsContinueShown()) {
            std::printf("offer at frame %lld\n", static_cast<long long>(rt.clock().frameCount));
            c->continueUI->yesButton->Click();
        }
        if (state == "result" && c->IsContinueShown() && !declined) {
            declined = true;
            c->continueUI->noButton->Click();
        }
    });
    // Counted from the start of the rendering, count-down included. Changing the count-down or the
    // twenty-frame wait means adjusting these numbers too: "ad" ends 10 frames after "continue",
    // to leave room for the accepting click.
    if (state == "countdown") frames = 60;
    if (state == "drive") frames = 200;
    if (state == "pause") frames = 200;
    if (state == "feedback") frames = 172;
    if (state == "stophint" || state == "movehint") frames = 190;
    if (state == "continue") frames = 215;
    if (state == "ad") frames = 225;
    if (state == "result") frames = 320;
    bool ok = Engine::Platform::RunOffscreen(rt, 450, 800, frames, argv[2]);
    std::printf("%s: phase %d, continue %d, result %d\n", state.c_str(), static_cast<int>(info.Phase().Value()),
                gameCanvas->IsContinueShown(), gameCanvas->IsGameEndShown());
    // The exit code reports the rendering alone; the line printed above tells which phase and
    // panels were reached.
    return ok ? 0 : 1;
}
