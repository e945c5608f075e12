/*
 * Fills in what the concrete commands add to the common bodies: the device UUID in the api block,
 * the endpoints and versions of the gate answer, and the login credentials. The JSON methods of
 * the extended blocks call their base first and then handle their own fields. One hook, shared by
 * the whole process, passes gate data on to the game.
 */
#include "Framework/Network/Commands.h"

#include "Framework/Network/NetworkManager.h"

namespace QK::Network {

namespace Detail {
ApiWithUuid::ApiWithUuid() : uuid(NetworkManager::DeviceUuid()) {}

void ApiWithUuid::WriteJson(OrderedJson& j) const {
    ApiBase::WriteJson(j);
    j["uuid"] = uuid;
}
void ApiWithUuid::ReadJson(const OrderedJson& j) {
    ApiBase::ReadJson(j);
    JsonField::ReadText(j, "uuid", uuid);
}
}  // namespace Detail

void GateOpenBasicData::WriteJson(OrderedJson& j) const {
    ResponseDataBase::WriteJson(j);
    j["ep_api"] = ep_api;
    j["ep_res"] = ep_res;
    j["ep_webview"] = ep_webview;
    j["res_ver"] = res_ver;
    j["manifest_ver"] = manifest_ver;
}

void GateOpenBasicData::ReadJson(const OrderedJson& j) {
    ResponseDataBase::ReadJson(j);
    JsonField::ReadText(j, "ep_api", ep_api);
    JsonField::ReadText(j, "ep_res", ep_res);
    JsonField::ReadText(j, "ep_webview", ep_webview);
    JsonField::ReadText(j, "res_ver", res_ver);
    JsonField::ReadText(j, "manifest_ver", manifest_ver);
}

void UserLoginUserData::SetRequired() {
    // Replaces whatever the block held, so the credentials sent are those stored at the moment the
    // body is completed.
    uid = NetworkManager::StoredUserId();
    pwd = NetworkManager::StoredPassword();
}
void UserLoginUserData::WriteJson(OrderedJson& j) const {
    j["uid"] = uid;
    j["pwd"] = pwd;
}
void UserLoginUserData::ReadJson(const OrderedJson& j) {
    JsonField::ReadText(j, "uid", uid);
    JsonField::ReadText(j, "pwd", pwd);
}

namespace {
GateOpen::ServerDataHook& Hook() {
    // A function-local static is built on first use, so the hook can be set during the start-up of
    // other static objects.
    static GateOpen::ServerDataHook hook;
    return hook;
}
}  // namespace

void GateOpen::SetServerDataHook(ServerDataHook hook) { Hook() = std::move(hook); }
void GateOpen::NotifyServerData(const GateOpenBasicData& data) {
    // Calling an empty std::function would throw std::bad_function_call, so an unset hook is
    // skipped.
    if (Hook()) Hook()(data);
}

}  // namespace QK::Network
