/*
 * Builds the HTTP request for one command: the lower-case URL, then body and headers from the
 * encoder. Failures while filling or encoding the body are stored as an exception instead of
 * thrown, and NetworkManager reads it before sending. The log gets the request with password
 * strings and the sid header masked.
 */
#include "Framework/Network/NetworkRequest.h"

#include <cctype>

#include "Framework/Network/NetworkLog.h"

namespace QK::Network {
namespace {
constexpr const char* kMask = "********";

// Recurses through objects and arrays; a "pwd" value that is not a string is searched rather than
// replaced.
void Mask(OrderedJson& j) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "pwd" && it->is_string()) {
                *it = kMask;
            } else {
                Mask(*it);
            }
        }
    } else if (j.is_array()) {
        for (auto& e : j) Mask(e);
    }
}
}  // namespace

std::string NetworkRequest::BuildUrl(const std::string& baseApiUrl, const std::string& apiName) {
    std::string url = baseApiUrl + apiName + "/";
    for (char& c : url) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return url;
}

std::string NetworkRequest::MaskSecrets(const std::string& json) {
    try {
        auto j = ParseBoundedJson(json);
        Mask(j);
        return j.dump();
    } catch (const std::exception&) {
        // Text that cannot be parsed cannot be masked, so none of it is returned.
        return "[unreadable request]";
    }
}

NetworkRequest::NetworkRequest(std::shared_ptr<CommandBase> command, const Encoder& encoder,
                               const std::string& baseApiUrl)
    : currentCommand(std::move(command)), url(BuildUrl(baseApiUrl, currentCommand->ApiName())) {
    try {
        auto& body = currentCommand->Request();
        body.SetRequired();
        HttpDataPtr data = encoder->Encode(body);
        NetworkLog::Format("Request: {0}", {MaskSecrets(data->ToString())});
        requestBody = data->GetBody();
        headers = data->GetHeaders();
    } catch (const NetworkException& e) {
        // NetworkException derives from std::exception, so this handler has to stand first, or the
        // level and type would be replaced by those of Unknown.
        exception = e;
    } catch (const std::exception& e) {
        NetworkLog::Error(e.what());
        exception = NetworkException(ClientErrorType::Unknown);
        exception->SetMessage(e.what());
    }
    if (exception) return;
    NetworkLog::AddLine();
    NetworkLog::Add("Request");
    NetworkLog::AddLine();
    NetworkLog::Format("URL: {0}", {url});
    for (const auto& [k, v] : headers.Entries()) NetworkLog::Format("{0}: {1}", {k, k == "sid" ? kMask : v});
    NetworkLog::AddLine();
}

}  // namespace QK::Network
