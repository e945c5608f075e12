/*
 * Keeps typed preferences in memory and stores them as a JSON file with two backup generations.
 * Opening reads the live file, falls back to the backups in turn, and moves aside what does not
 * read. Getters and setters work on the map, opening the default folder if none was chosen, and
 * changes mark it dirty. Saving a dirty map takes the folder lock, judges the stored file, writes
 * and flushes a temporary file, turns a good stored file into the backup and renames the new one
 * into place. A failed save leaves the map dirty, so a later one tries again.
 */
#include "Engine/Storage/Prefs.h"

#include "Engine/Core/BoundedInput.h"
#include "Engine/Core/CharConv.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Services.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Engine {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// A preference file holds a few dozen short entries; anything far larger was not written here.
constexpr InputLimits kPrefsLimits{4u << 20, 16};

// Missing and Damaged are kept apart because callers treat them differently: an absent file is
// normal on a first start, while a damaged one is logged and moved aside so that its bytes
// survive.
enum class ReadStatus { Missing, Ok, Damaged };

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    std::string error;
};

// Reads a whole regular file within the size limit of stored preferences.
std::optional<std::string> ReadAll(const fs::path& path, std::string& error, bool& missing) {
    std::string text;
    error = ReadRegularFile(path, text, &missing, kPrefsLimits);
    if (!error.empty()) return std::nullopt;
    return text;
}

// Floats are written in their shortest decimal form when that reads back to the same float.
Json FloatToJson(float value) {
    // JSON has no number for NaN or the infinities, so they are stored as texts that FloatFromJson
    // recognises.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[64];
    auto [end, ec] = Engine::ToChars(text, text + sizeof text, value);
    double shortest = 0.0;
    // For 0.1f the text is 0.1, and the double 0.1 narrows back to the same float, so 0.1 is
    // stored. Widening the float directly would store 0.10000000149011612 instead; that exact form
    // remains as the fallback.
    if (ec == std::errc() && Engine::FromChars(text, end, shortest).ec == std::errc() &&
        static_cast<float>(shortest) == value) {
        return shortest;
    }
    return static_cast<double>(value);
}

std::optional<float> FloatFromJson(const Json& value) {
    if (value.is_number()) {
        // Converting a double beyond the float range is undefined; such a number was never written here.
        const double d = value.get<double>();
        // Written as a negated comparison so that a NaN, for which the comparison is false, is
        // refused along with values that are too large.
        if (!(std::fabs(d) <= double(std::numeric_limits<float>::max()))) return std::nullopt;
        return static_cast<float>(d);
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == "nan") return std::numeric_limits<float>::quiet_NaN();
        if (text == "inf") return std::numeric_limits<float>::infinity();
        if (text == "-inf") return -std::numeric_limits<float>::infinity();
    }
    return std::nullopt;
}

// `out` is assigned after the last entry has been accepted, so on Missing or Damaged the caller's
// map keeps what it had. One bad entry rejects the whole file instead of being skipped; otherwise
// the next save would write the remaining entries as if they were complete.
template <typename Map>
ReadResult ReadPrefsFile(const fs::path& path, Map& out) {
    ReadResult result;
    bool missing = false;
    auto text = ReadAll(path, result.error, missing);
    if (!text) {
        result.status = missing ? ReadStatus::Missing : ReadStatus::Damaged;
        return result;
    }
    // From here the result counts as damaged until the last entry has passed, so an early return
    // has just the error text to fill in.
    result.status = ReadStatus::Damaged;
    // Checked on the raw text, before the parser builds a tree from it.
    if (std::string tooDeep = CheckJsonLimits(*text, kPrefsLimits); !tooDeep.empty()) {
        result.error = tooDeep;
        return result;
    }
    Json root = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) {
        result.error = "not valid JSON";
        return result;
    }
    if (!root.is_object()) {
        result.error = "the top level is not a JSON object";
        return result;
    }
    Map values;
    for (const auto& [key, entry] : root.items()) {
        // The init-capture gives the lambda a reference to the key, since C++17 does not let a
        // structured binding be captured by name.
        auto bad = [&, &key = key](const char* why) {
            result.error = "entry \"" + key + "\": " + why;
            return result;
        };
        // Presence is tested first because operator[] on a const JSON object requires the key to
        // exist.
        if (!entry.is_object() || !entry.contains("type") || !entry.contains("value") ||
            !entry["type"].is_string()) {
            return bad("expected {\"type\": ..., \"value\": ...}");
        }
        const std::string type = entry["type"].template get<std::string>();
        const Json& value = entry["value"];
        if (type == "int") {
            if (!value.is_number_integer()) return bad("int value is not an integer");
            // The parser keeps non-negative integers as unsigned and negative ones as signed, so
            // each is compared in its own type. 2147483648 is refused and -2147483648 passes;
            // converting 18446744073709551615 to signed before the test would turn it into -1 and
            // let it through.
            bool fits = value.is_number_unsigned()
                            ? value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max())
                            : value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                  value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
            if (!fits) return bad("int value is out of the 32-bit range");
            values.emplace(key, static_cast<std::int32_t>(value.get<std::int64_t>()));
        } else if (type == "float") {
            auto f = FloatFromJson(value);
            if (!f) return bad("float value is not a number in the float range");
            values.emplace(key, *f);
        } else if (type == "string") {
            if (!value.is_string()) return bad("string value is not a string");
            values.emplace(key, value.get<std::string>());
        } else {
            return bad("unknown type (expected int, float or string)");
        }
    }
    out = std::move(values);
    result.status = ReadStatus::Ok;
    return result;
}

// RAII file descriptor so every error path closes what it opened.
struct Fd {
    // -1 means there is nothing to close. Code that closes the descriptor by hand must set this to
    // -1, or the destructor would close a number that may belong to another file by then.
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// write() may take fewer bytes than offered: if 4 of 10 are taken, the loop goes on with the
// remaining 6. A call interrupted by a signal is repeated. After a failure part of the data may
// already be in the file, so the caller has to discard it.
bool WriteFully(int fd, const char* data, size_t size, int& error) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A new or renamed file is an entry in its folder, and flushing the file alone does not promise
// that this entry survives a power cut.
bool SyncFolder(const fs::path& folder, int& error) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0 || ::fsync(dir.fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// Serialises writers of one data folder, in this process and in others, for as long as it lives.
class FolderLock {
public:
    // An flock belongs to the open file description, and each FolderLock opens the file anew, so
    // two of them exclude each other even inside one process. Code that runs with the lock held
    // must not take a second one on the same folder: it would wait for itself.
    explicit FolderLock(const fs::path& folder) {
        // The lock sits on a file of its own because the preference file is replaced by rename; a
        // lock on that one would stay with the old file and not stop a writer that opens the new
        // one.
        const fs::path path = folder / Prefs::kLockName;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = "cannot open the lock file " + path.string() + ": " + ErrnoText(errno);
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            error_ = "cannot lock " + path.string() + ": " + ErrnoText(errno);
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// Every writer has temporary files of its own, so two writers never rename each other's bytes.
fs::path TempName(const fs::path& folder, const char* base) {
    // The process id separates processes and the counter separates writes within one: process 4321
    // gets names ending in .tmp-4321-1, then .tmp-4321-2.
    static unsigned sequence = 0;
    return folder / (std::string(base) + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++sequence));
}

bool IsTempOf(const std::string& name, const char* base) {
    // The prefix stops before the process id, so leftovers of other processes match too.
    const std::string prefix = std::string(base) + ".tmp";
    return name.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

namespace {
// The current runtime's storage.
// The current runtime's storage. It opens the folder chosen while no runtime was live, if one was,
// and reads what is on disk there; values that were never saved stay with the detached storage.
struct PrefsStore final : Service {
    PrefsStore() = default;
    explicit PrefsStore(Runtime&) {
        const Prefs& defaults = DetachedService<PrefsStore>().prefs;
        if (defaults.IsOpen()) prefs.Open(defaults.Folder());
    }
    Prefs prefs;
};
}  // namespace

Prefs& Prefs::Instance() { return CurrentService<PrefsStore>().prefs; }

fs::path Prefs::DefaultFolder() {
    // A relative XDG_DATA_HOME is passed over. Without a usable HOME either, the folder lands
    // under the current directory.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return fs::path(xdg) / "taxi";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return fs::path(home) / ".local" / "share" / "taxi";
    return fs::current_path() / "taxi-data";
}

// Returns true when the live file was read or when no stored file exists at all, and false when
// something was damaged or the values came from a backup. The storage is open for use after either
// result.
bool Prefs::Open(const fs::path& folder) {
    folder_ = folder;
    // What belonged to an earlier folder is dropped, unsaved changes included. Checks registered
    // with SetValueCheck stay.
    values_.clear();
    open_ = true;
    dirty_ = false;
    distrusted_ = false;
    source_ = Source::Nothing;

    const fs::path file = folder_ / kFileName;
    std::error_code ec;
    // A folder that does not exist yet is not created here; the first save that writes does that.
    // The lock ends with this block, before the files are read.
    if (fs::is_directory(folder_, ec)) {
        // Temporary files left by an interrupted write never held the only copy of anything; a writer
        // still at work holds the lock, so none of its files is taken.
        FolderLock lock(folder_);
        if (lock.Held()) {
            for (const auto& entry : fs::directory_iterator(folder_, ec)) {
                const std::string name = entry.path().filename().string();
                if (IsTempOf(name, kFileName) || IsTempOf(name, kBackupName)) fs::remove(entry.path(), ec);
            }
        }
    }

    ReadResult main = ReadPrefsFile(file, values_);
    if (main.status == ReadStatus::Ok) {
        source_ = Source::File;
        return true;
    }
    bool clean = true;
    if (main.status == ReadStatus::Damaged) {
        clean = false;
        Log::Error("Prefs: " + file.string() + " cannot be read (" + main.error + ")");
        MoveAside(file);
    }
    bool anyBackup = false;
    // The newer backup is tried first, and a missing one is passed over silently. If the live file
    // and the newer backup are both damaged and the older one is whole, the two bad files are
    // moved aside, the older values are loaded and the result is false.
    for (const char* name : {kBackupName, kOlderBackupName}) {
        const fs::path backup = folder_ / name;
        ReadResult bak = ReadPrefsFile(backup, values_);
        if (bak.status == ReadStatus::Ok) {
            Log::Warning("Prefs: restored the stored values from the backup " + backup.string());
            source_ = Source::Backup;
            dirty_ = true;  // the next Save() writes a good prefs.json again
            return false;
        }
        if (bak.status == ReadStatus::Damaged) {
            anyBackup = true;
            Log::Error("Prefs: the backup " + backup.string() + " cannot be read either (" + bak.error + ")");
            MoveAside(backup);
            clean = false;
        }
    }
    if (!clean && !anyBackup) Log::Error("Prefs: no backup to fall back to; starting with empty preferences");
    values_.clear();
    return clean;
}

std::optional<std::string> Prefs::StoredBackupString(std::string_view key, int generation) const {
    // Generation 1 is the newer backup and 2 the older. The file is read afresh at each call and
    // the values in memory are not touched. An empty result covers a storage without a folder, an
    // unreadable file, an absent key and a value that is not a string.
    if (folder_.empty() || generation < 1 || generation > 2) return std::nullopt;
    std::map<std::string, Value, std::less<>> values;
    const fs::path path = folder_ / (generation == 1 ? kBackupName : kOlderBackupName);
    if (ReadPrefsFile(path, values).status != ReadStatus::Ok) return std::nullopt;
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    const auto* text = std::get_if<std::string>(&it->second);
    if (!text) return std::nullopt;
    return *text;
}

// A check judges the text already on disk when a save is about to replace it, not the value being
// set. It runs while the folder lock is held, so it must not call Save(), which would wait for
// that same lock. An empty check removes the one registered for the key.
void Prefs::SetValueCheck(std::string key, ValueCheck check) {
    if (check) {
        valueChecks_[std::move(key)] = std::move(check);
    } else {
        valueChecks_.erase(key);
    }
}

// Makes the next write treat the stored file as bad even if it parses: it is moved aside and does
// not become the backup. The mark lasts until a new file is in place or Open() is called again. It
// does not make the map dirty, so Save() without changes still writes nothing.
void Prefs::DistrustStoredFile() { distrusted_ = true; }

bool Prefs::MoveAside(const fs::path& file) {
    // The first free number is taken so that earlier copies are not overwritten: with .damaged-1
    // and .damaged-2 present, the file becomes .damaged-3. A failed rename ends the attempt at
    // once, and WriteFile then refuses to replace the file.
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = file;
        aside += ".damaged-" + std::to_string(n);
        std::error_code ec;
        if (fs::exists(aside, ec) || ec) continue;
        if (::rename(file.c_str(), aside.c_str()) == 0) {
            Log::Error("Prefs: kept the unreadable file as " + aside.string());
            int error = 0;
            if (!SyncFolder(file.parent_path(), error)) {
                Log::Warning("Prefs: cannot flush the folder " + file.parent_path().string() + ": " + ErrnoText(error));
            }
            return true;
        }
        Log::Error("Prefs: cannot move " + file.string() + " aside to " + aside.string() + ": " +
                   ErrnoText(errno));
        return false;
    }
    Log::Error("Prefs: too many damaged copies beside " + file.string() + "; left it in place");
    return false;
}

// Getters and setters call this first, so using one before Open() loads the default folder. Choose
// a folder before setting values, because a later Open() discards what was not saved.
void Prefs::EnsureOpen() {
    if (open_) return;
    const fs::path folder = DefaultFolder();
    Log::Info("Prefs: no folder chosen; using " + folder.string());
    Open(folder);
}

std::int32_t Prefs::GetInt(std::string_view key, std::int32_t defaultValue) {
    EnsureOpen();
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    // Types are not converted: a key stored as a float or a string counts as absent here and gives
    // the default.
    const auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : defaultValue;
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    EnsureOpen();
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const auto* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    EnsureOpen();
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(defaultValue);
    const auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(defaultValue);
}

void Prefs::Set(std::string_view key, Value value) {
    EnsureOpen();
    // Setting an equal value leaves dirty_ alone, so the next Save() can skip the disk. Equality
    // includes the type: int 1 set over float 1 is a change and switches the type of the entry.
    auto it = values_.find(key);
    if (it != values_.end()) {
        // A float NaN never equals itself; that only costs one extra write.
        if (it->second == value) return;
        it->second = std::move(value);
    } else {
        values_.emplace(std::string(key), std::move(value));
    }
    dirty_ = true;
}

void Prefs::SetInt(std::string_view key, std::int32_t value) { Set(key, value); }
void Prefs::SetFloat(std::string_view key, float value) { Set(key, value); }
// The text is copied because the map has to own it; a string_view could outlive the caller's
// buffer.
void Prefs::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }

bool Prefs::HasKey(std::string_view key) {
    EnsureOpen();
    return values_.find(key) != values_.end();
}

void Prefs::DeleteKey(std::string_view key) {
    EnsureOpen();
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_ = true;
}

void Prefs::DeleteAll() {
    EnsureOpen();
    if (values_.empty()) return;
    values_.clear();
    dirty_ = true;
}

// Without a hook the answer is None. Fail makes WriteFile behave as if that step had been refused
// by the system, while Crash makes it return at once without removing its temporary file, much as
// a dying process would leave the folder.
Prefs::WriteFault Prefs::Fault(WriteStep step) const {
    return faultHook_ ? faultHook_(step) : WriteFault::None;
}

bool Prefs::Save() {
    EnsureOpen();
    // An unchanged map counts as saved, even when no file exists yet.
    if (!dirty_) return true;
    Json root = Json::object();
    for (const auto& [key, value] : values_) {
        Json entry = Json::object();
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            entry["type"] = "int";
            entry["value"] = *i;
        } else if (const auto* f = std::get_if<float>(&value)) {
            entry["type"] = "float";
            entry["value"] = FloatToJson(*f);
        } else {
            entry["type"] = "string";
            entry["value"] = std::get<std::string>(value);
        }
        root[key] = std::move(entry);
    }
    std::string text;
    // The whole text is built before any file is touched, so a failure here leaves the disk as it
    // was.
    try {
        text = root.dump(2) + "\n";
    } catch (const nlohmann::json::exception& e) {
        // Only invalid UTF-8 in a key or a text can get here.
        Log::Error(std::string("Prefs: cannot write the preferences: ") + e.what());
        return false;
    }
    if (!WriteFile(text)) return false;
    dirty_ = false;
    return true;
}

// The file on disk may become the backup only if it reads whole and every value with a check
// passes it; a file someone else wrote meanwhile is judged the same way.
Prefs::StoredFile Prefs::JudgeStoredFile() const {
    const fs::path file = folder_ / kFileName;
    std::map<std::string, Value, std::less<>> values;
    const ReadResult read = ReadPrefsFile(file, values);
    // Missing is answered before the distrust mark is looked at: with no file there is nothing to
    // move aside, and a Bad verdict would make the save fail in MoveAside.
    if (read.status == ReadStatus::Missing) return StoredFile::Missing;
    if (read.status != ReadStatus::Ok || distrusted_) return StoredFile::Bad;
    // A key that the file lacks passes. One that is present but not a string fails, since a check
    // can judge text alone.
    for (const auto& [key, check] : valueChecks_) {
        auto it = values.find(key);
        if (it == values.end()) continue;
        const auto* text = std::get_if<std::string>(&it->second);
        if (!text || !check(*text)) {
            Log::Warning("Prefs: the stored value of " + key + " in " + file.string() +
                         " does not read; the file is not made a backup");
            return StoredFile::Bad;
        }
    }
    return StoredFile::Good;
}

// Returns true once the new file has taken the live name. If a step before that fails, the
// previous contents are still on disk, under the live name or, when they were judged bad, under
// the name MoveAside gave them.
bool Prefs::WriteFile(const std::string& text) {
    const fs::path file = folder_ / kFileName;
    const fs::path temp = TempName(folder_, kFileName);
    auto fail = [&](const std::string& what, int error) {
        Log::Error("Prefs: " + what + ": " + ErrnoText(error) + "; " + file.string() +
                   " keeps its previous contents");
        return false;
    };

    WriteFault fault = Fault(WriteStep::CreateFolder);
    if (fault == WriteFault::Crash) return false;
    std::error_code ec;
    const bool created = fs::create_directories(folder_, ec);
    if (fault == WriteFault::Fail) ec = std::make_error_code(std::errc::no_space_on_device);
    if (ec) return fail("cannot create the folder " + folder_.string(), ec.value());
    int syncError = 0;
    // A new folder is an entry in its parent, so the parent is flushed too. A single relative name
    // has an empty parent path, for which "." stands in.
    if (created && !SyncFolder(folder_.parent_path().empty() ? fs::path(".") : folder_.parent_path(), syncError)) {
        Log::Warning("Prefs: cannot flush the folder above " + folder_.string() + ": " + ErrnoText(syncError));
    }
    FolderLock lock(folder_);
    if (!lock.Held()) {
        Log::Error("Prefs: " + lock.Error() + "; " + file.string() + " keeps its previous contents");
        return false;
    }
    // Judged with the lock held, so another writer that takes the lock cannot swap the file
    // between this verdict and the rename below. After a Bad verdict no live file exists until
    // that rename; the backup step is then skipped, which leaves the existing backups as the
    // fallback for Open().
    const StoredFile stored = JudgeStoredFile();
    // A file that does not read whole is kept aside, never overwritten and never made the backup.
    if (stored == StoredFile::Bad && !MoveAside(file)) {
        Log::Error("Prefs: refusing to replace " + file.string() + ", which does not read whole");
        return false;
    }

    fault = Fault(WriteStep::OpenTemp);
    if (fault == WriteFault::Crash) return false;
    Fd out(fault == WriteFault::Fail ? -1 : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (out.fd < 0) return fail("cannot create " + temp.string(), fault == WriteFault::Fail ? ENOSPC : errno);
    auto cleanup = [&](const std::string& what, int error) {
        ::close(out.fd);
        out.fd = -1;
        ::unlink(temp.c_str());
        return fail(what, error);
    };

    fault = Fault(WriteStep::WriteTemp);
    int error = 0;
    if (fault != WriteFault::None) {
        // Half the bytes reach the disk, then the device is full (or the process dies).
        WriteFully(out.fd, text.data(), text.size() / 2, error);
        if (fault == WriteFault::Crash) return false;
        return cleanup("cannot write " + temp.string(), ENOSPC);
    }
    if (!WriteFully(out.fd, text.data(), text.size(), error)) return cleanup("cannot write " + temp.string(), error);

    // The bytes must be on disk before the rename. Otherwise a power cut could keep the new name
    // but lose the data behind it, leaving a short or empty file in place of the old one.
    fault = Fault(WriteStep::SyncTemp);
    if (fault == WriteFault::Crash) return false;
    if (fault == WriteFault::Fail || ::fsync(out.fd) != 0) {
        return cleanup("cannot flush " + temp.string(), fault == WriteFault::Fail ? EIO : errno);
    }
    if (::close(out.fd) != 0) {
        out.fd = -1;
        ::unlink(temp.c_str());
        return fail("cannot close " + temp.string(), errno);
    }
    out.fd = -1;

    fault = Fault(WriteStep::Backup);
    if (fault == WriteFault::Crash) return false;
    // This has to come before the rename, which takes the live name away from the old contents.
    // The result is ignored because a save may go through without a fresh backup.
    if (stored == StoredFile::Good) UpdateBackup(/*refuseLink=*/fault == WriteFault::Fail);

    fault = Fault(WriteStep::Rename);
    if (fault == WriteFault::Crash) return false;
    // Renaming within one folder swaps the file in a single step, so a reader finds either the old
    // contents or the new ones whole, not a mixture.
    if (fault == WriteFault::Fail || ::rename(temp.c_str(), file.c_str()) != 0) {
        int why = fault == WriteFault::Fail ? EIO : errno;
        ::unlink(temp.c_str());
        return fail("cannot rename " + temp.string() + " over " + file.string(), why);
    }
    distrusted_ = false;

    fault = Fault(WriteStep::SyncFolder);
    if (fault == WriteFault::Crash) return false;
    if (fault == WriteFault::Fail) {
        error = EIO;
    }
    if (fault == WriteFault::Fail || !SyncFolder(folder_, error)) {
        // The new file is in place; only its durability across a power cut is uncertain.
        Log::Warning("Prefs: cannot flush the folder " + folder_.string() + ": " + ErrnoText(error));
    }
    return true;
}

// The current prefs.json becomes prefs.json.bak before it is replaced, and the backup before it
// prefs.json.bak2, so two good generations stay behind the live file. A hard link costs no copy;
// where links are refused (some file systems, permissions) the file is copied instead. Failing to
// update the backup is logged but does not stop the write: the old backup is still a good copy.
bool Prefs::UpdateBackup(bool refuseLink) {
    const fs::path file = folder_ / kFileName;
    const fs::path backup = folder_ / kBackupName;
    const fs::path older = folder_ / kOlderBackupName;
    const fs::path temp = TempName(folder_, kBackupName);
    std::error_code ec;
    if (!fs::exists(file, ec)) return true;
    {
        std::map<std::string, Value, std::less<>> values;
        // Starting with A on disk, saving B makes A the backup; saving C then moves A to the older
        // name and makes B the backup. A backup that does not read is not moved on, so it cannot
        // push out a good older one.
        if (ReadPrefsFile(backup, values).status == ReadStatus::Ok && ::rename(backup.c_str(), older.c_str()) != 0) {
            Log::Warning("Prefs: cannot keep " + backup.string() + " as " + older.string() + ": " + ErrnoText(errno));
        }
    }
    // link() refuses a name that already exists, so the link gets a fresh temporary name and is
    // then renamed over the backup. Link and live file share the same bytes, which works because
    // WriteFile replaces the live file and does not write into it; code that edited it in place
    // would change the backup as well.
    if (refuseLink || ::link(file.c_str(), temp.c_str()) != 0) {
        const int linkError = refuseLink ? EPERM : errno;
        // Some file systems (the browser's among them) never link: said once, not at every save.
        if (!linkRefusalLogged_) {
            linkRefusalLogged_ = true;
            Log::Warning("Prefs: cannot hard-link " + file.string() + " to " + temp.string() + " (" +
                         ErrnoText(linkError) + "); copying it instead, now and at later saves");
        }
        std::string error;
        bool missing = false;
        auto text = ReadAll(file, error, missing);
        int writeError = 0;
        if (!text) errno = 0;
        // A copy is new data, so unlike a link it needs a flush of its own before it may take the
        // backup's name.
        Fd out(text ? ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1);
        if (!text || out.fd < 0 || !WriteFully(out.fd, text->data(), text->size(), writeError) ||
            ::fsync(out.fd) != 0) {
            Log::Warning("Prefs: the backup " + backup.string() + " was not updated (" +
                         (text ? ErrnoText(writeError ? writeError : errno) : error) + ")");
            ::unlink(temp.c_str());
            return false;
        }
    }
    if (::rename(temp.c_str(), backup.c_str()) != 0) {
        Log::Warning("Prefs: cannot rename " + temp.string() + " over " + backup.string() + ": " +
                     ErrnoText(errno));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace Engine
