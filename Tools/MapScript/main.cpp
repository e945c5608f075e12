// taxi-mapscript: the map tool for designers.
//   taxi-mapscript generate [layout.txt] [out.json]   writes the map template from its layout
//                                                   (default Assets/Maps/City.txt -> Assets/Templates/Map/City.json)
//   taxi-mapscript textures [folder]                  writes the map's textures (default Assets/Textures/Map)
//   taxi-mapscript check <template>... | --all        loads each map and checks what the run needs
//   taxi-mapscript preview [out.png] [--map T] [--layout Vertical|Horizontal|Diagonal] [--night] [--z Z]
//                                                   draws the map through the game camera, offscreen
//   taxi-mapscript plan [MAP] --out FILE.png [--scale PX]
//                                                   draws the map from above with its routes, lanes,
//                                                   areas and camera edges, a legend and a scale bar
// Templates are named by address ("Templates/Map/City") or by file path.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/MapCheck.h"
#include "Game/Map/MapComponents.h"
#include "Game/Traffic/ObstacleManager.h"
#include "Tools/MapScript/CityBuilder.h"
#include "Tools/MapScript/Layout.h"
#include "Tools/MapScript/Plan.h"
#include "Tools/MapScript/Preview.h"
#include "Tools/MapScript/Textures.h"

namespace fs = std::filesystem;
using namespace Mirth;

namespace {

// The returned 2 becomes the exit code for a bad command line, kept apart from the 1 that the
// commands return when the work itself fails.
int Usage() {
    std::fprintf(stderr,
                 "usage: taxi-mapscript generate [layout.txt] [out.json]\n"
                 "       taxi-mapscript textures [folder]\n"
                 "       taxi-mapscript check <template address or file>... | --all\n"
                 "       taxi-mapscript preview [out.png] [--map T] [--layout L] [--night] [--z Z]\n"
                 "       taxi-mapscript plan [MAP] --out FILE.png [--scale PIXELS_PER_UNIT]\n");
    return 2;
}

// Reads in binary mode so line endings arrive unchanged. When the file cannot be opened, out keeps
// its old value; an empty file succeeds with an empty string.
bool ReadFile(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Reads, parses and builds completely in memory before the output is opened, so a layout with
// errors leaves an existing map file as it was.
int Generate(const fs::path& layoutPath, const fs::path& outPath) {
    std::string text;
    if (!ReadFile(layoutPath, text)) {
        std::fprintf(stderr, "taxi-mapscript: cannot read %s\n", layoutPath.string().c_str());
        return 1;
    }
    Tools::Layout layout;
    std::vector<std::string> errors;
    // Problems are collected in errors rather than ending at the first one, so a designer sees the
    // whole list in one run. BuildCity is skipped if parsing reported anything, because it would
    // work from an incomplete layout.
    Tools::ParseLayout(text, layoutPath.filename().string(), 21, layout, errors);
    nlohmann::ordered_json tpl;
    if (errors.empty()) Tools::BuildCity(layout, layoutPath.stem().string(), tpl, errors);
    if (!errors.empty()) {
        for (auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }
    fs::create_directories(outPath.parent_path());
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << Tools::DumpTemplate(tpl);
    // A stream that failed to open ignores the write and stays failed, so this one test after the
    // write also covers an output that could not be opened.
    if (!out) {
        std::fprintf(stderr, "taxi-mapscript: cannot write %s\n", outPath.string().c_str());
        return 1;
    }
    std::printf("wrote %s\n", outPath.string().c_str());
    return 0;
}

// A template by address, or by a file path (inside the assets root it is loaded by its address,
// so nested templates and assets resolve as in the game).
std::shared_ptr<const Engine::Template> LoadTemplate(const std::string& arg, std::string& error) {
    // The argument counts as a file only if it exists, relative to the working directory or
    // absolute. Anything else falls through to the last line and is loaded as an address.
    fs::path p(arg);
    if (fs::exists(p) && fs::is_regular_file(p)) {
        // Both sides are made absolute first, so the result does not depend on how the argument or
        // the root was written.
        fs::path rel = fs::relative(fs::absolute(p), fs::absolute(Engine::Assets::Root()));
        std::string r = rel.generic_string();
        // A relative path starting with ".." lies outside the assets root, and an empty one means
        // no relation could be formed. Both are parsed directly from the file below.
        if (!r.empty() && r.rfind("..", 0) != 0) {
            // Addresses carry no extension: Templates/Map/City.json under the root becomes
            // "Templates/Map/City". Calling replace_extension without an argument removes it.
            if (rel.extension() == ".json") r = rel.replace_extension().generic_string();
            return Engine::Templates::Load(r, &error);
        }
        std::string text;
        if (!ReadFile(p, text)) {
            error = "cannot read " + arg;
            return nullptr;
        }
        // The false turns exceptions off, so bad JSON comes back as a discarded value that the
        // next test can report.
        auto j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded()) {
            error = arg + ": not valid JSON";
            return nullptr;
        }
        return Engine::Templates::Parse(j, arg, &error);
    }
    return Engine::Templates::Load(arg, &error);
}

// Decides by content, looking only at the top-level components array. A file that cannot be read
// or parsed counts as no map, so --all passes over it without a message.
bool IsMapFile(const fs::path& p) {
    std::string text;
    if (!ReadFile(p, text)) return false;
    auto j = nlohmann::json::parse(text, nullptr, false);
    // A discarded parse result is not an object either, so this test also handles invalid JSON.
    if (!j.is_object() || !j.contains("components") || !j["components"].is_array()) return false;
    for (auto& c : j["components"])
        if (c.is_object() && c.value("type", "") == "Mirth.Game.MapDataProvidor") return true;
    return false;
}

// Takes targets by value because --all appends to them. Templates named beside --all stay in the
// list, and one that is also found in the folder is checked twice.
int Check(std::vector<std::string> targets, bool all) {
    if (all) {
        fs::path dir = Engine::Assets::Root() / "Templates" / "Map";
        std::vector<fs::path> files;
        // The directory iterator throws on a missing folder; with this guard the case ends in the
        // "no maps" message instead.
        if (fs::exists(dir))
            for (auto& e : fs::recursive_directory_iterator(dir))
                if (e.is_regular_file() && e.path().extension() == ".json" && IsMapFile(e.path())) files.push_back(e.path());
        // Directory iteration has no defined order, so sorting keeps the report the same from run
        // to run.
        std::sort(files.begin(), files.end());
        for (auto& f : files) targets.push_back(f.string());
        if (targets.empty()) {
            std::fprintf(stderr, "taxi-mapscript: no maps under %s\n", dir.string().c_str());
            return 1;
        }
    }
    int failed = 0;
    for (const auto& t : targets) {
        // Each target gets its own Runtime, created before the components are registered and
        // destroyed at the end of the pass. The map pointer must not be used beyond that.
        Engine::Runtime rt;
        Game::RegisterMapComponents();
    Mirth::Game::RegisterTrafficComponents();
        std::string error;
        auto tpl = LoadTemplate(t, error);
        // Loading and instantiating share one error string, so the FAIL line below reports
        // whichever step went wrong. A failed target does not stop the remaining ones.
        Engine::GameObject* map = tpl ? Engine::Templates::Instantiate(*tpl, nullptr, &error) : nullptr;
        if (!map) {
            std::printf("FAIL %s\n  %s\n", t.c_str(), error.c_str());
            ++failed;
            continue;
        }
        Game::MapCheckResult r = Game::CheckMap(map);
        std::printf("%s %s (%zu error(s), %zu warning(s))\n", r.ok() ? "ok  " : "FAIL", t.c_str(), r.errors.size(),
                    r.warnings.size());
        for (auto& e : r.errors) std::printf("  error: %s\n", e.c_str());
        for (auto& w : r.warnings) std::printf("  warning: %s\n", w.c_str());
        if (!r.ok()) ++failed;
    }
    // Returns 1 rather than the count, since exit codes are commonly cut to eight bits and 256
    // failures would then read as success.
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string cmd = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    const fs::path root = Engine::Assets::Root();
    if (cmd == "generate") {
        fs::path layout = args.size() > 0 ? fs::path(args[0]) : root / "Maps" / "City.txt";
        // The default output takes its name from the layout: Maps/Harbour.txt gives
        // Templates/Map/Harbour.json.
        fs::path out = args.size() > 1 ? fs::path(args[1]) : root / "Templates" / "Map" / (layout.stem().string() + ".json");
        return Generate(layout, out);
    }
    if (cmd == "textures") {
        fs::path folder = args.empty() ? root / "Textures" / "Map" : fs::path(args[0]);
        if (!Tools::WriteMapTextures(folder.string())) return 1;
        std::printf("wrote textures into %s\n", folder.string().c_str());
        return 0;
    }
    if (cmd == "check") {
        bool all = false;
        std::vector<std::string> targets;
        for (auto& a : args) {
            if (a == "--all")
                all = true;
            else
                targets.push_back(a);
        }
        if (!all && targets.empty()) return Usage();
        return Check(targets, all);
    }
    if (cmd == "preview") {
        Tools::PreviewOptions o;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // Moves i onto the option's value so the loop does not read it again as an argument.
            // At the end of the list i stays put and the result is empty.
            auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
            if (a == "--map") o.map = next();
            else if (a == "--layout") o.layout = next();
            else if (a == "--night") o.night = true;
            else if (a == "--z") o.taxiZ = std::stof(next().empty() ? "40" : args[i]);
            else o.out = a;
        }
        return Tools::Preview(o);
    }
    if (cmd == "plan") {
        Tools::PlanOptions o;
        bool haveOut = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // The option matches only when a value follows. A trailing "--out" drops through to
            // the last branch and prints the usage, because it starts with a dash.
            if (a == "--out" && i + 1 < args.size()) {
                o.out = args[++i];
                haveOut = true;
            } else if (a == "--scale" && i + 1 < args.size()) {
                char* end = nullptr;
                o.pixelsPerUnit = std::strtof(args[++i].c_str(), &end);
                // Text left after the number, as in "8px", is refused. The negated range test also
                // refuses NaN, which fails every comparison, and an empty value, which converts to
                // 0.
                if (*end != '\0' || !(o.pixelsPerUnit >= 1.0f && o.pixelsPerUnit <= 40.0f)) {
                    std::fprintf(stderr, "taxi-mapscript: --scale takes pixels per world unit from 1 to 40\n");
                    return 2;
                }
            } else if (!a.empty() && a[0] != '-') {
                o.map = a;
            } else {
                return Usage();
            }
        }
        if (!haveOut) return Usage();
        return Tools::Plan(o);
    }
    return Usage();
}
