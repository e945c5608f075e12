/*
 * Fetches whole bundles from a URL root, taking a cached copy when there is one and downloading
 * otherwise. LoadAsync keeps one shared stream per location in pending_, and Download does the
 * work behind it. Success and failure end alike, with one handle or null and then completion, so a
 * failure reaches subscribers as an empty handle plus a log line, not as a stream error.
 */
#include "Framework/AssetBundle/ResourceSources.h"

#include "Engine/Net/WebRequest.h"
#include "Framework/AssetBundle/AssetBundleConfig.h"
#include "Framework/AssetBundle/BundleCache.h"

namespace QK::AssetBundle {
namespace {

ResourceHandle<Bundle> BundleHandle(std::shared_ptr<Bundle> bundle) {
    if (!bundle) return nullptr;
    return DisposableResource::Create<Bundle>([bundle] { bundle->Unload(true); }, [bundle] { return bundle; });
}

// Downloads one location (or takes the cached copy) and delivers a handle or none.
HandleStream<Bundle> Download(std::string location, std::string name) {
    return HandleStream<Bundle>([location, name](Engine::Rx::ObserverPtr<ResourceHandle<Bundle>> down) -> Engine::Rx::Disposable {
        const Hash128 version{};
        if (auto cached = BundleCache::Read(location, version)) {
            std::string why;
            auto bundle = Bundle::FromBytes(name, std::move(*cached), &why);
            if (!bundle) QKDebug::LogError(why);
            down->Next(BundleHandle(bundle));
            down->Completed();
            return Engine::Rx::EmptyDisposable();
        }
        // Created before the request because the response callback captures it to stop the
        // polling.
        auto poll = std::make_shared<Engine::Rx::SingleAssignmentDisposable>();
        auto id = Engine::Net::Get(location, std::chrono::milliseconds(0), [location, name, down, poll](const Engine::Net::Response& r) {
            poll->Dispose();
            // A cancelled request delivers nothing, not even completion.
            if (r.outcome == Engine::Net::Outcome::Cancelled) return;
            if (r.outcome != Engine::Net::Outcome::Completed || r.status < 200 || r.status >= 300) {
                QKDebug::LogError(location + ": " + (r.errorText.empty() ? "request failed" : r.errorText));
                down->Next(nullptr);
                down->Completed();
                return;
            }
            std::string why;
            auto bundle = Bundle::FromBytes(name, r.body, &why);
            if (bundle) {
                // Stored only once the bytes have parsed as a bundle, so a bad body is not kept
                // for later loads.
                BundleCache::Store(location, Hash128{}, r.body);
            } else {
                QKDebug::LogError(why);
            }
            down->Next(BundleHandle(bundle));
            down->Completed();
        });
        poll->Set(Engine::Rx::Scheduler::OnEveryUpdate([] { Engine::Net::Poll(); }));
        // Disposing the subscription stops the polling before it cancels the request.
        return Engine::Rx::MakeDisposable([id, poll] {
            poll->Dispose();
            Engine::Net::Cancel(id);
        });
    });
}

}  // namespace

ResourceLoaderAssetBundle::~ResourceLoaderAssetBundle() { *alive_ = false; }

HandleStream<Bundle> ResourceLoaderAssetBundle::LoadAsync(const std::string& name) {
    const std::string location = StringExtensions::UrlCombine(UrlRoot, name);
    if (auto it = pending_.find(location); it != pending_.end()) return it->second;
    auto alive = alive_;
    auto stream = detail::SharedLoad<Bundle>::Share([this, alive, location, name] {
        // The entry goes when a result arrives, null included, so a later call starts a new load.
        // The stream may outlive the loader, hence the shared flag is tested before this is
        // touched.
        return Download(location, name).Do([this, alive, location](const ResourceHandle<Bundle>&) {
            if (*alive) pending_.erase(location);
        });
    });
    pending_[location] = stream;
    return stream;
}

ResourceHandle<Bundle> ResourceLoaderAssetBundle::Load(const std::string&) {
    QKDebug::LogError("ResourceLoaderAssetBundle: not support assetbundle sync load");
    return nullptr;
}

}  // namespace QK::AssetBundle
