// Key-value preference storage (int, float, text) kept in one human-readable JSON file per user,
// <folder>/prefs.json, replaced atomically on Save() with the previous good copy kept as prefs.json.bak.
//
// Ownership: Prefs::Instance() is the current runtime's storage (Engine/Core/Services.h); the app
// opens its --data-dir with Instance().Open() after creating the runtime. A runtime's storage first opens the
// folder opened while no runtime was live (tools, test set-up), else DefaultFolder() on first
// access. Unsaved values go with their runtime. Tests may also own a Prefs of their own.
// Main thread only. Writers in several processes take turns through a lock file in the folder.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Engine {

class Prefs {
public:
    // The steps of one Save(), in order; a write-fault hook can fail or "crash" at any of them.
    enum class WriteStep { CreateFolder, OpenTemp, WriteTemp, SyncTemp, Backup, Rename, SyncFolder };
    enum class WriteFault {
        None,   // carry on
        Fail,   // the step fails as if the disk were full; Save() cleans up and returns false
                // (at Backup the hard link is refused, so the file is copied and the write goes on)
        Crash,  // the process "dies" here: Save() returns false at once and leaves the files as they are
    };
    using WriteFaultHook = std::function<WriteFault(WriteStep)>;

    // Where the values on disk came from at the last Open().
    enum class Source { Nothing, File, Backup };

    static constexpr const char* kFileName = "prefs.json";
    static constexpr const char* kBackupName = "prefs.json.bak";
    // The generation before the backup.
    static constexpr const char* kOlderBackupName = "prefs.json.bak2";
    // Held by a writer for the length of one Save(), so writers of one folder take turns.
    static constexpr const char* kLockName = "prefs.lock";
    // Judges a stored text value; a file whose value fails its check is never made a backup.
    using ValueCheck = std::function<bool(std::string_view value)>;

    static Prefs& Instance();
    // $XDG_DATA_HOME/taxi, or ~/.local/share/taxi.
    static std::filesystem::path DefaultFolder();

    Prefs() = default;
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // Drops the values in memory and reads <folder>/prefs.json. An unreadable file is renamed to
    // prefs.json.damaged-<n> and the backups are read instead, newest first; every such step is logged.
    // Files larger than a few MiB, nested deeper than a preference file can be, or that are not regular
    // files are unreadable. The folder is created by the first Save(), not here. Returns false when a
    // stored file could not be read.
    bool Open(const std::filesystem::path& folder);
    bool IsOpen() const { return open_; }
    const std::filesystem::path& Folder() const { return folder_; }
    Source LoadedFrom() const { return source_; }

    // A missing key, or one holding another type, reads as the default.
    std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0);
    float GetFloat(std::string_view key, float defaultValue = 0.0f);
    std::string GetString(std::string_view key, std::string_view defaultValue = {});
    void SetInt(std::string_view key, std::int32_t value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);
    bool HasKey(std::string_view key);
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes the values to disk if they changed since the last good write. On failure the message is
    // logged, the file on disk keeps its previous contents and the values stay in memory (a later
    // Save() retries). Returns whether the values are safely on disk.
    bool Save();

    // The text under `key` in backup generation 1 (prefs.json.bak) or 2 (prefs.json.bak2), read from
    // disk now; nullopt when that backup or its value does not read.
    std::optional<std::string> StoredBackupString(std::string_view key, int generation) const;
    // Registers (or, with an empty check, removes) the judge of the text stored under `key`.
    void SetValueCheck(std::string key, ValueCheck check);
    // The values read from prefs.json turned out to be damaged: the next Save() moves the file aside
    // instead of making it the backup.
    void DistrustStoredFile();

    // Test seam: called before each write step.
    void SetWriteFaultHook(WriteFaultHook hook) { faultHook_ = std::move(hook); }

private:
    using Value = std::variant<std::int32_t, float, std::string>;

    enum class StoredFile { Missing, Good, Bad };

    void EnsureOpen();
    StoredFile JudgeStoredFile() const;
    void Set(std::string_view key, Value value);
    WriteFault Fault(WriteStep step) const;
    bool WriteFile(const std::string& text);
    bool UpdateBackup(bool refuseLink);
    bool MoveAside(const std::filesystem::path& file);

    std::filesystem::path folder_;
    std::map<std::string, Value, std::less<>> values_;
    bool open_ = false;
    bool dirty_ = false;
    // DistrustStoredFile() was called since the last good write.
    bool distrusted_ = false;
    std::map<std::string, ValueCheck, std::less<>> valueChecks_;
    Source source_ = Source::Nothing;
    WriteFaultHook faultHook_;
    // A refused hard link was reported; later saves copy the backup without a word.
    bool linkRefusalLogged_ = false;
};

}  // namespace Engine
