// The preference file reader on arbitrary file contents: written to a real prefs.json in a folder
// of its own and opened as the game opens it at start-up.
#include "Engine/Core/Log.h"
#include "Engine/Storage/Prefs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        Engine::Log::SetSink([](const Engine::LogLine&) {});
        const char* shm = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        return std::filesystem::path(shm) / ("taxi-fuzz-prefs-" + std::to_string(::getpid()));
    }();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    {
        std::ofstream out(folder / Engine::Prefs::kFileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Engine::Prefs prefs;
    prefs.Open(folder);
    (void)prefs.GetString("key");
    (void)prefs.GetInt("key");
    (void)prefs.GetFloat("key");
    return 0;
}
