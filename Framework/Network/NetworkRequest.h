// One encoded request of the command in flight: URL, header map and body bytes, or the
// NetworkException that encoding raised. A resend reuses exactly these bytes.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Framework/Network/CommandBase.h"
#include "Framework/Network/HttpData.h"
#include "Framework/Network/RequestEncoder.h"

namespace QK::Network {

class NetworkRequest {
public:
    using Encoder = RequestEncoderPtr<CommandBase::RequestBodyBase>;

    NetworkRequest(std::shared_ptr<CommandBase> command, const Encoder& encoder, const std::string& baseApiUrl);

    const Bytes& Body() const { return requestBody; }
    const HeaderMap& Headers() const { return headers; }
    const std::optional<NetworkException>& Exception() const { return exception; }
    const std::string& Url() const { return url; }

    // "{base}{apiName}/" lower-cased as a whole.
    static std::string BuildUrl(const std::string& baseApiUrl, const std::string& apiName);
    // The request JSON as logged: every "pwd" value replaced by asterisks.
    static std::string MaskSecrets(const std::string& json);

private:
    std::shared_ptr<CommandBase> currentCommand;
    Bytes requestBody;
    HeaderMap headers;
    std::optional<NetworkException> exception;
    std::string url;
};

}  // namespace QK::Network
