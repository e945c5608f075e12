/*
 * Gives each failure an error level and a client error type, and turns both into text. A
 * client-side type is mapped to Warning or Critical, while a server number is divided down to its
 * level. The level then steers the rest: NetworkManager resends on Warning, and
 * NetworkErrorHandler picks the handler list by it.
 */
#include "Framework/Network/NetworkException.h"

#include "Framework/Network/NetworkLog.h"

namespace QK::Network {

std::string_view ToString(ErrorLevel level) {
    switch (level) {
        case ErrorLevel::None: return "None";
        case ErrorLevel::Warning: return "Warning";
        case ErrorLevel::Critical: return "Critical";
        case ErrorLevel::Others: return "Others";
        case ErrorLevel::ClientUpdate: return "ClientUpdate";
        case ErrorLevel::Maintenance: return "Maintenance";
        case ErrorLevel::Ban: return "Ban";
        case ErrorLevel::Inquiry: return "Inquiry";
        case ErrorLevel::BreakSharedKey: return "BreakSharedKey";
        case ErrorLevel::AccountNotFound: return "AccountNotFound";
    }
    // Backs the returned view after the function ends. The next unlisted value on the same thread
    // overwrites it, so copy the text before calling this overload again.
    thread_local std::string number;
    number = std::to_string(static_cast<std::int32_t>(level));
    return number;
}

std::string_view ToString(ClientErrorType type) {
    switch (type) {
        case ClientErrorType::None: return "None";
        case ClientErrorType::Timeout: return "Timeout";
        case ClientErrorType::NotFound: return "NotFound";
        case ClientErrorType::WWW: return "WWW";
        case ClientErrorType::FailedEncrypt: return "FailedEncrypt";
        case ClientErrorType::FailedCompress: return "FailedCompress";
        case ClientErrorType::CreateHash: return "CreateHash";
        case ClientErrorType::InvalidResponseHeader: return "InvalidResponseHeader";
        case ClientErrorType::InvalidResponseHash: return "InvalidResponseHash";
        case ClientErrorType::FailedDecompress: return "FailedDecompress";
        case ClientErrorType::FailedDecrypt: return "FailedDecrypt";
        case ClientErrorType::FailedParse: return "FailedParse";
        case ClientErrorType::DisagreementResourceVersion: return "DisagreementResourceVersion";
        case ClientErrorType::Unknown: return "Unknown";
    }
    thread_local std::string number;
    number = std::to_string(static_cast<std::int32_t>(type));
    return number;
}

NetworkException::NetworkException() = default;

// Timeout and WWW become Warning and so may be resent; the other types are Critical and are not.
NetworkException::NetworkException(ClientErrorType errorType)
    : errorLevel(errorType == ClientErrorType::Timeout || errorType == ClientErrorType::WWW ? ErrorLevel::Warning
                                                                                            : ErrorLevel::Critical),
      clientErrorType(errorType),
      errorId(static_cast<std::int32_t>(errorType)) {
    NetworkLog::Error(std::string(ToString(errorType)));
}

NetworkException::NetworkException(std::int32_t serverErrorId)
    : errorLevel(static_cast<ErrorLevel>(serverErrorId / 10000)),  // C++ division truncates toward zero
      clientErrorType(ClientErrorType::None),
      errorId(serverErrorId) {
    // These numbers all divide to 0, which would read as level None. Outside the range, 20013
    // gives 2, Critical, and 120000 gives 12, an unlisted level that Route serves from the Warning
    // list but that is not resent.
    if (serverErrorId >= -9999 && serverErrorId <= 9999) {
        errorLevel = ErrorLevel::Critical;
        clientErrorType = ClientErrorType::Unknown;
    }
}

std::string NetworkException::Describe() const {
    // Each view is copied into a string at once. A default-constructed exception reads "None
    // Unknown (-1)".
    std::string text = std::string(ToString(errorLevel)) + " " + std::string(ToString(clientErrorType)) + " (" +
                       std::to_string(errorId) + ")";
    if (!message.empty()) text += ": " + message;
    return text;
}

}  // namespace QK::Network
