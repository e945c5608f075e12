/*
 * Keeps requested bundles as reference-counted entries in a list and fetches them one at a time.
 * Request finds or creates an entry and places its manifest dependencies ahead of it; Update, once
 * Initialize has brought the manifest, lets StartNext hand the first unfinished entry to
 * LoadBundle. The result returns through OnFetched or OnFetchFailed and goes on to the callbacks
 * waiting on the entry. A failure halts the queue until retry, error or ignore is chosen.
 * References are given back through Unload, and Release empties the loader so that it needs
 * Initialize again.
 */
#include "Framework/AssetBundle/AssetLoaderBase.h"

#include <algorithm>
#include <utility>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Framework/AssetBundle/AssetBundleConfig.h"
#include "Framework/AssetBundle/AssetLoader.h"
#include "Framework/AssetBundle/BundleCache.h"

namespace QK::AssetBundle {

const char* ToString(ErrorType type) {
    switch (type) {
        case ErrorType::None: return "None";
        case ErrorType::NotFound: return "NotFound";
        case ErrorType::Null: return "Null";
        case ErrorType::Timeout: return "Timeout";
        case ErrorType::NotConnected: return "NotConnected";
    }
    return "Unknown";
}

// ---- CachedAssetBundleData ----

float CachedAssetBundleData::TotalProgress() const {
    // The mean of the entry's own progress and that of its dependencies, each worked out the same
    // way: own 0.5 with two finished dependencies gives (0.5 + 1 + 1) / 3, about 0.83. An entry
    // that has not started reads 0 even while its dependencies are loading.
    if (IsLoadCompleted()) return 1.0f;
    if (!IsStartLoading) return 0.0f;
    float sum = Progress;
    for (const auto& d : dependenciesAssets) sum += d->TotalProgress();
    return std::clamp(sum / static_cast<float>(dependenciesAssets.size() + 1), 0.0f, 1.0f);
}

void CachedAssetBundleData::Register(BundleCallback completed, ErrorCallback error) {
    // Counted before the callback runs, because with a loaded bundle the callback runs right here
    // and may give the reference back through Unload.
    ++ReferenceCount;
    if (IsLoadCompleted()) {
        if (completed) completed(assetBundle);
        return;
    }
    CompletedEvent.push_back(std::move(completed));
    ErrorEvent.push_back(std::move(error));
}

void CachedAssetBundleData::SetAssetBundle(std::shared_ptr<Bundle> bundle) {
    assetBundle = std::move(bundle);
    // Moved out before the calls because a callback may unload the bundle, and Release clears
    // these same lists. The error callbacks are dropped, so a requester hears of success or
    // failure but not both.
    auto completed = std::move(CompletedEvent);
    CompletedEvent.clear();
    ErrorEvent.clear();
    for (auto& cb : completed)
        if (cb) cb(assetBundle);
}

void CachedAssetBundleData::Fail(const AssetBundleException& e) {
    isError = true;
    // The same precaution as in SetAssetBundle: the load forms' error callbacks call Unload, which
    // can clear the lists while this loop runs.
    auto errors = std::move(ErrorEvent);
    ErrorEvent.clear();
    CompletedEvent.clear();
    for (auto& cb : errors)
        if (cb) cb(e);
}

// Gives up one reference, or the whole count when forced, and returns the entries that reached
// zero so that the caller can take them off its list. With A held once and needing B, which is
// held twice, releasing A returns just A and leaves B at 1.
std::vector<CachedAssetBundleData*> CachedAssetBundleData::Release(bool unloadFlag, bool isForceRelease) {
    std::vector<CachedAssetBundleData*> freed;
    // An entry already at zero is left alone, which keeps the count from going negative and its
    // bundle from being unloaded a second time.
    if (ReferenceCount <= 0) return freed;
    --ReferenceCount;
    if (ReferenceCount > 0 && !isForceRelease) return freed;
    ReferenceCount = 0;
    freed.push_back(this);
    for (auto& d : dependenciesAssets) {
        // A dependency loses one reference even in a forced release, since this entry holds just
        // one on it and other bundles may still need it.
        auto more = d->Release(unloadFlag, false);
        freed.insert(freed.end(), more.begin(), more.end());
    }
    CompletedEvent.clear();
    ErrorEvent.clear();
    // Null while the bundle is still being fetched; OnFetched then sees the released entry and
    // unloads the late arrival.
    if (assetBundle) assetBundle->Unload(unloadFlag);
    return freed;
}

// ---- AssetLoaderBase ----

std::vector<ManifestLoadedDelegate>& AssetLoaderBase::ManifestLoadedEvent() {
    static std::vector<ManifestLoadedDelegate> event;
    return event;
}

AssetLoaderBase::~AssetLoaderBase() = default;

bool AssetLoaderBase::IsLoading() const {
    // Callbacks waiting for the manifest count as loading, so LoadCompletedAsObservable does not
    // fire before they have run.
    if (!ManifestLoadedEvent().empty()) return true;
    for (const auto& e : cachedAssetList_)
        if (!e->IsLoadCompleted()) return true;
    return false;
}

std::optional<std::string> AssetLoaderBase::BundleLocation(const std::string& assetBundleName) {
    // Names also arrive from the manifest's dependency lists: one that would climb out of the
    // bundle folder ("..", an absolute path) has no location.
    std::string why;
    if (!ValidEntryName(assetBundleName, &why)) {
        Engine::Log::Error("bundle name \"" + assetBundleName + "\" has no location: " + why);
        return std::nullopt;
    }
    return AssetBundleUtil::BundleUrl(assetBundleName);
}

void AssetLoaderBase::Initialize(std::function<void()> completedEvent, ErrorCallback errorEvent) {
    // With a manifest in place the callback runs inside this call, so callers must be ready for it
    // before Initialize returns.
    if (assetBundleManifest_) {
        if (completedEvent) completedEvent();
        return;
    }
    const auto url = AssetBundleUtil::ManifestUrl();
    if (!url) {
        AssetBundleLog::Error("no bundle location (missing " + std::string(AssetBundleConfig::ConfigName) + ")", "manifest");
        if (errorEvent) errorEvent(AssetBundleException(ErrorType::NotFound));
        return;
    }
    AssetBundleLog::Format("LoadManifest: {0}", *url);
    // The manifest may arrive after this component is destroyed; the handle lets the callback
    // notice that instead of using a dangling pointer.
    Engine::Handle<AssetLoaderBase> self(this);
    LoadCustomManifest(
        *url,
        [self, completedEvent, errorEvent](std::shared_ptr<CustomAssetBundleManifest> manifest) {
            if (!self.Alive()) return;
            if (!manifest) {
                if (errorEvent) errorEvent(AssetBundleException(ErrorType::Null));
                return;
            }
            self->assetBundleManifest_ = std::move(manifest);
            // Opens the gate in Update: until this flag and the manifest are both set, no bundle
            // fetch is started.
            self->started_ = true;
            if (completedEvent) completedEvent();
        },
        [self, errorEvent](const AssetBundleException& e) {
            if (errorEvent) errorEvent(e);
        });
}

void AssetLoaderBase::Update() {
    // A poll may add polls or release the loader (which drops the rest).
    auto polls = std::move(framePolls_);
    framePolls_.clear();
    std::vector<std::function<bool()>> keep;
    const auto generation = releaseGeneration_;
    for (auto& poll : polls) {
        const bool finished = poll();
        // Release was called from within the poll. The remaining polls belong to the emptied
        // loader, so they are dropped and the kept ones are not written back.
        if (generation != releaseGeneration_) return;
        if (!finished) keep.push_back(std::move(poll));
    }
    // Polls added during this pass go behind the kept ones and first run in the next Update, which
    // is what delays the work of UnloadScene and LoadSceneFile by a frame.
    for (auto& added : framePolls_) keep.push_back(std::move(added));
    framePolls_ = std::move(keep);
    if (!started_ || !assetBundleManifest_) return;
    auto& pending = ManifestLoadedEvent();
    if (!pending.empty()) {
        // Emptied before the calls, so each callback runs once and one that registers another
        // callback does not disturb the loop.
        auto callbacks = std::move(pending);
        pending.clear();
        for (auto& cb : callbacks)
            if (cb) cb();
    }
    if (!started_ || !assetBundleManifest_) return;  // a callback may have released the loader
    StartNext();
}

void AssetLoaderBase::StartNext() {
    // Remembers what was loading at the start of the pass. When a fetch started below is still
    // running, or one ends between passes, the two pointers differ until the next pass and
    // DownloadProgress reports 1 meanwhile.
    previousAsset_ = loadingAsset_;
    // One fetch runs at a time, and a pending exception_ holds the queue until the decision in
    // OnFetchFailed clears it.
    if (loadingAsset_ || exception_) return;
    std::shared_ptr<CachedAssetBundleData> next;
    // Takes the first unfinished entry in list order; because Request appends dependencies before
    // the bundle that needs them, they are fetched first.
    for (const auto& e : cachedAssetList_) {
        if (!e->IsLoadCompleted()) {
            next = e;
            break;
        }
    }
    if (!next) return;
    // Set before LoadBundle, which may call back at once: OnFetched clears this pointer, and
    // setting it afterwards would leave the queue blocked by a finished entry.
    loadingAsset_ = next;
    next->IsStartLoading = true;
    // Asked before the fetch, which may itself fill the cache. The answer only chooses the wording
    // of the log line.
    const bool wasCached = IsAlreadyDownloaded(next->AssetBundleName, false);
    Engine::Handle<AssetLoaderBase> self(this);
    LoadBundle(
        next,
        [self, next, wasCached](const std::shared_ptr<Bundle>& bundle) {
            if (self.Alive()) self->OnFetched(next, wasCached, bundle);
        },
        [self, next](const AssetBundleException& e) {
            if (self.Alive()) self->OnFetchFailed(next, e);
        });
}

void AssetLoaderBase::OnFetched(const std::shared_ptr<CachedAssetBundleData>& entry, bool wasCached,
                                const std::shared_ptr<Bundle>& bundle) {
    AssetBundleLog::Succeeded(entry->AssetBundleName, {}, wasCached);
    // After a Release another fetch may already be under way when this older one returns, so the
    // slot is freed only if it still belongs to this entry.
    if (loadingAsset_ == entry) loadingAsset_.reset();
    // Every holder let go during the fetch, so nobody would unload the bundle later; it goes here,
    // without any callback.
    if (entry->IsReleased()) {
        bundle->Unload(true);
        return;
    }
    entry->SetAssetBundle(bundle);
}

void AssetLoaderBase::OnFetchFailed(const std::shared_ptr<CachedAssetBundleData>& entry, const AssetBundleException& e) {
    if (entry->IsReleased()) {
        // Nobody holds it any more: there is nothing to decide, the queue goes on.
        AssetBundleLog::Error(ToString(e.Type()), entry->AssetBundleName);
        if (loadingAsset_ == entry) loadingAsset_.reset();
        return;
    }
    // Halts StartNext while the decision is open. The handlers may answer much later, and
    // loadingAsset_ stays set until then.
    exception_ = e;
    AssetBundleLog::Error(ToString(e.Type()), entry->AssetBundleName);
    Engine::Handle<AssetLoaderBase> self(this);
    // Reopens the queue. The failed entry is still listed as unfinished after a retry, so the next
    // StartNext picks it up again and nothing has to be queued anew.
    auto clear = [self] {
        if (!self.Alive()) return;
        self->loadingAsset_.reset();
        self->previousAsset_.reset();
        self->exception_.reset();
    };
    // The decision is taken once, however many handlers answer.
    auto decided = std::make_shared<bool>(false);
    auto retry = [clear, decided] {
        if (std::exchange(*decided, true)) return;
        clear();
    };
    // Fails this entry first, because Release clears the waiting callbacks and its requesters
    // would otherwise hear nothing; then the whole loader is released.
    auto critical = [self, entry, e, clear, decided] {
        if (std::exchange(*decided, true) || !self.Alive()) return;
        entry->Fail(e);
        AssetBundleLog::Error("Error", entry->AssetBundleName);
        clear();
        AssetLoader::Release();
    };
    // Gives up this bundle alone. The entry is taken off the list before the queue reopens, or
    // StartNext would fetch it again; Download's error callback, for one, does not unload it.
    auto ignore = [self, entry, e, clear, decided] {
        if (std::exchange(*decided, true) || !self.Alive()) return;
        entry->Fail(e);
        AssetBundleLog::Error("Ignore", entry->AssetBundleName);
        self->cachedAssetList_.remove(entry);
        clear();
    };
    // With no handler registered, RetryHandling runs the error action, so by default one failed
    // bundle releases the whole loader. A handler that answers with none of the actions leaves the
    // queue halted.
    AssetLoader::RetryHandling(e, retry, critical, ignore, entry->RetryHandlingEvent);
}

// Compares lower-cased names, so "UI/Main" and "ui/main" share one entry, which keeps the spelling
// of its first request.
std::shared_ptr<CachedAssetBundleData> AssetLoaderBase::FindEntry(const std::string& name) const {
    const std::string key = ToLowerAscii(name);
    for (const auto& e : cachedAssetList_)
        if (ToLowerAscii(e->AssetBundleName) == key) return e;
    return nullptr;
}

std::shared_ptr<CachedAssetBundleData> AssetLoaderBase::Request(const std::string& assetBundleName,
                                                                BundleCallback completedEvent, ErrorCallback errorEvent,
                                                                RetryHandlingDelegate retryHandlingEvent) {
    // A further request adds a reference to this entry and none to its dependencies, matching
    // Release, which gives those back once when the entry's own count reaches zero. The entry also
    // keeps the retry handler of its first request.
    if (auto existing = FindEntry(assetBundleName)) {
        existing->Register(std::move(completedEvent), std::move(errorEvent));
        return existing;
    }
    std::vector<std::shared_ptr<CachedAssetBundleData>> deps;
    if (assetBundleManifest_) {
        // A dependency cycle would come back to a bundle whose entry does not exist yet: such a
        // bundle is left out of the inner bundle's dependencies instead of being requested again.
        const std::string key = ToLowerAscii(assetBundleName);
        // Holds the names on the current recursion path. If A needs B and B needs A, the inner
        // request sees "a" and "b" here and skips A; B is then listed without A, and A follows
        // with B as its dependency.
        requesting_.push_back(key);
        for (const auto& dep : assetBundleManifest_->GetAllDependencies(assetBundleName)) {
            if (std::find(requesting_.begin(), requesting_.end(), ToLowerAscii(dep)) != requesting_.end()) continue;
            // A dependency's success needs no action, as the queue order already puts it first.
            // Its failure goes to the requester's own errorEvent, since the bundle asked for
            // depends on it.
            deps.push_back(Request(dep, [](const std::shared_ptr<Bundle>&) {}, errorEvent, retryHandlingEvent));
        }
        requesting_.pop_back();
    }
    auto entry = std::make_shared<CachedAssetBundleData>();
    entry->AssetBundleName = assetBundleName;
    entry->dependenciesAssets = std::move(deps);
    entry->RetryHandlingEvent = std::move(retryHandlingEvent);
    entry->CompletedEvent.push_back(std::move(completedEvent));
    entry->ErrorEvent.push_back(std::move(errorEvent));
    // Appended after the recursion above, so for A needing B and C the list reads B, C, A.
    cachedAssetList_.push_back(entry);
    return entry;
}

void AssetLoaderBase::Load(std::type_index type, const std::string& assetBundleName, const std::string& assetName,
                           bool isAutoUnload, AssetCallback completedEvent, ErrorCallback errorEvent,
                           RetryHandlingDelegate retryHandlingEvent) {
    LoadFile(type, assetBundleName, assetName, isAutoUnload, std::move(completedEvent), std::move(errorEvent),
             std::move(retryHandlingEvent));
}

void AssetLoaderBase::Load(std::type_index type, const std::string& assetBundleName, bool isAutoUnload,
                           AssetCallback completedEvent, ErrorCallback errorEvent, RetryHandlingDelegate retryHandlingEvent) {
    // Without an asset name the last part of the bundle name is used: "UI/Menu" loads the asset
    // "Menu".
    const auto slash = assetBundleName.rfind('/');
    const std::string assetName = slash == std::string::npos ? assetBundleName : assetBundleName.substr(slash + 1);
    Load(type, assetBundleName, assetName, isAutoUnload, std::move(completedEvent), std::move(errorEvent),
         std::move(retryHandlingEvent));
}

void AssetLoaderBase::Load(std::type_index type, const std::string& assetBundleName, const std::vector<std::string>& assetNames,
                           bool isAutoUnload, AssetsCallback completedEvent, ErrorCallback errorEvent,
                           RetryHandlingDelegate retryHandlingEvent) {
    LoadFiles(type, assetBundleName, assetNames, isAutoUnload, std::move(completedEvent), std::move(errorEvent),
              std::move(retryHandlingEvent));
}

void AssetLoaderBase::LoadScene(const std::string& assetBundleName, const std::string& sceneName, LoadSceneMode sceneMode,
                                SceneCallback completedEvent, ErrorCallback errorEvent) {
    LoadSceneFile(assetBundleName, sceneName, sceneMode, std::move(completedEvent), std::move(errorEvent));
}

void AssetLoaderBase::LoadFile(std::type_index type, const std::string& assetBundleName, const std::string& assetName,
                               bool isAutoUnload, AssetCallback completedEvent, ErrorCallback errorEvent,
                               RetryHandlingDelegate retryHandlingEvent) {
    Engine::Handle<AssetLoaderBase> self(this);
    Request(
        assetBundleName,
        [self, type, assetBundleName, assetName, isAutoUnload, completedEvent, errorEvent](const std::shared_ptr<Bundle>& bundle) {
            std::string why;
            auto asset = bundle->LoadAssetErased(type, assetName, &why);
            if (asset) {
                AssetBundleLog::Succeeded(assetBundleName, assetName);
                // Delivered before the automatic unload below, so the receiver has the asset while
                // the bundle is still held.
                if (completedEvent) completedEvent(asset);
            } else {
                AssetBundleLog::Error("Null", assetBundleName, assetName);
                if (!why.empty()) AssetBundleLog::Add(why);
                if (errorEvent) errorEvent(AssetBundleException(ErrorType::Null));
            }
            // A requester that got no asset holds nothing to release later, so its reference goes now.
            if ((isAutoUnload || !asset) && self.Alive()) self->Unload(assetBundleName, false, false);
        },
        [self, assetBundleName, errorEvent](const AssetBundleException& e) {
            // The reference goes before errorEvent runs, so when this was the last holder, a new
            // request made from errorEvent gets a fresh entry instead of the failed one.
            if (self.Alive()) self->Unload(assetBundleName, false, false);
            if (errorEvent) errorEvent(e);
        },
        std::move(retryHandlingEvent));
}

void AssetLoaderBase::LoadFiles(std::type_index type, const std::string& assetBundleName,
                                const std::vector<std::string>& assetNames, bool isAutoUnload, AssetsCallback completedEvent,
                                ErrorCallback errorEvent, RetryHandlingDelegate retryHandlingEvent) {
    Engine::Handle<AssetLoaderBase> self(this);
    Request(
        assetBundleName,
        [self, type, assetBundleName, assetNames, isAutoUnload, completedEvent, errorEvent](const std::shared_ptr<Bundle>& bundle) {
            std::vector<std::shared_ptr<void>> assets;
            // One asset found is enough for success. The result keeps the order of assetNames with
            // null for a missing one, so two names of which the first exists give {asset, null}.
            // If none is found, or the name list is empty, the requester gets a Null error.
            bool any = false;
            for (const auto& name : assetNames) {
                assets.push_back(bundle->LoadAssetErased(type, name, nullptr));
                any = any || assets.back() != nullptr;
            }
            if (any) {
                AssetBundleLog::Succeeded(assetBundleName);
                if (completedEvent) completedEvent(assets);
            } else {
                AssetBundleLog::Error("Null", assetBundleName);
                if (errorEvent) errorEvent(AssetBundleException(ErrorType::Null));
            }
            if ((isAutoUnload || !any) && self.Alive()) self->Unload(assetBundleName, false, false);
        },
        [self, assetBundleName, errorEvent](const AssetBundleException& e) {
            if (self.Alive()) self->Unload(assetBundleName, false, false);
            if (errorEvent) errorEvent(e);
        },
        std::move(retryHandlingEvent));
}

void AssetLoaderBase::LoadSceneFile(const std::string& assetBundleName, const std::string& sceneName, LoadSceneMode,
                                    SceneCallback completedEvent, ErrorCallback errorEvent) {
    Engine::Handle<AssetLoaderBase> self(this);
    Request(
        assetBundleName,
        [self, assetBundleName, sceneName, completedEvent, errorEvent](const std::shared_ptr<Bundle>& bundle) {
            std::string why;
            auto scene = bundle->LoadScene(sceneName, &why);
            if (!scene) {
                AssetBundleLog::Error("Null", assetBundleName, sceneName);
                if (!why.empty()) AssetBundleLog::Add(why);
                // On failure the reference is returned here; after a success it stays until
                // UnloadScene, since the scene goes on using the bundle.
                if (self.Alive()) self->Unload(assetBundleName, false, false);
                if (errorEvent) errorEvent(AssetBundleException(ErrorType::Null));
                return;
            }
            // The scene's objects are made now; its completion comes on the next frame's pass.
            if (!self.Alive()) return;
            // The poll keeps the scene alive until it is handed over, as the map in AssetLoader
            // holds it only weakly. Returning true makes it run once.
            self->framePolls_.push_back([scene, completedEvent] {
                if (completedEvent) completedEvent(scene);
                return true;
            });
        },
        [self, assetBundleName, errorEvent](const AssetBundleException& e) {
            if (self.Alive()) self->Unload(assetBundleName, false, false);
            if (errorEvent) errorEvent(e);
        },
        {});
}

void AssetLoaderBase::UnloadScene(const std::string& assetBundleName, const std::shared_ptr<BundleScene>& scene,
                                  bool isUnloadScene, std::function<void()> completedEvent) {
    if (!isUnloadScene) {
        // The scene's objects are kept, so there is no destruction to wait for and the reference
        // can go at once.
        Unload(assetBundleName, false, false);
        return;
    }
    if (scene) Bundle::UnloadScene(*scene);
    Engine::Handle<AssetLoaderBase> self(this);
    // Destroyed objects go at the end of this frame; the release follows on the next one.
    framePolls_.push_back([self, assetBundleName, completedEvent] {
        if (self.Alive()) self->Unload(assetBundleName, false, false);
        if (completedEvent) completedEvent();
        return true;
    });
}

std::shared_ptr<CachedAssetBundleData> AssetLoaderBase::Download(const std::string& assetBundleName,
                                                                 std::function<void()> completedEvent,
                                                                 ErrorCallback errorEvent,
                                                                 RetryHandlingDelegate retryHandlingEvent) {
    Engine::Handle<AssetLoaderBase> self(this);
    return Request(
        assetBundleName,
        [self, assetBundleName, completedEvent](const std::shared_ptr<Bundle>&) {
            // The reference is dropped as soon as the bundle has arrived. The returned entry stays
            // usable for reading progress even after it leaves the list.
            if (self.Alive()) self->Unload(assetBundleName, false, false);
            if (completedEvent) completedEvent();
        },
        std::move(errorEvent), std::move(retryHandlingEvent));
}

float AssetLoaderBase::DownloadProgress() const {
    // Different pointers mean that a fetch started or ended since the last pass of StartNext; see
    // there.
    if (loadingAsset_ != previousAsset_) return 1.0f;
    if (!loadingAsset_) return 0.0f;
    return DownloadProgress(loadingAsset_->AssetBundleName);
}

float AssetLoaderBase::DownloadProgress(const std::string& assetBundleName) const {
    auto e = FindEntry(assetBundleName);
    // Answers for listed entries only: a bundle that was downloaded and then unloaded reads 0
    // here, and IsAlreadyDownloaded is the call that looks into the cache.
    return e ? e->TotalProgress() : 0.0f;
}

bool AssetLoaderBase::IsAlreadyDownloaded(const std::string& assetBundleName, bool isDependencies) const {
    // The version to look for comes from the manifest, so before it is loaded everything reads as
    // not downloaded.
    if (!assetBundleManifest_) return false;
    auto cached = [this](const std::string& name) {
        auto location = BundleLocation(name);
        const Hash128 version = assetBundleManifest_->GetAssetBundleHash(name);
        // A name without a location or without a valid hash counts as not cached, and the cache is
        // not asked about it.
        return location && version.IsValid() && BundleCache::IsCached(*location, version);
    };
    if (!cached(assetBundleName)) return false;
    if (isDependencies) {
        for (const auto& dep : assetBundleManifest_->GetAllDependencies(assetBundleName))
            if (!cached(dep)) return false;
    }
    return true;
}

void AssetLoaderBase::Unload(const std::string& name, bool isForceRelease, bool unloadFlag) {
    auto entry = FindEntry(name);
    if (!entry) return;
    auto freed = entry->Release(unloadFlag, isForceRelease);
    // Releasing one bundle can free dependencies as well, so the freed entries leave the list in
    // one pass. Their raw pointers are only compared, not followed.
    cachedAssetList_.remove_if([&](const std::shared_ptr<CachedAssetBundleData>& e) {
        return std::find(freed.begin(), freed.end(), e.get()) != freed.end();
    });
}

void AssetLoaderBase::Release() {
    // A copy, so the loop does not depend on the member list while bundles are being unloaded.
    auto entries = cachedAssetList_;
    // Forced, so outstanding references do not keep a bundle loaded. An entry already freed
    // through a bundle that needed it returns early on its zero count.
    for (auto& e : entries) e->Release(true, true);
    cachedAssetList_.clear();
    assetBundleManifest_.reset();
    ManifestLoadedEvent().clear();
    // A fetch still running is not cancelled here; when it returns, its entry reads as released
    // and OnFetched unloads the bundle.
    loadingAsset_.reset();
    previousAsset_.reset();
    exception_.reset();
    framePolls_.clear();
    started_ = false;
    // Tells an Update that is in the middle of its polls to stop, since its local lists belong to
    // the state just emptied.
    ++releaseGeneration_;
}

void AssetLoaderBase::DestroySelf() {
    // Destroying the object takes this component with it, after which handles to the loader are no
    // longer alive.
    if (gameObject()) Engine::Destroy(gameObject());
}

}  // namespace QK::AssetBundle
