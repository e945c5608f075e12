// Primitives of the API wire format: HMAC-SHA256 in lower-case hex, GZip streams, Base64,
// AES-256-CBC with PKCS#7 through the framework's Encrypter, random bytes and UUIDs.
// Every failure throws std::runtime_error; the encoders and decoders translate it to a NetworkException.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QK::Network::Wire {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text);
std::string ToText(const Bytes& bytes);

// HMAC-SHA256 of `data` keyed with the UTF-8 bytes of `key`, as 64 lower-case hex digits.
std::string HmacSha256Hex(std::string_view key, const Bytes& data);

// RFC 1952 stream in one piece (mtime 0).
Bytes Gzip(const Bytes& data);
// Largest stream Gunzip unpacks. Real messages are a few kilobytes of Base64 text; the limit keeps a
// small compressed body from unpacking into gigabytes.
inline constexpr std::size_t kMaxInflatedBytes = 16u << 20;

// Reads one GZip member in 1024-byte chunks; a truncated or corrupt stream, or one that unpacks past
// maxBytes, throws.
Bytes Gunzip(const Bytes& data, std::size_t maxBytes = kMaxInflatedBytes);

std::string Base64Encode(const Bytes& data);
// Strict: standard alphabet, '=' only at the end, length a multiple of 4 (QK::Base64).
Bytes Base64Decode(std::string_view text);

Bytes RandomBytes(std::size_t count);
// Random version-4 UUID, 36 lower-case characters with hyphens.
std::string NewUuid();

// The AES key of a shared key: its first 32 characters. Throws when the key is shorter, or when those
// characters are not all ASCII (their UTF-8 would be longer than 32 bytes, which AES rejects).
std::string_view AesKeyOf(std::string_view sharedKey);

// A fresh 16-byte AES IV (Encrypter::GetIVForAES).
Bytes NewAesIv();

// Encrypter::EncryptByAES: AES-CBC with PKCS#7 under the UTF-8 bytes of `key` (16, 24 or 32 bytes), 16-byte IV.
Bytes AesEncrypt(const Bytes& plain, std::string_view key, const Bytes& iv);
// Encrypter::DecryptByAES: returns a buffer as long as the ciphertext: the plaintext followed by 1 to 16 zero bytes.
Bytes AesDecrypt(const Bytes& cipher, std::string_view key, const Bytes& iv);

}  // namespace QK::Network::Wire
