// taxi-save: the developer's window on the save record. Reads and writes it through the same
// encrypted store and preference file the game uses.
//   taxi-save show|export FILE|import FILE|reset [--data-dir DIR]
// Exit codes: 0 done, 1 failed (the stored record is left as it was), 2 usage error.
#include "Common/Save/SaveDataManager.h"
#include "Engine/Assets/Assets.h"
#include "Engine/Core/BoundedInput.h"
#include "Engine/Core/Log.h"
#include "Engine/Storage/Prefs.h"
#include "Framework/Core/JsonSaveData.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using Mirth::Common::Save::SaveDataManager;
using Mirth::Common::Save::TaxiJsonSaveData;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: taxi-save show|export FILE|import FILE|reset [--data-dir DIR]\n"
    "  show          print the save record as JSON\n"
    "  export FILE   write the save record as JSON to FILE\n"
    "  import FILE   store the record in FILE (JSON with every member of the record)\n"
    "  reset         store the starting record\n"
    "  --data-dir    the game's data folder (default: $XDG_DATA_HOME/taxi)\n";

int Usage(const std::string& problem) {
    std::cerr << "taxi-save: " << problem << "\n" << kUsageText;
    return kUsage;
}

int Fail(const std::string& problem) {
    std::cerr << "taxi-save: " << problem << "\n";
    return kFailed;
}

// show and export both use this text, so they give identical output. The ordered type keeps the
// members in the record's own order instead of sorting them by name.
std::string RecordJson(const TaxiJsonSaveData& data) { return nlohmann::ordered_json(data).dump(2) + "\n"; }

// The stored record, or the reason there is none to show.
std::optional<TaxiJsonSaveData> ReadStored(std::string& problem) {
    // A missing record and an unreadable one are told apart, so that the user learns whether there
    // is nothing stored yet or something that fails to decode.
    if (!TaxiJsonSaveData::IsExist()) {
        problem = "no save record in " + Engine::Prefs::Instance().Folder().string() +
                  " (the game stores the starting record on its next start)";
        return std::nullopt;
    }
    std::string error;
    auto data = TaxiJsonSaveData::Peek(&error);
    if (!data) problem = "the stored save record cannot be read: " + error;
    return data;
}

// Writes a temporary file beside the target, forces it to disk, renames it over the target and
// then syncs the folder. A reader, or a crash in the middle, therefore finds either the old file
// or the complete new one. On failure it returns false with the reason in problem.
bool WriteFileAtomically(const fs::path& path, const std::string& text, std::string& problem) {
    fs::path temp = path;
    // The process id keeps two runs that export to the same file from sharing one temporary file.
    temp += ".tmp-" + std::to_string(::getpid());
    {
        // O_EXCL makes the open fail if the name already exists, so the data never goes into a
        // file that something else created.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        bool ok = fd >= 0;
        size_t done = 0;
        // write may accept fewer bytes than asked, so the loop goes on from done: if 4096 of 10000
        // bytes were taken, the next call offers the remaining 5904. An interrupted call is
        // repeated without moving done. Empty text skips the loop and gives an empty file.
        while (ok && done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += static_cast<size_t>(n);
        }
        // The content must reach the disk before the rename. Otherwise a power cut could leave the
        // new name pointing at missing data.
        ok = ok && ::fsync(fd) == 0;
        // Saved at once, because close and remove below can overwrite errno before the message is
        // built.
        const int error = errno;
        // close can still report a write error that was held back, so its result counts as well.
        if (fd >= 0 && ::close(fd) != 0) ok = false;
        if (!ok) {
            problem = "cannot write " + temp.string() + ": " + std::strerror(error);
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        problem = "cannot write " + path.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    // A bare name like "save.json" has no parent path, so the current folder is used. Syncing the
    // folder makes the rename itself durable. This step is best effort: the file is already in
    // place, so a failure here does not change the result.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// The ids of the game's skin table, or nullopt (and why) when it cannot be read.
std::optional<std::set<std::int32_t>> KnownSkinIds(std::string& why) {
    const fs::path path = Engine::Assets::Root() / "DataAsset" / "Common" / "SkinMaster.json";
    std::string text;
    if (std::string error = Engine::ReadRegularFile(path, text); !error.empty()) {
        why = path.string() + ": " + error;
        return std::nullopt;
    }
    // Text beyond the limits is never parsed and becomes a null value. That value, like the
    // discarded one from bad JSON, is not an object, so both end in the same "not a skin table"
    // answer.
    nlohmann::json json = Engine::CheckJsonLimits(text).empty() ? nlohmann::json::parse(text, nullptr, false)
                                                                 : nlohmann::json(nullptr);
    if (!json.is_object() || !json.contains("param") || !json["param"].is_array()) {
        why = path.string() + ": not a skin table";
        return std::nullopt;
    }
    std::set<std::int32_t> ids;
    for (const auto& row : json["param"]) {
        // Rows without an integer id are passed over and do not make the table unusable.
        if (row.is_object() && row.contains("id") && row["id"].is_number_integer()) ids.insert(row["id"].get<std::int32_t>());
    }
    return ids;
}

// Every member must be there with its proper type; a misspelt member is an error, not ignored.
std::optional<TaxiJsonSaveData> ParseImport(const fs::path& path, std::string& problem) {
    std::string text;
    if (std::string error = Engine::ReadRegularFile(path, text, nullptr, QK::JsonSaveStore::kRecordLimits);
        !error.empty()) {
        problem = "cannot read " + path.string() + ": " + error;
        return std::nullopt;
    }
    // Checked on the raw text before the parser sees it, with the same limits the save store uses
    // for its records.
    if (std::string error = Engine::CheckJsonLimits(text, QK::JsonSaveStore::kRecordLimits); !error.empty()) {
        problem = path.string() + ": " + error;
        return std::nullopt;
    }
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) {
        problem = path.string() + ": not valid JSON";
        return std::nullopt;
    }
    if (!json.is_object()) {
        problem = path.string() + ": expected a JSON object";
        return std::nullopt;
    }
    // The starting record, turned into JSON, serves as the list of members. The two loops below
    // check both directions: nothing from it may be missing, and nothing outside it may appear. A
    // member added to the record thus becomes required here without a change to this code.
    const nlohmann::ordered_json reference = TaxiJsonSaveData::Default();
    for (const auto& [member, value] : reference.items()) {
        if (!json.contains(member)) {
            problem = path.string() + ": member " + member + " is missing";
            return std::nullopt;
        }
    }
    for (const auto& [member, value] : json.items()) {
        if (!reference.contains(member)) {
            problem = path.string() + ": unknown member " + member;
            return std::nullopt;
        }
        // An imported record is whole: the game itself never stores one without its lists.
        if (value.is_null()) {
            problem = path.string() + ": member " + member + " is null";
            return std::nullopt;
        }
    }
    TaxiJsonSaveData data;
    try {
        // Reports a value of the wrong type by throwing; the handler turns that into a problem
        // text.
        from_json(json, data);
    } catch (const std::exception& e) {
        problem = path.string() + ": " + e.what();
        return std::nullopt;
    }
    // A list without a value counts as having no negative ids.
    const auto negative = [](const std::optional<std::vector<std::int32_t>>& list) {
        return list && std::any_of(list->begin(), list->end(), [](std::int32_t id) { return id < 0; });
    };
    // The checks form one chain, so only the first problem found is reported. The upper limits are
    // inclusive: a Coin equal to MaxCoin passes.
    if (data.Coin < 0 || data.BestScore < 0 || data.TotalScore < 0 || data.TotalPlayCount < 0 ||
        data.CurrentSkinId < 0 || negative(data.OwnedSkinIds) || negative(data.IsUnlockList)) {
        problem = path.string() + ": coins, scores, counts and skin ids cannot be negative";
    } else if (data.Coin > SaveDataManager::MaxCoin) {
        problem = path.string() + ": Coin is above " + std::to_string(SaveDataManager::MaxCoin);
    } else if (data.BestScore > SaveDataManager::MaxBestScore) {
        problem = path.string() + ": BestScore is above " + std::to_string(SaveDataManager::MaxBestScore);
    } else if (data.OwnedSkinIds &&
               std::find(data.OwnedSkinIds->begin(), data.OwnedSkinIds->end(), data.CurrentSkinId) ==
                   data.OwnedSkinIds->end()) {
        problem = path.string() + ": CurrentSkinId " + std::to_string(data.CurrentSkinId) + " is not in OwnedSkinIds";
    }
    // The skin table is consulted only if the record has passed everything so far. If the table
    // cannot be read, the import goes on with a warning, so the tool also works where the game's
    // assets are not at hand.
    if (problem.empty()) {
        std::string why;
        if (auto known = KnownSkinIds(why)) {
            auto unknown = [&](std::int32_t id) { return known->count(id) == 0; };
            // The lists can be dereferenced without a test because null members were refused
            // earlier.
            const auto& owned = *data.OwnedSkinIds;
            const auto& unlocked = *data.IsUnlockList;
            if (unknown(data.CurrentSkinId) || std::any_of(owned.begin(), owned.end(), unknown) ||
                std::any_of(unlocked.begin(), unlocked.end(), unknown)) {
                problem = path.string() + ": a skin id is not in the game's skin table";
            }
        } else {
            std::cerr << "taxi-save: the skin ids are not checked (" << why << ")\n";
        }
    }
    // problem doubles as the verdict of the checks above, so the caller must pass in an empty
    // string; leftover text would refuse a good record.
    if (!problem.empty()) return std::nullopt;
    return data;
}

int Show() {
    std::string problem;
    auto data = ReadStored(problem);
    if (!data) return Fail(problem);
    std::cout << RecordJson(*data);
    return kOk;
}

int Export(const fs::path& file) {
    std::string problem;
    auto data = ReadStored(problem);
    if (!data) return Fail(problem);
    if (!WriteFileAtomically(file, RecordJson(*data), problem)) return Fail(problem);
    std::cerr << "taxi-save: exported the save record to " << file.string() << "\n";
    return kOk;
}

// The file is checked in full before the store is touched. Then an unreadable old record is set
// aside, the new one is saved, and the result is read back and compared.
int Import(const fs::path& file) {
    std::string problem;
    auto data = ParseImport(file, problem);
    if (!data) return Fail(problem + "; the stored record is unchanged");
    // True only for a record that is there but cannot be read. A readable one is simply replaced
    // by the Save below.
    if (TaxiJsonSaveData::IsExist() && !TaxiJsonSaveData::Peek()) {
        // Without key text every record looks unreadable; nothing may be moved or replaced then.
        try {
            // Called only for the exception it may throw; the result is dropped. A missing key
            // stops the import, while any other error means the record itself is unreadable, and
            // the empty handler lets the import continue.
            QK::JsonSaveStore::Unseal(Engine::Prefs::Instance().GetString(TaxiJsonSaveData::SaveDataKey()));
        } catch (const QK::JsonSaveStore::KeyUnavailable& e) {
            return Fail(std::string("no usable key text (") + e.what() + "); the stored record is unchanged");
        } catch (const std::exception&) {
        }
        // An unreadable record is replaced, but kept under a side key first.
        const std::string side = QK::JsonSaveStore::SetAside(TaxiJsonSaveData::SaveDataKey());
        std::cerr << "taxi-save: the unreadable stored record is kept under the key " << side << "\n";
    }
    if (!data->Save()) return Fail("cannot store the record (see the messages above)");
    std::string error;
    auto back = TaxiJsonSaveData::Peek(&error);
    // A successful Save is not taken as proof: the record must decode again and equal the imported
    // one.
    if (!back || !(*back == *data)) return Fail("the stored record does not read back as imported: " + error);
    std::cerr << "taxi-save: imported " << file.string() << "\n";
    return kOk;
}

int Reset() {
    if (!SaveDataManager::Reset()) return Fail("cannot store the starting record (see the messages above)");
    std::cerr << "taxi-save: the save record is reset to the starting record\n";
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    // Being optional, it separates an option that was not given, which means the default folder,
    // from one given with an empty value, which is refused further down.
    std::optional<fs::path> dataDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsageText;
            return kOk;
        }
        if (arg == "--data-dir") {
            if (i + 1 >= argc) return Usage("--data-dir needs a folder");
            dataDir = argv[++i];
        } else if (arg.rfind("--data-dir=", 0) == 0) {
            // 11 is the length of "--data-dir=", so what remains is the folder.
            dataDir = arg.substr(11);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty()) return Usage("no command given");
    const std::string command = positional[0];
    const bool takesFile = command == "export" || command == "import";
    // The command is checked before the number of arguments, so a mistyped command is named as
    // such and not reported as too many arguments.
    if (command != "show" && command != "reset" && !takesFile) return Usage("unknown command " + command);
    if (takesFile && positional.size() < 2) return Usage(command + " needs a FILE");
    if (positional.size() > (takesFile ? 2u : 1u)) return Usage("too many arguments");
    if (dataDir && dataDir->empty()) return Usage("--data-dir needs a folder");

    // The commands reach the store through this one shared instance, so it has to be opened before
    // any of them runs. It is opened only after all arguments have been checked, so a usage error
    // does not touch the data folder.
    Engine::Prefs::Instance().Open(dataDir ? *dataDir : Engine::Prefs::DefaultFolder());
    if (command == "show") return Show();
    if (command == "export") return Export(positional[1]);
    if (command == "import") return Import(positional[1]);
    // Only "reset" can get here, since unknown commands were turned away above.
    return Reset();
}
