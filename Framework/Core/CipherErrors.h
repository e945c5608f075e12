// Exceptions thrown by the framework's cipher operations and Base64; callers translate them
// into their own errors (the save store logs and falls back, the API client reports client errors).
#pragma once
#include <stdexcept>

namespace QK {

// A key, IV or block size the cipher rejects, a padding error, a failing random source.
class CryptographicException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text that is not well-formed Base64.
class FormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An argument no cipher sees, such as a salt that is too short for key derivation.
class ArgumentException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace QK
