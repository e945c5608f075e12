/*
 * Turns JSON text into the encrypted string kept in preference storage, opens it again, and moves
 * unreadable values out of the way. Seal and Unseal mirror each other: both take the key from
 * KeyText and expect the 16 IV bytes ahead of the ciphertext. SetAside and DamagedKeys share the
 * numbering of SideKey, walking it from 1 to the first free number.
 */
#include "Framework/Core/JsonSaveData.h"

#include "Framework/Core/Base64.h"
#include "Framework/Core/Encrypter.h"
#include "Framework/Core/SaveStoreSettings.h"

#include <algorithm>
#include <stdexcept>

namespace QK::JsonSaveStore {
namespace {

// The first 16 characters of the key text; with ASCII text these are the 16 key bytes.
std::string KeyText() {
    std::string full;
    try {
        full = SaveStoreSettings::EncryptHashKey();
    } catch (const std::exception& e) {
        throw KeyUnavailable(e.what());
    }
    size_t chars = 0;
    size_t end = 0;
    while (end < full.size() && chars < 16) {
        const unsigned char lead = static_cast<unsigned char>(full[end]);
        // Steps by the length the lead byte announces. A sequence cut off at the end of the text
        // can push end past the size, hence the min below.
        end += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ++chars;
    }
    if (chars < 16) {
        throw KeyUnavailable("encryptHashKey of " + std::string(SaveStoreSettings::ConfigName) +
                             " is shorter than 16 characters");
    }
    std::string key = full.substr(0, std::min(end, full.size()));
    // Non-ASCII characters make the key longer than the cipher takes: a configuration problem too.
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
        throw KeyUnavailable("the first 16 characters of encryptHashKey of " +
                             std::string(SaveStoreSettings::ConfigName) + " are " + std::to_string(key.size()) +
                             " bytes, not a key length the cipher takes");
    }
    return key;
}

std::string SideKey(const std::string& key, int n) {
    return n == 1 ? key + ".damaged" : key + ".damaged-" + std::to_string(n);
}

}  // namespace

std::string KeyFor(std::string_view typeFullName) { return Base64::Encode(typeFullName); }

std::string Seal(std::string_view json) {
    const Bytes iv = Encrypter::GetIV(128);
    const std::string key = KeyText();
    Bytes value = iv;
    const Bytes cipher = Encrypter::Encrypt(Bytes(json.begin(), json.end()), key, iv, 128);
    value.insert(value.end(), cipher.begin(), cipher.end());
    return Base64::Encode(value);
}

std::string Unseal(std::string_view stored) {
    // The key comes first so that a missing key is never mistaken for a damaged value, which Load
    // would set aside.
    const std::string key = KeyText();
    const Bytes bytes = Base64::Decode(stored);
    if (bytes.size() < size_t(BlockByteSize)) {
        throw std::runtime_error("the stored value is shorter than its " + std::to_string(BlockByteSize) +
                                 "-byte IV");
    }
    const Bytes iv(bytes.begin(), bytes.begin() + BlockByteSize);
    const Bytes cipher(bytes.begin() + BlockByteSize, bytes.end());
    // JSON escapes control characters, so the NULs stripped below can only be padding.
    std::string text = DecodeUtf8(Encrypter::Decrypt(cipher, key, iv, 128));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

std::string SetAside(const std::string& key) {
    auto& prefs = Engine::Prefs::Instance();
    if (!prefs.HasKey(key)) return {};
    int n = 1;
    while (prefs.HasKey(SideKey(key, n))) ++n;
    const std::string side = SideKey(key, n);
    // Copying before deleting keeps the value under at least one key throughout.
    prefs.SetString(side, prefs.GetString(key));
    prefs.DeleteKey(key);
    return side;
}

std::vector<std::string> DamagedKeys(const std::string& key) {
    auto& prefs = Engine::Prefs::Instance();
    std::vector<std::string> keys;
    // The walk ends at the first missing number, so side keys must stay without gaps.
    for (int n = 1; prefs.HasKey(SideKey(key, n)); ++n) keys.push_back(SideKey(key, n));
    return keys;
}

}  // namespace QK::JsonSaveStore
