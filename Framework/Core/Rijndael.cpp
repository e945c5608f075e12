/*
 * Encrypts and decrypts blocks held as a byte state of nb_ columns. Tables computed at compile
 * time serve the byte substitution and the inverse column mix. The constructor expands the key
 * into w_, which EncryptBlock walks forwards and DecryptBlock backwards. The static CBC functions
 * each build a temporary cipher and chain the blocks through it; the block functions are const and
 * carry nothing from one block to the next.
 */
#include "Framework/Core/Rijndael.h"

#include "Framework/Core/CipherErrors.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace QK {
namespace {

// Doubles a byte in GF(2^8). A top bit that is shifted out is folded back in with 0x1b: 0x57 gives
// 0xae, 0x80 gives 0x1b.
constexpr std::uint8_t XTime(std::uint8_t x) {
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

// Shift-and-add multiplication with XOR as the addition: Mul(0x57, 3) is 0x57 ^ 0xae = 0xf9.
constexpr std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
    std::uint8_t p = 0;
    while (b) {
        if (b & 1) p ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return p;
}

struct Boxes {
    std::array<std::uint8_t, 256> s{};
    std::array<std::uint8_t, 256> inv{};
};

// The S-box from its definition (inverse in GF(2^8), then the affine map), so no table is typed in.
constexpr Boxes MakeBoxes() {
    Boxes b;
    for (int x = 0; x < 256; ++x) {
        std::uint8_t inverse = 0;
        // Zero has no inverse, so the search is skipped for it and inverse stays 0, which makes
        // s[0] equal to 0x63.
        for (int y = 1; y < 256 && x != 0; ++y) {
            if (Mul(std::uint8_t(x), std::uint8_t(y)) == 1) {
                inverse = std::uint8_t(y);
                break;
            }
        }
        std::uint8_t r = inverse;
        std::uint8_t v = inverse;
        // XORs the inverse with its rotations by 1 to 4 bits. For x = 1 this is 1 ^ 2 ^ 4 ^ 8 ^ 16
        // = 0x1f, and with 0x63 the entry becomes 0x7c.
        for (int k = 0; k < 4; ++k) {
            r = std::uint8_t((r << 1) | (r >> 7));
            v ^= r;
        }
        v ^= 0x63;
        b.s[x] = v;
        // The S-box maps no two inputs to the same value, so this one pass fills the whole inverse
        // table.
        b.inv[v] = std::uint8_t(x);
    }
    return b;
}

constexpr Boxes kBoxes = MakeBoxes();

// Products by the InvMixColumns coefficients 9, 11, 13 and 14.
struct InvMixTables {
    std::array<std::uint8_t, 256> m9{}, m11{}, m13{}, m14{};
};
constexpr InvMixTables MakeInvMixTables() {
    InvMixTables t;
    for (int x = 0; x < 256; ++x) {
        t.m9[x] = Mul(std::uint8_t(x), 9);
        t.m11[x] = Mul(std::uint8_t(x), 11);
        t.m13[x] = Mul(std::uint8_t(x), 13);
        t.m14[x] = Mul(std::uint8_t(x), 14);
    }
    return t;
}
constexpr InvMixTables kInvMix = MakeInvMixTables();

std::uint32_t SubWord(std::uint32_t w) {
    return (std::uint32_t(kBoxes.s[(w >> 24) & 0xff]) << 24) | (std::uint32_t(kBoxes.s[(w >> 16) & 0xff]) << 16) |
           (std::uint32_t(kBoxes.s[(w >> 8) & 0xff]) << 8) | std::uint32_t(kBoxes.s[w & 0xff]);
}

// ShiftRows offsets of rows 1..3: the 256-bit block shifts by 1, 3, 4 (not 1, 2, 3).
void RowShifts(int nb, int shifts[4]) {
    shifts[0] = 0;
    shifts[1] = 1;
    shifts[2] = nb == 8 ? 3 : 2;
    shifts[3] = nb == 8 ? 4 : 3;
}

// The state is kept as in the block: byte r + 4c is row r, column c.
void AddRoundKey(std::uint8_t* state, const std::uint32_t* w, int nb) {
    for (int c = 0; c < nb; ++c) {
        // The top byte of a key word belongs to row 0, matching how the constructor packs the key
        // bytes. XOR undoes itself, so both directions share this function.
        state[4 * c + 0] ^= std::uint8_t(w[c] >> 24);
        state[4 * c + 1] ^= std::uint8_t(w[c] >> 16);
        state[4 * c + 2] ^= std::uint8_t(w[c] >> 8);
        state[4 * c + 3] ^= std::uint8_t(w[c]);
    }
}

void ShiftRows(std::uint8_t* state, int nb, bool inverse) {
    int shifts[4];
    RowShifts(nb, shifts);
    std::uint8_t row[8];
    for (int r = 1; r < 4; ++r) {
        for (int c = 0; c < nb; ++c) row[c] = state[4 * c + r];
        for (int c = 0; c < nb; ++c) {
            // Reads from the copied row because the state is overwritten in place. Adding nb keeps
            // the left side of % from going negative: column 0 with shift 1 and nb 4 takes column
            // 3 when inverse, column 1 otherwise.
            int from = inverse ? (c - shifts[r] + nb) % nb : (c + shifts[r]) % nb;
            state[4 * c + r] = row[from];
        }
    }
}

void MixColumns(std::uint8_t* state, int nb) {
    for (int c = 0; c < nb; ++c) {
        std::uint8_t* col = state + 4 * c;
        // The old bytes are saved since the last row still needs a0 after col[0] has changed. The
        // form below needs one doubling per byte: a0 ^ all ^ 2(a0 ^ a1) equals 2*a0 ^ 3*a1 ^ a2 ^
        // a3.
        std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        std::uint8_t all = a0 ^ a1 ^ a2 ^ a3;
        col[0] ^= all ^ XTime(a0 ^ a1);
        col[1] ^= all ^ XTime(a1 ^ a2);
        col[2] ^= all ^ XTime(a2 ^ a3);
        col[3] ^= all ^ XTime(a3 ^ a0);
    }
}

void InvMixColumns(std::uint8_t* state, int nb) {
    for (int c = 0; c < nb; ++c) {
        std::uint8_t* col = state + 4 * c;
        std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        const auto& t = kInvMix;
        col[0] = t.m14[a0] ^ t.m11[a1] ^ t.m13[a2] ^ t.m9[a3];
        col[1] = t.m9[a0] ^ t.m14[a1] ^ t.m11[a2] ^ t.m13[a3];
        col[2] = t.m13[a0] ^ t.m9[a1] ^ t.m14[a2] ^ t.m11[a3];
        col[3] = t.m11[a0] ^ t.m13[a1] ^ t.m9[a2] ^ t.m14[a3];
    }
}

}  // namespace

Rijndael::Rijndael(std::span<const std::uint8_t> key, int blockBits) {
    if (blockBits != 128 && blockBits != 192 && blockBits != 256) {
        throw CryptographicException("Specified block size is not valid for this algorithm: " +
                                     std::to_string(blockBits));
    }
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
        throw CryptographicException("Specified key is not a valid size for this algorithm: " +
                                     std::to_string(key.size()) + " bytes");
    }
    nb_ = blockBits / 32;
    nk_ = static_cast<int>(key.size() / 4);
    // The larger of block and key sets the rounds: 4 and 4 words give 10 rounds and 44 round-key
    // words, while 8 block columns give 14 rounds and 120 words, which just fills w_.
    nr_ = std::max(nb_, nk_) + 6;
    const int total = nb_ * (nr_ + 1);
    for (int i = 0; i < nk_; ++i) {
        w_[i] = (std::uint32_t(key[4 * i]) << 24) | (std::uint32_t(key[4 * i + 1]) << 16) |
                (std::uint32_t(key[4 * i + 2]) << 8) | std::uint32_t(key[4 * i + 3]);
    }
    // Doubled at each use instead of read from a fixed list, because a 4-word key with 8 block
    // columns needs 29 of these constants; the ninth is 0x1b.
    std::uint8_t rcon = 1;
    for (int i = nk_; i < total; ++i) {
        std::uint32_t temp = w_[i - 1];
        if (i % nk_ == 0) {
            // Rotates the word left by one byte before substituting; the round constant touches
            // the top byte only.
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (std::uint32_t(rcon) << 24);
            rcon = XTime(rcon);
        } else if (nk_ > 6 && i % nk_ == 4) {
            // Of the accepted key sizes only the 8-word key gets this extra substitution, halfway
            // through each group of words.
            temp = SubWord(temp);
        }
        w_[i] = w_[i - nk_] ^ temp;
    }
}

Rijndael::~Rijndael() {
    // Round keys do not outlive the cipher object.
    volatile std::uint32_t* p = w_.data();
    // Writing through a volatile pointer keeps the compiler from dropping these stores to a dying
    // object.
    for (size_t i = 0; i < w_.size(); ++i) p[i] = 0;
}

void Rijndael::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
    // Working on a local copy lets in and out be the same buffer, which the CBC encryption relies
    // on. 32 bytes hold the largest block.
    std::uint8_t state[32];
    std::memcpy(state, in, size_t(nb_) * 4);
    AddRoundKey(state, &w_[0], nb_);
    for (int round = 1; round <= nr_; ++round) {
        for (int i = 0; i < nb_ * 4; ++i) state[i] = kBoxes.s[state[i]];
        ShiftRows(state, nb_, false);
        // The last round has no column mix, so DecryptBlock starts without undoing one.
        if (round != nr_) MixColumns(state, nb_);
        AddRoundKey(state, &w_[size_t(round) * nb_], nb_);
    }
    std::memcpy(out, state, size_t(nb_) * 4);
}

void Rijndael::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
    std::uint8_t state[32];
    std::memcpy(state, in, size_t(nb_) * 4);
    AddRoundKey(state, &w_[size_t(nr_) * nb_], nb_);
    for (int round = nr_ - 1; round >= 0; --round) {
        ShiftRows(state, nb_, true);
        for (int i = 0; i < nb_ * 4; ++i) state[i] = kBoxes.inv[state[i]];
        AddRoundKey(state, &w_[size_t(round) * nb_], nb_);
        // Encryption mixes before adding the round key, so the key comes off first here. Round key
        // 0 was added before any mixing, hence no inverse mix for it.
        if (round != 0) InvMixColumns(state, nb_);
    }
    std::memcpy(out, state, size_t(nb_) * 4);
}

namespace {
void CheckIv(std::span<const std::uint8_t> iv, size_t blockBytes) {
    // Both CBC functions read a full block from the IV, so a shorter one would be read past its
    // end.
    if (iv.size() != blockBytes) {
        throw CryptographicException("Specified initialization vector (IV) does not match the block size: " +
                                     std::to_string(iv.size()) + " bytes for a " + std::to_string(blockBytes) +
                                     "-byte block");
    }
}
}  // namespace

std::vector<std::uint8_t> Rijndael::EncryptCbcZeroPadding(std::span<const std::uint8_t> key,
                                                          std::span<const std::uint8_t> iv,
                                                          std::span<const std::uint8_t> data, int blockBits) {
    const Rijndael cipher(key, blockBits);
    const size_t bs = size_t(cipher.BlockBytes());
    CheckIv(iv, bs);
    // Rounds up to whole blocks: with 16-byte blocks, 17 bytes become 32, 16 stay 16 and 0 stays
    // 0.
    std::vector<std::uint8_t> out((data.size() + bs - 1) / bs * bs, 0);
    std::copy(data.begin(), data.end(), out.begin());
    std::uint8_t chain[32];
    std::memcpy(chain, iv.data(), bs);
    for (size_t off = 0; off < out.size(); off += bs) {
        for (size_t i = 0; i < bs; ++i) out[off + i] ^= chain[i];
        cipher.EncryptBlock(&out[off], &out[off]);
        // The ciphertext just produced is XORed into the next plaintext block, so blocks must be
        // encrypted in order.
        std::memcpy(chain, &out[off], bs);
    }
    return out;
}

std::vector<std::uint8_t> Rijndael::DecryptCbc(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                               std::span<const std::uint8_t> data, int blockBits) {
    const Rijndael cipher(key, blockBits);
    const size_t bs = size_t(cipher.BlockBytes());
    CheckIv(iv, bs);
    if (data.size() % bs != 0) {
        throw CryptographicException("The input data is not a complete block: " + std::to_string(data.size()) +
                                     " bytes for a " + std::to_string(bs) + "-byte block");
    }
    std::vector<std::uint8_t> out(data.size());
    // The chain can point straight into the input, without a copy, because the plaintext goes to a
    // separate buffer and leaves the ciphertext intact.
    const std::uint8_t* chain = iv.data();
    for (size_t off = 0; off < data.size(); off += bs) {
        cipher.DecryptBlock(&data[off], &out[off]);
        for (size_t i = 0; i < bs; ++i) out[off + i] ^= chain[i];
        chain = &data[off];
    }
    return out;
}

}  // namespace QK
