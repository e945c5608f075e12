// The loading overlay: a panel with a text of one to three animated dots.
#pragma once
#include <memory>

#include "Engine/Core/Component.h"
#include "Engine/Rx/Rx.h"

namespace Engine {
class TemplateFieldReader;
namespace UI {
class Text;
}
}  // namespace Engine

namespace Mirth::Common::SceneManage {

class LoadingView : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Common.SceneManage.LoadingView";
    const char* TypeName() const override { return TypeFullName; }
    // Seconds between two steps of the dots.
    static constexpr double TickSeconds = 0.5;

    void ShowLoading();
    void HideLoading();
    // Shows the overlay with the dots; ticks at 0, 0.5, ... while the tick index is below
    // 2 × loadingTime, then fires the returned stream once, completes it and hides.
    Engine::Rx::Observable<Engine::Rx::Unit> ShowLoading(float loadingTime);
    // Shows the overlay with the dots until the caller has fired the returned stream and the
    // tick index has passed minWaitTime (a count of ticks, not seconds); then hides.
    std::shared_ptr<Engine::Rx::EventStream<Engine::Rx::Unit>> ShowLoadingWhileMinTime(int minWaitTime);

    bool IsShown() const;
    // The number of dots the text shows now.
    int DotCount() const { return counter_; }

    void OnDestroy() override;
    // "loadingAnimationText": Text reference.
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::Handle<Engine::UI::Text> loadingAnimationText;

private:
    // Runs tick(index) at once and then every TickSeconds until it returns false.
    void StartTicks(std::function<bool(int64_t)> tick);
    void Advance();
    void StopTicks();

    int counter_ = 1;
    Engine::Rx::Disposable ticks_;
};

}  // namespace Mirth::Common::SceneManage
