// The framework's symmetric cipher operations: a Rijndael family with zero padding (save store),
// an AES family with PKCS#7 (API client) and password-derived keys (PBKDF2-HMAC-SHA1), all CBC.
// Outputs are bare ciphertexts (callers prepend the IV). Failures throw the exceptions of
// Framework/Core/CipherErrors.h; nothing is caught here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QK {

using Bytes = std::vector<std::uint8_t>;

class Encrypter {
public:
    static constexpr int DefaultKeySize = 256;          // bits; replaced by the key's own length
    static constexpr int DefaultBlockSize = 256;        // bits, Rijndael family and GetIV
    static constexpr int DefaultBlockSizeForAES = 128;  // bits, AES family and GetIVForAES

    // Keys are text; their UTF-8 bytes must be 16, 24 or 32 long. An IV is one block long; without
    // one a random IV is drawn and not returned (the result then cannot be decrypted).
    // Text overloads: UTF-8 in, Base64 out (and back); decrypted text keeps the NULs of the padding.
    static std::string Encrypt(std::string_view prmTextToEncrypt, std::string_view prmKey,
                               const std::optional<Bytes>& prmIV = std::nullopt,
                               int defaultBlockSize = DefaultBlockSize);
    static Bytes Encrypt(const Bytes& toEncrypt, std::string_view prmKey,
                         const std::optional<Bytes>& prmIV = std::nullopt, int defaultBlockSize = DefaultBlockSize);
    static std::string Decrypt(std::string_view prmTextToDecrypt, std::string_view prmKey,
                               const std::optional<Bytes>& prmIV = std::nullopt,
                               int defaultBlockSize = DefaultBlockSize);
    // Returns a buffer as long as the ciphertext: the plaintext and then the zero padding.
    static Bytes Decrypt(const Bytes& toDecrypt, std::string_view prmKey,
                         const std::optional<Bytes>& prmIV = std::nullopt, int defaultBlockSize = DefaultBlockSize);
    static Bytes GetIV(int defaultBlockSize = DefaultBlockSize);

    // AES-CBC with PKCS#7; only a 128-bit block is accepted. Decryption also returns a buffer as
    // long as the ciphertext: the plaintext and then 1 to 16 zero bytes where the padding was.
    static Bytes EncryptByAES(const Bytes& toEncrypt, std::string_view prmKey, const std::optional<Bytes>& prmIV,
                              int defaultBlockSize = DefaultBlockSizeForAES);
    static Bytes DecryptByAES(const Bytes& toDecrypt, std::string_view prmKey, const std::optional<Bytes>& prmIV,
                              int defaultBlockSize = DefaultBlockSizeForAES);
    static Bytes GetIVForAES(int defaultBlockSize = DefaultBlockSizeForAES);
};

class EncrypterExtension {
public:
    // Key and IV are the first keySize/8 and the next blockSize/8 bytes of one PBKDF2-HMAC-SHA1
    // derivation (1000 iterations) over the UTF-8 password and salt; the salt needs 8 bytes or more.
    // Then Rijndael-CBC with zero padding as in Encrypter::Encrypt/Decrypt.
    static constexpr int Iterations = 1000;

    static std::string EncryptByPassword(std::string_view password, std::string_view salt,
                                         std::string_view prmToEncrypt, int keySize = 256, int blockSize = 256);
    static Bytes EncryptByPassword(std::string_view password, std::string_view salt, const Bytes& toEncrypt,
                                   int keySize = 256, int blockSize = 256);
    static std::string DecryptByPassword(std::string_view password, std::string_view salt,
                                         std::string_view prmToDecrypt, int keySize = 256, int blockSize = 256);
    static Bytes DecryptByPassword(std::string_view password, std::string_view salt, const Bytes& toDecrypt,
                                   int keySize = 256, int blockSize = 256);
};

// UTF-8 decoding as the text overloads do it: each ill-formed sequence becomes U+FFFD.
std::string DecodeUtf8(const Bytes& bytes);

}  // namespace QK
