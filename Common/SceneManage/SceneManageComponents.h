// Registers the scene loader and the loading overlay as template component types.
#pragma once

namespace Mirth::Common::SceneManage {
void RegisterSceneManageComponents();
}
