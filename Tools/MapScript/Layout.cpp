/*
 * Reads the text form of a map line by line and fills a Layout, switching between grid and object
 * handling as the section headers come by. Problems are collected as messages and parsing goes on,
 * so one run can report several of them. The checks that need the whole text, the row count and
 * the required keys, come after the last line. The result is true only when the error list is
 * empty, so the list has to be empty on entry as well. Rows and points are appended to the Layout,
 * which therefore should start out fresh.
 */
#include "Tools/MapScript/Layout.h"

#include <cmath>
#include <map>
#include <sstream>

namespace Mirth::Tools {

namespace {
// The characters a grid row may hold. '#' is one of them, which is why comment lines are not
// recognised inside the grid.
const std::string kCells = "#gp.|-[]^vzx";
}

// Without an explicit value the row count is halved as an integer before the multiplication: 4 and
// 5 rows both give 2 x 3 = 6.
float GridTop(const Layout& layout) {
    return layout.hasGridTop ? layout.gridTop : static_cast<float>(layout.grid.size() / 2) * 3.0f;
}

bool ParseLayout(const std::string& text, const std::string& name, int cols, Layout& out,
                 std::vector<std::string>& errors) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    enum { None, Grid, Objects } section = None;
    std::map<std::string, int> seen;
    auto fail = [&](const std::string& m) { errors.push_back(name + ":" + std::to_string(lineNo) + ": " + m); };

    while (std::getline(in, line)) {
        // Counted before any skip, so messages carry the real line number even after blank and
        // comment lines.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '#' && section != Grid) continue;
        if (line == "[grid]") { section = Grid; continue; }
        if (line == "[objects]") { section = Objects; continue; }
        if (section == Grid) {
            // A row of the wrong width is reported and not stored, so the row count checked at the
            // end leaves it out.
            if (static_cast<int>(line.size()) != cols) {
                fail("a grid row needs " + std::to_string(cols) + " cells, has " + std::to_string(line.size()));
                continue;
            }
            for (char c : line)
                if (kCells.find(c) == std::string::npos) fail(std::string("unknown cell '") + c + "'");
            out.grid.push_back(line);
            continue;
        }
        if (section != Objects) {
            fail("text before [grid]");
            continue;
        }
        // An object line may end in a comment. When nothing but blanks is left, no key can be read
        // and the line is skipped.
        if (auto hash = line.find('#'); hash != std::string::npos) line = line.substr(0, hash);
        std::istringstream ls(line);
        std::string key;
        if (!(ls >> key)) continue;
        // Reads the rest of the line as numbers, with "|" as a mere separator: "1 2 | 3 4" gives
        // four values. n is the exact count wanted, or -1 for any count. A failure is reported
        // here and gives an empty vector, so callers only test for empty.
        auto nums = [&](int n) {
            std::vector<float> v;
            float f;
            std::string tok;
            while (ls >> tok) {
                if (tok == "|") continue;
                try {
                    std::size_t used = 0;
                    f = std::stof(tok, &used);
                    // stof stops at the first character it can't use: "12x" would pass as 12 with
                    // 2 of 3 characters used. The throw sends it to the same handler as text that
                    // is no number at all.
                    if (used != tok.size()) throw std::invalid_argument(tok);
                    v.push_back(f);
                } catch (...) {
                    fail("\"" + tok + "\" is not a number");
                    return std::vector<float>{};
                }
            }
            if (n >= 0 && static_cast<int>(v.size()) != n) {
                fail(key + " needs " + std::to_string(n) + " numbers, has " + std::to_string(v.size()));
                return std::vector<float>{};
            }
            return v;
        };
        // The order is x, z, size in x, size in z. On failure the target keeps its former values.
        auto box = [&](Box& b) {
            auto v = nums(4);
            if (v.size() == 4) b = {{v[0], v[1]}, v[2], v[3]};
            return v.size() == 4;
        };
        // Counts the key before its numbers are read, so an item with bad numbers is not reported
        // as missing too.
        auto once = [&] {
            if (++seen[key] > 1) fail(key + " given twice");
        };
        if (key == "gridtop") {
            once();
            auto v = nums(1);
            if (!v.empty()) {
                if (std::fmod(v[0], 3.0f) != 0.0f) fail("gridtop needs a multiple of 3 (the rows are 3 units apart)");
                out.hasGridTop = true;
                out.gridTop = v[0];
            }
        } else if (key == "seed") {
            auto v = nums(1);
            if (!v.empty()) out.seed = static_cast<unsigned>(v[0]);
        } else if (key == "checkpoint") {
            auto v = nums(2);
            if (!v.empty()) out.checkPoints.push_back({v[0], v[1]});
        } else if (key == "turnpoint") {
            once();
            auto v = nums(2);
            if (!v.empty()) out.turnPoint = {v[0], v[1]};
        } else if (key == "edges") {
            once();
            auto v = nums(4);
            if (!v.empty()) out.upperEdge = {v[0], v[1]}, out.lowerEdge = {v[2], v[3]};
        } else if (key == "gotoGS" || key == "returnGS") {
            once();
            auto v = nums(-1);
            if (v.size() % 2 != 0 || v.empty()) {
                fail(key + " needs pairs of numbers (x z | x z ...)");
                continue;
            }
            auto& route = key == "gotoGS" ? out.gotoGS : out.returnGS;
            for (std::size_t i = 0; i < v.size(); i += 2) route.push_back({v[i], v[i + 1]});
        } else if (key == "spawn" || key == "getoff") {
            once();
            auto v = nums(2);
            if (!v.empty()) (key == "spawn" ? out.spawn : out.getOff) = {v[0], v[1]};
        } else if (key == "boarding") {
            once();
            box(out.boarding);
        } else if (key == "stoparea") {
            once();
            box(out.stopArea);
        } else if (key == "dropoff") {
            once();
            box(out.dropOff);
        } else if (key == "tutorial") {
            once();
            box(out.tutorial);
        } else if (key == "wind") {
            Box b;
            if (box(b)) out.winds.push_back(b);
        } else if (key == "avenue") {
            auto v = nums(1);
            if (!v.empty()) out.avenues.push_back(v[0]);
        } else if (key == "lane") {
            float z;
            std::string dir;
            // A lane mixes a number with a letter, so it is read directly instead of through nums.
            if (!(ls >> z >> dir) || (dir != "W" && dir != "E")) {
                fail("lane needs a z and W or E");
                continue;
            }
            out.lanes.push_back({z, dir == "W"});
        } else {
            fail("unknown item \"" + key + "\"");
        }
    }
    // These messages have no line number because they concern the whole text.
    if (out.grid.size() < 2 || static_cast<int>(out.grid.size()) > MaxGridRows)
        errors.push_back(name + ": the grid needs from 2 to " + std::to_string(MaxGridRows) + " rows, has " +
                         std::to_string(out.grid.size()));
    for (const char* k : {"turnpoint", "edges", "gotoGS", "returnGS", "spawn", "getoff", "boarding", "stoparea", "dropoff", "tutorial"})
        if (!seen.count(k)) errors.push_back(name + ": missing \"" + std::string(k) + "\"");
    return errors.empty();
}

}  // namespace Mirth::Tools
