// A temporary assets root for one test: files written under it, removed afterwards.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Engine/Assets/Assets.h"

namespace TestSupport {

// Construction creates an empty directory tree and makes its Assets folder the engine's root;
// destruction resets that root to an empty path and deletes the tree. The root is set through a
// free function rather than held per instance, so keep one instance alive at a time.
class TempAssets {
public:
    TempAssets() {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("taxi-assets-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        // A killed process that had the same pid may have left this directory behind, with stale
        // files in it.
        std::filesystem::remove_all(dir_);
        root_ = dir_ / "Assets";
        std::filesystem::create_directories(root_);
        Engine::Assets::SetRoot(root_);
    }
    ~TempAssets() {
        Engine::Assets::SetRoot({});
        // With an error code, a failed delete does not throw out of the destructor, which would
        // terminate the test program.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Writes <root>/<relative> (folders made as needed).
    void Write(const std::string& relative, const std::string& content) const {
        auto p = root_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path root_;
};

}  // namespace TestSupport
