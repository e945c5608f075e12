// Base of every scene controller. The scene loader finds it in a freshly loaded scene, hands it
// the scene data and lets it initialise; when it reports back (and the loading overlay, if any,
// has had its time) the loader calls OnLoadEnded.
#pragma once
#include <functional>

#include "Common/SceneManage/SceneData.h"
#include "Engine/Core/Component.h"

namespace Mirth::Common::SceneManage {

class BaseScene : public Engine::Component {
public:
    const SceneDataPtr& SceneData() const { return sceneData; }

    // Stores the data, then runs Initialize with a callback that calls onCompleted.
    void CallInitialization(SceneDataPtr data, std::function<void()> onCompleted);
    void CallLoadEnd() { OnLoadEnded(); }

protected:
    // Default: reports that loading is done at once.
    virtual void Initialize(std::function<void()> callBackOnLoaded) {
        if (callBackOnLoaded) callBackOnLoaded();
    }
    virtual void OnLoadEnded() {}

    SceneDataPtr sceneData;
};

}  // namespace Mirth::Common::SceneManage
