/*
 * Finds includes that point from a lower layer to a higher one. Check gathers the source files of
 * the layered folders, Includes scans each text line by line, and the top folder of the file and
 * of the included path are turned into ranks and compared. Paths are compared as written: no
 * include is resolved to a file on disk.
 */
#include "Tools/LayerCheck/LayerCheck.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace LayerCheck {
namespace {

// Folders of equal rank may include one another, so the four with rank 3 are free among
// themselves.
constexpr std::array<std::pair<std::string_view, int>, 7> kLayers{{
    {"Engine", 0}, {"Framework", 1}, {"Common", 2}, {"Game", 3}, {"Skin", 3}, {"Title", 3}, {"Boot", 3}}};
// Indexed by rank, so a new rank in kLayers needs its name at the same position here.
constexpr std::array<std::string_view, 4> kLayerNames{"Engine", "Framework", "Common", "the game"};

// "Engine/Core/Log.h" gives "Engine". Without a slash find returns npos and the whole path comes
// back, as for "vector".
std::string_view TopFolder(std::string_view path) { return path.substr(0, path.find('/')); }

bool IsSource(const std::filesystem::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inl";
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

}  // namespace

std::optional<int> LayerOf(std::string_view topFolder) {
    for (const auto& [name, rank] : kLayers) {
        if (name == topFolder) return rank;
    }
    return std::nullopt;
}

// A line scanner, not a preprocessor: an include inside an inactive #if branch is listed too. Line
// numbers start at 1.
std::vector<std::pair<int, std::string>> Includes(std::string_view text) {
    std::vector<std::pair<int, std::string>> out;
    bool inBlockComment = false;
    int lineNo = 0;
    std::size_t pos = 0;
    // `<=` lets an empty text or the piece after a final newline count as one more, empty line;
    // pos then becomes size + 1 and the loop ends.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (inBlockComment) {
            std::size_t close = line.find("*/");
            if (close == std::string_view::npos) continue;
            inBlockComment = false;
            line.remove_prefix(close + 2);
        }
        line = TrimLeft(line);
        if (line.substr(0, 2) == "/*") {
            std::size_t close = line.find("*/", 2);
            if (close == std::string_view::npos) {
                inBlockComment = true;
                continue;
            }
            line = TrimLeft(line.substr(close + 2));
        }
        if (line.empty() || line.front() != '#') {
            // A block comment opened after code on this line.
            std::size_t open = line.find("/*");
            if (open != std::string_view::npos && line.find("*/", open + 2) == std::string_view::npos &&
                line.substr(0, open).find("//") == std::string_view::npos)
                inBlockComment = true;
            continue;
        }
        line = TrimLeft(line.substr(1));
        // "#include_next" also passes this test, but what follows starts with '_' and is dropped
        // by the quote test below.
        if (line.substr(0, 7) != "include") continue;
        line = TrimLeft(line.substr(7));
        if (line.empty() || (line.front() != '"' && line.front() != '<')) continue;
        const char close = line.front() == '"' ? '"' : '>';
        std::size_t stop = line.find(close, 1);
        if (stop == std::string_view::npos) continue;
        out.emplace_back(lineNo, std::string(line.substr(1, stop - 1)));
        if (pos > text.size()) break;
    }
    return out;
}

std::vector<Violation> Check(const std::filesystem::path& root) {
    std::vector<Violation> out;
    std::vector<std::filesystem::path> files;
    for (const auto& [name, rank] : kLayers) {
        std::error_code ec;
        const auto folder = root / std::string(name);
        // A layered folder that is absent is skipped, not reported.
        if (!std::filesystem::is_directory(folder, ec)) continue;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec) && IsSource(it->path())) files.push_back(it->path());
        }
    }
    // Directory iteration has no fixed order; sorting makes the output the same on each machine.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string rel = std::filesystem::relative(file, root).generic_string();
        const int from = *LayerOf(TopFolder(rel));
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        for (const auto& [line, included] : Includes(text.str())) {
            const auto to = LayerOf(TopFolder(included));
            bool wrong = false;
            if (to) {
                // Engine including Framework gives 1 > 0, which is wrong; Game including Skin
                // gives 3 > 3, which is allowed.
                wrong = *to > from;
            } else {
                // Entry points, tests and tools sit above every layer.
                const std::string_view top = TopFolder(included);
                // The slash is required so that a plain header named "Tests" is not taken for the
                // folder. Other unknown folders, such as a library's, pass.
                wrong = included.find('/') != std::string::npos &&
                        (top == "App" || top == "Tests" || top == "Tools" || top == "Bench");
            }
            if (!wrong) continue;
            Violation v;
            v.file = rel;
            v.line = line;
            v.included = included;
            v.message = rel + ":" + std::to_string(line) + ": " + std::string(kLayerNames[static_cast<std::size_t>(from)]) +
                        " may not include " + included + " (layers point down: Engine, Framework, Common, the game)";
            out.push_back(std::move(v));
        }
    }
    return out;
}

}  // namespace LayerCheck
