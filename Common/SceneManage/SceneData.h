// Data handed to the next scene by the scene loader: an empty base, and the game scene's stage.
#pragma once
#include <cstdint>
#include <memory>

namespace Mirth::Common::SceneManage {

class BaseSceneData {
public:
    virtual ~BaseSceneData() = default;
};

class GameSceneData : public BaseSceneData {
public:
    explicit GameSceneData(std::int32_t id) : StageID(id) {}
    std::int32_t StageID;
};

using SceneDataPtr = std::shared_ptr<const BaseSceneData>;

}  // namespace Mirth::Common::SceneManage
