/*
 * Supplies the loader's ways of fetching: HTTP with a version cache, local files, and the engine's
 * built-in resources. OptimizedAssetLoaderBase parks requests in the shared ManifestLoadedEvent
 * list and turns them into bundle loads once the manifest is there. Bundle fetches queue a closure
 * in framePolls_, which returns false to be polled again and true once it is finished, so their
 * results arrive after the starting call has returned. The resources source needs no manifest or
 * bundles and instead tries variant paths one after another. Each source has a global handle that
 * CreateInstance fills and Release clears.
 */
#include "Framework/AssetBundle/AssetLoaderSources.h"

#include <ctime>
#include <fstream>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Core/Time.h"
#include "Engine/Platform/Device.h"
#include "Framework/AssetBundle/AssetBundleConfig.h"
#include "Framework/AssetBundle/AssetLoader.h"
#include "Framework/AssetBundle/BundleCache.h"

namespace QK::AssetBundle {
namespace {

// Returns the component behind the handle while it is alive. An empty handle, or one whose object
// has been destroyed, leads to a new object and component, so calling this repeatedly yields one
// instance per handle.
template <class T>
T* MakeInstance(Engine::Handle<T>& instance, const char* name) {
    if (instance.Alive()) return instance.Get();
    ENGINE_ASSERT(Engine::Runtime::Current() != nullptr);  // the loader lives on an engine object
    auto* go = Engine::GameObject::Create(name);
    // Keeps the loader through scene changes; otherwise loading a scene would destroy it along
    // with its queued polls.
    go->DontDestroyOnLoad();
    instance = Engine::Handle<T>(go->AddComponent<T>());
    return instance.Get();
}

Engine::Handle<AssetLoaderFromUnityWebRequest> gWeb;
Engine::Handle<AssetLoaderFromWWW> gWww;
Engine::Handle<AssetLoaderFromStreamingAssets> gStreaming;
Engine::Handle<AssetLoaderFromResources> gResources;

// "ui/common/icons" gives "icons"; a name without a slash comes back whole, and one that ends in a
// slash gives an empty string.
std::string LastSegment(const std::string& name) {
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A file that cannot be opened gives nullopt, while an empty file gives an empty Bytes, so callers
// can tell the two apart.
std::optional<Bytes> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns null when the body does not parse, after logging the reason. The callers hand that null
// to their completed callback, so whoever receives a manifest must check it.
std::shared_ptr<CustomAssetBundleManifest> ReadManifest(const Bytes& body, const std::string& url) {
    auto manifest = std::make_shared<CustomAssetBundleManifest>();
    std::string why;
    if (!manifest->Load(body, &why)) {
        Engine::Log::Error(url + ": " + why);
        AssetBundleLog::Error(why, url);
        return nullptr;
    }
    return manifest;
}

// A streaming-assets location may be written as a file:// URL.
std::string FilePathOf(const std::string& location) {
    return location.rfind("file://", 0) == 0 ? location.substr(7) : location;
}

}  // namespace

// ---- OptimizedAssetLoaderBase: requests wait for the manifest ----

void OptimizedAssetLoaderBase::Load(std::type_index type, const std::string& assetBundleName, const std::string& assetName,
                                    bool isAutoUnload, AssetCallback completedEvent, ErrorCallback errorEvent,
                                    RetryHandlingDelegate retryHandlingEvent) {
    // The callback list is static and can outlive this component, so the closure holds a handle
    // and does nothing if the loader has gone by the time the manifest arrives. The [=] capture
    // copies the strings and callbacks, since the caller's references are no longer valid then.
    Engine::Handle<AssetLoaderBase> self(this);
    ManifestLoadedEvent().push_back([=] {
        if (self.Alive())
            self->LoadFile(type, ToLowerAscii(assetBundleName), assetName, isAutoUnload, completedEvent, errorEvent,
                                   retryHandlingEvent);
    });
}

void OptimizedAssetLoaderBase::Load(std::type_index type, const std::string& assetBundleName, bool isAutoUnload,
                                    AssetCallback completedEvent, ErrorCallback errorEvent,
                                    RetryHandlingDelegate retryHandlingEvent) {
    // The asset name is taken before the bundle name is lowered, so "UI/Icons" asks for asset
    // "Icons" in bundle "ui/icons".
    Load(type, assetBundleName, LastSegment(assetBundleName), isAutoUnload, std::move(completedEvent),
         std::move(errorEvent), std::move(retryHandlingEvent));
}

void OptimizedAssetLoaderBase::Load(std::type_index type, const std::string& assetBundleName,
                                    const std::vector<std::string>& assetNames, bool isAutoUnload,
                                    AssetsCallback completedEvent, ErrorCallback errorEvent,
                                    RetryHandlingDelegate retryHandlingEvent) {
    // Deferred like the single-asset load; the whole list of names is copied into the closure.
    Engine::Handle<AssetLoaderBase> self(this);
    ManifestLoadedEvent().push_back([=] {
        if (self.Alive())
            self->LoadFiles(type, ToLowerAscii(assetBundleName), assetNames, isAutoUnload, completedEvent,
                                    errorEvent, retryHandlingEvent);
    });
}

void OptimizedAssetLoaderBase::LoadScene(const std::string& assetBundleName, const std::string& sceneName,
                                         LoadSceneMode sceneMode, SceneCallback completedEvent, ErrorCallback errorEvent) {
    // Deferred in the same way. Only the bundle name is lowered; the scene name keeps its case.
    Engine::Handle<AssetLoaderBase> self(this);
    ManifestLoadedEvent().push_back([=] {
        if (self.Alive())
            self->LoadSceneFile(ToLowerAscii(assetBundleName), sceneName, sceneMode, completedEvent, errorEvent);
    });
}

// ---- web-request source ----

AssetLoaderFromUnityWebRequest* AssetLoaderFromUnityWebRequest::CreateInstance() { return MakeInstance(gWeb, TypeFullName); }
AssetLoaderFromUnityWebRequest* AssetLoaderFromUnityWebRequest::Instance() { return gWeb.Get(); }

AssetLoaderFromUnityWebRequest::~AssetLoaderFromUnityWebRequest() { CancelFetches(); }

// Ends the requests still under way. The list is moved out and emptied before the loop, so a call
// that reaches fetches_ during a cancel cannot disturb the iteration. Fetches already marked done
// are skipped.
void AssetLoaderFromUnityWebRequest::CancelFetches() {
    auto fetches = std::move(fetches_);
    fetches_.clear();
    for (auto& f : fetches)
        if (!f->done) Engine::Net::Cancel(f->id);
}

// Separates a missing connection from a missing bundle. Only failed bundle requests use it; the
// manifest requests do not consult the device.
ErrorType AssetLoaderFromUnityWebRequest::FailureType() {
    return Engine::Device::hasConnectivity() ? ErrorType::NotFound : ErrorType::NotConnected;
}

// Appends the local time, to the second, as a query value, so requests made in different seconds
// have different URLs and a cache on the way does not answer with an older manifest. The stamp is
// 14 digits plus a terminator, well inside the 32-byte buffer.
std::string AssetLoaderFromUnityWebRequest::ManifestRequestUrl(const std::string& url) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    return url + "?t=" + stamp;
}

void AssetLoaderFromUnityWebRequest::Update() {
    // Network events are pumped first, so a response handed over here is already recorded in its
    // Fetch when the base update runs the frame polls.
    Engine::Net::Poll();
    AssetLoaderBase::Update();
}

void AssetLoaderFromUnityWebRequest::LoadCustomManifest(
    const std::string& url, std::function<void(std::shared_ptr<CustomAssetBundleManifest>)> completedEvent,
    ErrorCallback errorEvent) {
    // The manifest is small: timeOutSeconds bounds the whole exchange (0: no limit).
    const auto limit = std::chrono::milliseconds(static_cast<long long>(AssetBundleConfig::TimeOutSeconds() * 1000.0f));
    // The closure captures no loader, so it does not depend on this component being alive. A
    // cancelled request calls neither callback. errorEvent covers transport and HTTP status
    // failures only; a body that does not parse reaches completedEvent as null.
    Engine::Net::Get(url, limit, [url, completedEvent, errorEvent](const Engine::Net::Response& r) {
        if (r.outcome == Engine::Net::Outcome::Cancelled) return;
        if (r.outcome != Engine::Net::Outcome::Completed || r.status < 200 || r.status >= 300) {
            AssetBundleLog::Error(r.errorText.empty() ? "request failed" : r.errorText, url);
            if (errorEvent)
                errorEvent(AssetBundleException(r.outcome == Engine::Net::Outcome::Timeout ? ErrorType::Timeout
                                                                                          : ErrorType::NotFound));
            return;
        }
        if (completedEvent) completedEvent(ReadManifest(r.body, url));
    });
}

void AssetLoaderFromUnityWebRequest::LoadManifest(const std::string& url, BundleCallback completedEvent,
                                                  ErrorCallback errorEvent) {
    // Only the request carries the time stamp; the log keeps the plain url. Any transport or
    // status failure, a timeout included, is reported as NotFound, and a body that is not a
    // readable bundle as Null.
    const std::string request = ManifestRequestUrl(url);
    Engine::Net::Get(request, std::chrono::milliseconds(0), [url, completedEvent, errorEvent](const Engine::Net::Response& r) {
        if (r.outcome == Engine::Net::Outcome::Cancelled) return;
        if (r.outcome != Engine::Net::Outcome::Completed || r.status < 200 || r.status >= 300) {
            if (errorEvent) errorEvent(AssetBundleException(ErrorType::NotFound));
            return;
        }
        std::string why;
        auto bundle = Bundle::FromBytes(ManifestBundleName, r.body, &why);
        if (!bundle) {
            AssetBundleLog::Error(why, url);
            if (errorEvent) errorEvent(AssetBundleException(ErrorType::Null));
            return;
        }
        if (completedEvent) completedEvent(bundle);
    });
}

// Takes one of three routes: no location, a hit in the version cache, or a network request. Each
// one answers from a frame poll, so neither callback runs inside this call and the caller can
// finish its own bookkeeping first.
void AssetLoaderFromUnityWebRequest::LoadBundle(const std::shared_ptr<CachedAssetBundleData>& entry,
                                                BundleCallback completedEvent, ErrorCallback errorEvent) {
    const std::string name = entry->AssetBundleName;
    const auto location = BundleLocation(name);
    if (!location) {
        framePolls_.push_back([errorEvent] {
            if (errorEvent) errorEvent(AssetBundleException(ErrorType::NotFound));
            return true;
        });
        return;
    }
    // An invalid version switches off the cache read, the hash check and the cache store alike.
    const Hash128 version = assetBundleManifest_ ? assetBundleManifest_->GetAssetBundleHash(name) : Hash128{};
    // An unchanged bundle comes from the version cache; it is delivered on the next frame as a fetch
    // would be. A bundle the manifest gives no hash for has no version to keep, so it is always fetched.
    if (auto cached = version.IsValid() ? BundleCache::Read(*location, version) : std::nullopt) {
        // The bytes sit behind a shared pointer because std::function copies its closure, which
        // would otherwise copy the whole bundle. The poll moves them out, which is sound because
        // it returns true on its first run and is not needed again.
        auto bytes = std::make_shared<Bytes>(std::move(*cached));
        framePolls_.push_back([entry, name, bytes, completedEvent, errorEvent] {
            std::string why;
            auto bundle = Bundle::FromBytes(name, std::move(*bytes), &why);
            entry->Progress = 1.0f;
            if (bundle) {
                if (completedEvent) completedEvent(bundle);
            } else {
                AssetBundleLog::Error(why, name);
                if (errorEvent) errorEvent(AssetBundleException(ErrorType::Null));
            }
            return true;
        });
        return;
    }

    // The Fetch is shared by the network callbacks, the poll and fetches_, so it stays valid for
    // whichever of them lasts longest.
    auto fetch = std::make_shared<Fetch>();
    fetches_.push_back(fetch);
    Engine::Net::Request request;
    request.method = Engine::Net::Method::Get;
    request.url = *location;
    // The manifest gives the size: a longer answer is refused rather than read into memory.
    const std::int64_t size = assetBundleManifest_ ? assetBundleManifest_->GetAssetBundleFileSize(name) : 0;
    // With no manifest, or no positive size in it, the cap is 1 << 30, that is 1,073,741,824
    // bytes.
    request.maxResponseBytes = size > 0 ? static_cast<std::size_t>(size) : std::size_t(1) << 30;
    // The network callbacks only record what happened. Checking, caching and calling the
    // requesters are left to the poll below, which keeps them in the loader's frame step.
    fetch->id = Engine::Net::Send(
        std::move(request),
        [fetch](const Engine::Net::Response& r) {
            fetch->done = true;
            fetch->response = r;
        },
        [fetch](const Engine::Net::Progress& p) {
            fetch->received = p.received;
            fetch->total = p.receiveTotal;
        });

    const float timeOut = AssetBundleConfig::TimeOutSeconds();
    const std::string where = *location;
    // The poll reaches fetches_ through this handle, because the component may be gone when it
    // runs.
    Engine::Handle<AssetLoaderFromUnityWebRequest> self(this);
    framePolls_.push_back([self, fetch, entry, name, where, version, timeOut, completedEvent, errorEvent]() -> bool {
        // Still under way: either update the stall clock and progress and wait another frame, or
        // give up. The limit bounds silence, not the total time: with a limit of 30, a byte
        // arriving after 29 quiet seconds sets the clock back to 0.
        if (!fetch->done) {
            // Stall watch: any new byte counts as progress; a stall of timeOutSeconds (0: no limit) ends it.
            if (fetch->received != fetch->lastReceived) {
                fetch->lastReceived = fetch->received;
                fetch->stallSeconds = 0.0f;
            } else {
                // Unscaled time keeps the clock running while the game is paused or slowed.
                fetch->stallSeconds += Engine::Time::unscaledDeltaTime();
            }
            // 512 of 2048 bytes gives 0.25. While the total is unknown the progress stays at 0,
            // which also avoids dividing by zero.
            fetch->lastProgress = fetch->total > 0 ? static_cast<float>(fetch->received) / static_cast<float>(fetch->total) : 0.0f;
            if (timeOut <= 0.0f || fetch->stallSeconds < timeOut) {
                entry->Progress = fetch->lastProgress;
                return false;
            }
            Engine::Net::Cancel(fetch->id);
            // Marking it done keeps CancelFetches from cancelling the same request again.
            fetch->done = true;
            if (self.Alive()) std::erase(self->fetches_, fetch);
            AssetBundleLog::Error("Timeout", name);
            if (errorEvent) errorEvent(AssetBundleException(ErrorType::Timeout));
            return true;
        }
        if (self.Alive()) std::erase(self->fetches_, fetch);
        // This reference points into the Fetch, which the closure's own shared pointer keeps alive
        // through the callbacks below.
        const auto& r = fetch->response;
        // A cancelled fetch ends silently: neither callback runs and the entry is left as it is.
        if (r.outcome == Engine::Net::Outcome::Cancelled) return true;
        if (r.outcome == Engine::Net::Outcome::Timeout) {
            if (errorEvent) errorEvent(AssetBundleException(ErrorType::Timeout));
            return true;
        }
        if (r.outcome != Engine::Net::Outcome::Completed || r.status < 200 || r.status >= 300) {
            AssetBundleLog::Error(r.errorText.empty() ? "request failed" : r.errorText, where);
            if (errorEvent) errorEvent(AssetBundleException(FailureType()));
            return true;
        }
        // Progress shows the transfer, so it reaches 1 even if the checks that follow reject the
        // bytes.
        entry->Progress = 1.0f;
        // The hash is compared before parsing, so bytes that differ from what the manifest
        // describes are neither opened nor cached.
        if (version.IsValid() && Hash128::Compute(r.body) != version) {
            const std::string why = where + ": the downloaded bytes do not match the manifest's hash " + version.ToString();
            Engine::Log::Error(why);
            AssetBundleLog::Error(why, name);
            if (errorEvent) errorEvent(AssetBundleException(ErrorType::Null));
            return true;
        }
        std::string why;
        auto bundle = Bundle::FromBytes(name, r.body, &why);
        if (!bundle) {
            Engine::Log::Error(why);
            AssetBundleLog::Error(why, name);
            if (errorEvent) errorEvent(AssetBundleException(ErrorType::Null));
            return true;
        }
        // Stored only after the hash matched and the bundle opened, so a download that failed
        // either check does not enter the cache and is fetched again on a retry.
        if (version.IsValid()) BundleCache::Store(where, version, r.body);
        if (completedEvent) completedEvent(bundle);
        return true;
    });
}

// Requests are cancelled before the base drops its entries and callbacks. The global handle is
// cleared last, so the next CreateInstance builds a new component.
void AssetLoaderFromUnityWebRequest::Release() {
    CancelFetches();
    AssetLoaderBase::Release();
    DestroySelf();
    gWeb = {};
}

AssetLoaderFromWWW* AssetLoaderFromWWW::CreateInstance() { return MakeInstance(gWww, TypeFullName); }
AssetLoaderFromWWW* AssetLoaderFromWWW::Instance() { return gWww.Get(); }
void AssetLoaderFromWWW::Release() {
    // The inherited Release already cancels, clears and destroys, which leaves only this class's
    // own handle to empty. Nothing after this call may touch members.
    AssetLoaderFromUnityWebRequest::Release();
    gWww = {};
}

// ---- streaming-assets source ----

AssetLoaderFromStreamingAssets* AssetLoaderFromStreamingAssets::CreateInstance() {
    return MakeInstance(gStreaming, TypeFullName);
}
AssetLoaderFromStreamingAssets* AssetLoaderFromStreamingAssets::Instance() { return gStreaming.Get(); }

// The file is read inside the poll, so the callback still comes after this call returns. A missing
// file and an unreadable bundle both end as Null.
void AssetLoaderFromStreamingAssets::LoadManifest(const std::string& url, BundleCallback completedEvent,
                                                  ErrorCallback errorEvent) {
    framePolls_.push_back([url, completedEvent, errorEvent] {
        auto bytes = ReadWholeFile(FilePathOf(url));
        std::string why;
        auto bundle = bytes ? Bundle::FromBytes(ManifestBundleName, std::move(*bytes), &why) : nullptr;
        if (bundle) {
            if (completedEvent) completedEvent(bundle);
        } else if (errorEvent) {
            errorEvent(AssetBundleException(ErrorType::Null));
        }
        return true;
    });
}

// The error callback is ignored. completedEvent runs in either case: an unreadable file is passed
// on as empty bytes, and a manifest that fails to load arrives as null.
void AssetLoaderFromStreamingAssets::LoadCustomManifest(
    const std::string& url, std::function<void(std::shared_ptr<CustomAssetBundleManifest>)> completedEvent, ErrorCallback) {
    framePolls_.push_back([url, completedEvent] {
        auto bytes = ReadWholeFile(FilePathOf(url));
        if (!bytes) Engine::Log::Error(url + ": cannot read the bundle manifest");
        if (completedEvent) completedEvent(ReadManifest(bytes.value_or(Bytes{}), url));
        return true;
    });
}

// Reads the whole file in a single poll, so progress jumps straight to 1 with no steps between.
// Neither the version cache nor the manifest hash is used on this route.
void AssetLoaderFromStreamingAssets::LoadBundle(const std::shared_ptr<CachedAssetBundleData>& entry,
                                                BundleCallback completedEvent, ErrorCallback errorEvent) {
    const auto location = BundleLocation(entry->AssetBundleName);
    framePolls_.push_back([entry, location, completedEvent, errorEvent] {
        std::optional<Bytes> bytes = location ? ReadWholeFile(FilePathOf(*location)) : std::nullopt;
        // Filled in beforehand so the log has a reason when there were no bytes to open; FromBytes
        // gets the same string for its own reason.
        std::string why = location ? *location + ": cannot read the bundle file" : "no bundle location";
        auto bundle = bytes ? Bundle::FromBytes(entry->AssetBundleName, std::move(*bytes), &why) : nullptr;
        entry->Progress = 1.0f;
        if (bundle) {
            if (completedEvent) completedEvent(bundle);
        } else {
            AssetBundleLog::Error(why, entry->AssetBundleName);
            if (errorEvent) errorEvent(AssetBundleException(ErrorType::Null));
        }
        return true;
    });
}

// Bundles are read in place and nothing is downloaded, so the answer is false for any name.
bool AssetLoaderFromStreamingAssets::IsAlreadyDownloaded(const std::string&, bool) const { return false; }

void AssetLoaderFromStreamingAssets::Release() {
    AssetLoaderBase::Release();
    DestroySelf();
    gStreaming = {};
}

// ---- built-in-resources source ----

AssetLoaderFromResources* AssetLoaderFromResources::CreateInstance() { return MakeInstance(gResources, TypeFullName); }
AssetLoaderFromResources* AssetLoaderFromResources::Instance() { return gResources.Get(); }

// There is no manifest to wait for, so completedEvent runs inside this call, not on a later frame.
void AssetLoaderFromResources::Initialize(std::function<void()> completedEvent, ErrorCallback) {
    if (completedEvent) completedEvent();
}

// The bundle name acts as a folder: "icons" and "star" load "icons/star". The case is kept, and
// the auto-unload flag and retry handler are ignored because no bundle is involved.
void AssetLoaderFromResources::Load(std::type_index type, const std::string& assetBundleName, const std::string& assetName,
                                    bool, AssetCallback completedEvent, ErrorCallback errorEvent, RetryHandlingDelegate) {
    LoadResources(type, assetBundleName + "/" + assetName, std::move(completedEvent), std::move(errorEvent));
}

// Without an asset name the bundle name is itself the full resource path; its last segment is not
// repeated.
void AssetLoaderFromResources::Load(std::type_index type, const std::string& assetBundleName, bool,
                                    AssetCallback completedEvent, ErrorCallback errorEvent, RetryHandlingDelegate) {
    LoadResources(type, assetBundleName, std::move(completedEvent), std::move(errorEvent));
}

// Starts one load per name and answers once, when the last has ended. Results keep the order of
// the names, with null where an asset was missing: if the second of three fails, the result is
// first, null, third. The error callback runs only if none loaded.
void AssetLoaderFromResources::Load(std::type_index type, const std::string& assetBundleName,
                                    const std::vector<std::string>& assetNames, bool, AssetsCallback completedEvent,
                                    ErrorCallback errorEvent, RetryHandlingDelegate) {
    struct Gather {
        std::vector<std::shared_ptr<void>> assets;
        std::size_t left = 0;
        bool any = false;
    };
    auto gather = std::make_shared<Gather>();
    gather->assets.resize(assetNames.size());
    gather->left = assetNames.size();
    auto finish = [gather, completedEvent, errorEvent] {
        // Each load must call this exactly once, on success or failure. A missed call would leave
        // the requester waiting, and an extra one would wrap the unsigned counter.
        if (--gather->left > 0) return;
        if (gather->any) {
            if (completedEvent) completedEvent(gather->assets);
        } else if (errorEvent) {
            errorEvent(AssetBundleException(ErrorType::Null));
        }
    };
    // With no names no load would ever call finish, so the error is given here, immediately.
    if (assetNames.empty()) {
        if (errorEvent) errorEvent(AssetBundleException(ErrorType::Null));
        return;
    }
    for (std::size_t i = 0; i < assetNames.size(); ++i) {
        LoadResources(
            type, assetBundleName + "/" + assetNames[i],
            [gather, i, finish](const std::shared_ptr<void>& a) {
                // Loads can end on different frames, since variant tries take extra ones, so each
                // writes to its own slot instead of appending.
                gather->assets[i] = a;
                gather->any = true;
                finish();
            },
            [finish](const AssetBundleException&) { finish(); });
    }
}

// Gives the path to try after a failed one, with the variant index to pass along, or nullopt when
// the variants are used up. The path itself records the position: the segment with a dot had the
// variant last. With "ui/icon" and variants hd, sd the tries are "ui.hd/icon", "ui/icon.hd",
// "ui/icon" with index 1, "ui.sd/icon", "ui/icon.sd", "ui/icon" with index 2, then the end. The
// starting path must have no dots of its own.
std::optional<std::pair<std::string, std::size_t>> AssetLoaderFromResources::NextVariantPath(
    const std::string& path, const std::vector<std::string>& variants, std::size_t variantIndex) {
    if (variants.empty() || variantIndex >= variants.size()) return std::nullopt;
    std::vector<std::string> segments;
    // Empty segments are kept, so joining gives back the same slashes.
    for (std::size_t start = 0;;) {
        const auto slash = path.find('/', start);
        segments.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    auto join = [&] {
        std::string out;
        for (std::size_t i = 0; i < segments.size(); ++i) out += (i ? "/" : "") + segments[i];
        return out;
    };
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Removes the variant from the segment tried last; the loop then moves on so that the next
        // segment gets it.
        if (const auto dot = segments[i].find('.'); dot != std::string::npos) {
            segments[i] = segments[i].substr(0, dot);
            continue;
        }
        // A dot further right means this segment has already had its turn, so it is passed over.
        // Without this test the search would return to the first segment and not end.
        bool laterDot = false;
        for (std::size_t j = i + 1; j < segments.size(); ++j) laterDot = laterDot || segments[j].find('.') != std::string::npos;
        if (!laterDot) {
            segments[i] += "." + variants[variantIndex];
            return std::make_pair(join(), variantIndex);
        }
    }
    // The last segment has been tried with this variant. The plain path goes back with the next
    // index, which starts the round again or, past the final variant, lets the following call
    // stop.
    return std::make_pair(join(), variantIndex + 1);
}

// Queues one try per poll; a failed try queues the next path through the same method, so a chain
// of variants is spread over several polls. The requester hears only of the first success or of
// the final failure.
void AssetLoaderFromResources::LoadResources(std::type_index type, const std::string& resourcePath,
                                             AssetCallback completedEvent, ErrorCallback errorEvent, std::size_t variantIndex) {
    ++pendingLoads_;
    Engine::Handle<AssetLoaderFromResources> self(this);
    framePolls_.push_back([self, type, resourcePath, completedEvent, errorEvent, variantIndex] {
        // The closure does not capture this, so the counter must be static: it is shared by all
        // instances and can be lowered after the component is gone. It drops before the callbacks
        // run and rises again if another variant is queued.
        --pendingLoads_;
        const std::string address = "Resources/" + resourcePath;
        std::shared_ptr<void> asset;
        std::string why;
        // The address is validated before it is looked up, and the load runs only if both succeed.
        // A failure at any of these steps leaves asset null and leads to the next variant.
        if (Engine::Assets::ValidateAddress(address, &why) && Engine::Assets::Exists(address))
            asset = Engine::Assets::LoadErased(type, address, &why);
        if (asset) {
            AssetBundleLog::Succeeded(resourcePath);
            if (completedEvent) completedEvent(asset);
            return true;
        }
        // Another try needs a living loader to queue it; without one the request ends in the error
        // below.
        if (self.Alive()) {
            if (auto next = NextVariantPath(resourcePath, AssetLoader::Variants(), variantIndex)) {
                self->LoadResources(type, next->first, completedEvent, errorEvent, next->second);
                return true;
            }
        }
        AssetBundleLog::Error("Null", resourcePath);
        if (errorEvent) errorEvent(AssetBundleException(ErrorType::Null));
        return true;
    });
}

// Loads a scene the runtime already knows by name; the bundle name and the load mode are not used.
// An unknown scene, or no runtime, is reported at once inside this call.
void AssetLoaderFromResources::LoadScene(const std::string&, const std::string& sceneName, LoadSceneMode,
                                         SceneCallback completedEvent, ErrorCallback errorEvent) {
    auto* rt = Engine::Runtime::Current();
    if (!rt || !rt->scenes().HasScene(sceneName)) {
        AssetBundleLog::Error("Null", sceneName);
        if (errorEvent) errorEvent(AssetBundleException(ErrorType::Null));
        return;
    }
    auto& scenes = rt->scenes();
    // The subscription's id is known only after subscribing, yet the callback needs it to
    // unsubscribe, so both share it through this pointer.
    auto id = std::make_shared<Engine::SceneManager::CallbackId>(0);
    *id = scenes.OnSceneLoaded([&scenes, id, sceneName, completedEvent](const std::string& loaded) {
        // The event fires for other scenes too, so the subscription stays until the requested name
        // appears. It is then removed before completedEvent, so a callback that loads the same
        // scene again does not trigger this one twice.
        if (loaded != sceneName) return;
        scenes.Unsubscribe(*id);
        auto scene = std::make_shared<BundleScene>();
        scene->name = sceneName;
        scene->loaded = true;
        if (completedEvent) completedEvent(scene);
    });
    // Started only after subscribing, so even a load that finishes within this call is noticed.
    scenes.LoadScene(sceneName);
}

void AssetLoaderFromResources::UnloadScene(const std::string&, const std::shared_ptr<BundleScene>& scene, bool isUnloadScene,
                                           std::function<void()> completedEvent) {
    // Without the flag nothing happens, and completedEvent is not called.
    if (!isUnloadScene) return;
    if (scene) Bundle::UnloadScene(*scene);
    // Completion is reported from a poll, also when the scene was null and there was nothing to
    // unload.
    framePolls_.push_back([completedEvent] {
        if (completedEvent) completedEvent();
        return true;
    });
}

// Built-in resources need no download, so this completes inside the call and returns null. Callers
// must check the entry before using it.
std::shared_ptr<CachedAssetBundleData> AssetLoaderFromResources::Download(const std::string&, std::function<void()> completedEvent,
                                                                          ErrorCallback, RetryHandlingDelegate) {
    if (completedEvent) completedEvent();
    return nullptr;
}

void AssetLoaderFromResources::Release() {
    // The base's cleanup comes first because it works on members; after DestroySelf only the
    // global handle is touched.
    AssetLoaderBase::Release();
    DestroySelf();
    gResources = {};
}

}  // namespace QK::AssetBundle
