// taxi-layercheck ROOT: lists every include in ROOT's layered folders that points up a layer;
// exits 1 when there is one, 2 on a usage error.
#include <cstdio>
#include <filesystem>

#include "Tools/LayerCheck/LayerCheck.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: taxi-layercheck ROOT\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::error_code ec;
    if (!std::filesystem::is_directory(root / "Engine", ec)) {
        std::fprintf(stderr, "taxi-layercheck: %s has no Engine folder\n", root.c_str());
        return 2;
    }
    const auto violations = LayerCheck::Check(root);
    for (const auto& v : violations) std::printf("%s\n", v.message.c_str());
    if (!violations.empty()) {
        std::printf("taxi-layercheck: %zu include(s) cross a layer the wrong way\n", violations.size());
        return 1;
    }
    std::printf("taxi-layercheck: every include points down\n");
    return 0;
}
