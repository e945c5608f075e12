/*
 * Drives the taxi through a run: turns the brake button into speed, steers from check point to
 * check point, and handles crashes, boarding stops and the scripted trips to and from the rest
 * stop. Initialize must come first, since it builds the character and subscribes to its streams
 * and to the check points. The speed held in playerInfo is the master value, and each active fixed
 * step writes it to the rigid body along the current heading. That step runs only in Phase::Game
 * and outside a boarding stop; on a scripted route the body is kinematic and a path tween moves
 * it.
 */
#include "Game/Taxi/PlayerController.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "Common/Device/UniVibration.h"
#include "Common/Save/SaveDataManager.h"
#include "Common/Sound/SoundManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Transform.h"
#include "Engine/Templates/Templates.h"
#include "Framework/Core/QKDebug.h"
#include "Game/Map/CheckPoint.h"
#include "Game/Map/MapData.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Settings/PlayerSettings.h"
#include "Game/Taxi/CrashObstacle.h"
#include "Game/Taxi/InputManager.h"
#include "Game/Taxi/PlayerCharacterGenerator.h"
#include "Game/Taxi/TaxiSettings.h"

namespace Mirth::Game {

namespace {

using Phase = GameSceneEnums::Phase;
using Common::Sound::SoundManager;

// Length and shape of the scripted routes' path tweens.
constexpr float RouteDuration = 2.0f;
constexpr float ReturnRouteDelay = 1.0f;
// Time scale of the return sequence until its path reaches waypoint 1, where it goes back to 1.
constexpr float ReturnRouteSlowScale = 0.5f;

// Dereferences the instance, so the scene's common info must exist before any of this code runs.
GameSceneCommonInfo& Info() { return *GameSceneCommonInfo::Instance(); }
Phase CurrentPhase() { return Info().Phase().Value(); }

// Without a SoundManager the game simply stays silent; the same holds for StopSE.
void PlaySE(SoundSE se, bool loop = false) {
    if (auto* sm = SoundManager::Instance()) sm->PlaySE(se, loop);
}
void StopSE(SoundSE se) {
    if (auto* sm = SoundManager::Instance()) sm->StopSE(se);
}

// Falls back to the current taxi settings while there is no player info.
const IReadOnlyPlayerSettings& PlayerTuning(const PlayerInfo* info) {
    return info ? info->Settings() : TaxiSettings::Current().PlayerSettings();
}

// Shared by both scripted routes so that they move alike. orientToPath makes the tween turn the
// body, as DoUpdate does not steer outside Phase::Game.
Engine::PathOptions RouteOptions() {
    Engine::PathOptions o;
    o.type = Engine::PathType::Linear;
    o.resolution = 10;
    o.orientToPath = true;
    o.lookAhead = 0.05f;
    o.forwardAxis = Engine::Vec3::forward;
    o.up = Engine::Vec3::up;
    return o;
}

}  // namespace

void PlayerController::ReadFields(Engine::TemplateFieldReader&) {}

// ---------------------------------------------------------------------------------------------
// Set-up

void PlayerController::Initialize(std::shared_ptr<PlayerInfo> info, const MapData& map) {
    playerInfo = std::move(info);
    // Only the address is kept, so the map must outlive this controller.
    mapData = &map;

    auto* generator = GetComponent<PlayerCharacterGenerator>();
    if (!generator) {
        Engine::Log::Warning("PlayerController: no PlayerCharacterGenerator on " + gameObject()->name() +
                             "; building the taxi from the default body and look table");
        generator = gameObject()->AddComponent<PlayerCharacterGenerator>();
    }
    // Skin 1 is used when there is no save data.
    int skinId = 1;
    if (auto* save = Common::Save::SaveDataManager::SaveData()) skinId = save->CurrentSkinId;
    character_ = generator->Generate(skinId);
    // The generator is needed for one build only. The body hangs under this object's transform,
    // not under the component, so it stays.
    Engine::Destroy(generator);
    if (!character_) {
        Engine::Log::Error("PlayerController: the taxi body could not be built; the run has no taxi");
        return;
    }

    Engine::Rx::AddTo(character_->OnPlayerObstacleCollisionAsObservable().Subscribe(
                          [this](Engine::Collider* const& other) { OnCrash(other); }),
                      this);
    Engine::Rx::AddTo(character_->OnEnterGetOnAreaObservable().Subscribe([this](const Unit&) { OnEnterGetOnArea(); }),
                      this);

    Engine::Handle<PlayerController> self(this);

    for (Engine::GameObject* object : mapData->CheckPoints()) {
        auto* cp = object ? object->GetComponent<CheckPoint>() : nullptr;
        if (!cp) {
            Engine::Log::Warning("PlayerController: a route check point has no CheckPoint component");
            continue;
        }
        // The hook lives in the check point, which may still fire after this controller is gone.
        // The handle then resolves to null and the call does nothing; the stored id lets OnDestroy
        // remove the hook.
        auto id = cp->onTriggerEnter.Add([self](Engine::Collider& other, Engine::GameObject& point) {
            if (auto* c = self.Get()) c->OnPassedCheckPoint(other, point);
        });
        checkPointHooks_.push_back({Engine::Handle<Engine::Component>(cp), id});
    }
}

// Throws for an index out of range and also for a null entry, so a caller that has checked only
// the range still relies on every check point being set.
Engine::Vector3 PlayerController::CheckPointPosition(int idx) const {
    const auto& points = mapData->CheckPoints();
    if (idx < 0 || idx >= static_cast<int>(points.size()) || !points[idx])
        throw std::out_of_range("check point " + std::to_string(idx) + " of " + std::to_string(points.size()));
    return points[idx]->transform()->position();
}

void PlayerController::PreStart() {
    if (!character_ || !mapData) return;
    // The roll-in aims at point 1, so a route with a single point is not enough.
    if (mapData->CheckPoints().size() < 2) {
        Engine::Log::Error("PlayerController.PreStart: the map's route needs at least two check points, it has " +
                           std::to_string(mapData->CheckPoints().size()));
        return;
    }
    PlaySE(SoundSE::TaxiRun, true);
    playerInfo->SetCurrentSpeed(PreStartSpeed);
    Engine::Vector3 cp1 = CheckPointPosition(1);
    Engine::Transform* body = character_->transform();
    // Starts at the x of check point 1, so the way to it runs along z alone. The distance grows
    // with the speed: at a speed of 5 the taxi starts at z = -20, four seconds of travel before z
    // = 0.
    body->SetPosition({cp1.x, PlayerCharacter::DefaultPosY(), -4.0f * playerInfo->CurrentSpeed()});
    SetVelocity(body->forward() * playerInfo->CurrentSpeed());
    LookAtPosition(cp1);
    // In this mode the taxi counts as already accelerating: the first brake step then starts a
    // braking, and Accelerate does not start the run sound a second time.
    if (PlayerTuning(playerInfo.get()).IsMode01()) isAcceled = true;
}

// ---------------------------------------------------------------------------------------------
// Steering and speed

void PlayerController::LookAtPosition(const Engine::Vector3& pos) {
    if (!character_) return;
    Engine::Transform* body = character_->transform();
    Engine::Vector3 p = body->position();
    // Takes the body's own height, so the taxi only turns and never pitches up or down towards the
    // point.
    Engine::Vector3 target{pos.x, p.y, pos.z};
    // Standing on the target leaves the heading as it is (no direction to face).
    if (std::fabs(target.x - p.x) < 1e-6f && std::fabs(target.z - p.z) < 1e-6f) return;
    body->LookAt(target, Engine::Vec3::up);
}

void PlayerController::DoUpdate() {
    if (!character_ || !mapData) return;
    // A standing taxi is not steered. This keeps the sideways heading given at a boarding stop,
    // where the speed is zero.
    if (CurrentPhase() == Phase::Game && playerInfo->CurrentSpeed() > 0.0f) {
        if (checkPointIdx >= 0 && checkPointIdx < static_cast<int>(mapData->CheckPoints().size()))
            LookAtPosition(CheckPointPosition(checkPointIdx));
    }
}

void PlayerController::DoFixedUpdate(float deltaTime) {
    if (!character_) return;
    // Read once, so the speed step and the effects step act on the same button state.
    bool held = Info().IsPushBrakeButton();
    UpdateCharacterTransform(deltaTime, held);
    UpdateCharacterState(held);
}

void PlayerController::UpdateCharacterTransform(float deltaTime, bool held) {
    // During a boarding stop the phase is still Game, so the flag is needed to keep the speed step
    // from moving the held taxi.
    if (CurrentPhase() != Phase::Game || isStopGetOnArea_) return;
    bool mode01 = PlayerTuning(playerInfo.get()).IsMode01();
    // The button's meaning flips with the mode: in mode 01 holding it accelerates and releasing it
    // brakes, in the other mode holding it brakes and releasing it accelerates.
    if ((mode01 && held) || (!mode01 && !held))
        Accelerate(deltaTime);
    else
        Brake(deltaTime);
    // Replaces the whole velocity, so speed picked up from pushes or falling does not carry over
    // from step to step.
    SetVelocity(character_->transform()->forward() * playerInfo->CurrentSpeed());
}

void PlayerController::Accelerate(float deltaTime) {
    // The run loop starts only on the first accelerating step after a braking; playing it on each
    // step would restart it over and over.
    if (!isAcceled) PlaySE(SoundSE::TaxiRun, true);
    isAcceled = true;
    const auto& tuning = PlayerTuning(playerInfo.get());
    // A taxi slower than the minimum, for instance one at zero after a stop, is lifted by
    // SetMinSpeed before this step's gain is added.
    if (playerInfo->CurrentSpeed() < tuning.MinSpeed()) playerInfo->SetMinSpeed();
    playerInfo->Accelerate(playerInfo->AccelerationPerSecond() * deltaTime);
}

void PlayerController::Brake(float deltaTime) {
    // A braking starts on the first brake step after accelerating. A button already held when
    // the run starts (no acceleration yet, no rate fixed) starts one too, rather than leaving the
    // taxi rolling on at its roll-in speed while the player brakes.
    bool unbraked = deceleration <= 0.0f && playerInfo->CurrentSpeed() > PlayerTuning(playerInfo.get()).MinBrakeSpeed();
    if (isAcceled || unbraked) {
        StopSE(SoundSE::TaxiRun);
        PlaySE(SoundSE::Brake);
        float v = playerInfo->CurrentSpeed();
        // The rate is fixed once, from the speed at which the braking starts, and is not
        // recomputed as the taxi slows. With a speed of 20, a curve value of 0.5 and a
        // deceleration of 2 it is 20 per second, so a step of 0.02 s passes 0.4 to Decelerate.
        deceleration = v * PlayerTuning(playerInfo.get()).BrakingDistanceCurve().Evaluate(v) * playerInfo->Deceleration();
        isAcceled = false;
        QK::QKDebug::LogFormat("速度 : {0}", v);
        // Tested before Decelerate lowers the speed, so the speed at the start of the braking
        // decides. This happens once for each braking, not on each step.
        if (character_->IsWindArea() && IsOverSuddenBrakeSpeed()) {
            character_->PlaySparcParticle();
            character_->SetActiveTrailEmitting(true);
            character_->OnSuddenBrake().OnNext(Unit{});
        }
    }
    playerInfo->Decelerate(deceleration * deltaTime);
}

bool PlayerController::IsOverSuddenBrakeSpeed() const {
    if (!playerInfo) return false;
    try {
        float limit = TaxiSettings::Current().RuleSettings().GetBrakeSpeed(playerInfo->PassengersInfo().LayerCount());
        // The limit depends on how many passenger layers are aboard. The comparison is strict: a
        // speed equal to the limit is not over it.
        return limit < playerInfo->CurrentSpeed();
    } catch (const std::out_of_range& e) {
        // A layer count with no entry in the rules is treated as not over the limit, so driving
        // goes on and no sudden brake is raised.
        Engine::Log::Warning(std::string("PlayerController: no sudden-brake speed: ") + e.what());
        return false;
    }
}

void PlayerController::UpdateCharacterState(bool held) {
    // Runs in every phase, so the tower also sways during stops and scripted routes.
    character_->Shake();
    bool wind = character_->IsWindArea();
    // The zone is tested first, so the limit is looked up only inside wind.
    character_->SetActiveWindParticle(wind && IsOverSuddenBrakeSpeed());
    // This line only turns the trails off; Brake is what turns them on.
    if (!held || playerInfo->CurrentSpeed() == 0.0f || !wind) character_->SetActiveTrailEmitting(false);
}

// ---------------------------------------------------------------------------------------------
// Route

void PlayerController::OnPassedCheckPoint(Engine::Collider& other, Engine::GameObject& checkPoint) {
    if (!character_ || !mapData) return;
    // Other colliders touch check points too; only the one with this tag moves the route on.
    if (other.tag() != GameSceneTagList::PlayerCheckPointCollider) return;
    const auto& points = mapData->CheckPoints();
    // Only the point being aimed at counts, so a repeated enter or one out of order changes
    // nothing.
    if (checkPointIdx < 0 || checkPointIdx >= static_cast<int>(points.size()) || points[checkPointIdx] != &checkPoint)
        return;
    Engine::Transform* body = character_->transform();
    Engine::Vector3 cp = checkPoint.transform()->position();
    // Snaps the taxi onto the point in x and z and keeps its height, so each leg starts from the
    // exact point and small steering errors do not pile up.
    body->SetPosition({cp.x, body->position().y, cp.z});

    int passed = checkPointIdx;
    // Advanced before the progress values change, so their subscribers see the new target. With
    // four points, passing 3 wraps the target to 0, and passing 0 adds a lap and aims at 1.
    checkPointIdx += 1;
    if (checkPointIdx >= static_cast<int>(points.size())) checkPointIdx = 0;
    progress_.checkPointsPassed.SetValue(progress_.checkPointsPassed.Value() + 1);
    if (passed == 0) progress_.laps.SetValue(progress_.laps.Value() + 1);
    LookAtPosition(CheckPointPosition(checkPointIdx));
}

// ---------------------------------------------------------------------------------------------
// Crash

void PlayerController::OnCrash(Engine::Collider* other) {
    if (!character_ || !other) return;
    StopSE(SoundSE::TaxiRun);
    PlaySE(SoundSE::Crash);
    UniVibration::Vibrate(VibrationType::Long);
    playerInfo->SetCurrentSpeed(0.0f);
    character_->OnCollision(*other);
    // The vehicle gets its own reaction only if the collider belongs to an ICrashObstacle and the
    // taxi has a box to hand it.
    if (auto* obstacle = other->gameObject()->GetComponentInParent<ICrashObstacle>()) {
        if (auto* box = character_->BodyCollider()) obstacle->OnCollision(*box);
    }
    // Sent last, so subscribers find the taxi's speed at zero and the crash reactions already
    // started.
    onCollisionPlayer.OnNext(Unit{});
}

// ---------------------------------------------------------------------------------------------
// Boarding stop

void PlayerController::OnEnterGetOnArea() {
    auto& info = Info();
    if (info.Phase().Value() != Phase::Game) return;
    // Nobody is left to board when the count aboard already equals the waiting count, so the taxi
    // drives on through the area.
    if (info.WaitintgPassengerCount().Value() == playerInfo->PassengersInfo().GetCurrentPassengerCount()) return;
    // A further enter during a stop must not begin a second one.
    if (isStopGetOnArea_) return;

    isStopGetOnArea_ = true;
    PlaySE(SoundSE::Brake);
    StopPlayer();
    Engine::Vector3 p = character_->transform()->position();
    // Turns the taxi to face the negative x direction. StopPlayer has set the speed to zero, so
    // DoUpdate does not turn it back to the route.
    LookAtPosition({p.x - 1.0f, p.y, p.z});

    // Ends whatever an earlier stop left subscribed before its holder is replaced.
    if (stopSubscriptions_) stopSubscriptions_->Dispose();
    auto stop = std::make_shared<Engine::Rx::CompositeDisposable>();
    stopSubscriptions_ = stop;
    // Bound to this component as well as to the stop: every callback below runs only while both last.
    Engine::Rx::AddTo(stop, this);
    // Waits for everyone to be aboard. The waiting count is read anew for each value: with 3
    // waiting, counts of 1 and 2 are passed over, 3 goes through, and First then ends the
    // subscription.
    stop->Add(info.CurrentPassengerCount()
                  .AsObservable()
                  .First([](const int& n) { return n == Info().WaitintgPassengerCount().Value(); })
                  .Subscribe([this, stop](const int&) {
                      if (stop->IsDisposed()) return;
                      // The first stop shows the move hint at once. Later stops show it only after
                      // MoveTutorialDelay, and a tap before then cancels it through
                      // EndBoardingStop.
                      if (isMoveTutorialDone_) {
                          moveTutorialTimer_ = Engine::Rx::Timer(MoveTutorialDelay).Subscribe([this](const int64_t&) {
                              onCallMoveTutorial.OnNext(Unit{});
                          });
                          stop->Add(moveTutorialTimer_);
                      } else {
                          isMoveTutorialDone_ = true;
                          onCallMoveTutorial.OnNext(Unit{});
                      }
                      auto* input = InputManager::Instance();
                      if (!input) {
                          Engine::Log::Warning("PlayerController: no InputManager in the scene; adding one");
                          input = gameObject()->AddComponent<InputManager>();
                      }
                      // Touches are listened for only from here on, so a tap while passengers are
                      // still boarding does not set the taxi going.
                      stop->Add(input->OnTouchStartAsObservable().First().Subscribe([this](const Unit&) {
                          EndBoardingStop();
                      }));
                  }));
}

void PlayerController::EndBoardingStop() {
    // Dropped first, so the delayed hint cannot appear after the taxi has been told to go.
    if (moveTutorialTimer_) moveTutorialTimer_->Dispose();
    moveTutorialTimer_.reset();
    onRestart.OnNext(Unit{});
    StartPlayer();
    isStopGetOnArea_ = false;
    // Moved into a local before disposal: the member is already empty while the subscriptions are
    // torn down, and the holder lives to the end of this call, which itself comes from one of
    // those subscriptions.
    if (auto stop = std::move(stopSubscriptions_)) stop->Dispose();
}

void PlayerController::SetKinematic(bool kinematic) {
    if (character_ && character_->Rb()) character_->Rb()->SetIsKinematic(kinematic);
}

void PlayerController::SetVelocity(const Engine::Vector3& v) {
    if (character_ && character_->Rb()) character_->Rb()->SetVelocity(v);
}

void PlayerController::StopPlayer() {
    StopSE(SoundSE::StartEngine);
    StopSE(SoundSE::TaxiRun);
    // A kinematic body is not moved by forces, so nothing can push the taxi while passengers
    // board.
    SetKinematic(true);
    playerInfo->SetCurrentSpeed(0.0f);
}

void PlayerController::StartPlayer() {
    StopSE(SoundSE::TaxiRun);
    PlaySE(SoundSE::TaxiRun);
    // The taxi sets off from zero; the next accelerating step lifts it to the minimum speed.
    playerInfo->SetCurrentSpeed(0.0f);
    SetKinematic(false);
}

// ---------------------------------------------------------------------------------------------
// Scripted routes

void PlayerController::OnContinue() {
    // A crash while held at the boarding stop: the continue ends the stop as the restart tap
    // would (timers restarted, the tap hint gone); the return route then sets the body going.
    // Left set, the flag would keep the speed step off for good and skip the next stop.
    if (isStopGetOnArea_) {
        if (moveTutorialTimer_) moveTutorialTimer_->Dispose();
        moveTutorialTimer_.reset();
        if (auto stop = std::move(stopSubscriptions_)) stop->Dispose();
        isStopGetOnArea_ = false;
        // StartPlayer is left out here, because ReturnFromGS makes the body kinematic and sets the
        // speed itself when the route ends.
        onRestart.OnNext(Unit{});
    }
    ReturnFromGS();
}

void PlayerController::ReturnFromGS() {
    if (!character_ || !mapData) return;
    // An older route must not go on moving the body alongside the new one.
    if (routeSequence_) routeSequence_->Kill();
    routeSequence_.reset();

    PlaySE(SoundSE::StartEngine);
    character_->ReStart();
    // The path tween moves the body; a dynamic body would fall and spin under it.
    SetKinematic(true);

    Engine::Transform* body = character_->transform();
    // The return begins where the trip to the rest stop ends, even if the taxi never drove there,
    // as after a crash.
    const auto& rest = mapData->GotoGSRoute();
    if (!rest.empty() && rest.back()) {
        Engine::Vector3 p = rest.back()->position();
        body->SetPosition({p.x, PlayerCharacter::DefaultPosY(), p.z});
    } else {
        Engine::Log::Error("PlayerController.ReturnFromGS: the map has no go-to-rest route; returning from here");
        Engine::Vector3 p = body->position();
        body->SetPosition({p.x, PlayerCharacter::DefaultPosY(), p.z});
    }

    Engine::Handle<PlayerController> self(this);
    // Used both at the end of the tween and at once when there is no return route. The handle
    // covers a tween that completes after this controller is gone.
    auto finish = [self] {
        auto* c = self.Get();
        if (!c || !c->character_) return;
        Info().Phase().SetValue(Phase::Game);
        // Comes before the velocity, since a kinematic body is not driven by its velocity.
        c->SetKinematic(false);
        c->playerInfo->SetCurrentSpeed(PreStartSpeed);
        c->SetVelocity(c->character_->transform()->forward() * PreStartSpeed);
        // Aims at point 1 again, as PreStart does. The phase is Game by now, so the next fixed
        // step lines the velocity up with the new heading.
        c->checkPointIdx = 1;
        if (c->mapData->CheckPoints().size() > 1) c->LookAtPosition(c->CheckPointPosition(1));
        if (PlayerTuning(c->playerInfo.get()).IsMode01()) c->isAcceled = true;
        c->routeSequence_.reset();
    };

    std::vector<Engine::Vector3> points;
    for (Engine::Transform* t : mapData->ReturnFromGSRoute()) {
        if (!t) continue;
        Engine::Vector3 world{t->position().x, body->position().y, t->position().z};
        // LocalPath works in the parent's space, so world points are converted. With an unrotated,
        // unscaled parent at x = 10, a world x of 12 becomes 2. The body's own height is used for
        // each point, which keeps the path flat.
        points.push_back(body->parent() ? body->parent()->InverseTransformPoint(world) : world);
    }
    if (points.empty()) {
        Engine::Log::Error("PlayerController.ReturnFromGS: the map has no return route; driving on from the rest stop");
        finish();
        return;
    }
    LookAtPosition(mapData->ReturnFromGSRoute().front()->position());
    // Keeps only the turn about the vertical axis, so the taxi stands level when the route starts.
    Engine::Vector3 e = body->eulerAngles();
    body->SetEulerAngles({0.0f, e.y, 0.0f});

    auto seq = Engine::Tweens::CreateSequence();
    auto path = Engine::Tweens::LocalPath(body, std::move(points), RouteDuration, RouteOptions());
    path->SetEase(Engine::Ease::Linear);
    path->SetDelay(ReturnRouteDelay);
    // The sequence holds the path and the path holds this callback; a shared pointer here would
    // close the circle and keep them all alive.
    std::weak_ptr<Engine::Sequence> weakSeq = seq;
    path->OnWaypointChange([weakSeq](int index) {
        // Reaching waypoint 1 ends the slow start and brings in the run sound.
        if (index != 1) return;
        if (auto s = weakSeq.lock()) s->SetTimeScale(1.0f);
        PlaySE(SoundSE::TaxiRun);
    });
    path->OnComplete(finish);
    seq->Append(path);
    seq->SetTimeScale(ReturnRouteSlowScale);
    seq->Play();
    routeSequence_ = seq;
}

void PlayerController::OnEnterRestArea(Engine::Collider& other) {
    if (!character_ || !mapData) return;
    if (other.tag() != GameSceneTagList::PlayerCheckPointCollider) return;
    auto& info = Info();
    // The rest stop opens once the time reaches the interval: with an interval of 60, 59.9 drives
    // past and 60 turns in.
    if (info.Phase().Value() != Phase::Game || info.CurrentTime().Value() < info.RestInterval()) return;
    // Checked before the phase changes, since without a route no tween would ever lead the run out
    // of GotoGS.
    if (mapData->GotoGSRoute().empty()) {
        Engine::Log::Warning("PlayerController: the map has no go-to-rest route; no rest stop");
        return;
    }
    // Leaving Phase::Game stops the speed step, which would otherwise write a velocity while the
    // tween moves the body.
    info.Phase().SetValue(Phase::GotoGS);
    SetVelocity(Engine::Vec3::zero);
    SetKinematic(true);

    Engine::Transform* body = character_->transform();
    std::vector<Engine::Vector3> points;
    for (Engine::Transform* t : mapData->GotoGSRoute()) {
        if (!t) continue;
        Engine::Vector3 world{t->position().x, body->position().y, t->position().z};
        points.push_back(body->parent() ? body->parent()->InverseTransformPoint(world) : world);
    }
    if (routeSequence_) routeSequence_->Kill();
    auto seq = Engine::Tweens::CreateSequence();
    auto path = Engine::Tweens::LocalPath(body, std::move(points), RouteDuration, RouteOptions());
    path->SetEase(Engine::Ease::Linear);
    Engine::Handle<PlayerController> self(this);
    path->OnComplete([self] {
        auto* c = self.Get();
        if (!c || !c->character_) return;
        StopSE(SoundSE::TaxiRun);
        PlaySE(SoundSE::Brake);
        c->character_->SetActiveGas(false);
        // The phase moves on one second after arrival. The link ties the delayed call to this
        // controller.
        Engine::Tweens::DelayedCall(1.0f, [] { Info().Phase().SetValue(Phase::RunAddRestTime); }, true)->SetLink(c);
    });
    seq->Append(path);
    seq->Play();
    routeSequence_ = seq;
}

// ---------------------------------------------------------------------------------------------

void PlayerController::OnDestroy() {
    onCollisionPlayer.Dispose();
    onCallMoveTutorial.Dispose();
    onRestart.Dispose();
    if (stopSubscriptions_) stopSubscriptions_->Dispose();
    if (moveTutorialTimer_) moveTutorialTimer_->Dispose();
    // The hooks are held by the check points, so they are removed one by one; a check point that
    // is already gone resolves to null and is skipped.
    for (auto& hook : checkPointHooks_) {
        if (auto* cp = dynamic_cast<CheckPoint*>(hook.checkPoint.Get())) cp->onTriggerEnter.Remove(hook.id);
    }
    checkPointHooks_.clear();
    // Stops a route still under way, so the tween does not go on moving the body.
    if (routeSequence_) routeSequence_->Kill();
    routeSequence_.reset();
}

}  // namespace Mirth::Game
