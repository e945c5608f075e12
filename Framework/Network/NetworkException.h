// Typed failure of the API client: an error level (how the app reacts) and a client error type
// (what failed on this side, None for errors reported by the server).
#pragma once
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace QK::Network {

enum class ErrorLevel : std::int32_t {
    None = 0,
    Warning = 1,
    Critical = 2,
    Others = 3,
    ClientUpdate = 4,
    Maintenance = 5,
    Ban = 6,
    Inquiry = 7,
    BreakSharedKey = 8,
    AccountNotFound = 9,
};

enum class ClientErrorType : std::int32_t {
    None = 0,
    Timeout = 1,
    NotFound = 2,
    WWW = 3,
    FailedEncrypt = 4,
    FailedCompress = 5,
    CreateHash = 6,
    InvalidResponseHeader = 7,
    InvalidResponseHash = 8,
    FailedDecompress = 9,
    FailedDecrypt = 10,
    FailedParse = 11,
    DisagreementResourceVersion = 12,
    Unknown = 13,
};

std::string_view ToString(ErrorLevel level);  // member name, or the number for values outside the enum
std::string_view ToString(ClientErrorType type);

class NetworkException : public std::exception {
public:
    // Unclassified: type Unknown, id -1, level None.
    NetworkException();
    // A client-side failure; also writes the type's name as an error line into the network log.
    explicit NetworkException(ClientErrorType errorType);
    // A server error number: level = id / 10000, except -9999..9999 which are Critical/Unknown.
    explicit NetworkException(std::int32_t serverErrorId);

    const char* what() const noexcept override { return message.c_str(); }
    const std::string& Message() const { return message; }
    void SetMessage(std::string text) { message = std::move(text); }

    ErrorLevel GetErrorLevel() const { return errorLevel; }
    ClientErrorType GetClientErrorType() const { return clientErrorType; }
    std::int32_t ErrorId() const { return errorId; }

    // "level type (id): message", for tools and logs.
    std::string Describe() const;

private:
    std::string message;
    ErrorLevel errorLevel = ErrorLevel::None;
    ClientErrorType clientErrorType = ClientErrorType::Unknown;
    std::int32_t errorId = -1;
};

// A required argument of a combinator was missing (an empty function, a null object, no key).
class ArgumentError : public std::invalid_argument {
public:
    explicit ArgumentError(std::string paramName)
        : std::invalid_argument("Value cannot be null. (Parameter '" + paramName + "')"), param(std::move(paramName)) {}
    const std::string& ParamName() const { return param; }

private:
    std::string param;
};

}  // namespace QK::Network
