// The wire primitives: the framework's Encrypter and Base64, OpenSSL's HMAC and random source, zlib.
#include "Framework/Network/WireCrypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <span>
#include <stdexcept>

#include "Framework/Core/Base64.h"
#include "Framework/Core/Encrypter.h"

namespace QK::Network::Wire {

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string HmacSha256Hex(std::string_view key, const Bytes& data) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLen = 0;
    static const unsigned char kEmpty = 0;
    // An empty view or vector may hold a null pointer, which OpenSSL can take as no key given; a
    // valid address with length zero avoids that.
    const void* keyBytes = key.empty() ? static_cast<const void*>(&kEmpty) : static_cast<const void*>(key.data());
    if (!HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()),
              data.empty() ? &kEmpty : data.data(), data.size(), mac, &macLen)) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(macLen * 2);
    for (unsigned int i = 0; i < macLen; ++i) {
        // High half first: the byte 0xa7 becomes "a7", and the 32 bytes of the MAC become 64
        // characters.
        out.push_back(kHex[mac[i] >> 4]);
        out.push_back(kHex[mac[i] & 15]);
    }
    return out;
}

Bytes Gzip(const Bytes& data) {
    z_stream z{};
    // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own
    // format.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // Sized for the worst case, so one deflate call with Z_FINISH can complete the stream; a
    // result other than Z_STREAM_END is therefore an error.
    Bytes out(deflateBound(&z, data.size()) + 32);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const auto written = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("gzip compression failed");
    out.resize(written);
    return out;
}

// Inflates chunk by chunk until the stream ends, testing the limit before each append so that the
// output never grows beyond maxBytes. Every exit after inflateInit2 succeeds has to call
// inflateEnd, or zlib's state leaks.
Bytes Gunzip(const Bytes& data, std::size_t maxBytes) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2 failed");
    Bytes out;
    unsigned char chunk[1024];
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        // Empty input lands here too: inflate can make no progress and returns Z_BUF_ERROR.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            const std::string msg = z.msg ? z.msg : "corrupt gzip stream";
            inflateEnd(&z);
            throw std::runtime_error("gzip: " + msg);
        }
        const std::size_t produced = sizeof chunk - z.avail_out;
        // out.size() never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 1500,
        // a first full chunk leaves 476 and a second full one is refused.
        if (produced > maxBytes - out.size()) {
            inflateEnd(&z);
            throw std::runtime_error("gzip: the stream unpacks to more than " + std::to_string(maxBytes) + " bytes");
        }
        out.insert(out.end(), chunk, chunk + produced);
        // Input used up, room left in the chunk and no end of stream means data is missing. A full
        // chunk may only mean that more output is pending, so the loop goes on.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            throw std::runtime_error("gzip: truncated stream");
        }
    } while (rc != Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

std::string Base64Encode(const Bytes& data) { return QK::Base64::Encode(std::span<const std::uint8_t>(data)); }

Bytes Base64Decode(std::string_view text) { return QK::Base64::Decode(text); }

Bytes RandomBytes(std::size_t count) {
    Bytes out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
        throw std::runtime_error("random source failed");
    return out;
}

std::string NewUuid() {
    Bytes b = RandomBytes(16);
    // Sets the version 4 and variant bits of a random UUID: 0xff becomes 0x4f here and 0xbf in
    // byte 8.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[b[i] >> 4]);
        out.push_back(kHex[b[i] & 15]);
    }
    return out;
}

// The result is a view into sharedKey, whose text must outlive it. Characters serve directly as
// key bytes, 32 of them for 256 bits; a longer key is cut here, while the HMAC takes it whole.
std::string_view AesKeyOf(std::string_view sharedKey) {
    if (sharedKey.size() < 32) throw std::runtime_error("shared key shorter than 32 characters");
    const std::string_view key = sharedKey.substr(0, 32);
    for (char c : key) {
        // The cast matters: where char is signed, such a character is negative and would never
        // compare as 0x80 or more.
        if (static_cast<unsigned char>(c) >= 0x80) throw std::runtime_error("shared key is not ASCII");
    }
    return key;
}

Bytes NewAesIv() { return QK::Encrypter::GetIVForAES(); }

Bytes AesEncrypt(const Bytes& plain, std::string_view key, const Bytes& iv) {
    return QK::Encrypter::EncryptByAES(plain, key, iv);
}

Bytes AesDecrypt(const Bytes& cipher, std::string_view key, const Bytes& iv) {
    return QK::Encrypter::DecryptByAES(cipher, key, iv);
}

}  // namespace QK::Network::Wire
