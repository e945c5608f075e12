/*
 * Supplies the two body steps of the request pipeline, encryption and gzip, and turns a
 * std::exception raised inside either into a NetworkException naming that step.
 */
#include "Framework/Network/RequestEncoder.h"

#include "Framework/Network/WireCrypto.h"

namespace QK::Network {

BodyConverter CreateEncryptor(const std::string& sharedKey, std::function<Bytes()> ivSource) {
    return [sharedKey, ivSource = std::move(ivSource)](const Bytes& plain) -> Bytes {
        try {
            const Bytes iv = ivSource ? ivSource() : Wire::NewAesIv();
            // Decrypting needs the IV, so it goes first: 16 IV bytes and 32 of ciphertext make 48
            // bytes, sent as 64 Base64 characters.
            Bytes joined = iv;
            const Bytes cipher = Wire::AesEncrypt(plain, Wire::AesKeyOf(sharedKey), iv);
            joined.insert(joined.end(), cipher.begin(), cipher.end());
            return Wire::ToBytes(Wire::Base64Encode(joined));
        } catch (const std::exception&) {
            throw NetworkException(ClientErrorType::FailedEncrypt);
        }
    };
}

Bytes CompressByGZip(const Bytes& bytes) {
    try {
        return Wire::Gzip(bytes);
    } catch (const std::exception&) {
        throw NetworkException(ClientErrorType::FailedCompress);
    }
}

}  // namespace QK::Network
