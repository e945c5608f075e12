/*
 * Runs the cross traffic from map lanes to vehicles on the road. Initialize builds one LaneItem
 * per map lane plus per-lane arrays that share its index, then StartGame opens spawning after a
 * delay. Each physics step moves the lights on, lets GenerateObstacles decide lane by lane, and
 * has UpdateObstacleSpeed rewrite the velocities. New vehicles come from ObstacleGenerator and
 * join the back of their lane's list, which the speed cap, the gap check and the wait for an empty
 * lane all rely on. Lane end, lifetime and continue all remove vehicles through DestroyObstacle.
 */
#include "Game/Traffic/ObstacleManager.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Random.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Render/Texture.h"
#include "Engine/UI/UITemplates.h"
#include "Framework/Core/QKDebug.h"
#include "Game/Map/CheckPoint.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Settings/GameSettings.h"
#include "Game/Traffic/ObstacleCharacter.h"
#include "Game/Traffic/ObstacleSoundManger.h"
#include "Game/Traffic/ObstacleUiManager.h"
#include "Game/Traffic/TrafficLight.h"

namespace Mirth::Game {

namespace {

using Phase = GameSceneEnums::Phase;
using ObstacleType = GameSceneEnums::ObstacleType;

GameSceneCommonInfo& Info() { return *GameSceneCommonInfo::Instance(); }

// The scene's provider wins; without one the settings come from LoadOrDefaults, so callers get a
// usable reference either way.
const GameSettings& Settings() {
    if (auto* provider = GameSettingsProvider::Instance()) return provider->GameSettings();
    return *GameSettings::LoadOrDefaults();
}

// These types go through StandbyHighSpeedVehicle, which waits for an empty lane, instead of
// appearing at once.
bool IsHighSpeed(ObstacleType t) {
    return t == ObstacleType::SuperCar || t == ObstacleType::MotorBike || t == ObstacleType::PoliceCar;
}

}  // namespace

// ---- model table ----

void ReadJson(Engine::JsonReader& r, ObstacleModelMaster& out) {
    std::vector<std::string> addresses;
    // When the field can't be read, out keeps the models it had.
    if (!r.Field("models", addresses)) return;
    out.models.clear();
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        std::string error;
        Engine::TemplateRef ref;
        ref.address = addresses[i];
        ref.tpl = Engine::Templates::Load(addresses[i], &error);
        // The first template that fails to load ends the read, leaving out.models with just the
        // entries before it. Skipping it instead would shift the later ones, and the position is
        // what ties a model to its type.
        if (!ref.tpl) {
            r.Fail("models[" + std::to_string(i) + "]: " + error);
            return;
        }
        out.models.push_back(std::move(ref));
    }
}

// ---- generator ----

void ObstacleGenerator::Initialize(std::shared_ptr<const ObstacleModelMaster> models, Engine::Transform* root) {
    obstacleModelMaster = std::move(models);
    obstacleRoot = root;
    texLotteries.clear();
    for (const auto& row : Settings().ObstacleSettings().ObstacleMaster().param) {
        std::vector<std::pair<int32_t, float>> table;
        for (std::size_t j = 0; j < row.color.size(); ++j) {
            // The pair keeps the colour's column, so zero weights can be dropped without
            // renumbering: weights {3, 0, 1} become (0, 3) and (2, 1), and a draw gives 0 or 2,
            // never 1.
            if (row.color[j] != 0) table.emplace_back(static_cast<int32_t>(j), static_cast<float>(row.color[j]));
        }
        // A row without weights still adds its empty lottery, so that index type - 1 stays right
        // for the rows after it.
        texLotteries.emplace_back(table);
    }
}

ObstacleChracterBase* ObstacleGenerator::Generate(ObstacleType type) {
    // Types count from 1 and the tables from 0; a type of 0 or less gives a negative index and is
    // refused by the check below.
    const int t = static_cast<int>(type) - 1;
    if (!obstacleModelMaster || t < 0 || t >= static_cast<int>(obstacleModelMaster->Models().size()) ||
        !obstacleModelMaster->Models()[static_cast<std::size_t>(t)]) {
        Engine::Log::Error("ObstacleGenerator: no model for obstacle type " + std::to_string(static_cast<int>(type)));
        return nullptr;
    }
    std::string error;
    Engine::GameObject* object =
        Engine::Templates::Instantiate(obstacleModelMaster->Models()[static_cast<std::size_t>(t)].tpl, obstacleRoot, &error);
    auto* vehicle = object ? object->GetComponent<ObstacleChracterBase>() : nullptr;
    if (!vehicle) {
        Engine::Log::Error("ObstacleGenerator: the model of type " + std::to_string(static_cast<int>(type)) +
                           " gives no vehicle " + error);
        // The model was already placed under the root, so it has to be destroyed here or it would
        // stay in the scene with no lane owning it.
        if (object) Engine::Destroy(object);
        return nullptr;
    }
    const auto& obstacleSettings = Settings().ObstacleSettings();
    // Gives null for an index outside the type's texture set or a failed load. Callers then skip
    // the change, so a missing texture costs the look and not the vehicle.
    auto textureAt = [&](int index) -> Engine::TexturePtr {
        const auto& set = obstacleSettings.GetTextures(t);
        if (index < 0 || index >= static_cast<int>(set.size())) {
            Engine::Log::Warning("ObstacleGenerator: type " + std::to_string(static_cast<int>(type)) + " has no texture " +
                                 std::to_string(index) + "; the model keeps its own");
            return nullptr;
        }
        std::string why;
        auto tex = Engine::Assets::Load<Engine::Texture>(set[static_cast<std::size_t>(index)], &why);
        if (!tex) Engine::Log::Warning("ObstacleGenerator: " + why + "; the model keeps its own look");
        return tex;
    };
    if (t < static_cast<int>(texLotteries.size()) && !texLotteries[static_cast<std::size_t>(t)].Empty()) {
        auto& lottery = texLotteries[static_cast<std::size_t>(t)];
        if (auto tex = textureAt(lottery.ExecLottery()); tex && vehicle->Renderer()) {
            vehicle->Renderer()->material()->SetMainTexture(tex);
        }
        if (auto* bike = dynamic_cast<ObstacleCharacterBike*>(vehicle)) {
            // The rider draws separately from the bike, and its textures start two places further
            // on in the same set: a body draw of 0 and a rider draw of 1 give textures 0 and 3.
            if (auto tex = textureAt(lottery.ExecLottery() + 2)) bike->SetRiderTexture(tex);
        }
    }
    // Lights are set once, from the time of day at creation; the manager's OnSpanOfTimeChanged
    // passes a change to the traffic lights and not to vehicles on the road.
    vehicle->SetActiveLight(Info().SpanOfTime().Value() == GameSceneEnums::SpanOfTime::Night);
    return vehicle;
}

// ---- lanes and levels ----

ObstacleManager::LaneItem::LaneItem(const LaneData& lane) : data(lane) {
    // A point marked as start becomes the spawn point and any other the end, even one without a
    // LaneEdgePoint. With several of a kind, the last in the list counts.
    for (Engine::Transform* point : lane.edgePoints) {
        auto* edge = point ? point->gameObject()->GetComponent<LaneEdgePoint>() : nullptr;
        if (edge && edge->IsStart()) {
            spawnPoint = point;
        } else {
            endPoint = point;
        }
    }
    if (!lane.edgePoints.empty() && lane.edgePoints.front()) {
        auto* first = lane.edgePoints.front()->gameObject()->GetComponent<LaneEdgePoint>();
        // The side follows from the order of the list, not from positions: {start, end} counts as
        // from the right, {end, start} does not.
        isFromRight = first && first->IsStart();
    }
}

std::vector<ObstacleChracterBase*> ObstacleManager::LaneItem::Vehicles() const {
    std::vector<ObstacleChracterBase*> out;
    CollectVehicles(out);
    return out;
}

// The list is in spawn order because GenerateObstacle appends, which puts the oldest vehicle at
// index 0. Handles whose vehicle is gone are skipped, so the result can be shorter than
// characters.Count().
void ObstacleManager::LaneItem::CollectVehicles(std::vector<ObstacleChracterBase*>& out) const {
    out.clear();
    for (const auto& h : characters.Items()) {
        if (auto* c = h.Get()) out.push_back(c);
    }
}

void ObstacleManager::StageLevelInfo::Initialize(const QK::Excel::ObstacleMaster* m) {
    master = m;
    stageId = 1;
    Apply();
}

void ObstacleManager::StageLevelInfo::SetInfo(int id) {
    stageId = id;
    Apply();
}

// Levels inside the table set speed, spawn chance and lottery afresh. Above the table the last
// chance and lottery stay and each call adds AddSpeed: with three levels and a last speed of 10,
// SetInfo(4) gives 12 and SetInfo(5) then gives 14. The growth is per call, not worked out from
// the id. An id below 1 changes none of the three.
void ObstacleManager::StageLevelInfo::Apply() {
    const auto& rules = Settings().RuleSettings();
    if (stageId >= 1 && stageId - 1 < rules.StageLevelCount()) {
        const auto& level = rules.GetStageLevelParam(stageId);
        standardSpeed = level.ObstacleSpeed();
        spawnRate = level.SpawnRate();
        std::vector<std::pair<int32_t, float>> table;
        if (master) {
            for (const auto& row : master->param) {
                // A type joins once its SpawnStage is reached: at stage 2 a row with SpawnStage 1
                // takes part and one with 3 does not. The row's Id is what the draw returns, and
                // GenerateObstacles casts it to ObstacleType.
                if (row.SpawnStage() <= stageId) table.emplace_back(row.Id(), row.SpawnRate());
            }
        }
        lottery = LotteryWithWeight(table);
    } else if (stageId >= 1) {
        standardSpeed += AddSpeed;
    }
}

// ---- manager ----

void ObstacleManager::Initialize(const MapData& map) {
    // The map and the settings are kept as plain pointers, so both must outlive the manager's use
    // of them.
    mapData = &map;
    settings_ = &Settings().ObstacleSettings();
    obstacleMaster = &settings_->ObstacleMaster();
    if (trafficLightManager) {
        trafficLightManager->Initialize(map.TrafficLights<TrafficLight>());
    } else {
        Engine::Log::Error("ObstacleManager: no traffic light manager; lights stay as they are");
    }
    lanes.clear();
    // Handlers from an earlier Initialize come off first; otherwise a vehicle reaching the lane
    // end would be reported once per Initialize.
    for (auto& hook : endPointHooks_) {
        if (auto* p = hook.point.Get()) p->onTriggerEnter.Remove(hook.id);
    }
    endPointHooks_.clear();
    Engine::Handle<ObstacleManager> self(this);
    for (const LaneData& lane : map.LaneDatas()) {
        auto item = std::make_unique<LaneItem>(lane);
        if (!item->spawnPoint || !item->endPoint) {
            // The incomplete lane still goes into the list below, so that lane indices match the
            // map; GenerateObstacle turns it away.
            Engine::Log::Warning("ObstacleManager: a lane lacks its spawn or end point; it gets no traffic");
        }
        if (item->endPoint) {
            if (auto* edge = item->endPoint->gameObject()->GetComponent<LaneEdgePoint>()) {
                auto id = edge->onTriggerEnter.Add([self](Engine::Collider& c) {
                    if (auto* m = self.Get()) m->OnTriggerEnterLaneEndPoint(c);
                });
                endPointHooks_.push_back({Engine::Handle<LaneEdgePoint>(edge), id});
            }
        }
        lanes.push_back(std::move(item));
    }
    // These arrays are indexed by lane and must be sized together with lanes. Starting at 0 means
    // each lane waits a full interval before its first decision.
    waitTimes.assign(lanes.size(), 0.0f);
    isWaitHighSpeedVehicle.assign(lanes.size(), 0);
    isTrafficJam.assign(lanes.size(), 0);
    spawnedByType_.assign(obstacleMaster->param.size(), 0);
    // Must come before Bind, whose stage subscription calls SetInfo and so needs the master table
    // in place.
    levelInfo.Initialize(obstacleMaster);
    generator.Initialize(obstacleModelMaster, obstacleRoot ? obstacleRoot : transform());
    Bind();
}

void ObstacleManager::Bind() {
    // Clear and not Dispose, because new subscriptions are added to the same object right below.
    bindings_.Clear();
    ObstacleUiSettings ui;
    for (const auto& lane : lanes) {
        // One arrow per lane, since the arrows are addressed by lane index later. A lane without a
        // spawn point gets z 0 just to hold its place.
        float z = lane->spawnPoint ? lane->spawnPoint->position().z : 0.0f;
        ui.arrowSpawnPos.emplace_back(ArrowUiPositionX, ArrowUiPositionY, z);
    }
    if (uiManager) {
        uiManager->Initialize(ui);
    } else {
        Engine::Log::Warning("ObstacleManager: no warning arrows; fast vehicles come unannounced");
    }
    Engine::Handle<ObstacleManager> self(this);
    bindings_.Add(Info().Phase().AsObservable().Subscribe([self](const Phase& p) {
        ObstacleManager* m = self.Get();
        // Cancels fast vehicles still waiting for their lane or their arrow. Ordinary spawning
        // stops by itself, because GenerateObstacles checks the phase.
        if (m && p == Phase::GameEnd) m->disPosable->Dispose();
    }));
    bindings_.Add(Info().StageLevelID().AsObservable().Subscribe([self](const int& id) {
        if (ObstacleManager* m = self.Get()) m->levelInfo.SetInfo(id);
    }));
}

// Until the delay has passed GenerateObstacles returns before counting any wait, so the first
// vehicle needs this delay plus a spawn interval: with an interval of 2 seconds, about 5 seconds
// at the earliest.
void ObstacleManager::StartGame() {
    Engine::Handle<ObstacleManager> self(this);
    Engine::Rx::AddTo(Engine::Rx::DelayTime(this, StartSpawnInterval).Subscribe([self](const Engine::Rx::Unit&) {
                          if (ObstacleManager* m = self.Get()) m->isAbleGenerate = true;
                      }),
                      this);
}

// The lights go first so that spawning and braking see the same light state within a step. Speeds
// go last so that a vehicle made in this step already takes part in the gap check.
void ObstacleManager::DoFixedUpdate(float deltaTime) {
    if (trafficLightManager) trafficLightManager->DoFixedUpdate(deltaTime);
    GenerateObstacles(deltaTime);
    UpdateObstacleSpeed();
}

// A lane without a light counts as not red, and so does yellow. UpdateObstacleSpeed is stricter
// and holds vehicles at anything but blue.
bool ObstacleManager::IsRed(const LaneItem& lane) const {
    auto* light = lane.data.TrafficLight<TrafficLight>();
    return light && light->State() == GameSceneEnums::LightType::Red;
}

void ObstacleManager::GenerateObstacles(float deltaTime) {
    if (Info().Phase().Value() != Phase::Game || !isAbleGenerate || !settings_) return;
    const float interval = settings_->SpawnInterval();
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        LaneItem& lane = *lanes[i];
        // A fast vehicle has claimed this lane. Its wait time was reset before the draw and stands
        // still meanwhile, so a full interval follows once the claim ends.
        if (isWaitHighSpeedVehicle[i]) continue;
        // The step that fills the wait only adds; the decision falls on the next one. With an
        // interval of 1 and steps of 0.25, four steps add up and the fifth decides.
        if (waitTimes[i] < interval) {
            waitTimes[i] += deltaTime;
            continue;
        }
        waitTimes[i] = 0.0f;
        // Caps a run of vehicles with one empty interval: a limit of 3 gives three vehicles, a
        // gap, then a new run. A failed chance roll below is a gap too and also restarts the
        // count.
        if (lane.ContinuousGenerateCount >= settings_->ContinuousGeneratableCount()) {
            lane.ContinuousGenerateCount = 0;
            continue;
        }
        // The spawn rate is the chance to go on: at 0.7 a draw of 0.5 passes and a draw of 0.8
        // leaves the lane empty for another interval.
        if (levelInfo.SpawnRate() < Engine::Random::Value()) {
            lane.ContinuousGenerateCount = 0;
            continue;
        }
        // The flag comes from the previous step's UpdateObstacleSpeed. A jammed lane tries again
        // after a full interval, with its run count kept.
        if (isTrafficJam[i]) continue;
        if (IsRed(lane)) {
            // One flag serves all lanes. The first red lane to get here may still spawn and sets
            // it; further red lanes are held until a lane that isn't red gets here and clears it.
            // A held lane has its wait put back to full, so it decides again on the next step,
            // chance roll included.
            if (isGenerateStop) {
                waitTimes[i] = interval;
                continue;
            }
            isGenerateStop = true;
        } else {
            isGenerateStop = false;
        }
        if (levelInfo.Lottery().Empty()) {
            Engine::Log::Warning("ObstacleManager: no obstacle type can appear at stage level " +
                                 std::to_string(levelInfo.StageId()));
            continue;
        }
        auto type = static_cast<ObstacleType>(levelInfo.Lottery().ExecLottery());
        if (IsHighSpeed(type)) {
            // Set before the standby starts, so that the lane takes no new vehicles and can run
            // empty; the spawn callback clears it.
            isWaitHighSpeedVehicle[i] = 1;
            StandbyHighSpeedVehicle(type, static_cast<int>(i));
        } else {
            GenerateObstacle(type, static_cast<int>(i));
        }
    }
}

// Works in two stages: announce runs once the lane is empty and starts the arrow, then spawn runs
// after the warning time. Both subscriptions live in standby, which also hangs on disPosable, so
// the end of the game can stop either stage.
void ObstacleManager::StandbyHighSpeedVehicle(ObstacleType type, int laneIdx) {
    const auto i = static_cast<std::size_t>(laneIdx);
    Engine::Handle<ObstacleManager> self(this);
    auto standby = std::make_shared<Engine::Rx::CompositeDisposable>();
    auto spawn = [self, type, laneIdx, standby] {
        ObstacleManager* m = self.Get();
        if (!m) return;
        m->GenerateObstacle(type, laneIdx);
        // Cleared even if GenerateObstacle made nothing; otherwise the lane would stay closed to
        // traffic.
        m->isWaitHighSpeedVehicle[static_cast<std::size_t>(laneIdx)] = 0;
        if (m->uiManager) m->uiManager->StopHighSpeedVehicleAnimation(laneIdx);
        standby->Dispose();
    };
    auto announce = [self, type, laneIdx, standby, spawn] {
        ObstacleManager* m = self.Get();
        if (!m || standby->IsDisposed()) return;
        if (m->uiManager) {
            m->uiManager->StartHighSpeedVehicleAnimation(laneIdx, m->lanes[static_cast<std::size_t>(laneIdx)]->IsFromRight(),
                                                        type);
        }
        standby->Add(Engine::Rx::DelayTime(m, HighSpeedWarningTime).Subscribe([spawn](const Engine::Rx::Unit&) { spawn(); }));
    };
    disPosable->Add(standby);
    // Adding to an already disposed disPosable disposes standby at once, which means the game is
    // over and nothing may be announced.
    if (standby->IsDisposed()) return;
    // The count observer reports changes only, so a lane that is empty already has to be announced
    // directly.
    if (lanes[i]->characters.Count() == 0) {
        announce();
    } else {
        // First ends the subscription at the first empty count, so the arrow starts once. That
        // count can come from the Remove in DestroyObstacle, including when a continue sweeps the
        // lane.
        standby->Add(lanes[i]
                         ->characters.ObserveCountChanged()
                         .First([](const int& n) { return n <= 0; })
                         .Subscribe([announce](const int&) { announce(); }));
    }
}

void ObstacleManager::GenerateObstacle(ObstacleType type, int laneIdx) {
    LaneItem& lane = *lanes[static_cast<std::size_t>(laneIdx)];
    if (!lane.spawnPoint || !lane.endPoint) return;
    ObstacleChracterBase* vehicle = generator.Generate(type);
    if (!vehicle) return;
    if (type == ObstacleType::PoliceCar) {
        // The siren player is looked up on this object, or added to it, when the first police car
        // comes, and is kept for later ones.
        if (!obstacleSoundManager) obstacleSoundManager = GetComponent<ObstacleSoundManger>();
        if (!obstacleSoundManager) obstacleSoundManager = gameObject()->AddComponent<ObstacleSoundManger>();
        obstacleSoundManager->PlaySiren();
    }
    Engine::Transform* t = vehicle->transform();
    // Position before LookAt, because the direction is taken from where the vehicle stands. Using
    // its own y for the target keeps it level when the end point lies higher or lower.
    t->SetPosition(lane.spawnPoint->position());
    Engine::Vector3 end = lane.endPoint->position();
    t->LookAt({end.x, t->position().y, end.z});

    float speed = obstacleMaster->GetParam(static_cast<int>(type)).MoveSpeed();
    std::vector<ObstacleChracterBase*> ahead = lane.Vehicles();
    // Nobody enters faster than the vehicle in front: a car of 1.5 behind a truck of 0.8 enters at
    // 0.8, and the next car is capped by that 0.8 in turn. This must be read before the new
    // vehicle joins the list, or it would find itself.
    if (!ahead.empty() && ahead.back()->CurrentSpeed() < speed) speed = ahead.back()->CurrentSpeed();
    vehicle->SetParam(type, laneIdx, speed);
    // GetObstacleSpeed uses the vehicle's direction and its own speed, so LookAt and SetParam have
    // to come first.
    if (vehicle->Rb()) vehicle->Rb()->SetVelocity(GetObstacleSpeed(*vehicle));
    lane.characters.Add(Engine::Handle<ObstacleChracterBase>(vehicle));
    lane.ContinuousGenerateCount += 1;
    const auto row = static_cast<std::size_t>(static_cast<int>(type) - 1);
    if (row < spawnedByType_.size()) spawnedByType_[row] += 1;

    Engine::Handle<ObstacleManager> self(this);
    Engine::Handle<ObstacleChracterBase> handle(vehicle);
    // If the vehicle has left the road before the time is up, its handle gives null and nothing
    // happens.
    Engine::Rx::DelayTime(vehicle, VehicleLifetime).Subscribe([self, handle](const Engine::Rx::Unit&) {
        ObstacleManager* m = self.Get();
        ObstacleChracterBase* c = handle.Get();
        if (!m || !c) return;
        QK::QKDebug::Log("一定時間経過したので破棄します" + c->gameObject()->name());
        m->DestroyObstacle(c);
    });
}

// A vehicle's own speed is a factor on the stage level's: 10 and 1.5 give 15 along its forward
// direction. A new stage level therefore also changes vehicles already driving, at the next step.
Engine::Vector3 ObstacleManager::GetObstacleSpeed(const ObstacleChracterBase& c) const {
    return c.transform()->forward() * levelInfo.StandardSpeed() * c.CurrentSpeed();
}

// Later passes override earlier ones: first all drive, then the light stops some, then the gap
// check stops others. Since each step starts again from driving speed, a stopped vehicle moves off
// by itself when its reason to wait is gone.
void ObstacleManager::UpdateObstacleSpeed() {
    const float jamDistance = settings_ ? settings_->JamDistance() : 0.0f;
    for (auto& lanePtr : lanes) {
        LaneItem& lane = *lanePtr;
        std::vector<ObstacleChracterBase*>& vehicles = laneVehicles_;
        lane.CollectVehicles(vehicles);
        for (auto* c : vehicles) {
            // A vehicle that was hit keeps the motion the crash gave it; setting its speed here
            // would wipe out the knock.
            if (!c->IsCollision() && c->Rb()) c->Rb()->SetVelocity(GetObstacleSpeed(*c));
        }
        auto* light = lane.data.TrafficLight<TrafficLight>();
        if (light && light->State() != GameSceneEnums::LightType::Blue) {
            for (auto* c : vehicles) {
                // A vehicle already in the intersection drives on to clear it, and police cars
                // ignore the light altogether.
                if (c->Type() != ObstacleType::PoliceCar && c->IsStopLine() && !c->IsInterSection() && c->Rb())
                    c->Rb()->SetVelocity(Engine::Vec3::zero);
            }
        }
    }
    std::fill(isTrafficJam.begin(), isTrafficJam.end(), 0);
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        std::vector<ObstacleChracterBase*>& vehicles = laneVehicles_;
        lanes[i]->CollectVehicles(vehicles);
        // Walks neighbouring pairs from the back: three vehicles give k = 2, then 1. Lanes with
        // none or one skip the loop.
        for (std::size_t k = vehicles.size(); k-- > 1;) {
            ObstacleChracterBase* ahead = vehicles[k - 1];
            ObstacleChracterBase* behind = vehicles[k];
            const float d = Engine::Distance(ahead->transform()->position(), behind->transform()->position());
            // Distances run between vehicle positions, so half of each length is added. Lengths 4
            // and 6 give h = 5: the rear one stops at 10 or less, and with a jam distance of 8 the
            // lane counts as jammed at 13 or less. Stopping just the rear one lets the gap open
            // again.
            const float h = ahead->BodyLength() * 0.5f + behind->BodyLength() * 0.5f;
            if (d <= h + DistanceBetweenCars && behind->Rb()) behind->Rb()->SetVelocity(Engine::Vec3::zero);
            if (d <= h + jamDistance) isTrafficJam[i] = 1;
        }
    }
}

void ObstacleManager::OnTriggerEnterLaneEndPoint(Engine::Collider& collider) {
    if (collider.tag() != GameSceneTagList::Obstacle) return;
    // The collider that touches the zone may sit on a child of the vehicle, hence the search
    // through the parents.
    DestroyObstacle(collider.gameObject()->GetComponentInParent<ObstacleChracterBase>());
}

// Being in the lane's list is what entitles a vehicle to be destroyed. A second call for the same
// vehicle finds no entry and returns, so lane end and lifetime can't both destroy it.
void ObstacleManager::DestroyObstacle(ObstacleChracterBase* c) {
    if (!c) return;
    const int lane = c->LaneIdx();
    if (lane < 0 || lane >= static_cast<int>(lanes.size())) return;
    if (!lanes[static_cast<std::size_t>(lane)]->characters.Remove(Engine::Handle<ObstacleChracterBase>(c))) return;
    Engine::Destroy(c->gameObject());
}

void ObstacleManager::RemoveObstacles() {
    for (auto& lane : lanes) {
        // Works on a copy, because DestroyObstacle takes entries out of the list while this loop
        // runs.
        std::vector<ObstacleChracterBase*> vehicles = lane->Vehicles();
        for (auto it = vehicles.rbegin(); it != vehicles.rend(); ++it) DestroyObstacle(*it);
        // Entries whose vehicle went some other way.
        if (lane->characters.Count() > 0) lane->characters.Clear();
    }
}

void ObstacleManager::ResetTime() { std::fill(waitTimes.begin(), waitTimes.end(), 0.0f); }

// Run counts and fast vehicles on standby are left as they are; one waiting for its lane gets its
// arrow as soon as the lane is swept.
void ObstacleManager::OnReturnFromGS() {
    RemoveObstacles();
    ResetTime();
}

void ObstacleManager::OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time) {
    if (trafficLightManager) trafficLightManager->OnSpanOfTimeChanged(time);
}

// Counts living vehicles, not list entries, which may still hold handles to ones already gone.
int ObstacleManager::VehicleCount() const {
    int n = 0;
    for (const auto& lane : lanes) n += static_cast<int>(lane->Vehicles().size());
    return n;
}

// The handlers sit on the map's end points, which can outlive this manager, so they are taken off
// by their ids; end points that went first are skipped.
void ObstacleManager::OnDestroy() {
    disPosable->Dispose();
    bindings_.Dispose();
    for (auto& hook : endPointHooks_) {
        if (auto* p = hook.point.Get()) p->onTriggerEnter.Remove(hook.id);
    }
    endPointHooks_.clear();
}

void ObstacleManager::ReadFields(Engine::TemplateFieldReader& r) {
    r.Ref("trafficLightManager", trafficLightManager);
    r.OptionalRef("uiManager", uiManager);
    // Without a root, Initialize puts the vehicles under the manager's own transform.
    r.OptionalRef("obstacleRoot", obstacleRoot);
    r.Asset("obstacleModelMaster", obstacleModelMaster);
}

// ---- mediator ----

void PlayerObstacleMediator::Initialize(const MapData& mapData) {
    // Without a manager this and the calls below do nothing, so a scene can run without traffic.
    if (obstacleManager) obstacleManager->Initialize(mapData);
}
void PlayerObstacleMediator::StartGame() {
    if (obstacleManager) obstacleManager->StartGame();
}
void PlayerObstacleMediator::DoFixedUpdate(float deltaTime) {
    if (obstacleManager) obstacleManager->DoFixedUpdate(deltaTime);
}
void PlayerObstacleMediator::OnReturnFromGS() {
    if (obstacleManager) obstacleManager->OnReturnFromGS();
}
void PlayerObstacleMediator::OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time) {
    if (obstacleManager) obstacleManager->OnSpanOfTimeChanged(time);
}
void PlayerObstacleMediator::ReadFields(Engine::TemplateFieldReader& r) { r.Ref("obstacleManager", obstacleManager); }

// ---- registration ----

void RegisterTrafficComponents() {
    using Engine::TemplateRegistry;
    // Templates refer to components by these type names, so this has to run before a vehicle or
    // traffic template is instantiated.
    Engine::UI::RegisterUIComponents();
    TemplateRegistry::Register<TrafficLight>(TrafficLight::TypeFullName);
    TemplateRegistry::Register<TrafficLightManager>(TrafficLightManager::TypeFullName);
    TemplateRegistry::Register<ObstacleCharacter>(ObstacleCharacter::TypeFullName);
    TemplateRegistry::Register<ObstacleCharacterBike>(ObstacleCharacterBike::TypeFullName);
    TemplateRegistry::Register<ObstacleUiManager>(ObstacleUiManager::TypeFullName);
    TemplateRegistry::Register<ObstacleSoundManger>(ObstacleSoundManger::TypeFullName);
    TemplateRegistry::Register<ObstacleManager>(ObstacleManager::TypeFullName);
    TemplateRegistry::Register<PlayerObstacleMediator>(PlayerObstacleMediator::TypeFullName);
}

}  // namespace Mirth::Game
