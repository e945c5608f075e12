/*
 * Encrypts and decrypts text or bytes in CBC mode along two paths: the framework's Rijndael with a
 * 128, 192 or 256-bit block, and AES through OpenSSL's EVP. The text overloads only convert, with
 * Base64 on the cipher side and UTF-8 on the plain side, around the byte overloads that do the
 * work. The password methods meet in ByPassword, which derives key and IV together and then takes
 * the Rijndael path. Nothing is remembered between calls, so whoever passes a key and an IV to
 * encrypt must keep both to decrypt.
 */
#include "Framework/Core/Encrypter.h"

#include "Framework/Core/Base64.h"
#include "Framework/Core/CipherErrors.h"
#include "Framework/Core/Rijndael.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <span>

namespace QK {
namespace {

// The span borrows the text's storage, so it must not outlive the string behind the view.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Bytes RandomBytes(size_t count) {
    Bytes out(count);
    // RAND_bytes reports success only with 1; on anything else the buffer is discarded by the
    // throw, so an unfilled vector never serves as an IV.
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
        throw CryptographicException("the cryptographic random source failed");
    }
    return out;
}

// Callers run this before computing a length as bits / 8, which keeps that division exact: 192
// gives 24 bytes.
void CheckRijndaelBlockSize(int blockBits) {
    if (blockBits != 128 && blockBits != 192 && blockBits != 256) {
        throw CryptographicException("Specified block size is not valid for this algorithm: " +
                                     std::to_string(blockBits));
    }
}

// The IV the cipher would have drawn for itself when the caller gives none.
Bytes IvOrRandom(const std::optional<Bytes>& iv, int blockBits) {
    // A given IV is passed on at whatever length it has; AesCbc compares it with the block length
    // afterwards.
    return iv ? *iv : RandomBytes(size_t(blockBits) / 8);
}

// Lets unique_ptr free the OpenSSL context on every way out of AesCbc, the throws included.
struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Serves both directions, since EVP takes the direction as a flag. PKCS#7 padding is EVP's default
// and is therefore not switched on here.
Bytes AesCbc(bool encrypt, const Bytes& data, std::string_view key, const std::optional<Bytes>& prmIV, int blockBits) {
    if (blockBits != 128) {
        throw CryptographicException("Specified block size is not valid for AES: " + std::to_string(blockBits));
    }
    const EVP_CIPHER* cipher = nullptr;
    // EVP gets the key as a bare pointer and reads as many bytes as the chosen cipher needs, so
    // the cipher has to follow from the key's length. AES-256 with a 24-byte key would read 8
    // bytes past its end.
    switch (key.size()) {
        case 16: cipher = EVP_aes_128_cbc(); break;
        case 24: cipher = EVP_aes_192_cbc(); break;
        case 32: cipher = EVP_aes_256_cbc(); break;
        default:
            throw CryptographicException("Specified key is not a valid size for this algorithm: " +
                                         std::to_string(key.size()) + " bytes");
    }
    const Bytes iv = IvOrRandom(prmIV, blockBits);
    // EVP reads 16 IV bytes without knowing the vector's length, so a shorter one has to be
    // refused here.
    if (iv.size() != 16) {
        throw CryptographicException("Specified initialization vector (IV) does not match the block size: " +
                                     std::to_string(iv.size()) + " bytes");
    }
    std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                  iv.data(), encrypt ? 1 : 0) != 1) {
        throw CryptographicException("cannot set up the AES cipher");
    }
    // One spare block is enough, as PKCS#7 adds 1 to 16 bytes: 20 bytes grow to 32, and 32 bytes
    // grow to 48.
    Bytes out(data.size() + 16);
    int n1 = 0;
    int n2 = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n1, data.data(), static_cast<int>(data.size())) != 1) {
        throw CryptographicException("AES transform failed");
    }
    // Final must follow Update and writes behind its n1 bytes. When decrypting, Update holds back
    // the last block and Final checks and strips its padding, so damaged, partial or empty
    // ciphertext fails at this point.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1) {
        throw CryptographicException(encrypt ? "AES transform failed"
                                             : "Padding is invalid and cannot be removed (or the input is not whole blocks)");
    }
    if (encrypt) {
        out.resize(size_t(n1 + n2));
    } else {
        // The caller gets the whole ciphertext-sized buffer; where the padding was it holds zeros.
        std::fill(out.begin() + (n1 + n2), out.end(), 0);
        // Drops the spare block. A 32-byte ciphertext of 20 plain bytes gives n1 = 16 and n2 = 4,
        // then 12 zeros, 32 bytes in all.
        out.resize(data.size());
    }
    return out;
}

// PBKDF2 output is a stream cut at the wanted length: a longer request starts with the same bytes,
// so the key part does not depend on the block size asked for.
Bytes DeriveKeyAndIv(std::string_view password, std::string_view salt, size_t length) {
    if (salt.size() < 8) {
        throw ArgumentException("Salt is not at least eight bytes.");
    }
    Bytes out(length);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          EncrypterExtension::Iterations, EVP_sha1(), static_cast<int>(length), out.data()) != 1) {
        throw CryptographicException("PBKDF2 derivation failed");
    }
    return out;
}

Bytes ByPassword(bool encrypt, std::string_view password, std::string_view salt, const Bytes& data, int keySize,
                 int blockSize) {
    if (keySize != 128 && keySize != 192 && keySize != 256) {
        throw CryptographicException("Specified key size is not valid for this algorithm: " + std::to_string(keySize));
    }
    CheckRijndaelBlockSize(blockSize);
    const size_t keyBytes = size_t(keySize) / 8;
    // With a 256-bit key and a 256-bit block this is 32 + 32 = 64 bytes: 0 to 31 are the key, 32
    // to 63 the IV. Decryption repeats the derivation, so password, salt and both sizes must match
    // those used to encrypt.
    Bytes derived = DeriveKeyAndIv(password, salt, keyBytes + size_t(blockSize) / 8);
    // Both spans point into derived, which must not be resized while they are in use.
    std::span<const std::uint8_t> key(derived.data(), keyBytes);
    std::span<const std::uint8_t> iv(derived.data() + keyBytes, derived.size() - keyBytes);
    // Declared after derived, so its destructor runs while that buffer still exists, after the
    // cipher call has finished or thrown. OPENSSL_cleanse is used because an optimizer may drop a
    // plain memset on memory about to be freed.
    struct Wipe {
        Bytes& b;
        ~Wipe() { OPENSSL_cleanse(b.data(), b.size()); }
    } wipe{derived};
    return encrypt ? Rijndael::EncryptCbcZeroPadding(key, iv, data, blockSize)
                   : Rijndael::DecryptCbc(key, iv, data, blockSize);
}

}  // namespace

// Copies well-formed sequences unchanged and moves forward by at least one byte per round, so it
// ends on any input. NUL is ordinary ASCII here and passes through.
std::string DecodeUtf8(const Bytes& bytes) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            out += char(b);
            ++i;
            continue;
        }
        size_t need = 0;
        // These bounds apply to the first continuation byte only. They shut out overlong forms (E0
        // followed by less than A0, F0 by less than 90), surrogates (ED above 9F) and values
        // beyond U+10FFFF (F4 above 8F).
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        // The maximal well-formed prefix becomes one replacement character.
        size_t j = i + 1;
        size_t got = 0;
        // A byte that does not fit ends the sequence but is not consumed. For E2 82 41, 82 is
        // accepted, 41 stops the loop, one U+FFFD is written, and 41 is then decoded as "A".
        while (got < need && j < n) {
            const std::uint8_t c = bytes[j];
            const std::uint8_t l = got == 0 ? lo : 0x80;
            const std::uint8_t h = got == 0 ? hi : 0xBF;
            if (c < l || c > h) break;
            ++j;
            ++got;
        }
        if (got == need) {
            out.append(reinterpret_cast<const char*>(&bytes[i]), j - i);
        } else {
            out += kReplacement;
        }
        i = j;
    }
    return out;
}

std::string Encrypter::Encrypt(std::string_view prmTextToEncrypt, std::string_view prmKey,
                               const std::optional<Bytes>& prmIV, int defaultBlockSize) {
    auto bytes = AsBytes(prmTextToEncrypt);
    return Base64::Encode(Encrypt(Bytes(bytes.begin(), bytes.end()), prmKey, prmIV, defaultBlockSize));
}

Bytes Encrypter::Encrypt(const Bytes& toEncrypt, std::string_view prmKey, const std::optional<Bytes>& prmIV,
                         int defaultBlockSize) {
    CheckRijndaelBlockSize(defaultBlockSize);
    const Bytes iv = IvOrRandom(prmIV, defaultBlockSize);
    return Rijndael::EncryptCbcZeroPadding(AsBytes(prmKey), iv, toEncrypt, defaultBlockSize);
}

std::string Encrypter::Decrypt(std::string_view prmTextToDecrypt, std::string_view prmKey,
                               const std::optional<Bytes>& prmIV, int defaultBlockSize) {
    // UTF-8 decoding comes last and replaces ill-formed bytes, so data that is not text survives
    // only through the byte overload.
    return DecodeUtf8(Decrypt(Base64::Decode(prmTextToDecrypt), prmKey, prmIV, defaultBlockSize));
}

Bytes Encrypter::Decrypt(const Bytes& toDecrypt, std::string_view prmKey, const std::optional<Bytes>& prmIV,
                         int defaultBlockSize) {
    CheckRijndaelBlockSize(defaultBlockSize);
    const Bytes iv = IvOrRandom(prmIV, defaultBlockSize);
    return Rijndael::DecryptCbc(AsBytes(prmKey), iv, toDecrypt, defaultBlockSize);
}

// The result fits Encrypt and Decrypt only when they get the same block size: 256 gives 32 bytes,
// 128 gives 16.
Bytes Encrypter::GetIV(int defaultBlockSize) {
    CheckRijndaelBlockSize(defaultBlockSize);
    return RandomBytes(size_t(defaultBlockSize) / 8);
}

Bytes Encrypter::EncryptByAES(const Bytes& toEncrypt, std::string_view prmKey, const std::optional<Bytes>& prmIV,
                              int defaultBlockSize) {
    return AesCbc(true, toEncrypt, prmKey, prmIV, defaultBlockSize);
}

Bytes Encrypter::DecryptByAES(const Bytes& toDecrypt, std::string_view prmKey, const std::optional<Bytes>& prmIV,
                              int defaultBlockSize) {
    return AesCbc(false, toDecrypt, prmKey, prmIV, defaultBlockSize);
}

// Makes the same block size check as AesCbc, so an IV obtained here has the length that AesCbc
// demands.
Bytes Encrypter::GetIVForAES(int defaultBlockSize) {
    if (defaultBlockSize != 128) {
        throw CryptographicException("Specified block size is not valid for AES: " + std::to_string(defaultBlockSize));
    }
    return RandomBytes(16);
}

std::string EncrypterExtension::EncryptByPassword(std::string_view password, std::string_view salt,
                                                  std::string_view prmToEncrypt, int keySize, int blockSize) {
    auto bytes = AsBytes(prmToEncrypt);
    return Base64::Encode(EncryptByPassword(password, salt, Bytes(bytes.begin(), bytes.end()), keySize, blockSize));
}

Bytes EncrypterExtension::EncryptByPassword(std::string_view password, std::string_view salt, const Bytes& toEncrypt,
                                            int keySize, int blockSize) {
    // The sizes are not recorded in the output; the caller has to pass the same ones to
    // DecryptByPassword.
    return ByPassword(true, password, salt, toEncrypt, keySize, blockSize);
}

std::string EncrypterExtension::DecryptByPassword(std::string_view password, std::string_view salt,
                                                  std::string_view prmToDecrypt, int keySize, int blockSize) {
    return DecodeUtf8(DecryptByPassword(password, salt, Base64::Decode(prmToDecrypt), keySize, blockSize));
}

Bytes EncrypterExtension::DecryptByPassword(std::string_view password, std::string_view salt, const Bytes& toDecrypt,
                                            int keySize, int blockSize) {
    return ByPassword(false, password, salt, toDecrypt, keySize, blockSize);
}

}  // namespace QK
