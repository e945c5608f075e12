/*
 * Loads the list of start-up templates asynchronously and creates an object from each.
 * InitializeBeforeSceneLoad owns the pending subscription through the static disposable, so a
 * repeated call replaces a load still under way. When the list arrives, CreateObjects builds the
 * objects and marks them to survive scene changes.
 */
#include "Common/SceneManage/RuntimeInitializer.h"

#include "Common/Asset/AddressableAssetManager.h"
#include "Common/Asset/AssetPath.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Templates/Templates.h"

namespace Mirth::Common {

void ReadJson(Engine::JsonReader& r, InitializeObjectData& out) { r.Field("InitializeObjectList", out.InitializeObjectList); }

std::string RuntimeInitializer::Asset_Path() { return Asset::AssetPath::DataAsset::Common("Initialize Object Data"); }

// One bad address does not stop the rest: of three addresses with the second failing, the first
// and third are created, so the result can be shorter than the list.
std::vector<Engine::GameObject*> RuntimeInitializer::CreateObjects(const InitializeObjectData& data) {
    std::vector<Engine::GameObject*> created;
    for (const auto& address : data.InitializeObjectList) {
        std::string error;
        Engine::GameObject* object = Engine::Templates::Instantiate(address, nullptr, &error);
        if (!object) {
            Engine::Log::Error("RuntimeInitializer: " + address + " could not be created: " + error);
            continue;
        }
        object->DontDestroyOnLoad();
        created.push_back(object);
    }
    return created;
}

void RuntimeInitializer::InitializeBeforeSceneLoad() {
    if (disposable) disposable->Dispose();
    disposable.reset();
    // Shared with the callbacks because they can run before Subscribe has returned its handle.
    auto ended = std::make_shared<bool>(false);
    auto end = [ended] {
        *ended = true;
        if (disposable) disposable->Dispose();
        disposable.reset();
    };
    Engine::Rx::Disposable d =
        Asset::AddressableAssetManager::LoadAsObservable<InitializeObjectData>(Asset_Path())
            .Subscribe(
                [](const std::shared_ptr<InitializeObjectData>& data) {
                    if (data) CreateObjects(*data);
                },
                // The asset manager has logged the failure.
                [end](std::exception_ptr) { end(); }, end);
    // Without a runtime the load ends before Subscribe returns.
    if (!*ended) disposable = d;
}

}  // namespace Mirth::Common
