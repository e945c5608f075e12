// Resource loaders: objects that turn a name into a loaded resource in a handle
// (DisposableResource.h), and combinators that add routing by name (If), caching (ToCacheLoader)
// and reference counting (ToRefCountLoader). Asynchronous loads are one-shot streams that deliver
// one handle, or none when the resource does not exist, and complete. The caching and counting
// loaders guard their maps with a lock, since completions may arrive from the stream machinery.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Rx/Rx.h"
#include "Framework/AssetBundle/DisposableResource.h"
#include "Framework/Core/QKDebug.h"

namespace QK::AssetBundle {

template <class T>
using HandleStream = Engine::Rx::Observable<ResourceHandle<T>>;
template <class T>
using HandleListStream = Engine::Rx::Observable<std::vector<ResourceHandle<T>>>;

template <class T>
class ISyncResourceLoader {
public:
    virtual ~ISyncResourceLoader() = default;
    // A null handle means that nothing was loaded, so callers test the handle before they use or
    // dispose it.
    virtual ResourceHandle<T> Load(const std::string& name) = 0;
};

// Every loader here also answers synchronous loads (sources that cannot, log an error and return none).
template <class T>
class IResourceLoader : public ISyncResourceLoader<T> {
public:
    virtual HandleStream<T> LoadAsync(const std::string& name) = 0;
};

// Kept apart from IResourceLoader so that multi-name loading is an optional ability.
// ResourceLoader::LoadAsync finds it with a dynamic_cast and falls back to one load per name when
// it is absent.
template <class T>
class IOptimizedResourceLoader {
public:
    virtual ~IOptimizedResourceLoader() = default;
    // One array of handles in the order of the names.
    virtual HandleListStream<T> LoadAsync(const std::vector<std::string>& names) = 0;
};

class ICachedResourceLoader {
public:
    virtual ~ICachedResourceLoader() = default;
    // The effect on handles already given out depends on the loader: CachedResourceLoader only
    // drops its entries, while RefCountLoader releases the resources even if handles are still
    // held.
    virtual void UnloadAll() = 0;
};

template <class T>
using LoaderPtr = std::shared_ptr<IResourceLoader<T>>;

// Declared here so that ResourceLoader can name both types in its return types without including
// the header that defines them.
template <class T> class ResourceLoaderFromAssetLoader;
template <class T> class ResourceLoaderFromSingleAsset;

namespace detail {

// The argument error the framework reports instead of throwing.
inline void ArgumentError(const char* name) { QKDebug::LogError(std::string("argument error: ") + name); }

template <class T>
class FuncLoader final : public IResourceLoader<T> {
public:
    // async must be set, because LoadAsync calls it unchecked. sync may be empty, and then Load
    // returns none.
    FuncLoader(std::function<HandleStream<T>(const std::string&)> async, std::function<ResourceHandle<T>(const std::string&)> sync)
        : async_(std::move(async)), sync_(std::move(sync)) {}
    HandleStream<T> LoadAsync(const std::string& name) override { return async_(name); }
    ResourceHandle<T> Load(const std::string& name) override { return sync_ ? sync_(name) : nullptr; }

private:
    std::function<HandleStream<T>(const std::string&)> async_;
    std::function<ResourceHandle<T>(const std::string&)> sync_;
};

// Declared ahead because WhenAll calls it; the body comes after ResourceLoader.
template <class T>
HandleListStream<T> LoadNumbered(std::size_t total,
                                 std::vector<std::pair<std::vector<std::size_t>, HandleListStream<T>>> groups,
                                 std::vector<std::pair<std::size_t, ResourceHandle<T>>> ready);

// Subscribes to every stream at once and delivers their first values as one array in stream order.
template <class T>
HandleListStream<T> WhenAll(std::vector<HandleStream<T>> sources) {
    // Each stream becomes a group of its own with a single index, so three streams give the groups
    // {0}, {1} and {2}, and LoadNumbered puts every handle back in its stream's place.
    std::vector<std::pair<std::vector<std::size_t>, HandleListStream<T>>> groups;
    for (std::size_t i = 0; i < sources.size(); ++i)
        groups.emplace_back(std::vector<std::size_t>{i},
                            sources[i].Select([](const ResourceHandle<T>& h) { return std::vector<ResourceHandle<T>>{h}; }));
    return LoadNumbered<T>(sources.size(), std::move(groups), {});
}

// One pending load shared by every subscriber that arrives before it finishes.
template <class T>
class SharedLoad {
public:
    using Handle = ResourceHandle<T>;
    // fn starts the load and must call finish(handle) or fail(error) once.
    static Engine::Rx::Observable<Handle> Share(std::function<Engine::Rx::Observable<Handle>()> start) {
        // The state belongs to the returned stream and is shared by all its subscriptions. Calling
        // Share starts nothing; start runs at the first subscription.
        auto state = std::make_shared<State>();
        state->start = std::move(start);
        return Engine::Rx::Observable<Handle>([state](Engine::Rx::ObserverPtr<Handle> down) -> Engine::Rx::Disposable {
            // A subscriber that comes after the end gets the stored result or error at once,
            // without a second load.
            if (state->done) {
                if (state->error) {
                    down->Error(state->error);
                } else {
                    down->Next(state->result);
                    down->Completed();
                }
                return Engine::Rx::EmptyDisposable();
            }
            // The subscriber is queued before the load starts, because a source that answers
            // synchronously runs Finish inside the Subscribe call below and would otherwise find
            // nobody to notify.
            state->waiting.push_back(down);
            if (!state->started) {
                // Set before start is called, so that a subscription made while the load is
                // starting only joins the queue.
                state->started = true;
                // The first signal decides the outcome. A source that completes without a value
                // gives a null handle; a completion that follows a value is ignored by Finish.
                state->upstream = state->start().Subscribe(std::make_shared<Engine::Rx::Observer<Handle>>(
                    Engine::Rx::Observer<Handle>{[state](const Handle& h) { Finish(state, h, nullptr); },
                                                 [state](std::exception_ptr e) { Finish(state, nullptr, e); },
                                                 [state] { Finish(state, nullptr, nullptr); }}));
            }
            // Unsubscribing only leaves the queue. The upstream load goes on, since other
            // subscribers may be waiting for it and later ones will want its result.
            return Engine::Rx::MakeDisposable([state, down] { std::erase(state->waiting, down); });
        });
    }

private:
    struct State {
        std::function<Engine::Rx::Observable<Handle>()> start;
        std::vector<Engine::Rx::ObserverPtr<Handle>> waiting;
        Engine::Rx::Disposable upstream;
        Handle result;
        std::exception_ptr error;
        bool started = false;
        bool done = false;
    };
    static void Finish(const std::shared_ptr<State>& state, const Handle& h, std::exception_ptr e) {
        // Makes the outcome final: a value followed by a completion reaches this method twice, and
        // the second call must not replace the handle with none.
        if (state->done) return;
        state->done = true;
        state->result = h;
        state->error = e;
        // The queue is moved out before anyone is notified, because a subscriber may unsubscribe
        // from inside its callback, and erasing from the vector being walked would invalidate the
        // loop.
        auto waiting = std::move(state->waiting);
        state->waiting.clear();
        for (auto& w : waiting) {
            if (e) {
                w->Error(e);
            } else {
                w->Next(h);
                w->Completed();
            }
        }
    }
};

}  // namespace detail

// Sends each name to ifTrue when pred(name) holds, else to ifFalse; several names are split by
// pred, loaded per branch and returned in the order of the names.
template <class T>
class IfThenElseLoader final : public IResourceLoader<T>, public IOptimizedResourceLoader<T> {
public:
    IfThenElseLoader(std::function<bool(const std::string&)> pred, LoaderPtr<T> ifTrue, LoaderPtr<T> ifFalse)
        : ifTrue_(std::move(ifTrue)), ifFalse_(std::move(ifFalse)), pred_(std::move(pred)) {}
    HandleStream<T> LoadAsync(const std::string& name) override { return Branch(name)->LoadAsync(name); }
    ResourceHandle<T> Load(const std::string& name) override { return Branch(name)->Load(name); }
    HandleListStream<T> LoadAsync(const std::vector<std::string>& names) override;

private:
    // Only the chosen branch is dereferenced, so a branch may be null as long as pred never
    // selects it.
    const LoaderPtr<T>& Branch(const std::string& name) const { return pred_(name) ? ifTrue_ : ifFalse_; }
    LoaderPtr<T> ifTrue_, ifFalse_;
    std::function<bool(const std::string&)> pred_;
};

// Keeps one handle per name: later loads of a cached name get the cached handle at once.
template <class T>
class CachedResourceLoader final : public IResourceLoader<T>, public ICachedResourceLoader {
public:
    explicit CachedResourceLoader(LoaderPtr<T> source) : source_(std::move(source)) {}
    ~CachedResourceLoader() override { UnloadAll(); }

    HandleStream<T> LoadAsync(const std::string& name) override {
        // A cached name is answered with a stream that already holds the handle, so the source is
        // not asked.
        if (auto cached = Find(name)) return HandleStream<T>::Return(cached);
        std::lock_guard lock(mutex_);
        // A name already being loaded gets the same stream, so simultaneous requests lead to one
        // load by the source.
        if (auto it = pending_.find(name); it != pending_.end()) return it->second;
        // The callbacks hold the loader weakly. A strong reference would tie the loader to its own
        // pending_ map, which stores the stream that owns these callbacks.
        std::weak_ptr<Shared> weak = shared_;
        // Copied so that the source loader stays alive for a stream subscribed to after this
        // loader is gone.
        auto source = source_;
        auto stream = detail::SharedLoad<T>::Share([weak, source, name] {
            return source->LoadAsync(name).Select([weak, name](const ResourceHandle<T>& r) -> ResourceHandle<T> {
                auto shared = weak.lock();
                // With the loader gone there is no cache to enter, and the subscriber gets the
                // source's handle itself.
                if (!shared) return r;
                {
                    // The lock covers just the erase and is released before Cache, which locks the
                    // same non-recursive mutex and would deadlock otherwise.
                    std::lock_guard lock(shared->owner->mutex_);
                    shared->owner->pending_.erase(name);
                }
                return shared->owner->Cache(name, r);
            });
        });
        // Storing the stream under the lock is cheap, because the source is not called until
        // someone subscribes.
        pending_[name] = stream;
        return stream;
    }
    ResourceHandle<T> Load(const std::string& name) override {
        if (auto cached = Find(name)) return cached;
        // A synchronous load does not wait for a pending asynchronous one. If both run, the one
        // that finishes second finds the entry in Cache, disposes its own copy and returns the
        // cached handle.
        return Cache(name, source_->Load(name));
    }
    void UnloadAll() override {
        std::map<std::string, ResourceHandle<T>> cache;
        {
            std::lock_guard lock(mutex_);
            // The map is emptied under the lock and the handles are disposed after it is released.
            // The entries carry an empty disposable, so this ends the entries and not the
            // resources, which the handles returned by Cache release.
            cache.swap(cache_);
            pending_.clear();
        }
        for (auto& [name, handle] : cache)
            if (handle) handle->Dispose();
    }
    void Dispose() { UnloadAll(); }
    std::size_t CachedCount() const {
        std::lock_guard lock(mutex_);
        return cache_.size();
    }

    // Caches a loaded handle for the name and returns the caller's handle (see the file comment).
    ResourceHandle<T> Cache(const std::string& name, ResourceHandle<T> loaded) {
        if (name.empty()) {
            detail::ArgumentError("name");
            // No handle is returned for an empty name, so the loaded resource is released here;
            // otherwise nobody would be left to do it.
            if (loaded) loaded->Dispose();
            return nullptr;
        }
        // A missing resource is not remembered, so the next load of the name asks the source
        // again.
        if (!loaded) return nullptr;
        std::lock_guard lock(mutex_);
        // Another load of the same name may have finished first. Its entry wins and the new copy
        // is given up, so one name does not map to two values. An entry that was itself disposed
        // does not count and is overwritten below.
        if (auto it = cache_.find(name); it != cache_.end() && it->second && !it->second->IsDisposed()) {
            loaded->Dispose();
            return it->second;
        }
        // The cached handle holds the value but releases nothing; the caller's handle releases it.
        auto entry = DisposableResource::Create<T>(Engine::Rx::EmptyDisposable(), loaded->Value());
        cache_[name] = entry;
        std::weak_ptr<Shared> weak = shared_;
        // This handle is the one that releases the resource. Its getter reads through loaded,
        // while entry is captured only to recognise the map slot that belongs to it.
        return DisposableResource::Create<T>(
            [weak, name, entry, loaded] {
                if (auto shared = weak.lock()) {
                    std::lock_guard lock(shared->owner->mutex_);
                    auto& cache = shared->owner->cache_;
                    // The name may have been unloaded and loaded again since. Comparing with entry
                    // keeps an old handle from removing the newer one.
                    if (auto it = cache.find(name); it != cache.end() && it->second == entry) cache.erase(it);
                }
                // Runs after the entry has left the map and the lock is free, so a later lookup
                // cannot return an entry whose resource this handle has already released.
                loaded->Dispose();
            },
            [loaded] { return loaded->Value(); });
    }

private:
    ResourceHandle<T> Find(const std::string& name) {
        std::lock_guard lock(mutex_);
        auto it = cache_.find(name);
        return it != cache_.end() ? it->second : nullptr;
    }
    // Lets callbacks that outlive the loader tell that it is gone.
    struct Shared {
        CachedResourceLoader* owner;
    };
    LoaderPtr<T> source_;
    mutable std::mutex mutex_;
    std::map<std::string, ResourceHandle<T>> cache_;
    // Streams by name whose load has not yet delivered a value; a stream removes itself when its
    // value arrives, and UnloadAll clears them all.
    std::map<std::string, HandleStream<T>> pending_;
    // Declared last and therefore destroyed first: weak.lock() in the callbacks fails before the
    // mutex and the maps are destroyed.
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>(Shared{this});
};

// Shares one loaded resource per name among every handle handed out for it; the resource is
// released when the last of them is disposed.
template <class T>
class RefCountLoader final : public IResourceLoader<T>, public IOptimizedResourceLoader<T>, public ICachedResourceLoader {
public:
    explicit RefCountLoader(LoaderPtr<T> source) : srcLoader_(std::move(source)) {}
    ~RefCountLoader() override { UnloadAll(); }

    HandleStream<T> LoadAsync(const std::string& name) override {
        // The count goes up at this call and not at subscription, so the handle in the returned
        // stream is already a claim and must be taken and disposed by the caller.
        if (auto h = Dependent(name)) return HandleStream<T>::Return(h);
        std::weak_ptr<Shared> weak = shared_;
        // Loads of one name that overlap are not merged here. Each goes to the source, and Finish
        // reduces them to one shared resource.
        return srcLoader_->LoadAsync(name).Select([weak, name](const ResourceHandle<T>& r) -> ResourceHandle<T> {
            auto shared = weak.lock();
            // Without the loader there is no counter to join, so the handle is passed on
            // uncounted.
            if (!shared) return r;
            return shared->owner->Finish(name, r);
        });
    }
    HandleListStream<T> LoadAsync(const std::vector<std::string>& names) override;
    ResourceHandle<T> Load(const std::string& name) override {
        if (auto h = Dependent(name)) return h;
        return Finish(name, srcLoader_->Load(name));
    }
    // Forgets the name; the resource itself is not touched.
    void Unload(const std::string& name) {
        std::lock_guard lock(mutex_);
        // Handles already given out go on working and still share their counter. The next load of
        // the name goes to the source and starts a separate counter.
        refCountCache_.erase(name);
    }
    void UnloadAll() override {
        std::map<std::string, std::shared_ptr<RefCountDisposableResource<T>>> cache;
        {
            std::lock_guard lock(mutex_);
            cache.swap(refCountCache_);
        }
        // Forced, so resources are released even while dependent handles exist, and the Value() of
        // those handles is none from then on. It must run outside the lock, because the dispose
        // action set up in Finish takes the same mutex.
        for (auto& [name, rc] : cache) rc->DisposeForce();
    }
    void Dispose() { UnloadAll(); }
    bool IsCached(const std::string& name) const {
        std::lock_guard lock(mutex_);
        return refCountCache_.count(name) != 0;
    }

private:
    // None means either that the name is unknown or that its counter is already disposed and about
    // to leave the map. In both cases the callers go to the source.
    ResourceHandle<T> Dependent(const std::string& name) {
        std::lock_guard lock(mutex_);
        auto it = refCountCache_.find(name);
        return it != refCountCache_.end() ? it->second->GetDisposableResource() : nullptr;
    }
    // Turns a handle fresh from the source into a counted one. For example, the first load leaves
    // a count of 1 and a second load of the name makes it 2; disposing both handles brings it to
    // 0, which disposes the source handle and erases the name.
    ResourceHandle<T> Finish(const std::string& name, ResourceHandle<T> r) {
        if (!r) {
            QKDebug::LogWarning("resource is not found!:" + name);
            return nullptr;
        }
        std::unique_lock lock(mutex_);
        // Another load of this name got here first. The caller joins that counter, and its own
        // copy is disposed once the lock is released, since disposing runs foreign code that may
        // come back to this loader.
        if (auto it = refCountCache_.find(name); it != refCountCache_.end()) {
            auto h = it->second->GetDisposableResource();
            lock.unlock();
            r->Dispose();
            return h;
        }
        std::weak_ptr<Shared> weak = shared_;
        // The dispose action must know its counter, but the counter is built from the handle that
        // contains the action. This cell is filled in afterwards, and weakly, because a strong
        // pointer would make the counter own itself.
        auto holder = std::make_shared<std::weak_ptr<RefCountDisposableResource<T>>>();
        auto wrapped = DisposableResource::DoOnDispose<T>(r, [weak, name, holder] {
            auto shared = weak.lock();
            if (!shared) return;
            std::lock_guard lock(shared->owner->mutex_);
            auto& cache = shared->owner->refCountCache_;
            // Erases only its own counter: after Unload and a new load the name may belong to
            // another one. The resource is released before this step, but lookups in between get
            // none from the disposed counter.
            if (auto it = cache.find(name); it != cache.end() && it->second == holder->lock()) cache.erase(it);
        });
        auto rc = DisposableResource::RefCount<T>(wrapped);
        *holder = rc;
        // The map's pointer is not a claim, so an entry here does not keep the resource from being
        // released.
        refCountCache_[name] = rc;
        lock.unlock();
        // The dependent handle is taken before the primary claim is given up. In the opposite
        // order the count would be 0 at that moment and the resource would be released before the
        // caller got it.
        return rc->DisposeAndGetDisposableResouce();
    }
    friend class ResourceLoader;
    struct Shared {
        RefCountLoader* owner;
    };
    LoaderPtr<T> srcLoader_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<RefCountDisposableResource<T>>> refCountCache_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>(Shared{this});
};

class ResourceLoader {
public:
    template <class T>
    static LoaderPtr<T> Create(std::function<HandleStream<T>(const std::string&)> loadAsync,
                               std::function<ResourceHandle<T>(const std::string&)> loadSync) {
        return std::make_shared<detail::FuncLoader<T>>(std::move(loadAsync), std::move(loadSync));
    }
    // The asynchronous form delivers the synchronous result as a one-element stream.
    template <class T>
    static LoaderPtr<T> Create(std::function<ResourceHandle<T>(const std::string&)> loadSync) {
        // The function is used twice: this copy serves the asynchronous form and the original is
        // moved into the synchronous slot.
        auto sync = loadSync;
        return std::make_shared<detail::FuncLoader<T>>(
            [sync](const std::string& name) {
                // The load is put off until subscription and runs inside it, so every new
                // subscription loads again. A missing resource arrives as a null handle followed
                // by completion.
                return Engine::Rx::Observable<ResourceHandle<T>>([sync, name](Engine::Rx::ObserverPtr<ResourceHandle<T>> down) {
                    down->Next(sync(name));
                    down->Completed();
                    return Engine::Rx::EmptyDisposable();
                });
            },
            std::move(loadSync));
    }
    template <class T>
    static std::shared_ptr<IfThenElseLoader<T>> If(std::function<bool(const std::string&)> pred, LoaderPtr<T> then,
                                                   LoaderPtr<T> else_) {
        return std::make_shared<IfThenElseLoader<T>>(std::move(pred), std::move(then), std::move(else_));
    }
    // None (and an argument error naming "source") without a source.
    template <class T>
    static std::shared_ptr<CachedResourceLoader<T>> ToCacheLoader(LoaderPtr<T> loader) {
        if (!loader) {
            detail::ArgumentError("source");
            return nullptr;
        }
        return std::make_shared<CachedResourceLoader<T>>(std::move(loader));
    }
    // Follows the same rule for a missing loader as ToCacheLoader.
    template <class T>
    static std::shared_ptr<RefCountLoader<T>> ToRefCountLoader(LoaderPtr<T> loader) {
        if (!loader) {
            detail::ArgumentError("source");
            return nullptr;
        }
        return std::make_shared<RefCountLoader<T>>(std::move(loader));
    }
    // Assets of one bundle through the asset loader (defined in ResourceSources.h).
    template <class T>
    static std::shared_ptr<ResourceLoaderFromAssetLoader<T>> CreateFromAssetLoader(std::string assetBundleName,
                                                                                   bool unlodFlag = true);
    // Needed for string literals: a pointer converts to bool by a built-in conversion, which C++
    // prefers over building a std::string, so without this overload a quoted bundle name would
    // select the bool form below. The pointer must not be null.
    template <class T>
    static std::shared_ptr<ResourceLoaderFromAssetLoader<T>> CreateFromAssetLoader(const char* assetBundleName,
                                                                                   bool unlodFlag = true) {
        return CreateFromAssetLoader<T>(std::string(assetBundleName), unlodFlag);
    }
    // One asset per bundle, the bundle named by the name (no root folder).
    template <class T>
    static std::shared_ptr<ResourceLoaderFromSingleAsset<T>> CreateFromAssetLoader(bool unloadFlag = true);

    // An optimised loader's own multi-name load; otherwise every name at once through src, the
    // handles delivered as one array in the order of the names.
    template <class T>
    static HandleListStream<T> LoadAsync(const LoaderPtr<T>& src, const std::vector<std::string>& names) {
        // IfThenElseLoader and RefCountLoader take this path, while a CachedResourceLoader is
        // asked name by name.
        if (auto* optimized = dynamic_cast<IOptimizedResourceLoader<T>*>(src.get())) return optimized->LoadAsync(names);
        std::vector<HandleStream<T>> streams;
        // A name that occurs twice gets two streams and fills two places in the result.
        for (const auto& n : names) streams.push_back(src->LoadAsync(n));
        return detail::WhenAll<T>(std::move(streams));
    }
};

namespace detail {
// Subscribes to every group's stream at once; each group's array fills the slots its indices name,
// `ready` fills others at once, and the whole array is delivered when every group has answered.
template <class T>
HandleListStream<T> LoadNumbered(std::size_t total, std::vector<std::pair<std::vector<std::size_t>, HandleListStream<T>>> groups,
                                 std::vector<std::pair<std::size_t, ResourceHandle<T>>> ready) {
    return HandleListStream<T>([total, groups, ready](Engine::Rx::ObserverPtr<std::vector<ResourceHandle<T>>> down)
                                   -> Engine::Rx::Disposable {
        // Created inside the subscribe function, so each subscription fills an array of its own.
        struct State {
            std::vector<ResourceHandle<T>> out;
            std::size_t left = 0;
            bool finished = false;
        };
        auto state = std::make_shared<State>();
        // Every slot starts as none and stays so if no group supplies a handle for it.
        state->out.resize(total);
        for (const auto& [i, h] : ready) state->out[i] = h;
        // Set to the full number before any subscription. Groups may answer synchronously inside
        // the loop, and a counter raised step by step would reach 0 after the first of them and
        // deliver too early.
        state->left = groups.size();
        // With no groups nothing would ever call finishOne, so the array is delivered here; a
        // total of 0 gives an empty one.
        if (groups.empty()) {
            down->Next(state->out);
            down->Completed();
            return Engine::Rx::EmptyDisposable();
        }
        auto all = std::make_shared<Engine::Rx::CompositeDisposable>();
        for (const auto& [indices, stream] : groups) {
            // One flag per group, so that a value and the completion after it lower the counter
            // once. A group that completes without a value still counts as answered.
            auto got = std::make_shared<bool>(false);
            auto idx = indices;
            auto finishOne = [state, down, got] {
                if (state->finished || *got) return;
                *got = true;
                if (--state->left == 0) {
                    state->finished = true;
                    down->Next(state->out);
                    down->Completed();
                }
            };
            all->Add(stream.Subscribe(std::make_shared<Engine::Rx::Observer<std::vector<ResourceHandle<T>>>>(
                Engine::Rx::Observer<std::vector<ResourceHandle<T>>>{
                    [state, idx, got, finishOne](const std::vector<ResourceHandle<T>>& handles) {
                        if (*got) return;
                        // Stops at the shorter list. With indices {0, 2} and handles x and y, x
                        // goes to slot 0 and y to slot 2; if only x came, slot 2 would stay none.
                        for (std::size_t k = 0; k < idx.size() && k < handles.size(); ++k) state->out[idx[k]] = handles[k];
                        finishOne();
                    },
                    [state, down](std::exception_ptr e) {
                        if (state->finished) return;
                        // The first error ends the whole load, and the flag keeps groups that
                        // answer later from sending anything after it.
                        state->finished = true;
                        down->Error(e);
                    },
                    finishOne})));
        }
        // Disposing the result drops the subscriptions to all groups together.
        return all;
    });
}
}  // namespace detail

template <class T>
HandleListStream<T> IfThenElseLoader<T>::LoadAsync(const std::vector<std::string>& names) {
    // The original positions are kept beside each branch's names. If pred holds for the first and
    // third of three names, trueIdx is {0, 2} and falseIdx is {1}, which lets LoadNumbered restore
    // the order.
    std::vector<std::size_t> trueIdx, falseIdx;
    std::vector<std::string> trueNames, falseNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (pred_(names[i])) {
            trueIdx.push_back(i);
            trueNames.push_back(names[i]);
        } else {
            falseIdx.push_back(i);
            falseNames.push_back(names[i]);
        }
    }
    std::vector<std::pair<std::vector<std::size_t>, HandleListStream<T>>> groups;
    // A branch that no name selects is not called at all.
    if (!trueIdx.empty()) groups.emplace_back(trueIdx, ResourceLoader::LoadAsync<T>(ifTrue_, trueNames));
    if (!falseIdx.empty()) groups.emplace_back(falseIdx, ResourceLoader::LoadAsync<T>(ifFalse_, falseNames));
    return detail::LoadNumbered<T>(names.size(), std::move(groups), {});
}

template <class T>
HandleListStream<T> RefCountLoader<T>::LoadAsync(const std::vector<std::string>& names) {
    // With three names of which only the second is cached, ready holds position 1, restIdx is {0,
    // 2}, and the source is asked for the other two names in one call.
    std::vector<std::pair<std::size_t, ResourceHandle<T>>> ready;
    std::vector<std::size_t> restIdx;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (auto h = Dependent(names[i])) {
            ready.emplace_back(i, h);
        } else {
            restIdx.push_back(i);
            rest.push_back(names[i]);
        }
    }
    std::vector<std::pair<std::vector<std::size_t>, HandleListStream<T>>> groups;
    if (!rest.empty()) {
        std::weak_ptr<Shared> weak = shared_;
        // Handle k is matched with rest[k], so the source must answer in the order of the names
        // and with no more handles than names. Each handle passes through Finish separately, so a
        // name listed twice ends up as two claims on one counter.
        groups.emplace_back(restIdx, ResourceLoader::LoadAsync<T>(srcLoader_, rest)
                                         .Select([weak, rest](const std::vector<ResourceHandle<T>>& handles) {
                                             std::vector<ResourceHandle<T>> out;
                                             auto shared = weak.lock();
                                             for (std::size_t k = 0; k < handles.size(); ++k)
                                                 out.push_back(shared ? shared->owner->Finish(rest[k], handles[k]) : handles[k]);
                                             return out;
                                         }));
    }
    // When every name was cached there are no groups, and the array is delivered as soon as
    // someone subscribes.
    return detail::LoadNumbered<T>(names.size(), std::move(groups), std::move(ready));
}

}  // namespace QK::AssetBundle
