// Rijndael block cipher with 128-, 192- and 256-bit blocks and keys (with a 128-bit block it is
// AES), plus CBC with zero padding around it. Used by QK::Encrypter; no OpenSSL cipher has the
// wider blocks.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace QK {

class Rijndael {
public:
    // Throws QK::CryptographicException for a key that is not 16, 24 or 32 bytes or a block size
    // other than 128, 192 or 256 bits.
    Rijndael(std::span<const std::uint8_t> key, int blockBits);
    ~Rijndael();

    int BlockBytes() const { return nb_ * 4; }
    int Rounds() const { return nr_; }
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const;

    // CBC over the whole input. Encryption zero-pads to the next block boundary only when the input
    // is not aligned (empty stays empty); decryption returns the whole buffer, padding included.
    // The IV must be one block long; a ciphertext must be whole blocks.
    static std::vector<std::uint8_t> EncryptCbcZeroPadding(std::span<const std::uint8_t> key,
                                                           std::span<const std::uint8_t> iv,
                                                           std::span<const std::uint8_t> data, int blockBits);
    static std::vector<std::uint8_t> DecryptCbc(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                                std::span<const std::uint8_t> data, int blockBits);

private:
    int nb_ = 4;  // block columns
    int nk_ = 4;  // key words
    int nr_ = 10;
    // Nb * (Nr + 1) round-key words; at most 8 * 15.
    std::array<std::uint32_t, 120> w_{};
};

}  // namespace QK
