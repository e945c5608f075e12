/*
 * Builds the cross traffic from its template and passes the scene's calls on to the mediator found
 * on the template's root. Build is the way in: it attaches this side to that same root and links
 * the two, and until the link is set each forwarded call does nothing.
 */
#include "Game/Scene/PlayerObstacleMediatorSide.h"

#include <string>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Templates/Templates.h"
#include "Game/Traffic/ObstacleManager.h"

namespace Mirth::Game {

PlayerObstacleMediatorSide* PlayerObstacleMediatorSide::Build(const char* address) {
    // Comes before Instantiate so that the traffic component types are registered when the
    // template is built.
    RegisterTrafficComponents();
    std::string error;
    Engine::GameObject* root = Engine::Templates::Instantiate(address, nullptr, &error);
    auto* mediator = root ? root->GetComponent<PlayerObstacleMediator>() : nullptr;
    if (!mediator) {
        // Two failures end here: no root, where error holds the reason, or a root without the
        // mediator, which gets its own text.
        Engine::Log::Error(std::string("Game scene: the traffic ") + address + " could not be built (" +
                           (root ? std::string("no PlayerObstacleMediator on its root") : error) + "); no cross traffic");
        // Removes the useless root at once, so no part of the template stays in the scene.
        if (root) Engine::DestroyImmediate(root);
        return nullptr;
    }
    auto* side = root->AddComponent<PlayerObstacleMediatorSide>();
    side->mediator = mediator;
    return side;
}

void PlayerObstacleMediatorSide::Initialize(const MapData& mapData) {
    if (mediator) mediator->Initialize(mapData);
}
void PlayerObstacleMediatorSide::StartGame() {
    if (mediator) mediator->StartGame();
}
void PlayerObstacleMediatorSide::DoFixedUpdate(float deltaTime) {
    if (mediator) mediator->DoFixedUpdate(deltaTime);
}
void PlayerObstacleMediatorSide::OnReturnFromGS() {
    if (mediator) mediator->OnReturnFromGS();
}
void PlayerObstacleMediatorSide::OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time) {
    if (mediator) mediator->OnSpanOfTimeChanged(time);
}

}  // namespace Mirth::Game
