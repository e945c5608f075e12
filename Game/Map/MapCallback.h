// Multicast callbacks of the map's trigger relays: every subscriber adds itself and is called in
// the order it subscribed; an empty callback does nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Mirth::Game {

template <class... Args>
class MapCallback {
public:
    using Fn = std::function<void(Args...)>;
    using Id = std::uint64_t;

    // Returns an id for Remove. An empty function is ignored (id 0).
    Id Add(Fn fn) {
        if (!fn) return 0;
        auto e = std::make_shared<Entry>();
        e->id = ++lastId_;
        e->fn = std::move(fn);
        entries_.push_back(std::move(e));
        return lastId_;
    }
    MapCallback& operator+=(Fn fn) {
        Add(std::move(fn));
        return *this;
    }
    bool Remove(Id id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if ((*it)->id == id) {
                (*it)->removed = true;
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }
    void Clear() {
        for (auto& e : entries_) e->removed = true;
        entries_.clear();
    }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    // Calls every subscriber in subscription order. A subscriber added during the call waits for
    // the next one; one removed during the call is not called any more.
    void Invoke(Args... args) const {
        auto snapshot = entries_;
        for (auto& e : snapshot) {
            if (!e->removed) e->fn(args...);
        }
    }
    void operator()(Args... args) const { Invoke(args...); }

private:
    struct Entry {
        Id id = 0;
        Fn fn;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    Id lastId_ = 0;
};

}  // namespace Mirth::Game
