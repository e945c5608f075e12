// Live session state of the API client: the shared key, the session id and the last server time.
// Every change is published synchronously to the subscribers (the encoder follows it).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace QK::Network {

// Ends a subscription when disposed or destroyed; safe to outlive what it subscribed to.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> dispose) : dispose_(std::move(dispose)) {}
    Subscription(Subscription&& other) noexcept : dispose_(std::move(other.dispose_)) { other.dispose_ = nullptr; }
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            Dispose();
            dispose_ = std::move(other.dispose_);
            other.dispose_ = nullptr;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Dispose(); }
    void Dispose() {
        if (auto d = std::move(dispose_)) {
            dispose_ = nullptr;
            d();
        }
    }

private:
    std::function<void()> dispose_;
};

class NetworkActivity {
public:
    using Observer = std::function<void(const NetworkActivity&)>;

    explicit NetworkActivity(std::string sharedKey);
    NetworkActivity(const NetworkActivity&) = delete;
    NetworkActivity& operator=(const NetworkActivity&) = delete;

    const std::string& SharedKey() const { return sharedKey; }
    const std::optional<std::string>& SessionId() const { return sessionId; }
    std::int64_t TimeStamp() const { return timeStamp; }

    // Back to the given key with no session and time 0, then publishes.
    void Initialize(std::string key);
    // Time stamp always; key and session only when non-empty; then publishes.
    void Update(const std::string& key, const std::string& session, std::int64_t stamp);
    [[nodiscard]] Subscription Subscribe(Observer observer);

private:
    void Publish();

    std::string sharedKey;
    std::optional<std::string> sessionId;
    std::int64_t timeStamp = 0;
    struct Subscribers {
        int nextId = 0;
        std::map<int, Observer> observers;
    };
    std::shared_ptr<Subscribers> subscribers = std::make_shared<Subscribers>();
};

}  // namespace QK::Network
