// Cipher operations: Rijndael known answers for every block size, the 128-bit block against
// OpenSSL's AES, the zero-padding and PKCS#7 buffer rules, PBKDF2 key/IV derivation and Base64.
#include "Framework/Core/Base64.h"
#include "Framework/Core/CipherErrors.h"
#include "Framework/Core/Encrypter.h"
#include "Framework/Core/Rijndael.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <random>
#include <string>

namespace {
using QK::Bytes;
using QK::Encrypter;
using QK::EncrypterExtension;

// Two digits make one byte, so "69c4" gives 0x69, 0xc4. The bound i + 1 < hex.size() drops an
// unpaired last digit and turns empty text into an empty buffer. std::stoi throws when a pair does
// not begin with a number, but it stops quietly at a bad second digit: "4g" would become 0x04.
Bytes FromHex(std::string_view hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Counts up from start, and the cast wraps after 255 back to 0. Sequence(16) is 00 to 0f, while
// Sequence(17, 1) is 01 to 11 in hex.
Bytes Sequence(size_t n, std::uint8_t start = 0) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = std::uint8_t(start + i);
    return out;
}

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// ---------------------------------------------------------------------------------------------
// Block cipher known answers. AES from FIPS-197 appendix C; the 192- and 256-bit blocks from
// libmcrypt's rijndael-192/-256 (an independent implementation), key and plaintext 00 01 02 ...
// or all zeros.
struct BlockVector {
    // In bits, while key and plain are measured in bytes. Plain must hold exactly blockBits / 8
    // bytes, because it is handed to the cipher as a bare pointer and also sets the size of the
    // output buffer.
    int blockBits;
    Bytes key;
    Bytes plain;
    const char* cipherHex;
};

TEST(Rijndael, KnownAnswersForEveryBlockAndKeySize) {
    const Bytes fipsPlain = FromHex("00112233445566778899aabbccddeeff");
    const BlockVector vectors[] = {
        {128, Sequence(16), fipsPlain, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {128, Sequence(24), fipsPlain, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {128, Sequence(32), fipsPlain, "8ea2b7ca516745bfeafc49904b496089"},
        {128, Bytes(16, 0), Bytes(16, 0), "66e94bd4ef8a2c3b884cfa59ca342b2e"},
        {192, Sequence(16), Sequence(24), "54030626e366bba5827f46be060b53c75668fc25fb1a6074"},
        {192, Sequence(24), Sequence(24), "7a5a73c8fbdbb2aa6866cc951b3e059a631cfefc09c424cf"},
        {192, Sequence(32), Sequence(24), "b5e5bb698a33a80e4daed256760f1a5f08cc6f181e67b5bc"},
        {192, Bytes(24, 0), Bytes(24, 0), "c6348be20007bac4a8bd62890c8147a2432e760e9a9f9ab8"},
        {256, Sequence(16), Sequence(32), "21c89c4a7ae37f185597362e5d20485f6144afed71bd4a798688662e6cde7dc4"},
        {256, Sequence(24), Sequence(32), "d4cc0b070ebebd98ffa1c28e40bffa5db8bdb8fb5bfb6ccf23af2c1608967acc"},
        {256, Sequence(32), Sequence(32), "623d2bd4ca3796dc3d02ecf2f37fb637fd3da58509cebb67ab9265b04db51e7d"},
        {256, Bytes(16, 0), Bytes(32, 0), "a693b288df7dae5b1757640276439230db77c4cd7a871e24d6162e54af434891"},
        {256, Bytes(32, 0), Bytes(32, 0), "c6227e7740b7e53b5cb77865278eab0726f62366d9aabad908936123a1fc8af3"},
    };
    for (const auto& v : vectors) {
        // Names the failing row in the report, since the assertions in the loop share the same
        // lines. The key size is converted to bits to match the block size.
        SCOPED_TRACE(::testing::Message() << "block " << v.blockBits << " key " << v.key.size() * 8);
        QK::Rijndael cipher(v.key, v.blockBits);
        // EncryptBlock gets no length with its pointers, so the buffer must have the size of one
        // block before the call: 24 bytes for a 192-bit block.
        Bytes out(v.plain.size());
        cipher.EncryptBlock(v.plain.data(), out.data());
        EXPECT_EQ(out, FromHex(v.cipherHex));
        // The ciphertext just produced goes back through the same cipher object into a separate
        // buffer, so both directions run from one key setup.
        Bytes back(out.size());
        cipher.DecryptBlock(out.data(), back.data());
        EXPECT_EQ(back, v.plain);
    }
}

// Rijndael uses the larger of key and block, counted in 32-bit words, plus 6 rounds. A 128-bit key
// with a 256-bit block gives max(4, 8) + 6 = 14, and a 256-bit key with a 128-bit block gives the
// same 14.
TEST(Rijndael, RoundCountFollowsTheLargerOfKeyAndBlock) {
    EXPECT_EQ(QK::Rijndael(Sequence(16), 128).Rounds(), 10);
    EXPECT_EQ(QK::Rijndael(Sequence(16), 256).Rounds(), 14);
    EXPECT_EQ(QK::Rijndael(Sequence(24), 192).Rounds(), 12);
    EXPECT_EQ(QK::Rijndael(Sequence(32), 128).Rounds(), 14);
}

// The Rijndael family with a 128-bit block is AES-CBC over the zero-padded input.
TEST(Encrypter, RijndaelWithA128BitBlockEqualsOpenSslAes) {
    // The fixed seed makes std::mt19937 yield the same sequence in each run, so a failing
    // combination can be repeated.
    std::mt19937 rng(7);
    // The 62 characters are plain ASCII, one byte each, so a key of keyLength characters is also
    // keyLength bytes long. The modulus 62 below must follow the alphabet, or the terminating zero
    // could be drawn.
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (size_t keyLength : {16u, 24u, 32u}) {
        // The lengths sit on both sides of the 16-byte block border: nothing, a partial block, one
        // byte short, exactly one block, one byte over, and several blocks.
        for (size_t length : {0u, 1u, 15u, 16u, 17u, 100u}) {
            std::string key;
            for (size_t i = 0; i < keyLength; ++i) key += alphabet[rng() % 62];
            Bytes iv(16), plain(length);
            for (auto& b : iv) b = std::uint8_t(rng());
            for (auto& b : plain) b = std::uint8_t(rng());

            Bytes padded = plain;
            // Rounds up to whole blocks: 17 becomes (17 + 15) / 16 * 16 = 32, while 16 stays 16
            // and 0 stays 0. The added bytes are zeros.
            padded.resize((length + 15) / 16 * 16, 0);
            // OpenSSL takes the key as a pointer without a length and reads as many bytes as the
            // chosen cipher needs, so the cipher has to match keyLength.
            const EVP_CIPHER* aes = keyLength == 16 ? EVP_aes_128_cbc() : keyLength == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            EVP_EncryptInit_ex(ctx, aes, nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv.data());
            // OpenSSL pads with PKCS#7 by default, which would turn 16 input bytes into 32 output
            // bytes. The input is already whole blocks, so padding is switched off to keep the
            // sizes equal.
            EVP_CIPHER_CTX_set_padding(ctx, 0);
            // The spare block leaves room for what the update and final calls may write, and keeps
            // the buffer non-empty for length 0. It is cut off again below.
            Bytes expected(padded.size() + 16);
            int n1 = 0, n2 = 0;
            EVP_EncryptUpdate(ctx, expected.data(), &n1, padded.data(), int(padded.size()));
            EVP_EncryptFinal_ex(ctx, expected.data() + n1, &n2);
            EVP_CIPHER_CTX_free(ctx);
            // Keeps only the bytes OpenSSL reported. For length 17 that is 32 of the 48 allocated.
            expected.resize(size_t(n1 + n2));

            SCOPED_TRACE(::testing::Message() << "key " << keyLength << " length " << length);
            EXPECT_EQ(Encrypter::Encrypt(plain, key, iv, 128), expected);
            // Decryption is compared with the padded input and not with plain, because the added
            // zeros are left in place.
            EXPECT_EQ(Encrypter::Decrypt(expected, key, iv, 128), padded);
        }
    }
}

// Default overloads: Rijndael-256 block, CBC over several blocks (answers from libmcrypt).
TEST(Encrypter, TextOverloadsWithTheDefaultBlockMatchKnownAnswers) {
    // Zero padding brings the 52 bytes to 64, which is two 32-byte blocks, so the second block
    // also depends on the chaining and not just on the key.
    const std::string text = "Rijndael with a 256-bit block, CBC and zero padding.";  // 52 bytes
    const Bytes iv = Sequence(32);
    const Bytes key32Cipher = FromHex(
        "4e93c9f7bb7818c5d87fd42cc870159bc6529d82c436886d4262154e53c20720"
        "f6a1bd999db233cd2846fec574691bf6faa4097196756082a8d589b1a429b8a8");
    const Bytes key16Cipher = FromHex(
        "8c48919e4c6ce921477e4e8c12e1701c8e3f1ea395d6c1b08e2401cd6a21561d"
        "e5fcc6c23a7cbb281c1da1efb192ed5a65bfe0c2669b9709beff2e2d3cd673dc");
    // The text overload returns the ciphertext as Base64, hence the known bytes are encoded before
    // the comparison.
    EXPECT_EQ(Encrypter::Encrypt(text, "0123456789abcdefghijklmnopqrstuv", iv), QK::Base64::Encode(key32Cipher));
    // A 16-character key selects a 128-bit key although the key size was 256 first.
    EXPECT_EQ(Encrypter::Encrypt(text, "0123456789abcdef", iv), QK::Base64::Encode(key16Cipher));

    const std::string back = Encrypter::Decrypt(QK::Base64::Encode(key32Cipher), "0123456789abcdefghijklmnopqrstuv", iv);
    // The 64 decrypted bytes less the 52 of the text leave 12 zeros in the returned string. A
    // caller that wants the bare text has to cut them off.
    EXPECT_EQ(back, text + std::string(12, '\0'));
}

TEST(Encrypter, ZeroPaddingAndWholeBufferDecryption) {
    const std::string key = "0123456789abcdef";
    const Bytes iv = Sequence(16);
    // Empty input already counts as whole blocks, so zero padding adds nothing and no block comes
    // out.
    EXPECT_TRUE(Encrypter::Encrypt(Bytes{}, key, iv, 128).empty());
    EXPECT_EQ(Encrypter::Encrypt(Bytes(16, 7), key, iv, 128).size(), 16u);
    // Starting at 1 keeps zero out of the plaintext, so the 15 zeros expected after byte 17 can
    // only be padding.
    const Bytes plain17 = Sequence(17, 1);
    const Bytes cipher = Encrypter::Encrypt(plain17, key, iv, 128);
    ASSERT_EQ(cipher.size(), 32u);
    Bytes expected = plain17;
    expected.resize(32, 0);
    EXPECT_EQ(Encrypter::Decrypt(cipher, key, iv, 128), expected);
    // With the default 256-bit block the rounding is to 32 bytes.
    EXPECT_EQ(Encrypter::Encrypt(Bytes(33, 1), key, Sequence(32)).size(), 64u);
}

// PKCS#7 adds between 1 and 16 bytes even to whole blocks, so 0 bytes become 16 and 16 become 32,
// unlike the zero-padding calls.
TEST(Encrypter, AesPkcs7PadsAlwaysAndReturnsACiphertextSizedBuffer) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    const Bytes iv = Sequence(16);
    EXPECT_EQ(Encrypter::EncryptByAES(Bytes{}, key, iv).size(), 16u);
    EXPECT_EQ(Encrypter::EncryptByAES(Bytes(16, 1), key, iv).size(), 32u);
    const Bytes cipher = Encrypter::EncryptByAES(ToBytes("hello"), key, iv);
    ASSERT_EQ(cipher.size(), 16u);
    Bytes expected = ToBytes("hello");
    // Decryption removes the 11 padding bytes after the 5 of "hello" but returns a buffer as long
    // as the ciphertext, with zeros in their place. The size of the result therefore does not tell
    // the length of the message.
    expected.resize(16, 0);
    EXPECT_EQ(Encrypter::DecryptByAES(cipher, key, iv), expected);
    // A wrong key shows as a padding error.
    EXPECT_THROW(Encrypter::DecryptByAES(cipher, "fedcba9876543210fedcba9876543210", iv), QK::CryptographicException);
}

TEST(Encrypter, RejectedArgumentsThrow) {
    const std::string key16 = "0123456789abcdef";
    const std::string key20 = "0123456789abcdefghij";
    const Bytes data = ToBytes("data");
    const Bytes iv16 = Sequence(16);
    using Call = std::function<void()>;
    // Each call is wrapped in a lambda so that it runs inside EXPECT_THROW and not while the table
    // is built. In the multi-byte row, "é" takes two UTF-8 bytes and the other 15 characters one
    // each, which makes 17. The row with iv16 and no block size fails because the default block
    // needs a 32-byte IV.
    const std::pair<const char*, Call> cases[] = {
        {"20-byte key, Rijndael", [&] { Encrypter::Encrypt(data, key20, Sequence(32)); }},
        {"20-byte key, AES", [&] { Encrypter::EncryptByAES(data, key20, iv16); }},
        {"multi-byte text makes 17 key bytes", [&] { Encrypter::Encrypt(data, "é123456789abcdef", iv16, 128); }},
        {"IV of the wrong length", [&] { Encrypter::Encrypt(data, key16, iv16); }},
        {"AES IV of the wrong length", [&] { Encrypter::EncryptByAES(data, key16, Sequence(32)); }},
        {"block size 64", [&] { Encrypter::Encrypt(data, key16, Sequence(8), 64); }},
        {"AES with a 256-bit block", [&] { Encrypter::EncryptByAES(data, key16, iv16, 256); }},
        {"GetIVForAES(256)", [] { Encrypter::GetIVForAES(256); }},
        {"GetIV(100)", [] { Encrypter::GetIV(100); }},
        {"ciphertext not whole blocks", [&] { Encrypter::Decrypt(Bytes(20, 1), key16, iv16, 128); }},
        {"AES ciphertext not whole blocks", [&] { Encrypter::DecryptByAES(Bytes(20, 1), key16, iv16); }},
        {"empty AES ciphertext", [&] { Encrypter::DecryptByAES(Bytes{}, key16, iv16); }},
        {"password key size 100", [] { EncrypterExtension::EncryptByPassword("pw", "saltsalt", Bytes{1}, 100); }},
    };
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(call(), QK::CryptographicException);
    }
    // These two stand outside the table because they raise other exception types: unreadable
    // Base64 gives a FormatException, and a 7-byte salt an ArgumentException.
    EXPECT_THROW(Encrypter::Decrypt("not*base64", key16, iv16, 128), QK::FormatException);
    EXPECT_THROW(EncrypterExtension::EncryptByPassword("pw", "1234567", "x"), QK::ArgumentException);
}

TEST(Encrypter, FreshIvsOfTheBlockSize) {
    EXPECT_EQ(Encrypter::GetIV().size(), 32u);
    EXPECT_EQ(Encrypter::GetIV(128).size(), 16u);
    EXPECT_EQ(Encrypter::GetIV(192).size(), 24u);
    EXPECT_EQ(Encrypter::GetIVForAES().size(), 16u);
    // The size checks above would also pass for a constant IV, so two draws are compared with each
    // other.
    EXPECT_NE(Encrypter::GetIV(), Encrypter::GetIV());
    EXPECT_NE(Encrypter::GetIVForAES(), Encrypter::GetIVForAES());
    // Without an IV the cipher draws its own, so equal inputs encrypt differently.
    EXPECT_NE(Encrypter::Encrypt(Bytes(32, 1), "0123456789abcdef"), Encrypter::Encrypt(Bytes(32, 1), "0123456789abcdef"));
}

// ---------------------------------------------------------------------------------------------
// PBKDF2-HMAC-SHA1, 1000 iterations: the derived bytes below come from Python's hashlib.
struct PasswordCase {
    const char* password;
    const char* salt;
    // Both sizes are in bits, and together they fix the length of derivedHex: 128 and 256 need 16
    // + 32 = 48 bytes, or 96 digits.
    int keySize;
    int blockSize;
    const char* derivedHex;  // keySize/8 key bytes, then blockSize/8 IV bytes
};

// Key and IV are consecutive parts of one PBKDF2 output. That is why the 256/128 row is simply the
// first 48 bytes of the 256/256 row. A second derivation for the IV would start over and repeat
// the bytes of the key.
TEST(EncrypterExtension, KeyThenIvFromOneDerivation) {
    const PasswordCase cases[] = {
        {"password", "saltsalt", 256, 256,
         "e9febff54bfce668fde301acc85563cc9dc71ef6f8d7aaef067365be0e5e6522"
         "ef61bae1b00bc13bcd05473ccc0d45fb040baddfe91aa6d6ef17ac2ee74477af"},
        {"password", "saltsalt", 256, 128,
         "e9febff54bfce668fde301acc85563cc9dc71ef6f8d7aaef067365be0e5e6522ef61bae1b00bc13bcd05473ccc0d45fb"},
        {"パスワード", "ソルト", 128, 256,  // 3 characters, 9 bytes: long enough
         "e84566ecb2b792a21fecbd4d0b057a727d448841037440bf4192df26bd9876efa0ac55749796d6ee5415158533e11e31"},
    };
    const Bytes plain = ToBytes("a plaintext that spans more than one block of the cipher");
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.password << " " << c.keySize << "/" << c.blockSize);
        const Bytes derived = FromHex(c.derivedHex);
        const size_t keyBytes = size_t(c.keySize) / 8;
        // Stops before the slicing below if a row's hex text does not fit its sizes, since an
        // iterator moved past the end would be undefined behaviour.
        ASSERT_EQ(derived.size(), keyBytes + size_t(c.blockSize) / 8);
        const Bytes key(derived.begin(), derived.begin() + long(keyBytes));
        const Bytes iv(derived.begin() + long(keyBytes), derived.end());
        // The expected ciphertext comes from the known key and IV, not from the password, so a
        // mismatch points to the derivation or to how its output is split.
        const Bytes expected = QK::Rijndael::EncryptCbcZeroPadding(key, iv, plain, c.blockSize);

        const Bytes cipher = EncrypterExtension::EncryptByPassword(c.password, c.salt, plain, c.keySize, c.blockSize);
        EXPECT_EQ(cipher, expected);
        Bytes padded = plain;
        // The 56 bytes of text grow to 64 with either block size in the table, so 8 zeros are
        // expected at the end.
        padded.resize(cipher.size(), 0);
        EXPECT_EQ(EncrypterExtension::DecryptByPassword(c.password, c.salt, cipher, c.keySize, c.blockSize), padded);
    }
}

TEST(EncrypterExtension, TextRoundTripAndNoCheckOnAWrongPassword) {
    const std::string text = "秘密のメッセージ";
    const std::string sealed = EncrypterExtension::EncryptByPassword("password", "saltsalt", text);
    std::string back = EncrypterExtension::DecryptByPassword("password", "saltsalt", sealed);
    ASSERT_GE(back.size(), text.size());
    EXPECT_EQ(back.substr(0, text.size()), text);
    // From the end of the text onwards only zeros may follow. The search also gives npos when
    // nothing follows at all.
    EXPECT_EQ(back.find_first_not_of('\0', text.size()), std::string::npos);

    const Bytes cipher = EncrypterExtension::EncryptByPassword("password", "saltsalt", ToBytes(text));
    // The password differs only in the case of its first letter. Zero padding leaves nothing to
    // verify, so decryption returns a buffer of the usual size with wrong bytes in it and does not
    // throw. Callers must check the content themselves.
    const Bytes other = EncrypterExtension::DecryptByPassword("Password", "saltsalt", cipher);
    EXPECT_EQ(other.size(), cipher.size());
    EXPECT_NE(Bytes(other.begin(), other.begin() + long(text.size())), ToBytes(text));
}

// ---------------------------------------------------------------------------------------------
TEST(Base64, Rfc4648Vectors) {
    // The rows cover each padding length: one byte left over gives two "=", two bytes give one,
    // and three give none.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"Mirth.Common.Save.TaxiJsonSaveData", "TWlydGguQ29tbW9uLlNhdmUuVGF4aUpzb25TYXZlRGF0YQ=="},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(QK::Base64::Encode(std::string_view(plain)), encoded);
        EXPECT_EQ(QK::Base64::Decode(encoded), ToBytes(plain));
    }
    // The bits of fb ff fe split into the 6-bit values 62, 63, 63, 62, which reach the last two
    // characters of the standard alphabet, "+" and "/".
    const Bytes high = {0xfb, 0xff, 0xfe};
    EXPECT_EQ(QK::Base64::Encode(high), "+//+");
    // Line breaks inside the text are skipped and do not count towards the groups of four.
    EXPECT_EQ(QK::Base64::Decode("Zm9v\r\nYmFy"), ToBytes("foobar"));
}

TEST(Base64, MalformedTextIsRejected) {
    // In order: an incomplete group, data after "=", a single digit that holds only 6 bits,
    // padding without data, the URL alphabet's "-" and "_", a further group after the padding, and
    // a character outside the alphabet.
    for (const char* bad : {"Zg=", "Zg=a", "Z===", "====", "Zm9v-_==", "Zm9vYg==Zm9v", "Zm9*"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(QK::Base64::Decode(bad), QK::FormatException);
    }
}

TEST(Utf8, IllFormedSequencesBecomeReplacementCharacters) {
    // EF BF BD is U+FFFD in UTF-8. The literal before "b" is split because the hex escape would
    // otherwise take the b as another digit. After 0xed only 80 to 9f may follow, so a0 does not
    // continue the sequence and the three bytes are replaced one by one. The last row needs an
    // explicit length to keep its zeros.
    const std::pair<Bytes, std::string> cases[] = {
        {ToBytes("plain é"), "plain é"},
        {Bytes{'a', 0xff, 'b'}, "a\xEF\xBF\xBD" "b"},
        {Bytes{0xe3, 0x81}, "\xEF\xBF\xBD"},                  // truncated sequence: one replacement
        {Bytes{0xed, 0xa0, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {Bytes{'x', 0, 0}, std::string("x\0\0", 3)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(QK::DecodeUtf8(in), out);
}

}  // namespace
