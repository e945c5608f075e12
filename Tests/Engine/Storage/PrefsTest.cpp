// Preference storage against real files in a temporary folder: values, atomic replacement,
// interrupted writes and the fall-back to the backup.
#include "Engine/Storage/Prefs.h"

#include "Engine/Core/Log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <csignal>
#include <functional>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using Engine::Prefs;

// Reads in binary mode, so the comparisons below are byte for byte. A file that cannot be opened
// gives an empty string, just as an empty file does.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Truncates and writes in place, past everything Prefs does for a save, which is how the tests
// plant damaged contents. The stream closes on return, so a Prefs opened next sees the whole text.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Gives each test its own temporary root and collects the engine's log lines, so a test can check
// what is on disk as well as what was reported. Tests pass values from one Prefs instance to the
// next through the files in folder_.
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in this buffer with the name it chose, so the
        // string must be writable and holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "prefs-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Only the path is set here. The folder does not exist until a first save creates it,
        // which lets the tests cover a first start too.
        folder_ = root_ / "data";
        // The sink captures this fixture, so it must not outlive it; TearDown puts the previous
        // sink back.
        previousSink_ = Engine::Log::SetSink([this](const Engine::LogLine& line) { lines_.push_back(line); });
    }
    void TearDown() override {
        Engine::Log::SetSink(std::move(previousSink_));
        fs::remove_all(root_);
    }
    // Counts the lines of exactly this level that contain the text. Each comparison adds 0 or 1.
    // Lines pile up over a whole test, so loops that check messages per case clear lines_ first.
    int Count(Engine::LogLevel level, const std::string& part) const {
        int n = 0;
        for (const auto& line : lines_) n += line.level == level && line.text.find(part) != std::string::npos;
        return n;
    }
    bool Logged(Engine::LogLevel level, const std::string& part) const { return Count(level, part) > 0; }
    // Matches the file name alone, not the path, in no particular order. The iterator throws when
    // folder_ does not exist, so something must have been saved there before the call.
    std::vector<fs::path> FilesContaining(const std::string& part) const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            if (entry.path().filename().string().find(part) != std::string::npos) found.push_back(entry.path());
        }
        return found;
    }
    // Stores {"name": text} through a fresh instance.
    void StoreName(const std::string& text) {
        // Opening first loads what is stored, and saving moves the previous file into the backup.
        // Two calls with "first" and "second" therefore leave "second" in prefs.json and "first"
        // in prefs.json.bak, the starting point of many tests here.
        Prefs prefs;
        prefs.Open(folder_);
        prefs.SetString("name", text);
        // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
        ASSERT_TRUE(prefs.Save());
    }
    // Reads as a restarted process would, from disk alone. The default tells a missing key from a
    // stored empty string. Opening is not a pure read: it may fall back to a backup and move a
    // damaged file aside.
    std::string ReadName() {
        Prefs prefs;
        prefs.Open(folder_);
        return prefs.GetString("name", "<missing>");
    }

    fs::path root_;
    fs::path folder_;
    std::vector<Engine::LogLine> lines_;
    Engine::Log::Sink previousSink_;
};

TEST_F(PrefsTest, ValuesSurviveAReopenAndTheFileIsReadableJson) {
    {
        Prefs prefs;
        EXPECT_TRUE(prefs.Open(folder_));
        // A folder with no file and no backup is a normal first start: Open succeeds and reports
        // that nothing was loaded.
        EXPECT_EQ(prefs.LoadedFrom(), Prefs::Source::Nothing);
        prefs.SetInt("coins", -42);
        prefs.SetInt("max", std::numeric_limits<std::int32_t>::max());
        prefs.SetFloat("volume", 0.1f);
        // The smallest normal float, which loses its value if the text form keeps too few digits
        // or rounds it to zero.
        prefs.SetFloat("tiny", 1.17549435e-38f);
        // JSON has no number for infinity, so this value needs a form of its own in the file to
        // come back.
        prefs.SetFloat("far", std::numeric_limits<float>::infinity());
        prefs.SetString("name", "タクシー \"quoted\"\n");
        prefs.SetString("empty", "");
        ASSERT_TRUE(prefs.Save());
    }
    // The first instance is gone by now, so these values can only come from the file.
    Prefs prefs;
    EXPECT_TRUE(prefs.Open(folder_));
    EXPECT_EQ(prefs.LoadedFrom(), Prefs::Source::File);
    EXPECT_EQ(prefs.GetInt("coins"), -42);
    EXPECT_EQ(prefs.GetInt("max"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(prefs.GetFloat("volume"), 0.1f);
    EXPECT_EQ(prefs.GetFloat("tiny"), 1.17549435e-38f);
    EXPECT_EQ(prefs.GetFloat("far"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(prefs.GetString("name"), "タクシー \"quoted\"\n");
    // An empty string is a stored value: the key exists, and the default "x" must not replace it.
    EXPECT_TRUE(prefs.HasKey("empty"));
    EXPECT_EQ(prefs.GetString("empty", "x"), "");

    auto json = nlohmann::json::parse(ReadFile(folder_ / "prefs.json"));
    // Each key maps to an object with its type and value. The hand-written files in the damage
    // tests below follow or break this layout.
    EXPECT_EQ(json["coins"], (nlohmann::json{{"type", "int"}, {"value", -42}}));
    EXPECT_EQ(json["volume"]["type"], "float");
    EXPECT_EQ(json["volume"]["value"].get<double>(), 0.1);  // shortest form, not 0.10000000149...
    EXPECT_EQ(json["name"]["type"], "string");
}

TEST_F(PrefsTest, MissingKeysAndOtherTypesReadAsTheDefault) {
    Prefs prefs;
    prefs.Open(folder_);
    // Text that looks like a number is still a string: GetInt returns its default 3 below and does
    // not convert to 12.
    prefs.SetString("text", "12");
    EXPECT_EQ(prefs.GetInt("absent", 7), 7);
    EXPECT_EQ(prefs.GetFloat("absent", 2.5f), 2.5f);
    EXPECT_EQ(prefs.GetString("absent"), "");
    EXPECT_FALSE(prefs.HasKey("absent"));
    EXPECT_EQ(prefs.GetInt("text", 3), 3);
    prefs.SetInt("text", 5);  // a key changes its type when written with another
    EXPECT_EQ(prefs.GetInt("text"), 5);
    EXPECT_EQ(prefs.GetString("text", "gone"), "gone");
    prefs.DeleteKey("text");
    EXPECT_FALSE(prefs.HasKey("text"));
    ASSERT_TRUE(prefs.Save());

    Prefs again;
    again.Open(folder_);
    EXPECT_FALSE(again.HasKey("text"));
}

TEST_F(PrefsTest, NanSurvivesAReopen) {
    {
        Prefs prefs;
        prefs.Open(folder_);
        prefs.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
        ASSERT_TRUE(prefs.Save());
    }
    Prefs prefs;
    prefs.Open(folder_);
    // NaN is unequal to itself, so only isnan can check it. The default 1.0f makes a lost key fail
    // the test.
    EXPECT_TRUE(std::isnan(prefs.GetFloat("nan", 1.0f)));
}

TEST_F(PrefsTest, EachSaveKeepsThePreviousGoodCopyAsBackup) {
    StoreName("first");
    StoreName("second");
    auto backup = nlohmann::json::parse(ReadFile(folder_ / "prefs.json.bak"));
    EXPECT_EQ(backup["name"]["value"], "first");
    EXPECT_EQ(ReadName(), "second");
}

TEST_F(PrefsTest, ARefusedHardLinkFallsBackToCopyingTheBackup) {
    StoreName("first");
    Prefs prefs;
    prefs.Open(folder_);
    prefs.SetWriteFaultHook([](Prefs::WriteStep step) {
        // The hook is asked at the write steps and answers with a fault for one of them. Failing
        // Backup stands for a file system that refuses hard links, and the save must still
        // succeed.
        return step == Prefs::WriteStep::Backup ? Prefs::WriteFault::Fail : Prefs::WriteFault::None;
    });
    prefs.SetString("name", "second");
    ASSERT_TRUE(prefs.Save());
    EXPECT_EQ(Count(Engine::LogLevel::Warning, "cannot hard-link"), 1);
    // The copy has to be taken before the new file replaces the old one, or the backup would hold
    // "second" too.
    EXPECT_EQ(nlohmann::json::parse(ReadFile(folder_ / "prefs.json.bak"))["name"]["value"], "first");
    EXPECT_EQ(ReadName(), "second");
    // Every later save copies too, and says nothing more about it.
    prefs.SetString("name", "third");
    ASSERT_TRUE(prefs.Save());
    EXPECT_EQ(Count(Engine::LogLevel::Warning, "cannot hard-link"), 1);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(folder_ / "prefs.json.bak"))["name"]["value"], "second");
    EXPECT_EQ(ReadName(), "third");
}

// A write that fails or dies at any step leaves the previous contents readable, and a later
// save of the same instance still gets the new values to disk.
TEST_F(PrefsTest, AnInterruptedWriteKeepsThePreviousContents) {
    const Prefs::WriteStep steps[] = {Prefs::WriteStep::CreateFolder, Prefs::WriteStep::OpenTemp,
                                      Prefs::WriteStep::WriteTemp,    Prefs::WriteStep::SyncTemp,
                                      Prefs::WriteStep::Backup,       Prefs::WriteStep::Rename};
    // Six steps with two faults, less the one skipped pair, make eleven runs. Fail is an error the
    // save can handle; Crash stops the save where a dying process would, though the test process
    // itself goes on.
    for (auto fault : {Prefs::WriteFault::Fail, Prefs::WriteFault::Crash}) {
        for (auto step : steps) {
            // A failed hard link is replaced by a copy, as the test above shows, so Save would
            // return true here. A crash at the same step is still tested.
            if (step == Prefs::WriteStep::Backup && fault == Prefs::WriteFault::Fail) continue;  // not a failure
            SCOPED_TRACE(::testing::Message() << "step " << int(step) << " fault " << int(fault));
            fs::remove_all(folder_);
            StoreName("old");
            const std::string before = ReadFile(folder_ / "prefs.json");

            Prefs prefs;
            prefs.Open(folder_);
            prefs.SetWriteFaultHook([step, fault](Prefs::WriteStep s) { return s == step ? fault : Prefs::WriteFault::None; });
            prefs.SetString("name", "new");
            EXPECT_FALSE(prefs.Save());
            EXPECT_EQ(ReadFile(folder_ / "prefs.json"), before);
            // Only a save that failed and carried on can report the error and remove its temporary
            // file. After a crash the file may still lie there, so neither is expected yet.
            if (fault == Prefs::WriteFault::Fail) {
                EXPECT_TRUE(Logged(Engine::LogLevel::Error, "keeps its previous contents"));
                EXPECT_TRUE(FilesContaining(".tmp").empty());
            }
            // Opening a fresh instance also clears away what the crashed write left, which the
            // next line checks.
            EXPECT_EQ(ReadName(), "old");  // what a restarted process sees
            EXPECT_TRUE(FilesContaining(".tmp").empty());

            // An empty hook ends the faults. The instance still holds "new" from before the failed
            // save, so saving again without another SetString must write it.
            prefs.SetWriteFaultHook({});
            EXPECT_TRUE(prefs.Save());
            EXPECT_EQ(ReadName(), "new");
        }
    }
}

TEST_F(PrefsTest, ADamagedFileFallsBackToTheBackupAndIsKeptAside) {
    struct Case {
        const char* name;
        std::string contents;
    };
    // Some cases are broken JSON, others valid JSON with a wrong entry. 3000000000 is above the
    // int32 maximum of 2147483647, and 1e300 is above the largest float, about 3.4e38; both must
    // count as damage, not be cut to fit.
    const Case cases[] = {
        {"not json", "{\"name\": {\"type\": \"string\", \"val"},
        {"empty", ""},
        {"not an object", "[1, 2]"},
        {"bad entry", R"({"name": "plain"})"},
        {"int out of range", R"({"name": {"type": "int", "value": 3000000000}})"},
        {"float out of range", R"({"name": {"type": "float", "value": 1e300}})"},
        {"unknown type", R"({"name": {"type": "bool", "value": true}})"},
        {"wrong value type", R"({"name": {"type": "string", "value": 5}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        lines_.clear();
        StoreName("first");
        StoreName("second");  // backup now holds "first"
        WriteFile(folder_ / "prefs.json", c.contents);

        Prefs prefs;
        // False reports the state of the live file, even though the values were recovered;
        // LoadedFrom tells where they came from.
        EXPECT_FALSE(prefs.Open(folder_));
        EXPECT_EQ(prefs.LoadedFrom(), Prefs::Source::Backup);
        EXPECT_EQ(prefs.GetString("name"), "first");
        EXPECT_TRUE(Logged(Engine::LogLevel::Error, "cannot be read"));
        EXPECT_TRUE(Logged(Engine::LogLevel::Warning, "restored the stored values from the backup"));
        auto aside = FilesContaining("prefs.json.damaged-");
        ASSERT_EQ(aside.size(), 1u);
        // The damaged bytes are kept unchanged, so they can still be examined or rescued by hand.
        EXPECT_EQ(ReadFile(aside[0]), c.contents);

        // The next save writes a good file again without touching the damaged copy or the backup.
        prefs.SetInt("extra", 1);
        ASSERT_TRUE(prefs.Save());
        EXPECT_EQ(ReadName(), "first");
        EXPECT_EQ(nlohmann::json::parse(ReadFile(folder_ / "prefs.json.bak"))["name"]["value"], "first");
        EXPECT_EQ(ReadFile(aside[0]), c.contents);
    }
}

TEST_F(PrefsTest, AMissingFileIsRestoredFromTheBackup) {
    StoreName("first");
    StoreName("second");
    // Without the file but with a backup this is not a first start, so the older value "first"
    // must come back instead of an empty store.
    fs::remove(folder_ / "prefs.json");
    EXPECT_EQ(ReadName(), "first");
}

TEST_F(PrefsTest, DamageOfBothCopiesStartsEmptyAndKeepsBoth) {
    StoreName("first");
    StoreName("second");
    WriteFile(folder_ / "prefs.json", "garbage");
    WriteFile(folder_ / "prefs.json.bak", "more garbage");
    Prefs prefs;
    EXPECT_FALSE(prefs.Open(folder_));
    EXPECT_FALSE(prefs.HasKey("name"));
    // Both prefs.json and prefs.json.bak are moved aside. Two saves leave no older backup to fall
    // back on, which is why the store starts empty here.
    EXPECT_EQ(FilesContaining("damaged-").size(), 2u);
    EXPECT_TRUE(Logged(Engine::LogLevel::Error, "cannot be read either"));
}

// Files no one here wrote: each is refused before a parser can overflow the stack or a read can run
// forever, moved aside, and the backup takes its place.
TEST_F(PrefsTest, HostileFilesAreMovedAsideAndTheBackupIsRead) {
    // At 20000 bytes this is far smaller than the oversized case, so the nesting check has to
    // refuse it.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    // Forty arrays inside the two enclosing objects make 42 levels, which must already be too
    // many. The depth has to be counted through the whole file, not just at its outer level.
    const std::string deepInside = R"({"name": {"type": "string", "value": )" + std::string(40, '[') +
                                   std::string(40, ']') + "}}";
    struct Case {
        const char* name;
        // Puts the bad entry at the given path, which must be free: making a link, pipe or folder
        // fails when the name is taken. Reading /dev/zero has no end, and opening a pipe with no
        // writer blocks, so the kind of file must be checked before it is read.
        std::function<void(const fs::path&)> make;
        const char* reason;
    } cases[] = {
        {"nested 10000 levels", [&](const fs::path& p) { WriteFile(p, deep); }, "nested more than"},
        {"nested inside an entry", [&](const fs::path& p) { WriteFile(p, deepInside); }, "nested more than"},
        {"larger than a preference file", [](const fs::path& p) { WriteFile(p, std::string(5u << 20, ' ')); },
         "more than the limit"},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        StoreName("first");
        StoreName("second");
        fs::remove(folder_ / "prefs.json");
        c.make(folder_ / "prefs.json");
        lines_.clear();
        Prefs prefs;
        EXPECT_FALSE(prefs.Open(folder_));
        EXPECT_EQ(prefs.GetString("name"), "first");
        EXPECT_TRUE(Logged(Engine::LogLevel::Error, c.reason));
        EXPECT_EQ(FilesContaining("prefs.json.damaged-").size(), 1u);
        // Works only if the bad entry has left the name: a file cannot be renamed over a folder,
        // for example.
        EXPECT_TRUE(prefs.Save());
        EXPECT_EQ(ReadName(), "first");
    }
}

TEST_F(PrefsTest, TwoGenerationsOfBackupStayBehindTheFile) {
    StoreName("first");
    StoreName("second");
    StoreName("third");
    Prefs prefs;
    prefs.Open(folder_);
    // Generation 1 is the newest backup. After three saves the file holds "third", generation 1
    // "second" and generation 2 "first".
    EXPECT_EQ(prefs.StoredBackupString("name", 1), "second");
    EXPECT_EQ(prefs.StoredBackupString("name", 2), "first");
    // Both newer copies lost: the older backup still holds the values.
    fs::remove(folder_ / "prefs.json");
    WriteFile(folder_ / "prefs.json.bak", "garbage");
    EXPECT_EQ(ReadName(), "first");
}

// A file whose stored value fails its check is kept aside, and the good backup stays the backup.
TEST_F(PrefsTest, AFileWithAValueThatDoesNotReadNeverBecomesTheBackup) {
    StoreName("good-1");
    StoreName("good-2");
    Prefs prefs;
    prefs.Open(folder_);
    // True for values that start with "good". The check judges the stored file when it is about to
    // become the backup, not the value being set, so the save of "bad" below still succeeds.
    prefs.SetValueCheck("name", [](std::string_view value) { return value.rfind("good", 0) == 0; });
    prefs.SetString("name", "bad");
    ASSERT_TRUE(prefs.Save());  // prefs.json holds "bad"; the backup holds good-2
    prefs.SetString("other", "x");
    ASSERT_TRUE(prefs.Save());  // "bad" must not be rotated over good-2
    EXPECT_EQ(prefs.StoredBackupString("name", 1), "good-2");
    EXPECT_EQ(FilesContaining("prefs.json.damaged-").size(), 1u);
    EXPECT_TRUE(Logged(Engine::LogLevel::Warning, "is not made a backup"));
    // A value judged damaged by its reader makes the file untrusted too.
    Prefs again;
    again.Open(folder_);
    // This instance has no value check, so the call takes its place. It comes after Open and
    // before Save, because the save is what would turn the stored "bad" into the backup.
    again.DistrustStoredFile();
    again.SetString("name", "good-3");
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(again.StoredBackupString("name", 1), "good-2");
}

// A writer killed at any moment leaves the old or the new values, never a broken file, and the
// next writer cleans up after it.
TEST_F(PrefsTest, AWriterKilledAtRandomLeavesAWholeFile) {
    StoreName("v0");
    // The wait before the kill grows from 2 ms to 18.5 ms over the twelve rounds, so the kills
    // land at different points of the child's work.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Prefs prefs;
            prefs.Open(folder_);
            // The loop has no exit: the child ends only by SIGKILL and so cannot run on into the
            // rest of the test or TearDown.
            for (int i = 1;; ++i) {
                prefs.SetString("name", "v" + std::to_string(i));
                // The padding makes each write longer, so a kill is more likely to land inside
                // one, and its changing length varies the file size between saves.
                prefs.SetString("padding", std::string(20000 + i % 7, 'p'));
                prefs.Save();
            }
        }
        ::usleep(2000 + 1500 * round);
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure that it is gone before the parent opens the folder.
        int status = 0;
        ::waitpid(child, &status, 0);
        lines_.clear();
        Prefs prefs;
        EXPECT_TRUE(prefs.Open(folder_)) << "the live file was broken";
        // The child may have been killed before its first save or after many, so only the "v"
        // shared by all its values and "v0" can be expected.
        EXPECT_EQ(prefs.GetString("name").substr(0, 1), "v");
        EXPECT_TRUE(prefs.Save() || !prefs.IsOpen());
        prefs.SetString("name", "v0");
        ASSERT_TRUE(prefs.Save());
        EXPECT_TRUE(FilesContaining(".tmp").empty());
    }
}

// Writers in several processes take turns: every save reports success and the file reads whole.
TEST_F(PrefsTest, ParallelWritersTakeTurns) {
    StoreName("start");
    constexpr int kWriters = 8;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The count travels back as the exit status, where at most 20 fits well within its 8
            // bits. Leaving through _exit keeps the child out of TearDown, which would delete the
            // folder under the other writers.
            int failures = 0;
            for (int i = 0; i < 20; ++i) {
                Prefs prefs;
                prefs.Open(folder_);
                prefs.SetString("name", "writer-" + std::to_string(w) + "-" + std::to_string(i));
                if (!prefs.Save()) ++failures;
            }
            ::_exit(failures);
        }
        children.push_back(child);
    }
    // Waiting starts only after all eight are running; waiting inside the first loop would run
    // them one after another.
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // The exit status means something only for a child that ended by itself, not one killed by
        // a signal.
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "saves that failed";
    }
    Prefs prefs;
    EXPECT_TRUE(prefs.Open(folder_));
    // Which writer saves last is left open, so only the common prefix is checked.
    EXPECT_EQ(prefs.GetString("name").substr(0, 7), "writer-");
    EXPECT_TRUE(FilesContaining(".tmp").empty());
    // A file moved aside would mean that some writer had opened a half-written one.
    EXPECT_TRUE(FilesContaining("damaged").empty());
}

// A full disk (here: a file-size limit on the writing process) fails the save with a clear message;
// the file on disk keeps its previous values and the values stay usable in memory.
TEST_F(PrefsTest, AFullDiskIsAClearErrorAndKeepsTheStoredValues) {
    StoreName("kept");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the file-size limit raises SIGXFSZ, which kills the process by default. With
        // it ignored, the write returns an error that Prefs can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The 100000 characters stored below cannot fit in 4096 bytes. The limit is set after the
        // fork, so it does not bind the test process.
        struct rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        bool logged = false;
        // The child has its own copy of memory, so lines it logs would not reach the parent's
        // lines_. It checks them itself and reports through its exit status.
        Engine::Log::SetSink([&](const Engine::LogLine& line) {
            logged |= line.level == Engine::LogLevel::Error && line.text.find("cannot write") != std::string::npos &&
                      line.text.find("keeps its previous contents") != std::string::npos;
        });
        Prefs prefs;
        prefs.Open(folder_);
        prefs.SetString("name", std::string(100000, 'x'));
        const bool saved = prefs.Save();
        const bool usable = prefs.GetString("name").size() == 100000;
        ::_exit(!saved && logged && usable ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail cleanly";
    EXPECT_EQ(ReadName(), "kept");
    EXPECT_TRUE(FilesContaining(".tmp").empty());
}

// A data folder mounted read-only (in a mount namespace of the child's own) fails the save with a
// clear message, keeps the file and the values in memory. Needs the right to make mounts.
TEST_F(PrefsTest, AReadOnlyDataFolderIsAClearErrorAndKeepsTheStoredValues) {
    StoreName("kept");
    // Carries one character from the child: y for passed, n for failed, s for no right to mount.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // Does not return, so the code after the mount check runs only when the mounts succeeded.
        auto answer = [&](char c) {
            (void)!::write(pipeFds[1], &c, 1);
            ::_exit(0);
        };
        // The order matters. The child first gets its own mount namespace, then makes the tree
        // private so that no mount spreads back to the parent. Binding the folder onto itself
        // turns it into a mount point, and only the remount makes that read-only, since a first
        // bind ignores the flag.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            answer('s');  // no right to mount here
        }
        bool logged = false;
        Engine::Log::SetSink([&](const Engine::LogLine& line) {
            logged |= line.level == Engine::LogLevel::Error && line.text.find("Read-only file system") != std::string::npos &&
                      line.text.find("keeps its previous contents") != std::string::npos;
        });
        Prefs prefs;
        // Opening must succeed here, as reading the stored values needs no write access.
        const bool opened = prefs.Open(folder_);
        prefs.SetString("name", "changed");
        const bool saved = prefs.Save();
        answer(opened && !saved && logged && prefs.GetString("name") == "changed" ? 'y' : 'n');
    }
    ::close(pipeFds[1]);
    char result = 0;
    // The parent has closed its write end, so a child that dies without answering gives a read of
    // 0 and a failure here, not an endless wait.
    ASSERT_EQ(::read(pipeFds[0], &result, 1), 1);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The skip leaves the test at once, so it comes after the pipe is closed and the child has
    // been waited for.
    if (result == 's') GTEST_SKIP() << "no right to make a read-only mount here";
    EXPECT_EQ(result, 'y') << "the save on a read-only folder did not fail cleanly";
    EXPECT_EQ(ReadName(), "kept");
}

TEST_F(PrefsTest, AFolderThatCannotBeCreatedIsAClearErrorNotACrash) {
    // A plain file in the middle of the path stops the folder from being created for any user,
    // even root, which missing permissions would not.
    WriteFile(root_ / "plain-file", "x");
    Prefs prefs;
    prefs.Open(root_ / "plain-file" / "sub");
    prefs.SetInt("a", 1);
    EXPECT_FALSE(prefs.Save());
    EXPECT_TRUE(Logged(Engine::LogLevel::Error, "cannot create the folder"));
    EXPECT_EQ(prefs.GetInt("a"), 1);  // still usable in memory
}

}  // namespace
