// taxi-bundle: builds bundles and their manifest from a folder of assets, shows what a bundle or a
// manifest holds, and fetches a bundle from a bundle server through the framework's loader.
//   taxi-bundle build DIR OUTDIR [--platform NAME] [--extension EXT] [--manifest-extension EXT]
//   taxi-bundle list FILE
//   taxi-bundle manifest FILE
//   taxi-bundle fetch SERVER BUNDLE ASSET [--folder F] [--asset-version V] [--platform NAME]
//                     [--data-dir DIR] [--timeout SECONDS]
// Exit codes: 0 done, 1 failed (a damaged file, a failed fetch), 2 bad usage.
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Runtime.h"
#include "Framework/AssetBundle/AssetBundleConfig.h"
#include "Framework/AssetBundle/AssetLoader.h"
#include "Framework/AssetBundle/BundleCache.h"
#include "Framework/AssetBundle/BundleFile.h"
#include "Framework/AssetBundle/CustomAssetBundleManifest.h"

namespace fs = std::filesystem;
using namespace QK::AssetBundle;

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: taxi-bundle build DIR OUTDIR [--platform NAME] [--extension EXT] [--manifest-extension EXT]\n"
    "       taxi-bundle list FILE\n"
    "       taxi-bundle manifest FILE\n"
    "       taxi-bundle fetch SERVER BUNDLE ASSET [--folder F] [--asset-version V] [--platform NAME]\n"
    "                         [--data-dir DIR] [--timeout SECONDS]\n"
    "  build     one bundle per folder directly under DIR (named by the folder, lower case), holding\n"
    "            its files under their addresses; dependencies come from the addresses the JSON files\n"
    "            name; writes the bundles and Custom<platform>Manifest into OUTDIR\n"
    "  list      the entries of a bundle file: size, then name\n"
    "  manifest  the manifest's table as JSON, one object per bundle in the file's order\n"
    "  fetch     loads ASSET of BUNDLE from SERVER<folder>/<version>/<platform>/ through the\n"
    "            version cache in the data folder, then releases it\n"
    "  --platform  OSX, Windows, iOS, Android, WebGL or Linux (default Linux)\n";

// Returns the exit code after printing, so a caller can stop with a single return statement. The
// full usage text follows the problem, and both go to stderr, which keeps stdout for results.
int Usage(const std::string& problem) {
    std::cerr << "taxi-bundle: " << problem << "\n" << kUsageText;
    return kUsage;
}

int Fail(const std::string& problem) {
    std::cerr << "taxi-bundle: " << problem << "\n";
    return kFailed;
}

// Gives nullopt when the file cannot be opened. An empty file still counts as read and gives empty
// Bytes, so callers test the optional and not the size.
std::optional<Bytes> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes to a sibling file with ".tmp" added and then renames it over the target, so nobody finds
// a half-written file under the final name. An older file stays in place until the rename. On
// failure the reason is in problem.
bool WriteFile(const fs::path& path, const Bytes& bytes, std::string& problem) {
    fs::path temp = path;
    temp += ".tmp";
    {
        // The inner block closes the stream before the rename below, so the file is complete by
        // the time it gets its final name.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // This one test covers opening, writing and flushing: a failed open or write leaves the
        // stream in a failed state, which flush does not clear.
        if (!out.flush()) {
            problem = "cannot write " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        problem = "cannot write " + path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// --name value options after the positional arguments.
struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
};
// Starts at index from and sorts arguments into options and positionals, which may be mixed in any
// order. Options outside known are refused, so each command states exactly what it accepts.
// Returns nullopt with the reason in problem.
std::optional<Args> ParseArgs(int argc, char** argv, int from, const std::set<std::string>& known, std::string& problem) {
    Args a;
    for (int i = from; i < argc; ++i) {
        std::string arg = argv[i];
        // Only a leading "--" marks an option. An argument with a single dash, such as "-x", ends
        // up among the positionals.
        if (arg.rfind("--", 0) == 0) {
            if (!known.count(arg)) {
                problem = "unknown option " + arg;
                return std::nullopt;
            }
            if (i + 1 >= argc) {
                problem = arg + " needs a value";
                return std::nullopt;
            }
            // Takes the next argument as the value whatever it looks like, and steps past it. If
            // an option is repeated, the last value replaces the earlier ones.
            a.options[arg] = argv[++i];
        } else {
            a.positional.push_back(arg);
        }
    }
    return a;
}

// Sets process-wide state, so it has to run before anything that derives a name or an address from
// the platform, such as the manifest name in Build or the manifest URL in Fetch. Without the
// option the current platform stays as it is.
bool ApplyPlatform(const Args& a, std::string& problem) {
    auto it = a.options.find("--platform");
    if (it == a.options.end()) return true;
    auto platform = AssetBundleUtil::ParsePlatformFolder(it->second);
    if (!platform) {
        problem = "unknown platform " + it->second;
        return false;
    }
    AssetBundleUtil::SetCurrentPlatform(*platform);
    return true;
}

// Every string inside a JSON value.
void CollectStrings(const nlohmann::json& j, std::vector<std::string>& out) {
    if (j.is_string()) {
        out.push_back(j.get<std::string>());
    } else if (j.is_array() || j.is_object()) {
        for (const auto& v : j) CollectStrings(v, out);
    }
}

// Cuts at the last dot only if it comes after the last slash, so a dot in a folder name is left
// alone: "ui/star.png" becomes "ui/star", while "v1.2/star" is returned unchanged.
std::string WithoutExtension(const std::string& name) {
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? name.substr(0, dot) : name;
}

// Works in two passes. The first collects the files of all folders and maps each address to its
// bundle; the second packs the bundles and looks up dependencies. They cannot be merged, because a
// JSON file in an early bundle may name an address in a later one.
int Build(const Args& a) {
    if (a.positional.size() != 2) return Usage("build needs DIR and OUTDIR");
    std::string problem;
    if (!ApplyPlatform(a, problem)) return Usage(problem);
    const fs::path dir = a.positional[0], outDir = a.positional[1];
    const std::string extension = a.options.count("--extension") ? a.options.at("--extension") : "";
    const std::string manifestExtension = a.options.count("--manifest-extension") ? a.options.at("--manifest-extension") : "";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return Fail(dir.string() + " is not a folder");

    // bundle name -> files (address, path), in name order
    std::map<std::string, std::vector<std::pair<std::string, fs::path>>> bundles;
    std::map<std::string, std::string> bundleOfAddress;  // address (with and without extension) -> bundle
    std::vector<fs::path> top;
    // Only folders become bundles; files lying directly in DIR are left out. If DIR cannot be
    // listed the loop has nothing to visit, and the run ends at the check for empty bundles below.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_directory() && e.path().filename().string()[0] != '.') top.push_back(e.path());
    // Directory iteration has no defined order, so sorting makes the run independent of the file
    // system.
    std::sort(top.begin(), top.end());
    for (const auto& folder : top) {
        const std::string bundle = ToLowerAscii(folder.filename().string());
        std::vector<std::pair<std::string, fs::path>> files;
        for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it) {
            const std::string leaf = it->path().filename().string();
            if (leaf[0] == '.') {
                // Skipping the entry alone would not be enough: the iterator would still descend
                // into a hidden folder, and files in it such as ".git/config" have names without a
                // leading dot.
                if (it->is_directory()) it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file()) continue;
            // The address is relative to DIR and not to the bundle's folder, so it begins with the
            // folder name in its original case. The file UI/Star.png goes into bundle "ui" under
            // the address "UI/Star.png". generic_string gives forward slashes on every platform.
            const std::string address = fs::relative(it->path(), dir).generic_string();
            std::string why;
            if (!ValidEntryName(address, &why)) return Fail(why);
            files.emplace_back(address, it->path());
        }
        // Pairs compare by address first, so entries go into the archive in address order and the
        // same files are always packed in the same sequence.
        std::sort(files.begin(), files.end());
        // A folder without usable files gets neither a bundle nor a row in the manifest.
        if (files.empty()) continue;
        for (const auto& [address, path] : files) {
            bundleOfAddress.emplace(address, bundle);
            // emplace keeps an existing key, so a file without an extension, or two files such as
            // "UI/a.png" and "UI/a.json" that share the short form, cause no conflict: the short
            // address leads to the same bundle either way.
            bundleOfAddress.emplace(WithoutExtension(address), bundle);
        }
        bundles[bundle] = std::move(files);
    }
    if (bundles.empty()) return Fail("no asset folders in " + dir.string());

    fs::create_directories(outDir, ec);
    if (ec) return Fail("cannot create " + outDir.string() + ": " + ec.message());
    CustomAssetBundleManifest manifest;
    for (const auto& [bundle, files] : bundles) {
        std::vector<std::pair<std::string, Bytes>> entries;
        // A set, so a bundle named by many strings is listed once, and the dependencies come out
        // in name order.
        std::set<std::string> deps;
        for (const auto& [address, path] : files) {
            auto bytes = ReadFile(path);
            if (!bytes) return Fail("cannot read " + path.string());
            if (path.extension() == ".json") {
                // With exceptions turned off, bad JSON gives a discarded value, which the next
                // line turns into a failure of the whole build.
                auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
                if (json.is_discarded()) return Fail(path.string() + " is not valid JSON");
                std::vector<std::string> strings;
                CollectStrings(json, strings);
                // A string counts as a reference only if the whole of it equals a known address,
                // with or without extension. If UI/star.png exists, the value "UI/star" in a file
                // of bundle "cars" makes "cars" depend on "ui". Object keys are not looked at, and
                // references within the same bundle are dropped.
                for (const auto& s : strings)
                    if (auto it = bundleOfAddress.find(s); it != bundleOfAddress.end() && it->second != bundle) deps.insert(it->second);
            }
            // The bytes are moved out here, so anything that reads them, like the JSON scan above,
            // must come earlier.
            entries.emplace_back(address, std::move(*bytes));
        }
        std::string why;
        auto file = BundleArchive::Write(entries, &why);
        if (!file) return Fail(bundle + ": " + why);
        // The extension is appended as given, so it needs its own dot. It is part of the file name
        // only: with ".bundle", the file is "cars.bundle" while the manifest row below is still
        // "cars".
        if (!WriteFile(outDir / (bundle + extension), *file, why)) return Fail(why);
        // Hash and size describe the finished archive, exactly the bytes just written, and not the
        // source files.
        if (!manifest.Add(bundle, std::vector<std::string>(deps.begin(), deps.end()), Hash128::Compute(*file),
                          static_cast<std::int64_t>(file->size()), true, &why))
            return Fail(why);
        std::cout << bundle << "\t" << file->size() << " bytes\t" << entries.size() << " entries";
        for (const auto& d : deps) std::cout << (d == *deps.begin() ? "\tneeds " : ", ") << d;
        std::cout << "\n";
    }
    // For a platform folder "Linux" and no extension this gives "CustomLinuxManifest". If there is
    // no folder name, the middle part is simply empty.
    const std::string manifestName =
        "Custom" + AssetBundleUtil::PlatformFolderForAssetBundles().value_or("") + "Manifest" + manifestExtension;
    std::string why;
    // The manifest is saved last, after every bundle it lists has been written. A failure further
    // up returns before this point and leaves any earlier manifest untouched.
    if (!manifest.Save(outDir / manifestName, &why)) return Fail(why);
    std::cout << manifestName << "\t" << bundles.size() << " bundles\n";
    return 0;
}

int List(const Args& a) {
    if (a.positional.size() != 1) return Usage("list needs FILE");
    auto bytes = ReadFile(a.positional[0]);
    if (!bytes) return Fail("cannot read " + a.positional[0]);
    std::string why;
    auto archive = BundleArchive::Read(std::move(*bytes), &why);
    if (!archive) return Fail(a.positional[0] + ": " + why);
    for (const auto& e : archive->entries()) std::cout << e.size << "\t" << e.name << "\n";
    return 0;
}

int Manifest(const Args& a) {
    if (a.positional.size() != 1) return Usage("manifest needs FILE");
    auto bytes = ReadFile(a.positional[0]);
    if (!bytes) return Fail("cannot read " + a.positional[0]);
    CustomAssetBundleManifest manifest;
    std::string why;
    if (!manifest.Load(*bytes, &why)) return Fail(a.positional[0] + ": " + why);
    // The ordered variant keeps members in the order they are assigned below; the plain json type
    // would sort them by name.
    auto out = nlohmann::ordered_json::array();
    for (const auto& name : manifest.GetAllAssetBundles()) {
        const auto* info = manifest.GetInfo(name);
        nlohmann::ordered_json o;
        o["name"] = name;
        o["dependencies"] = info ? info->Dependencies : std::vector<std::string>{};
        o["hash"] = manifest.GetAssetBundleHash(name).ToString();
        o["size"] = manifest.GetAssetBundleFileSize(name);
        o["byPlatform"] = manifest.GetAssetBundleByPlayformFlag(name);
        out.push_back(std::move(o));
    }
    std::cout << out.dump(2) << "\n";
    return 0;
}

// Sets up the configuration, then starts an asynchronous chain: the manifest loads first, its
// success callback starts the asset load, and that load's callbacks set finished. The loop further
// down runs frames until then.
int Fetch(const Args& a) {
    if (a.positional.size() != 3) return Usage("fetch needs SERVER, BUNDLE and ASSET");
    std::string problem;
    if (!ApplyPlatform(a, problem)) return Usage(problem);
    // The value serves twice: as the loader's own time-out in the configuration and as the limit
    // for the whole wait in the frame loop.
    double timeout = 30;
    if (a.options.count("--timeout")) {
        try {
            timeout = std::stod(a.options.at("--timeout"));
        } catch (const std::exception&) {
            return Usage("--timeout needs a number of seconds");
        }
    }
    if (a.options.count("--data-dir")) AssetBundleUtil::SetPersistentDataPath(a.options.at("--data-dir"));
    auto config = std::make_shared<AssetBundleConfig>();
    config->loadType = LoadType::Network;
    config->defaultServerAddress = a.positional[0];
    config->assetBundleFolderName = a.options.count("--folder") ? a.options.at("--folder") : "";
    config->defaultAssetVersion = a.options.count("--asset-version") ? a.options.at("--asset-version") : "";
    config->timeOutSeconds = static_cast<float>(timeout);
    AssetBundleConfig::Override(config);
    AssetBundleUtil::Reset();
    const std::string bundle = a.positional[1], asset = a.positional[2];

    Engine::Runtime rt;
    // The callbacks below write to these locals by reference, so they must outlive the loading.
    // Each way out after the loop has begun calls Release before returning.
    bool finished = false;
    int code = 0;
    std::shared_ptr<Engine::BytesAsset> loaded;
    const auto started = std::chrono::steady_clock::now();
    std::cout << "manifest " << AssetBundleUtil::ManifestUrl().value_or("(none)") << "\n";
    AssetLoader::Initialize(
        [&] {
            // Asked before the load starts, because the load itself can put the bundle into the
            // cache and change the answer.
            const bool cached = AssetLoader::IsAlreadyDownloaded(bundle, true);
            std::cout << bundle << (cached ? " is in the cache" : " is not in the cache: downloading") << "\n";
            AssetLoader::LoadAsObservable<Engine::BytesAsset>(bundle, asset)
                .Subscribe(
                    [&](const std::shared_ptr<Engine::BytesAsset>& b) { loaded = b; },
                    [&](std::exception_ptr e) {
                        // An exception_ptr cannot be inspected directly. Rethrowing it lets the
                        // handlers pick out the loader's own exception type, whose error type is
                        // then printed.
                        try {
                            std::rethrow_exception(e);
                        } catch (const AssetBundleException& ab) {
                            code = Fail("loading " + asset + " from " + bundle + " failed: " + ToString(ab.Type()));
                        } catch (...) {
                            code = Fail("loading failed");
                        }
                        finished = true;
                    },
                    [&] { finished = true; });
        },
        [&](const AssetBundleException& e) {
            code = Fail(std::string("the manifest could not be loaded: ") + ToString(e.Type()));
            finished = true;
        });
    // If a callback has already fired during Initialize, the loop does not run a single frame.
    while (!finished) {
        rt.RunFrame();
        // The clock started before Initialize, so manifest and asset share one limit. steady_clock
        // does not jump when the system time is changed.
        if (std::chrono::steady_clock::now() - started > std::chrono::duration<double>(timeout)) {
            AssetLoader::Release();
            // The cast drops fractions: a limit of 2.5 is reported as "2 s".
            return Fail("gave up after " + std::to_string(static_cast<int>(timeout)) + " s");
        }
        // A short pause between frames keeps the wait from using a full processor core.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (code != 0) {
        AssetLoader::Release();
        return code;
    }
    std::cout << "loaded " << bundle << " - " << asset << ": " << (loaded ? loaded->bytes.size() : 0) << " bytes\n";
    AssetLoader::UnloadAsset(bundle, false, true);
    // Read after the unload above, so the count shows what is still held. A null list is reported
    // as 0.
    const auto* list = AssetLoader::GetCachedAssetList();
    std::cout << "released " << bundle << "; bundles still loaded: " << (list ? list->size() : 0) << "\n";
    std::cout << "cached at " << BundleCache::Folder().string() << "\n";
    AssetLoader::Release();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage("no command");
    const std::string command = argv[1];
    std::string problem;
    std::optional<Args> args;
    if (command == "build") {
        args = ParseArgs(argc, argv, 2, {"--platform", "--extension", "--manifest-extension"}, problem);
        if (!args) return Usage(problem);
        return Build(*args);
    }
    if (command == "list" || command == "manifest") {
        // The empty set means these two commands take no options, so any argument that starts with
        // "--" is a usage error.
        args = ParseArgs(argc, argv, 2, {}, problem);
        if (!args) return Usage(problem);
        return command == "list" ? List(*args) : Manifest(*args);
    }
    if (command == "fetch") {
        args = ParseArgs(argc, argv, 2, {"--folder", "--asset-version", "--platform", "--data-dir", "--timeout"}, problem);
        if (!args) return Usage(problem);
        return Fetch(*args);
    }
    if (command == "--help" || command == "-h") {
        // Help that was asked for goes to stdout with exit code 0, unlike Usage, which writes to
        // stderr and returns 2.
        std::cout << kUsageText;
        return 0;
    }
    return Usage("unknown command " + command);
}
