/*
 * Holds the session state and tells observers about changes: Initialize and Update finish writing
 * their fields before they call Publish, so an observer sees the complete new state. Observers run
 * on the caller's thread in order of subscription.
 */
#include "Framework/Network/NetworkActivity.h"

#include <vector>

namespace QK::Network {

NetworkActivity::NetworkActivity(std::string key) : sharedKey(std::move(key)) {}

void NetworkActivity::Initialize(std::string key) {
    sessionId.reset();
    timeStamp = 0;
    sharedKey = std::move(key);
    Publish();
}

void NetworkActivity::Update(const std::string& key, const std::string& session, std::int64_t stamp) {
    timeStamp = stamp;
    if (!key.empty()) sharedKey = key;
    if (!session.empty()) sessionId = session;
    Publish();
}

Subscription NetworkActivity::Subscribe(Observer observer) {
    const int id = subscribers->nextId++;
    subscribers->observers.emplace(id, std::move(observer));
    // Held weakly, so a Subscription that outlives the activity finds nothing to lock and does
    // nothing.
    std::weak_ptr<Subscribers> weak = subscribers;
    return Subscription([weak, id] {
        if (auto s = weak.lock()) s->observers.erase(id);
    });
}

void NetworkActivity::Publish() {
    // Copy: an observer may subscribe or unsubscribe while being told.
    std::vector<Observer> observers;
    for (const auto& [id, o] : subscribers->observers) observers.push_back(o);
    for (const auto& o : observers) o(*this);
}

}  // namespace QK::Network
