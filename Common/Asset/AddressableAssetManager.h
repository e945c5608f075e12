// An addressable load as a cold stream: each subscription loads the asset of type T at the
// address, emits it once and completes; a failed load is logged and passed on as the error.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Engine/Assets/Assets.h"
#include "Engine/Rx/Rx.h"

namespace Mirth::Common::Asset {

// The error a failed load carries: the address and the loader's reason.
class AssetLoadException : public std::runtime_error {
public:
    AssetLoadException(std::string address, const std::string& reason)
        : std::runtime_error(reason.empty() ? "load failed: " + address : reason), address_(std::move(address)) {}
    const std::string& Address() const { return address_; }

private:
    std::string address_;
};

class AddressableAssetManager {
public:
    // Completes in the frame after the subscription (the engine's asynchronous load). The load
    // handle stays with the asset cache; loaded assets are never released.
    template <class T>
    static Engine::Rx::Observable<std::shared_ptr<T>> LoadAsObservable(std::string_view assetPath) {
        std::string address(assetPath);
        return Engine::Rx::Observable<std::shared_ptr<T>>(
            [address](Engine::Rx::ObserverPtr<std::shared_ptr<T>> observer) -> Engine::Rx::Disposable {
                auto cancelled = std::make_shared<bool>(false);
                auto request = Engine::Assets::LoadAsync<T>(address);
                request->OnCompleted([observer, cancelled, address](const Engine::AssetRequest<T>& done) {
                    if (*cancelled) return;
                    if (done.status() == Engine::AssetStatus::Succeeded) {
                        observer->Next(done.result());
                        observer->Completed();
                    } else {
                        LogLoadFailure(address);
                        observer->Error(std::make_exception_ptr(AssetLoadException(address, done.error())));
                    }
                });
                return Engine::Rx::MakeDisposable([cancelled] { *cancelled = true; });
            });
    }

    // "DepotLoadに失敗しました。 path = <address>" through the framework logger.
    static void LogLoadFailure(const std::string& address);
};

}  // namespace Mirth::Common::Asset
