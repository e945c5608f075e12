// Sources for the resource loaders: built-in resources under a root folder, assets of a bundle
// through the asset loader, one asset per bundle, assets of an already loaded bundle, and whole
// bundles fetched from a URL root through the version cache.
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Framework/AssetBundle/AssetLoader.h"
#include "Framework/AssetBundle/Bundle.h"
#include "Framework/AssetBundle/ResourceLoader.h"

namespace QK::AssetBundle {

// Built-in resources (Assets/Resources/<rootDir>/<name>). Each load reads the file afresh, so
// disposing the handle frees the resource. A missing resource is none; one that fails to read is
// logged as a warning and passed on as the stream's error (none for a synchronous load).
template <class T>
class ResourcesDirLoader final : public IResourceLoader<T> {
public:
    explicit ResourcesDirLoader(std::string rootDir = {}) : rootDir_(std::move(rootDir)) {}

    HandleStream<T> LoadAsync(const std::string& name) override {
        const std::string address = Address(name);
        return HandleStream<T>([address](Engine::Rx::ObserverPtr<ResourceHandle<T>> down) {
            auto live = std::make_shared<bool>(true);
            Engine::Assets::QueueAsync([address, down, live] {
                if (!*live) return;
                std::string error;
                bool missing = false;
                auto value = Read(address, &error, &missing);
                if (!value && !missing) {
                    QKDebug::LogWarning(error);
                    down->Error(std::make_exception_ptr(std::runtime_error(error)));
                    return;
                }
                down->Next(Wrap(value));
                down->Completed();
            });
            return Engine::Rx::MakeDisposable([live] { *live = false; });
        });
    }
    ResourceHandle<T> Load(const std::string& name) override {
        std::string error;
        bool missing = false;
        auto value = Read(Address(name), &error, &missing);
        if (!value && !missing) QKDebug::LogWarning(error);
        return Wrap(value);
    }
    const std::string& RootDir() const { return rootDir_; }

private:
    std::string Address(const std::string& name) const {
        const std::string joined = rootDir_.empty() ? name : (std::filesystem::path(rootDir_) / name).generic_string();
        return "Resources/" + joined;
    }
    static std::shared_ptr<T> Read(const std::string& address, std::string* error, bool* missing) {
        std::string why;
        auto path = Engine::Assets::Resolve(address, &why);
        if (!path) {
            *missing = true;
            *error = why;
            return nullptr;
        }
        Engine::AssetFile file{address, path->stem().string(), *path};
        return Engine::Assets::LoadFile<T>(file, error);
    }
    static ResourceHandle<T> Wrap(std::shared_ptr<T> value) {
        if (!value) return nullptr;
        auto held = std::make_shared<std::shared_ptr<T>>(std::move(value));
        return DisposableResource::Create<T>([held] { held->reset(); }, [held] { return *held; });
    }
    std::string rootDir_;
};

namespace detail {
// The asset loader's stream as a handle stream: a missing asset (ErrorType::Null) is none.
template <class T>
HandleStream<T> FromAssetLoader(Engine::Rx::Observable<std::shared_ptr<T>> load, std::string assetBundleName, bool unlodFlag) {
    return HandleStream<T>([load, assetBundleName, unlodFlag](Engine::Rx::ObserverPtr<ResourceHandle<T>> down) {
        return load.Subscribe(
            [down, assetBundleName, unlodFlag](const std::shared_ptr<T>& asset) {
                down->Next(DisposableResource::Create<T>(
                    [assetBundleName, unlodFlag] { AssetLoader::UnloadAsset(assetBundleName, false, unlodFlag); },
                    [asset] { return asset; }));
            },
            [down](std::exception_ptr e) {
                try {
                    std::rethrow_exception(e);
                } catch (const AssetBundleException& ab) {
                    if (ab.Type() == ErrorType::Null) {
                        down->Next(nullptr);
                        down->Completed();
                        return;
                    }
                } catch (...) {
                }
                down->Error(e);
            },
            [down] { down->Completed(); });
    });
}
}  // namespace detail

// Assets of one bundle through AssetLoader. Each handle holds one reference to the bundle; the
// multi-name load releases its reference when it is done, so its handles hold none.
template <class T>
class ResourceLoaderFromAssetLoader final : public IResourceLoader<T>, public IOptimizedResourceLoader<T> {
public:
    explicit ResourceLoaderFromAssetLoader(std::string assetBundleName, bool unlodFlag = true)
        : assetBundleName_(std::move(assetBundleName)), unlodFlag_(unlodFlag) {}
    HandleStream<T> LoadAsync(const std::string& name) override {
        return detail::FromAssetLoader<T>(AssetLoader::LoadAsObservable<T>(assetBundleName_, name, false), assetBundleName_,
                                          unlodFlag_);
    }
    HandleListStream<T> LoadAsync(const std::vector<std::string>& names) override {
        const std::size_t count = names.size();
        return AssetLoader::LoadAsObservable<T>(assetBundleName_, names, true)
            .Select([count](const std::vector<std::shared_ptr<T>>& assets) {
                std::vector<ResourceHandle<T>> out(count);
                for (std::size_t i = 0; i < assets.size() && i < count; ++i)
                    if (assets[i]) out[i] = DisposableResource::Create<T>(Engine::Rx::EmptyDisposable(), assets[i]);
                return out;
            });
    }
    ResourceHandle<T> Load(const std::string&) override {
        QKDebug::LogError("not support assetbundle sync load");
        return nullptr;
    }

private:
    std::string assetBundleName_;
    bool unlodFlag_;
};

// One asset per bundle: the bundle named by rootDir + "/" + name (just the name without a root),
// its asset named like the bundle's last path segment.
template <class T>
class ResourceLoaderFromSingleAsset final : public IResourceLoader<T> {
public:
    explicit ResourceLoaderFromSingleAsset(std::optional<std::string> rootDir = std::nullopt, bool unlodFlag = true)
        : rootDir_(std::move(rootDir)), unlodFlag_(unlodFlag) {}
    HandleStream<T> LoadAsync(const std::string& name) override {
        const std::string bundle = BundleName(name);
        const auto slash = bundle.rfind('/');
        const std::string asset = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
        return detail::FromAssetLoader<T>(AssetLoader::LoadAsObservable<T>(bundle, asset, false), bundle, unlodFlag_);
    }
    ResourceHandle<T> Load(const std::string&) override {
        QKDebug::LogError("ResourceLoaderFromSingleAsset: not support assetbundle sync load");
        return nullptr;
    }
    std::string BundleName(const std::string& name) const {
        if (!rootDir_) return name;
        std::string root = *rootDir_;
        while (!root.empty() && root.back() == '/') root.pop_back();
        std::string rest = name;
        while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
        return root + "/" + rest;
    }

private:
    std::optional<std::string> rootDir_;
    bool unlodFlag_;
};

// Assets of a bundle someone else owns: the handles release nothing.
template <class T>
class ResourceLoaderFromAssetBundle final : public IResourceLoader<T> {
public:
    explicit ResourceLoaderFromAssetBundle(std::shared_ptr<Bundle> assetBundle) : assetBundle_(std::move(assetBundle)) {}
    HandleStream<T> LoadAsync(const std::string& name) override {
        auto bundle = assetBundle_;
        return HandleStream<T>([bundle, name](Engine::Rx::ObserverPtr<ResourceHandle<T>> down) {
            auto live = std::make_shared<bool>(true);
            Engine::Assets::QueueAsync([bundle, name, down, live] {
                if (!*live) return;
                down->Next(LoadFrom(bundle, name));
                down->Completed();
            });
            return Engine::Rx::MakeDisposable([live] { *live = false; });
        });
    }
    ResourceHandle<T> Load(const std::string& name) override { return LoadFrom(assetBundle_, name); }

private:
    static ResourceHandle<T> LoadFrom(const std::shared_ptr<Bundle>& bundle, const std::string& name) {
        auto asset = bundle ? bundle->LoadAsset<T>(name) : nullptr;
        return asset ? DisposableResource::Create<T>(Engine::Rx::EmptyDisposable(), asset) : nullptr;
    }
    std::shared_ptr<Bundle> assetBundle_;
};

// Whole bundles from UrlRoot + "/" + name, through the version cache at version zero (a cached
// copy is used as it is); concurrent loads of one location share one download. Disposing a handle
// unloads the bundle with its objects. A failed download is none, with the reason logged.
class ResourceLoaderAssetBundle final : public IResourceLoader<Bundle> {
public:
    explicit ResourceLoaderAssetBundle(std::string urlRoot) : UrlRoot(std::move(urlRoot)) {}
    ~ResourceLoaderAssetBundle() override;
    HandleStream<Bundle> LoadAsync(const std::string& name) override;
    ResourceHandle<Bundle> Load(const std::string& name) override;

    const std::string UrlRoot;

private:
    std::map<std::string, HandleStream<Bundle>> pending_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <class T>
std::shared_ptr<ResourceLoaderFromAssetLoader<T>> ResourceLoader::CreateFromAssetLoader(std::string assetBundleName,
                                                                                        bool unlodFlag) {
    return std::make_shared<ResourceLoaderFromAssetLoader<T>>(std::move(assetBundleName), unlodFlag);
}
template <class T>
std::shared_ptr<ResourceLoaderFromSingleAsset<T>> ResourceLoader::CreateFromAssetLoader(bool unloadFlag) {
    return std::make_shared<ResourceLoaderFromSingleAsset<T>>(std::nullopt, unloadFlag);
}

}  // namespace QK::AssetBundle
