// Button clicks as streams with the framework's click rule: the first click passes and further
// clicks of the same button within the next `frame` frames are dropped. Header only; users link
// Engine_UI themselves (Framework_Core does not).
#pragma once
#include "Engine/Core/Log.h"
#include "Engine/Rx/Rx.h"
#include "Engine/UI/Button.h"

namespace QK {

// A click at frame F passes; F + 1 ... F + frame - 1 are dropped; F + frame passes again. A null
// button gives a stream that never fires (logged), so a panel with a missing button still opens.
inline Engine::Rx::Observable<Engine::Rx::Unit> OnClickAsObservableWithFrame(const Engine::UI::Button* button,
                                                                             int frame) {
    if (!button) {
        Engine::Log::Warning("OnClickAsObservableWithFrame: no button");
        return Engine::Rx::Observable<Engine::Rx::Unit>::Never();
    }
    return button->OnClickAsObservable().ThrottleFirstFrame(frame);
}

}  // namespace QK
