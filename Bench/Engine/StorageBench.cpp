// Writing and reading the preference file a save lives in (atomic write: temporary file, fsync,
// rename, fsync of the folder, backup kept), beside a plain write + fsync and a plain read of
// the same bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Engine/Storage/Prefs.h"

namespace {

namespace fs = std::filesystem;

// About the size of the sealed save record and the other keys a run stores.
const std::string kRecord(720, 'Q');

// Gives a benchmark an empty folder of its own. The process id keeps simultaneous runs apart, and
// leftovers are removed first because the library may call a benchmark function several times.
// Callers clean up by removing the parent, which is the folder for the whole process.
fs::path BenchFolder(const char* name) {
    fs::path dir = fs::temp_directory_path() / ("taxi-bench-storage-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Stores one long text, one shorter text, an integer and a float, so saving and loading handle
// several value types.
void Fill(Engine::Prefs& prefs) {
    prefs.SetString("QK.SaveData", kRecord);
    prefs.SetString("QK.Network.NetworkSaveData", std::string(96, 'N'));
    prefs.SetInt("Sound.Volume", 7);
    prefs.SetFloat("Sound.BgmVolume", 0.8f);
}

void BM_PrefsSave(benchmark::State& state) {
    fs::path dir = BenchFolder("save");
    Engine::Prefs prefs;
    prefs.Open(dir);
    Fill(prefs);
    int n = 0;
    for (auto _ : state) {
        // A changed value on each pass means the contents differ from those of the previous save.
        prefs.SetInt("Bench.Counter", ++n);
        if (!prefs.Save()) state.SkipWithError("save failed");
    }
    fs::remove_all(dir.parent_path());
}
BENCHMARK(BM_PrefsSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainWriteAndSync(benchmark::State& state) {
    fs::path dir = BenchFolder("plain");
    // 720 + 200 = 920 bytes, the same amount that BM_PlainRead reads.
    std::string bytes = kRecord + std::string(200, 'x');
    std::string file = (dir / "prefs.json").string();
    for (auto _ : state) {
        // O_TRUNC empties the file on each open, so it is rewritten from the start and doesn't
        // grow.
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A short write counts as a failure too, since fewer bytes would make the timing
        // meaningless.
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("write failed");
        }
        ::fsync(fd);
        ::close(fd);
    }
    fs::remove_all(dir.parent_path());
}
BENCHMARK(BM_PlainWriteAndSync)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PrefsLoad(benchmark::State& state) {
    fs::path dir = BenchFolder("load");
    {
        // The writing object lives in its own scope and is gone before the timed loop starts.
        Engine::Prefs prefs;
        prefs.Open(dir);
        Fill(prefs);
        prefs.Save();
    }
    for (auto _ : state) {
        // A new object on each pass, so no values loaded by an earlier pass are at hand.
        Engine::Prefs prefs;
        if (!prefs.Open(dir)) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(prefs.GetString("QK.SaveData"));
    }
    fs::remove_all(dir.parent_path());
}
BENCHMARK(BM_PrefsLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainRead(benchmark::State& state) {
    fs::path dir = BenchFolder("read");
    fs::path file = dir / "prefs.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loop reads it.
    std::ofstream(file) << kRecord << std::string(200, 'x');
    for (auto _ : state) {
        std::ifstream in(file);
        std::stringstream ss;
        ss << in.rdbuf();
        // str() returns a copy of the buffer, so that copy is part of the measured time.
        benchmark::DoNotOptimize(ss.str());
    }
    fs::remove_all(dir.parent_path());
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
