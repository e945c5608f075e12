// Judges one HTTP answer: the result code header, then the body through the response decoder
// (hash check first), storing the command's response body. The verdict is Exception().
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Engine/Net/WebRequest.h"
#include "Framework/Network/CommandBase.h"
#include "Framework/Network/ResponseDecoder.h"

namespace QK::Network {

class NetworkResponse {
public:
    static constexpr const char* HashKey = "QKFHASH";
    static constexpr const char* ResultKey = "QKF_RESULT";

    // `refreshActivity` resets the session to the initial key; it runs before decoding when the
    // server reports a broken shared key.
    NetworkResponse(const Engine::Net::Response& response, const std::shared_ptr<CommandBase>& command,
                    const ResponseDecoderPtr& decoder, const std::function<void()>& refreshActivity);

    const std::optional<NetworkException>& Exception() const { return exception; }

    // A 32-bit integer with optional surrounding whitespace and sign; nothing on overflow or junk.
    static std::optional<std::int32_t> ParseResultCode(std::string_view text);

private:
    std::optional<NetworkException> exception;
};

}  // namespace QK::Network
