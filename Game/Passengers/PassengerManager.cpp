/*
 * Builds the waiting line and keeps it filled. Initialize sets the spawn point and spacing, builds
 * one lottery for the kinds and one per kind for the looks, then fills the line; RespawnPassenger
 * later adds to its tail through the same Fill. Generate makes one passenger: it draws a kind,
 * instantiates that kind's template, places the figure, appends it and dresses it. The kind is one
 * index shared by the settings rows, the model list and the look lotteries, so their order must
 * agree.
 */
#include "Game/Passengers/PassengerManager.h"

#include <string>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Random.h"
#include "Engine/Core/Transform.h"
#include "Engine/Templates/Templates.h"
#include "Game/Passengers/PassengerCharacter.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Settings/PassengerSettings.h"
#include "Game/Settings/RuleSettings.h"
#include "Game/Taxi/TaxiSettings.h"

namespace Mirth::Game {

using Type = GameSceneEnums::PassengerType;

void ReadJson(Engine::JsonReader& r, PassengerModelMaster& out) {
    if (!r.Field("models", out.models)) return;
    // The kinds index this list: one template per kind, in kind order.
    if (out.models.size() < 2) {
        r.FailAt("models", "needs a figure template for each passenger kind (Normal, Big)");
        return;
    }
    for (std::size_t i = 0; i < out.models.size(); ++i) {
        std::string error;
        // Loading each template while the list is read brings a bad address to light here rather
        // than at the first spawn of that kind.
        auto tpl = Engine::Templates::Load(out.models[i], &error);
        if (!tpl) {
            r.FailAt("models", "entry " + std::to_string(i) + ": " + error);
        } else if (tpl->nodes().empty() || tpl->multiRoot()) {
            r.FailAt("models", "entry " + std::to_string(i) + ": " + out.models[i] + " must hold one figure");
        }
    }
}

void PassengerManager::ReadFields(Engine::TemplateFieldReader& r) {
    std::string address = DefaultModelMaster;
    r.Optional("passengerModelMaster", address);
    std::string error;
    passengerModelMaster = Engine::Assets::Load<PassengerModelMaster>(address, &error);
    if (!passengerModelMaster) r.Fail("passengerModelMaster: " + error);
    r.OptionalRef("passengerRoot", passengerRoot);
}

const IReadOnlyPassengerSettings& PassengerManager::Settings() const {
    return passengerSettings ? *passengerSettings : TaxiSettings::Current().PassengerSettings();
}

const IReadOnlyRuleSettings& PassengerManager::Rules() const {
    return ruleSettings ? *ruleSettings : TaxiSettings::Current().RuleSettings();
}

void PassengerManager::Initialize(Engine::Transform* spawnPoint, float passengerDistance) {
    spawnPoint_ = spawnPoint;
    passengerDistance_ = passengerDistance;
    // The line grows towards -x: with a distance of 2 and the head at x = 10, the next passengers
    // stand at 8 and 6.
    addSpawnVec = Engine::Vector3(-passengerDistance, 0.0f, 0.0f);
    InitializeLottery();
    if (!spawnPoint_) Engine::Log::Warning("PassengerManager: the map has no passenger spawn point; nobody waits");
    Fill(0);
    // Taken from the list after Fill, so it is the real length even when there was no spawn point
    // or a figure could not be made.
    GameSceneCommonInfo::Instance()->WaitintgPassengerCount().SetValue(static_cast<int>(passengers.size()));
}

void PassengerManager::RespawnPassenger() {
    // The flag stays up until SetIsRespawn(false), so further calls before that add nobody.
    if (isRespawn_) return;
    isRespawn_ = true;
    Fill(static_cast<int>(passengers.size()));
}

void PassengerManager::Fill(int alreadyWaiting) {
    // For a range of 2 to 4, draws of 3, 4 and 2 let i = 0 and i = 1 pass and stop at i = 2, so
    // two passengers wait. The index also rises when Generate gives up, so a broken template
    // cannot keep the loop running.
    if (!spawnPoint_ || !passengerModelMaster) return;
    // The size is drawn anew before every passenger, so short lines are likelier than a single
    // draw would make them.
    for (int i = alreadyWaiting; i < LotterySpawnCount(); ++i) Generate();
}

void PassengerManager::InitializeLottery() {
    const auto& settings = Settings();
    std::vector<std::pair<int32_t, float>> kinds;
    texLotteries.clear();
    for (int i = 0; i < settings.PassengerParamCount(); ++i) {
        const auto& row = settings.GetPassengerParam(i);
        kinds.emplace_back(i, row.SpawnRate());
        std::vector<std::pair<int32_t, float>> looks;
        for (std::size_t j = 0; j < row.Color().size(); ++j) {
            // A look of weight 0 is left out, since it would sort last and the last row is what a
            // draw reaching the total returns. The id keeps the original index: weights 0, 2, 1
            // give ids 1 and 2, which still match the texture list.
            if (row.Color()[j] != 0.0f) looks.emplace_back(static_cast<int32_t>(j), row.Color()[j]);
        }
        // Added even when it has no rows, so that the position in texLotteries stays equal to the
        // kind.
        texLotteries.emplace_back(looks);
    }
    lottery = LotteryWithWeight(kinds);
}

int PassengerManager::LotterySpawnCount() const {
    const auto& level = Rules().GetStageLevelParam(GameSceneCommonInfo::Instance()->StageLevelID().Value());
    return Engine::Random::RangeInclusive(level.MinPassengerCount(), level.MaxPassengerCount());
}

void PassengerManager::Generate() {
    // The draw is made even when big passengers are forced, so the gameplay random stream advances
    // by the same step either way.
    int kind = lottery.ExecLottery();
    if (GameSceneCommonInfo::Instance()->IsBigPassengerOnly) kind = static_cast<int>(Type::Big);
    const auto& models = passengerModelMaster->Models();
    if (kind < 0 || kind >= static_cast<int>(models.size()) || kind >= static_cast<int>(texLotteries.size())) {
        Engine::Log::Warning("PassengerManager: no figure or looks for passenger kind " + std::to_string(kind));
        return;
    }
    std::string error;
    Engine::GameObject* object =
        Engine::Templates::Instantiate(models[static_cast<std::size_t>(kind)], passengerRoot ? passengerRoot : transform(), &error);
    auto* p = object ? object->GetComponent<PassengerCharacter>() : nullptr;
    if (!p) {
        Engine::Log::Error("PassengerManager: " + models[static_cast<std::size_t>(kind)] + " made no passenger: " +
                           (object ? std::string("no PassengerCharacter on its root") : error));
        // A figure without the component is destroyed again, so it does not stay under the root
        // outside the queue.
        if (object) Engine::Destroy(object);
        return;
    }
    // Must come before PlayWait, which chooses the animation by kind.
    p->SetParam(static_cast<Type>(kind));

    Engine::Transform* t = p->transform();
    if (passengers.empty()) {
        Engine::Vector3 at = spawnPoint_->position();
        t->SetPosition(at);
        // Facing the road (-z), the rest facing the passenger ahead (+x).
        t->LookAt(at + Engine::Vector3(0.0f, 0.0f, -1.0f), Engine::Vec3::up);
    } else {
        // Placed from the last passenger's present position, not from the spawn point, so a top-up
        // joins the tail wherever it now stands.
        Engine::Vector3 at = passengers.back()->transform()->position() + addSpawnVec;
        t->SetPosition(at);
        t->LookAt(at + Engine::Vector3(1.0f, 0.0f, 0.0f), Engine::Vec3::up);
    }
    // Queued before a look is chosen: a missing texture leaves the template's own look, but the
    // passenger still waits and can board.
    passengers.push_back(p);

    const auto& textures = Settings().GetTextures(kind);
    auto& looks = texLotteries[static_cast<std::size_t>(kind)];
    if (looks.Empty()) {
        Engine::Log::Warning("PassengerManager: passenger kind " + std::to_string(kind) + " has no look to draw");
    } else {
        int look = looks.ExecLottery();
        if (look >= 0 && look < static_cast<int>(textures.size())) {
            auto tex = Engine::Assets::Load<Engine::Texture>(textures[static_cast<std::size_t>(look)], &error);
            if (tex) p->SetTexture(tex);
        } else {
            Engine::Log::Warning("PassengerManager: look " + std::to_string(look) + " of kind " + std::to_string(kind) +
                                 " has no texture");
        }
    }
    p->PlayWait();
}

}  // namespace Mirth::Game
