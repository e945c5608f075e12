#include "Framework/Network/NetworkResponse.h"

#include <charconv>

#include "Framework/Network/NetworkErrorHandler.h"
#include "Framework/Network/NetworkLog.h"

namespace QK::Network {

std::optional<std::int32_t> NetworkResponse::ParseResultCode(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    // from_chars takes a '-' but no '+'; drop a lone '+' so that "+-5" still fails.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

NetworkResponse::NetworkResponse(const Engine::Net::Response& response, const std::shared_ptr<CommandBase>& command,
                                 const ResponseDecoderPtr& decoder, const std::function<void()>& refreshActivity) {
    if (!response.hasHeaders) {
        exception = NetworkException(ClientErrorType::WWW);
        // The transport's reason (refused, reset, ...) is all the player and the log can be told.
        exception->SetMessage(response.errorText);
        return;
    }
    const HttpDataPtr data = HttpData::Share(HttpData::FromWWW(response));

    const auto result = data->GetHeaders().FindNoCase(ResultKey);
    // An error status from something in front of the API (a proxy, a crashed server) carries none of
    // the API's headers: it is that status, not a bad hash, and is retried like any transport failure.
    if (!result && (response.status < 200 || response.status > 299)) {
        exception = NetworkException(ClientErrorType::WWW);
        exception->SetMessage(response.errorText.empty() ? "HTTP status " + std::to_string(response.status)
                                                         : response.errorText);
        NetworkLog::Error(exception->Message());
        command->ResponseBase.reset();
        return;
    }
    const auto code = result ? ParseResultCode(*result) : std::nullopt;
    if (!code) {
        exception = NetworkException(ClientErrorType::InvalidResponseHeader);
    } else if (*code != 0) {
        exception = NetworkException(*code);
    } else if (!response.errorText.empty()) {
        NetworkLog::Error(response.errorText);
        exception = NetworkException(ClientErrorType::WWW);
    }

    if (exception && exception->GetClientErrorType() == ClientErrorType::None &&
        exception->GetErrorLevel() == ErrorLevel::BreakSharedKey && refreshActivity) {
        refreshActivity();
    }

    // A body of an earlier attempt must not stand in for this answer's.
    command->ResponseBase.reset();
    try {
        DecodedDataPtr decoded = decoder->Decode(data);
        command->SetResponseBody(*decoded);
    } catch (const NetworkException& e) {
        exception = e;
    } catch (const std::exception& e) {
        NetworkLog::Error(e.what());
        exception = NetworkException(ClientErrorType::Unknown);
        exception->SetMessage(e.what());
    }

    if (exception && command->ResponseBase) exception->SetMessage(command->ResponseBase->message);
}

}  // namespace QK::Network
