// The controller of the game scene and the owner of a run: waits for its sounds, builds the map
// and the taxi, starts every other part in a fixed order, wires their events, runs the
// count-down, then dispatches the frame and physics-step callbacks by phase and runs the
// delivery timer's penalties, the time of day, and the crash, continue and result flow.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/Save/SaveDataManager.h"
#include "Common/SceneManage/BaseScene.h"
#include "Engine/Core/Component.h"
#include "Engine/Core/Routine.h"
#include "Engine/Rx/Rx.h"
#include "Game/Map/MapData.h"
#include "Game/Run/GameSceneEnums.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace Mirth::Game {

class CameraController;
class CountUpTimer;
class GameTimer;
class LightManager;
class MapDataProvidor;
class MapObjectViewManager;

class GameScene : public Common::SceneManage::BaseScene {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.GameScene";
    const char* TypeName() const override { return TypeFullName; }
    // Coins taken by every repeated tick after the delivery timer ran out.
    static constexpr int RepeatedPenaltyCoin = 10;
    // Seconds between a crash and the continue offer or the result.
    static constexpr double CrashResultDelay = 2.0;

    // ---- scene references (wired by the scene builder) ----
    ITaxiSide* playerController = nullptr;
    IObstacleMediator* obstacleMediator = nullptr;
    IPassengerMediator* passengerMediator = nullptr;
    LightManager* lightManager = nullptr;
    IGameSceneCanvas* canvas = nullptr;
    // Address of the map template; empty plays on an empty map (tests of the flow alone).
    std::string mapTemplate;
    Engine::Transform* mapParent = nullptr;
    Engine::GameObject* blackBack = nullptr;
    // Optional: every camera step is skipped without one, or when the taxi has no body to follow.
    CameraController* cameraController = nullptr;
    IAdvertisement* advertisement = nullptr;
    // Made at run time unless set.
    CountUpTimer* countUpTimer = nullptr;
    GameTimer* countDownTimer = nullptr;
    // The skin master rows the end-of-run unlock examines.
    std::vector<Common::Save::SkinUnlockRow> skinMaster;
    // The stage of the run; the scene data's GameSceneData replaces it. None plays the endless run.
    std::optional<int> stageId;

    // Starts the run; callBackOnLoaded runs once loading and start-up are complete.
    void Initialize(std::function<void()> callBackOnLoaded) override;
    // The run's speed model; null before loading finishes.
    PlayerInfo* GetPlayerInfo() const { return playerInfo.get(); }
    // Adds the finished run to the save record, fills unlockSkins with the skins it unlocked,
    // stores the record, then calls action (may be empty).
    void Save(std::vector<std::int32_t>& unlockSkins, const std::function<void()>& action);

    bool IsStart() const { return isStart; }
    bool IsLoaded() const { return loaded_; }
    const MapData& GetMapData() const { return *mapData_; }
    MapDataProvidor* GetMapDataProvidor() const { return mapDataProvidor; }
    Engine::GameObject* MapObject() const { return mapObject_.Get(); }
    // The window lost focus or went to the background: the run's pause
    // (GameSceneCommonInfo::PauseRun, as the header's pause button) and the music stops until the
    // player presses the pause panel's return button. False when the run was not driving.
    bool PauseFromSystem();
    // The dispatch gate: started and in none of the phases that hold the taxi's own updates.
    bool IsDispatching() const;

    // What happened in this run so far (the scene, and with it the tally, is new for every run).
    struct RunTally {
        int crashes = 0;        // crashes with cross traffic
        int continuesUsed = 0;  // continues granted after a crash
        int penalties = 0;      // coin penalties: delivery timer ran out, repeated ticks, falls
        int spansChanged = 0;   // changes of the time of day
    };
    const RunTally& Tally() const { return tally_; }

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    Engine::Routine LoadSequence(std::function<void()> callBackOnLoaded);
    void BuildRun(const std::function<void()>& callBackOnLoaded);
    void Bind();
    void BindPlayerRestartEvents();
    void BindStageTimeEvent();
    void PreStartGame();
    void StartGame();
    void OnCrash();
    // Game over (isGameOver) or continue offer, after the crash delay.
    void AfterCrash(bool isGameOver);
    void OnRunAddContinue();
    void ResumeFromContinue();
    void ShowResult();
    void ImposePenalty(int coin);
    void SetPauseButton(GameSceneEnums::Phase phase);
    Engine::Transform* TaxiTransform() const;

    MapDataProvidor* mapDataProvidor = nullptr;
    MapObjectViewManager* viewManager_ = nullptr;
    Engine::Handle<Engine::GameObject> mapObject_;
    MapData emptyMap_;
    const MapData* mapData_ = &emptyMap_;
    std::shared_ptr<PlayerInfo> playerInfo;
    bool isStart = false;
    bool loaded_ = false;
    bool initialized_ = false;
    // The repeated penalty of the current delivery cycle; a crash disposes it, and a disposed
    // collection ends at once what is added later, so no repeated penalty restarts before the
    // next drop-off.
    std::shared_ptr<Engine::Rx::CompositeDisposable> onCollisionDisposable =
        std::make_shared<Engine::Rx::CompositeDisposable>();
    // Delivery-cycle flags: reached the boarding area since the last drop-off; repeated
    // penalties may tick.
    bool isGetOn = false;
    bool isPenaltyOverTime = true;
    RunTally tally_;
    bool firstSpanSeen_ = false;
};

}  // namespace Mirth::Game
