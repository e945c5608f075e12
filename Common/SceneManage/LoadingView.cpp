/*
 * Shows and hides the loading panel and animates its dots. Both timed variants hand a tick
 * function to StartTicks, which runs it at once and then on an interval held in ticks_. The tick
 * function decides when the wait is over and ends it through HideLoading, which also stops the
 * interval. Starting a new wait stops the previous one.
 */
#include "Common/SceneManage/LoadingView.h"

#include <string>

#include "Engine/Core/GameObject.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Text.h"

namespace Mirth::Common::SceneManage {

using Engine::Rx::Unit;

void LoadingView::ShowLoading() { gameObject()->SetActive(true); }

void LoadingView::HideLoading() {
    StopTicks();
    gameObject()->SetActive(false);
}

bool LoadingView::IsShown() const { return gameObject()->activeSelf(); }

void LoadingView::Advance() {
    // Cycles 1, 2, 3, 1; the text is optional, and the count moves on without it.
    counter_ = counter_ == 3 ? 1 : counter_ + 1;
    if (auto* text = loadingAnimationText.Get()) text->SetText(std::string(static_cast<std::size_t>(counter_), '.'));
}

void LoadingView::StopTicks() {
    if (ticks_) ticks_->Dispose();
    ticks_.reset();
}

void LoadingView::StartTicks(std::function<bool(int64_t)> tick) {
    // Drops an earlier wait first, so two intervals never advance the same dots.
    StopTicks();
    ShowLoading();
    counter_ = 1;
    // Index 0 runs here without waiting for the interval. If it already ends the wait, no interval
    // is started.
    if (!tick(0)) return;
    Engine::Handle<LoadingView> self(this);
    auto ticks = Engine::Rx::Interval(TickSeconds).Subscribe([self, tick](const int64_t& n) {
        // Index 0 is used up above, hence n + 1. The result is ignored here: a tick function that
        // is finished must itself stop the interval, as both callers do through HideLoading.
        if (self.Get()) tick(n + 1);
    });
    ticks_ = Engine::Rx::AddTo(ticks, this);
}

Engine::Rx::Observable<Unit> LoadingView::ShowLoading(float loadingTime) {
    auto done = std::make_shared<Engine::Rx::EventStream<Unit>>();
    Engine::Handle<LoadingView> self(this);
    StartTicks([self, done, loadingTime](int64_t index) {
        LoadingView* view = self.Get();
        if (!view) return false;
        // With loadingTime 1.5 the limit is 3, so indexes 0 to 2 move the dots and index 3, after
        // 1.5 seconds, ends the wait.
        if (static_cast<double>(index) < 2.0 * loadingTime) {
            view->Advance();
            return true;
        }
        done->OnNext(Unit{});
        done->OnCompleted();
        view->HideLoading();
        return false;
    });
    // The stream stays alive with its subscribers.
    return Engine::Rx::Observable<Unit>([done](Engine::Rx::ObserverPtr<Unit> o) { return done->Subscribe(o); });
}

std::shared_ptr<Engine::Rx::EventStream<Unit>> LoadingView::ShowLoadingWhileMinTime(int minWaitTime) {
    auto loaded = std::make_shared<Engine::Rx::EventStream<Unit>>();
    auto fired = std::make_shared<bool>(false);
    // Remembers the caller's signal even when it arrives before the minimum has passed; the next
    // tick looks at the flag.
    auto watch = loaded->Subscribe([fired](const Unit&) { *fired = true; });
    Engine::Handle<LoadingView> self(this);
    StartTicks([self, fired, watch, minWaitTime](int64_t index) {
        LoadingView* view = self.Get();
        if (!view) return false;
        // With minWaitTime 4 the overlay closes at index 5 at the earliest, 2.5 seconds in, and
        // later if the signal is still awaited.
        if (!*fired || index <= minWaitTime) {
            view->Advance();
            return true;
        }
        watch->Dispose();
        view->HideLoading();
        return false;
    });
    return loaded;
}

void LoadingView::OnDestroy() { StopTicks(); }

void LoadingView::ReadFields(Engine::TemplateFieldReader& r) { r.OptionalRef("loadingAnimationText", loadingAnimationText); }

}  // namespace Mirth::Common::SceneManage
