// The layer rule of the source tree, checked on includes: Engine includes only Engine; Framework
// adds Engine; Common adds Framework; the game folders (Game, Skin, Title, Boot) add Common.
// Entry points, tests, benchmarks and tools may include anything. A file outside the layered
// folders is not checked.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace LayerCheck {

struct Violation {
    std::string file;      // relative to the root, '/'-separated
    int line = 0;
    std::string included;  // the include path as written
    std::string message;   // "<file>:<line>: <layer> may not include <included> (...)"
};

// The layer rank of a top-level folder: 0 Engine, 1 Framework, 2 Common, 3 the game folders;
// nothing for folders the rule leaves alone.
std::optional<int> LayerOf(std::string_view topFolder);

// The include paths ("Engine/Core/Log.h") of one file's text with their line numbers; includes
// in comments are skipped.
std::vector<std::pair<int, std::string>> Includes(std::string_view text);

// Every wrong include in the .h/.hpp/.cpp/.cc/.inl files under root/<folder> for each layered
// folder, in path order.
std::vector<Violation> Check(const std::filesystem::path& root);

}  // namespace LayerCheck
