/*
 * Shows a floating penalty label beside each passenger that falls and takes it back when that
 * passenger lands. OnShowPenalty plays the fall sound once for the whole group, rents a label per
 * passenger and sets up two subscriptions: one moves the label every frame, the other ends that
 * movement and returns the label to the pool.
 */
#include "Game/Passengers/PassengerPenaltyUiManager.h"

#include <string>

#include "Common/Sound/SoundManager.h"
#include "Engine/Core/Transform.h"
#include "Engine/Rx/Rx.h"
#include "Game/Passengers/PassengerCharacter.h"
#include "Game/Settings/PassengerSettings.h"
#include "Game/Taxi/TaxiSettings.h"
#include "Game/UI/FeedbackUI.h"

namespace Mirth::Game {

using Engine::Rx::Unit;

PassengerPenaltyUiManager::PassengerPenaltyUiManager() = default;
PassengerPenaltyUiManager::~PassengerPenaltyUiManager() = default;

void PassengerPenaltyUiManager::ReadFields(Engine::TemplateFieldReader& r) {
    r.Template("penaltyUiTemplate", penaltyUiTemplate);
    r.OptionalRef("parent", parent);
}

void PassengerPenaltyUiManager::Initialize() {
    floatingPenaltyUIPool = std::make_unique<FloatingUIPool>(penaltyUiTemplate, parent ? parent : transform());
}

void PassengerPenaltyUiManager::OnShowPenalty(const std::vector<PassengerCharacter*>& passengers) {
    if (auto* sound = Common::Sound::SoundManager::Instance())
        sound->PlaySE(SoundSE::PassengerFall, false, Common::Sound::SoundManager::NoFactor);
    // The pool is made on first use if Initialize has not run yet.
    if (!floatingPenaltyUIPool) Initialize();
    const auto& settings = passengerSettings ? *passengerSettings : TaxiSettings::Current().PassengerSettings();
    const std::string text = "-" + std::to_string(settings.PenaltyPerPassenger());
    Engine::Handle<PassengerPenaltyUiManager> self(this);
    for (PassengerCharacter* p : passengers) {
        if (!p) continue;
        FloatingUI* ui = floatingPenaltyUIPool->Rent();
        // When the pool gives no label, the remaining passengers get none, while labels already
        // shown go on as usual.
        if (!ui) return;
        ui->SetValue(text);
        ++shown_;
        // The callbacks run on later frames, when the label or the passenger may be destroyed, so
        // they hold handles and check them.
        Engine::Handle<FloatingUI> label(ui);
        Engine::Handle<PassengerCharacter> rider(p);
        auto follow = [label, rider] {
            PassengerCharacter* q = rider.Get();
            if (!q || !label) return;
            // The label is anchored one x-scale to the side: a passenger at x = 4 with scale 1.5
            // gives x = 5.5.
            Engine::Vector3 at = q->transform()->position() + Engine::Vector3(q->transform()->localScale().x, 0.0f, 0.0f);
            PlaceAtScreenPointOf(label.Get(), at);
        };
        // Placed at once, so the label does not wait at an old position for the first update.
        follow();
        auto following = std::make_shared<Engine::Rx::CompositeDisposable>();
        following->Add(Engine::Rx::EveryUpdate().Subscribe([follow](const int64_t&) { follow(); }));
        Engine::Rx::AddTo(following, this);
        Engine::Rx::AddTo(p->OnGroundedObservable().First().Subscribe([self, label, following](const Unit&) {
                              // The following stops before the label goes back; otherwise this
                              // passenger would still move it after the pool had rented it out
                              // again.
                              following->Dispose();
                              PassengerPenaltyUiManager* m = self.Get();
                              if (!m || !label) return;
                              --m->shown_;
                              m->floatingPenaltyUIPool->Return(label.Get());
                          }),
                          this);
    }
}

}  // namespace Mirth::Game
