/*
 * In normal driving the camera moves by the taxi's z step since the last recorded position, so the
 * distance PreStart gave it is carried along. Initialize wires the check points and sets the
 * layout, PreStart sets the starting distance, and DoLateUpdate then picks a following method by
 * game phase. The steps are measured from olpPlayerPos, so each frame that follows must end with
 * that field at the taxi's current position. The check-point reactions only flip isForward, which
 * tells IsHold which end of the map to watch.
 */
#include "Game/Camera/CameraController.h"

#include <algorithm>

#include "Engine/Core/Log.h"
#include "Engine/Templates/Templates.h"

namespace Mirth::Game {

namespace {
using Phase = GameSceneEnums::Phase;
using CameraAngle = GameSceneCommonInfo::CameraAngle;

GameSceneCommonInfo& Info() { return *GameSceneCommonInfo::Instance(); }

void SetZ(Engine::Transform* t, float z) {
    Engine::Vector3 p = t->position();
    p.z = z;
    t->SetPosition(p);
}
}  // namespace

void CameraController::Initialize(Engine::Transform* character, const MapData& map) {
    // Old listeners go first, so calling this again for another map does not leave two reactions
    // on a check point. The map is kept by pointer and must outlive its use here.
    Unsubscribe();
    mapData = &map;
    characterTransform = character;
    if (!camera) camera = GetComponent<Engine::Camera>();
    if (!camera || !characterTransform) {
        Engine::Log::Warning("CameraController.Initialize: the camera or the taxi is missing; the camera stays put");
        return;
    }

    // Neither reaction tests the tag: the layer matrix lets only the taxi's check-point collider
    // reach these triggers.
    if (CheckPoint* cp0 = map.GetCheckPoint(0)) {
        checkPoint0_ = cp0;
        checkPoint0Id_ = cp0->onTriggerEnter.Add([this](Engine::Collider&, Engine::GameObject&) { isForward = true; });
    } else {
        Engine::Log::Warning("CameraController.Initialize: the map has no check point 0");
    }
    if (CheckPoint* turn = map.CameraTurnCheckPoint()) {
        turnPoint_ = turn;
        turnPointId_ = turn->onTriggerEnter.Add([this](Engine::Collider&, Engine::GameObject&) { isForward = false; });
    } else {
        Engine::Log::Warning("CameraController.Initialize: the map has no camera turning point");
    }

    olpPlayerPos = characterTransform->position();
    // The layout is copied once; a later change of cameraMode has no effect on this controller
    // until Initialize runs again.
    layout_ = Info().cameraMode;
    Engine::Transform* cam = camera->transform();
    switch (layout_) {
        case CameraAngle::Horizontal: {
            cam->SetLocalEulerAngles({75.0f, -90.0f, 0.0f});
            cam->SetPosition({15.0f, 40.0f, cam->position().z});
            break;
        }
        case CameraAngle::Diagonal: {
            DiagonalCameraSettings settings;
            cam->SetPosition(settings.InitPosition);
            cam->SetRotation(settings.InitRotation);
            camera->SetPhysical(settings.FocalLength, diagonalSensorSize, diagonalGateFit);
            camera->SetLensShift(diagonalLensShift);
            // IsHold watches these two points, so moving them sets where the camera stops in this
            // layout. They belong to the map and stay moved.
            if (map.upperEdgePoint) SetZ(map.upperEdgePoint, settings.FarTurningPointZ);
            if (map.lowerEdgePoint) SetZ(map.lowerEdgePoint, settings.NearTurningPointZ);
            break;
        }
        case CameraAngle::Vertical:
        default:
            break;
    }
    // Read after the layout has placed the camera: 80 for Diagonal, 15 for Horizontal, the scene's
    // own x for Vertical.
    defaultPosX = cam->position().x;
}

void CameraController::PreStart() {
    if (!camera || !characterTransform) return;
    // With the default distance of -200, a taxi at z 10 puts the diagonal camera at z -190; this
    // replaces the z of InitPosition.
    const float d = layout_ == CameraAngle::Diagonal ? distanceFromPlayer : 7.0f;
    SetZ(camera->transform(), characterTransform->position().z + d);
    olpPlayerPos = characterTransform->position();
}

void CameraController::DoLateUpdate() {
    if (!camera || !characterTransform) return;
    switch (Info().Phase().Value()) {
        case Phase::GameEnd:
        case Phase::Initial:
            return;
        case Phase::GotoGS:
            UpdateCameraPositionRestTime();
            return;
        case Phase::ReturnFromContinue:
        case Phase::ReturnFromRest:
            UpdateCameraPositionReturnTime();
            return;
        default:
            UpdateCameraPosition();
            // Refreshed even when IsHold kept the camera still. Otherwise the distance driven
            // during the hold would pile up and be added in one jump on the first frame that
            // follows again.
            olpPlayerPos = characterTransform->position();
            return;
    }
}

bool CameraController::IsHold() const {
    if (!camera || !mapData) return false;
    const bool horizontal = layout_ == CameraAngle::Horizontal;
    auto coord = [&](const Engine::Transform* t) {
        Engine::Vector3 v = camera->WorldToViewportPoint(t->position());
        // The Horizontal layout is turned by -90 degrees, so world z runs across the screen and x
        // is the coordinate to test.
        return horizontal ? v.x : v.y;
    };
    // Viewport coordinates run from 0 to 1 across the view. A far edge at 1.2 is still outside and
    // the camera follows; at 0.98 it has come into view and the camera holds. A missing edge point
    // means no hold.
    if (isForward) return mapData->upperEdgePoint && coord(mapData->upperEdgePoint) <= 1.0f;
    return mapData->lowerEdgePoint && coord(mapData->lowerEdgePoint) >= 0.0f;
}

void CameraController::UpdateCameraPosition() {
    if (!camera || !characterTransform) return;
    if (IsHold()) return;
    Engine::Transform* cam = camera->transform();
    SetZ(cam, cam->position().z + (characterTransform->position().z - olpPlayerPos.z));
}

void CameraController::UpdateCameraPositionRestTime() {
    if (!camera || !characterTransform) return;
    Engine::Transform* cam = camera->transform();
    const Engine::Vector3 taxi = characterTransform->position();
    Engine::Vector3 p = cam->position();
    // The x follows the taxi too but stops at defaultPosX: with 80 as the limit, a camera at 79
    // and a taxi step of +3 give 80, not 82.
    p.x = std::min(defaultPosX, p.x + (taxi.x - olpPlayerPos.x));
    p.z = p.z + (taxi.z - olpPlayerPos.z);
    cam->SetPosition(p);
    olpPlayerPos = taxi;
}

// The gap to the taxi decides the z step. With the taxi at z 300 and the camera at 50 the gap is
// 250, so the camera goes to 50.2; at a gap of 150 it takes the taxi's own step.
void CameraController::UpdateCameraPositionReturnTime() {
    if (!camera || !characterTransform) return;
    Engine::Transform* cam = camera->transform();
    const Engine::Vector3 taxi = characterTransform->position();
    Engine::Vector3 p = cam->position();
    p.x = std::min(defaultPosX, p.x + (taxi.x - olpPlayerPos.x));
    // Far behind (the taxi was put back at the rest stop), the camera creeps instead of jumping.
    if (taxi.z - p.z >= 200.0f)
        p.z += 0.2f;
    else
        p.z += taxi.z - olpPlayerPos.z;
    cam->SetPosition(p);
    olpPlayerPos = taxi;
}

void CameraController::SetContinueDefaultPos() {
    if (!camera || !characterTransform) return;
    Engine::Transform* cam = camera->transform();
    const Engine::Vector3 taxi = characterTransform->position();
    cam->SetPosition({taxi.x + defaultPosX, cam->position().y, taxi.z + distanceFromPlayer});
    olpPlayerPos = taxi;
    // The return drive joins the outward leg past check point 0, so the taxi may never enter it
    // before it heads up again; a crash on the way back would otherwise leave the camera holding
    // on the near edge while the taxi drives out of view.
    isForward = true;
}

void CameraController::Unsubscribe() {
    // Get gives null for a check point that is gone, so its listener needs no removal. Clearing
    // handles and ids makes a second call do nothing.
    if (auto* cp = checkPoint0_.Get()) cp->onTriggerEnter.Remove(checkPoint0Id_);
    if (auto* cp = turnPoint_.Get()) cp->onTriggerEnter.Remove(turnPointId_);
    checkPoint0_ = {};
    turnPoint_ = {};
    checkPoint0Id_ = turnPointId_ = 0;
}

// The reactions capture this object, so they must not outlive it on the check points.
void CameraController::OnDestroy() { Unsubscribe(); }

void CameraController::ReadFields(Engine::TemplateFieldReader& r) {
    // A camera not given here is looked up on the same game object by Initialize.
    r.OptionalRef("camera", camera);
    r.Optional("distanceFromPlayer", distanceFromPlayer);
    r.Optional("diagonalSensorSize", diagonalSensorSize);
    r.Optional("diagonalLensShift", diagonalLensShift);
    r.json().OptionalEnum("diagonalGateFit", diagonalGateFit,
                   {{"None", Engine::GateFitMode::None},
                    {"Vertical", Engine::GateFitMode::Vertical},
                    {"Horizontal", Engine::GateFitMode::Horizontal},
                    {"Fill", Engine::GateFitMode::Fill},
                    {"Overscan", Engine::GateFitMode::Overscan}});
}

void RegisterCameraComponents() {
    Engine::TemplateRegistry::Register<CameraController>(CameraController::TypeFullName);
}

}  // namespace Mirth::Game
