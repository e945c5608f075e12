// The start-up objects: before the first scene loads, the list at "DataAsset/Common/Initialize
// Object Data" is loaded and each of its templates is created once and kept across scene loads
// (the sound manager, the scene loader with its overlay, the master data and the popups).
#pragma once
#include <string>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Assets/JsonReader.h"
#include "Engine/Rx/Disposable.h"

namespace Engine {
class GameObject;
}

namespace Mirth::Common {

// { "InitializeObjectList": [ "Templates/Common/SoundManager", ... ] }: template addresses.
struct InitializeObjectData : Engine::DataAsset {
    std::vector<std::string> InitializeObjectList;
};
void ReadJson(Engine::JsonReader& r, InitializeObjectData& out);

class RuntimeInitializer {
public:
    static std::string Asset_Path();

    // Drops a pending load, then loads the list (it arrives in a later frame) and creates its
    // objects. A failed load is logged by the asset manager and creates nothing; a template that
    // cannot be built is logged and skipped.
    static void InitializeBeforeSceneLoad();
    // Creates the objects of a loaded list; returns them in list order (tests).
    static std::vector<Engine::GameObject*> CreateObjects(const InitializeObjectData& data);

private:
    static inline Engine::Rx::Disposable disposable;
};

}  // namespace Mirth::Common
