// Gives a button a click sound: a shared interface sound by its CommonSE name, or any effect by
// its asset name (label); optionally only the first click ever sounds.
#pragma once
#include <string>

#include "Common/Sound/SoundTypes.h"
#include "Engine/Core/Component.h"
#include "Engine/Rx/Rx.h"

namespace Engine::UI {
class Button;
}

namespace Mirth::Common::UI::SoundEffect {

class UISelectableSoundHelper : public Engine::Component {
public:
    const char* TypeName() const override { return "UISelectableSoundHelper"; }

    bool DisableCall() const { return disableCall_; }
    void SetDisableCall(bool v) { disableCall_ = v; }
    // Pointer clicks on the control beside this component (empty when there is none).
    Engine::Rx::Observable<Engine::Rx::Unit> OnPointerClickAsObservable() const;
    // The asset name a click plays: the enumeration name of seType, or label.
    std::string SoundName() const;

    void Start() override;

    float volume = 1.0f;
    bool shouldUseSEType = true;
    CommonSE seType = CommonSE::SE_SYS_DECIDE;
    std::string label;
    bool isTakeOne = false;

private:
    Engine::UI::Button* Control() const;
    bool disableCall_ = false;
    Engine::Rx::Disposable subscription_;
};

}  // namespace Mirth::Common::UI::SoundEffect
