/*
 * Turns command bodies into JSON and back, and hands a command to the NetworkManager. For a
 * request, SetRequired renews the api block and completes the user block, then ToJson writes both
 * under "api" and "user". For an answer, ReadJson fills timestamp, message and the data block
 * through the virtual Data(), so a derived block adds its own fields. Reading happens in place
 * through the JsonField helpers, which throw on a wrong type, so a failed read may leave earlier
 * fields already changed.
 */
#include "Framework/Network/CommandBase.h"

#include "Engine/Core/BoundedInput.h"

#include "Framework/Network/NetworkConfig.h"
#include "Framework/Network/NetworkManager.h"

namespace QK::Network {

namespace JsonField {
void ReadText(const OrderedJson& j, const char* name, std::string& out) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_string()) throw std::runtime_error(std::string(name) + " is not a text");
    out = it->get<std::string>();
}
void ReadInt32(const OrderedJson& j, const char* name, std::int32_t& out) {
    // Starting from the current value lets a missing or null member pass through ReadInt64 and the
    // range check unchanged.
    std::int64_t v = out;
    ReadInt64(j, name, v);
    if (v < INT32_MIN || v > INT32_MAX) throw std::runtime_error(std::string(name) + " is out of range");
    out = static_cast<std::int32_t>(v);
}
void ReadInt64(const OrderedJson& j, const char* name, std::int64_t& out) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return;
    if (it->is_number_unsigned()) {
        // The parser stores non-negative integers as unsigned, so ordinary positive values take
        // this branch. A value above INT64_MAX has to be refused before the cast, which would turn
        // it negative.
        if (it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            throw std::runtime_error(std::string(name) + " is out of range");
        out = static_cast<std::int64_t>(it->get<std::uint64_t>());
        return;
    }
    // A number written with a fraction or exponent is a float to the parser, so 1.0 is refused as
    // well.
    if (!it->is_number_integer()) throw std::runtime_error(std::string(name) + " is not an integer");
    out = it->get<std::int64_t>();
}
const OrderedJson* Object(const OrderedJson& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return nullptr;
    if (!it->is_object()) throw std::runtime_error(std::string(name) + " is not an object");
    // The pointer leads into j itself, so it is valid only while j lives and is not changed.
    return &*it;
}
}  // namespace JsonField

CommandBase::ApiBase::ApiBase()
    : atime(NetworkManager::ActionTime()), platform(NetworkConfig::Platform()), cver(NetworkManager::ClientVersion()) {}

void CommandBase::ApiBase::WriteJson(OrderedJson& j) const {
    j["atime"] = atime;
    j["platform"] = platform;
    j["cver"] = cver;
}

void CommandBase::ApiBase::ReadJson(const OrderedJson& j) {
    JsonField::ReadText(j, "atime", atime);
    JsonField::ReadInt32(j, "platform", platform);
    JsonField::ReadText(j, "cver", cver);
}

void CommandBase::RequestBodyBase::SetRequired() {
    // The whole api block is replaced, so api values set earlier, for example by FromJsonText, do
    // not survive this call.
    RenewApi();
    if (UserBase* user = User()) user->SetRequired();
}

OrderedJson CommandBase::RequestBodyBase::ToJson() const {
    OrderedJson j = OrderedJson::object();
    OrderedJson api = OrderedJson::object();
    Api().WriteJson(api);
    j["api"] = std::move(api);
    OrderedJson user = OrderedJson::object();
    // A body without a user block still sends "user" as an empty object.
    if (const UserBase* u = User()) u->WriteJson(user);
    j["user"] = std::move(user);
    return j;
}

OrderedJson ParseBoundedJson(const std::string& text) {
    if (std::string tooDeep = Engine::CheckJsonLimits(text, Engine::InputLimits{8u << 20, 64}); !tooDeep.empty()) {
        throw std::runtime_error("JSON body refused: " + tooDeep);
    }
    return OrderedJson::parse(text);
}

void CommandBase::RequestBodyBase::FromJsonText(const std::string& text) {
    const auto j = ParseBoundedJson(text);
    if (!j.is_object()) throw std::runtime_error("request JSON is not an object");
    // A missing or null block is skipped and its fields keep their values. The api block is read
    // first, so it stays overwritten if the user block then throws.
    if (const auto* api = JsonField::Object(j, "api")) Api().ReadJson(*api);
    if (const auto* user = JsonField::Object(j, "user"); user && User()) User()->ReadJson(*user);
}

void CommandBase::ResponseDataBase::WriteJson(OrderedJson& j) const {
    j["sessionid"] = sessionid;
    j["shared_key"] = shared_key;
    j["uid"] = uid;
    j["pwd"] = pwd;
    j["url_update"] = url_update;
}

void CommandBase::ResponseDataBase::ReadJson(const OrderedJson& j) {
    JsonField::ReadText(j, "sessionid", sessionid);
    JsonField::ReadText(j, "shared_key", shared_key);
    JsonField::ReadText(j, "uid", uid);
    JsonField::ReadText(j, "pwd", pwd);
    JsonField::ReadText(j, "url_update", url_update);
}

OrderedJson CommandBase::ResponseBodyBase::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["timestamp"] = timestamp;
    j["message"] = message;
    OrderedJson data = OrderedJson::object();
    Data().WriteJson(data);
    j["data"] = std::move(data);
    return j;
}

void CommandBase::ResponseBodyBase::ReadJson(const OrderedJson& j) {
    if (!j.is_object()) throw std::runtime_error("response JSON is not an object");
    JsonField::ReadInt64(j, "timestamp", timestamp);
    JsonField::ReadText(j, "message", message);
    // Without a data object the data block keeps its defaults and the answer still counts as
    // readable.
    if (const auto* data = JsonField::Object(j, "data")) Data().ReadJson(*data);
}

std::string CommandBase::RequestJson() {
    // Each call completes the body anew, so two calls on one command can give different atime
    // stamps.
    Request().SetRequired();
    return Request().ToJsonText();
}

void CommandBase::SetRequestJson(const std::string& json) { Request().FromJsonText(json); }

void CommandBase::Play(SucceededDelegate succeededEvent, ErrorDelegate errorEvent,
                       ResourceVersionDelegate resourceVersionEvent) {
    SucceededEvent = std::move(succeededEvent);
    ErrorEvent = std::move(errorEvent);
    ResourceVersionEvent = std::move(resourceVersionEvent);
    // Replaces a handler left by an earlier OnRequestAsObservable, which would otherwise still
    // report to its old observer.
    CriticalEvent = [] {};
    Enqueue();
}

void CommandBase::Enqueue() {
    // Throws std::bad_weak_ptr unless a shared_ptr owns the command. The captured pointer keeps
    // the command alive until the event has run.
    auto self = shared_from_this();
    NetworkManager::AddInitializedEvent([self] { NetworkManager::Request(self); });
}

}  // namespace QK::Network
