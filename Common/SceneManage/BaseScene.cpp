/*
 * Stores the scene data before running Initialize, so that an override can already read it through
 * SceneData().
 */
#include "Common/SceneManage/BaseScene.h"

namespace Mirth::Common::SceneManage {

void BaseScene::CallInitialization(SceneDataPtr data, std::function<void()> onCompleted) {
    sceneData = std::move(data);
    Initialize([onCompleted = std::move(onCompleted)] {
        if (onCompleted) onCompleted();
    });
}

}  // namespace Mirth::Common::SceneManage
