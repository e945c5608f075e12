// Encrypted JSON save store: a record type T derives from JsonSaveData<T> and is kept as one
// preference-storage string, Base64(IV ‖ AES-128-CBC zero-padded JSON), under a key made from
// T's full type name. Loading never fails towards the caller; an unreadable value is kept aside
// under a ".damaged" key before the defaults are returned; without usable key text the value is not
// touched at all. Main thread only.
//
// T needs: a no-argument constructor, `static constexpr const char* kTypeFullName` (e.g.
// "Mirth.Common.Save.TaxiJsonSaveData"), and to_json/from_json for nlohmann::ordered_json.
#pragma once
#include "Engine/Core/BoundedInput.h"
#include "Engine/Core/Log.h"
#include "Engine/Storage/Prefs.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QK {

namespace JsonSaveStore {
inline constexpr int BlockByteSize = 16;
// A save record is a few hundred bytes of flat JSON.
inline constexpr Engine::InputLimits kRecordLimits{1u << 20, 8};

// Standard Base64 of the UTF-8 type name.
std::string KeyFor(std::string_view typeFullName);
// JSON text -> stored value with a fresh IV. Throws on any failure (key text, cipher, random).
std::string Seal(std::string_view json);
// No usable key text (configuration missing, under 16 characters, or characters that do not make a
// key the cipher takes). Nothing stored can be judged then, so the store leaves stored values alone.
class KeyUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stored value -> JSON text without the trailing NULs of the padding. Throws when unreadable, and
// KeyUnavailable (before looking at the value) when there is no usable key text.
std::string Unseal(std::string_view stored);
// Moves the value under `key` to the first free side key (key + ".damaged", ".damaged-2", ...),
// deletes `key` (no flush) and returns the side key ("" when there was nothing to move).
std::string SetAside(const std::string& key);
// Side keys holding earlier unreadable values, oldest first.
std::vector<std::string> DamagedKeys(const std::string& key);
}  // namespace JsonSaveStore

template <typename T>
class JsonSaveData {
public:
    static constexpr int BlockByteSize = JsonSaveStore::BlockByteSize;

    static const std::string& SaveDataKey() {
        static const std::string key = JsonSaveStore::KeyFor(T::kTypeFullName);
        return key;
    }

    // Whether a value is stored (readable or not).
    static bool IsExist() { return Engine::Prefs::Instance().HasKey(SaveDataKey()); }

    // The stored record, or a record made by T's no-argument constructor when none is stored or
    // it cannot be read. An unreadable value logs "Load Error: ...", is set aside, and the newest
    // backup generation whose value reads takes its place; the damaged file never becomes a backup.
    static T Load() {
        auto& prefs = Engine::Prefs::Instance();
        WatchStoredValue(prefs);
        const std::string stored = prefs.GetString(SaveDataKey());
        if (stored.empty()) return T();
        try {
            return Parse(JsonSaveStore::Unseal(stored));
        } catch (const JsonSaveStore::KeyUnavailable& e) {
            Engine::Log::Error(std::string("Load Error: ") + T::kTypeFullName + ": " + e.what());
            Engine::Log::Error(std::string("JsonSaveData: the stored value of ") + T::kTypeFullName +
                               " is left in place until the key text is available");
            return T();
        } catch (const std::exception& e) {
            Engine::Log::Error(std::string("Load Error: ") + T::kTypeFullName + ": " + e.what());
            prefs.DistrustStoredFile();
            const std::string aside = JsonSaveStore::SetAside(SaveDataKey());
            Engine::Log::Error(std::string("JsonSaveData: the unreadable value of ") + T::kTypeFullName +
                               " is kept under the key " + aside);
            for (int generation = 1; generation <= 2; ++generation) {
                auto copy = prefs.StoredBackupString(SaveDataKey(), generation);
                if (!copy) continue;
                try {
                    T record = Parse(JsonSaveStore::Unseal(*copy));
                    prefs.SetString(SaveDataKey(), *copy);
                    Engine::Log::Warning(std::string("JsonSaveData: ") + T::kTypeFullName +
                                         " is restored from backup generation " + std::to_string(generation));
                    return record;
                } catch (const std::exception&) {
                }
            }
            return T();
        }
    }

    // Reads the stored record without changing the storage; nullopt (and why, in *error) when
    // nothing is stored or the value cannot be read.
    static std::optional<T> Peek(std::string* error = nullptr) {
        const std::string stored = Engine::Prefs::Instance().GetString(SaveDataKey());
        if (stored.empty()) {
            if (error) *error = "no value is stored";
            return std::nullopt;
        }
        try {
            return Parse(JsonSaveStore::Unseal(stored));
        } catch (const std::exception& e) {
            if (error) *error = e.what();
            return std::nullopt;
        }
    }

    // Writes this record and flushes the storage. A failure logs "Save Error: ..." and leaves the
    // stored value as it was; the storage is flushed in every case. Returns whether it is on disk.
    bool Save() const {
        auto& prefs = Engine::Prefs::Instance();
        WatchStoredValue(prefs);
        bool written = false;
        try {
            nlohmann::ordered_json json = static_cast<const T&>(*this);
            prefs.SetString(SaveDataKey(), JsonSaveStore::Seal(json.dump()));
            written = true;
        } catch (const std::exception& e) {
            Engine::Log::Error(std::string("Save Error: ") + T::kTypeFullName + ": " + e.what());
        }
        const bool flushed = prefs.Save();
        return written && flushed;
    }

    void Delete() const {
        auto& prefs = Engine::Prefs::Instance();
        prefs.DeleteKey(SaveDataKey());
        prefs.Save();
    }

    bool operator==(const JsonSaveData&) const = default;

private:
    static T Parse(const std::string& text) {
        if (std::string tooLarge = Engine::CheckJsonLimits(text, JsonSaveStore::kRecordLimits); !tooLarge.empty()) {
            throw std::runtime_error(tooLarge);
        }
        T record;
        from_json(nlohmann::ordered_json::parse(text), record);
        return record;
    }

    // The storage asks before it makes a file the backup whether this record's value in it reads.
    // Without key text the value cannot be judged, and an unjudged value is not a damaged one.
    static void WatchStoredValue(Engine::Prefs& prefs) {
        prefs.SetValueCheck(SaveDataKey(), [](std::string_view value) {
            try {
                Parse(JsonSaveStore::Unseal(value));
                return true;
            } catch (const JsonSaveStore::KeyUnavailable&) {
                return true;
            } catch (const std::exception&) {
                return false;
            }
        });
    }
};

}  // namespace QK
