// The client's concrete commands: GateOpen ("gate/open"), UserEntry ("user/entry") and
// UserLogin ("user/login"), each with its request body, response body and API path.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "Framework/Network/CommandBase.h"

namespace QK::Network {

namespace Detail {
// Shared plumbing of a command whose request type is Req and response type is Res.
template <class Req, class Res>
class Command : public CommandBase {
public:
    using RequestBody = Req;
    using ResponseBody = Res;
    using BasicData = typename Res::BasicData;

    RequestBody request;
    RequestBodyBase& Request() override { return request; }
    void SetResponseBody(IDecodedData& data) override { ResponseBase = data.Get<Res>(); }
    // The decoded response as this command's type; empty when unset or of another type.
    std::shared_ptr<Res> Response() const { return std::dynamic_pointer_cast<Res>(ResponseBase); }
    const BasicData* ResponseData() const {
        auto r = Response();
        return r ? &r->data : nullptr;
    }
};

template <class ApiT, class UserT>
class RequestBodyOf : public CommandBase::RequestBodyBase {
public:
    using ApiData = ApiT;
    using UserData = UserT;
    ApiData api;
    UserData user;
    RequestBodyOf() = default;
    explicit RequestBodyOf(UserData u) : user(std::move(u)) {}
    CommandBase::ApiBase& Api() override { return api; }
    const CommandBase::ApiBase& Api() const override { return api; }
    CommandBase::UserBase* User() override { return &user; }
    const CommandBase::UserBase* User() const override { return &user; }

protected:
    void RenewApi() override { api = ApiData(); }
};

template <class DataT>
class ResponseBodyOf : public CommandBase::ResponseBodyBase {
public:
    using BasicData = DataT;
    BasicData data;
    CommandBase::ResponseDataBase& Data() override { return data; }
    const CommandBase::ResponseDataBase& Data() const override { return data; }
    template <class Self>
    static std::shared_ptr<Self> Parse(const std::string& json) {
        auto body = std::make_shared<Self>();
        body->ReadJson(ParseBoundedJson(json));
        return body;
    }
};

// The api block that also names the device by its stored UUID.
struct ApiWithUuid : CommandBase::ApiBase {
    std::string uuid;
    ApiWithUuid();
    void WriteJson(OrderedJson& j) const override;
    void ReadJson(const OrderedJson& j) override;
};
struct EmptyUser : CommandBase::UserBase {};
}  // namespace Detail

struct GateOpenBasicData : CommandBase::ResponseDataBase {
    std::string ep_api, ep_res, ep_webview, res_ver, manifest_ver;
    const std::string& EpApi() const { return ep_api; }
    const std::string& EpRes() const { return ep_res; }
    const std::string& EpWebview() const { return ep_webview; }
    const std::string& ResVer() const { return res_ver; }
    const std::string& ManifestVer() const { return manifest_ver; }
    void WriteJson(OrderedJson& j) const override;
    void ReadJson(const OrderedJson& j) override;
};

struct GateOpenResponseBody : Detail::ResponseBodyOf<GateOpenBasicData> {
    static std::shared_ptr<GateOpenResponseBody> FromJsonText(const std::string& json) {
        return Parse<GateOpenResponseBody>(json);
    }
};
struct UserResponseBody : Detail::ResponseBodyOf<CommandBase::ResponseDataBase> {
    static std::shared_ptr<UserResponseBody> FromJsonText(const std::string& json) {
        return Parse<UserResponseBody>(json);
    }
};

using GateOpenRequestBody = Detail::RequestBodyOf<Detail::ApiWithUuid, Detail::EmptyUser>;
using UserEntryRequestBody = Detail::RequestBodyOf<Detail::ApiWithUuid, Detail::EmptyUser>;

struct UserLoginUserData : CommandBase::UserBase {
    std::string uid, pwd;
    // Copies the stored credentials.
    void SetRequired() override;
    void WriteJson(OrderedJson& j) const override;
    void ReadJson(const OrderedJson& j) override;
};
using UserLoginRequestBody = Detail::RequestBodyOf<CommandBase::ApiBase, UserLoginUserData>;

class GateOpen : public Detail::Command<GateOpenRequestBody, GateOpenResponseBody> {
public:
    std::string ApiName() const override { return "gate/open"; }

    // The game connects its model here (resource server, web-view server, resource version);
    // it is told after every successful gate/open, before the command's own SucceededEvent.
    using ServerDataHook = std::function<void(const GateOpenBasicData& data)>;
    static void SetServerDataHook(ServerDataHook hook);
    static void NotifyServerData(const GateOpenBasicData& data);
};

class UserEntry : public Detail::Command<UserEntryRequestBody, UserResponseBody> {
public:
    std::string ApiName() const override { return "user/entry"; }
};

class UserLogin : public Detail::Command<UserLoginRequestBody, UserResponseBody> {
public:
    UserLogin() = default;
    explicit UserLogin(UserLoginUserData user) { request = UserLoginRequestBody(std::move(user)); }
    std::string ApiName() const override { return "user/login"; }
};

}  // namespace QK::Network
