/*
 * Turns an address into a file under the content root, runs the loader registered for the
 * requested type on it, and keeps the result for later loads of the same pair. LoadErased drives
 * that path: cache lookup, Resolve, loader, cache insert; the typed Load, LoadJson and LoadBytes
 * end in it. Loaders, cache and epoch sit in one Registry per runtime behind a recursive mutex,
 * while the root is shared by the process behind its own mutex; a load takes the registry's first.
 * QueueAsync postpones a completion to a later frame, and the load inside it then runs
 * synchronously.
 */
#include "Engine/Assets/Assets.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "Engine/Core/BoundedInput.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Services.h"

namespace fs = std::filesystem;

namespace Engine {

// ---- files ----

bool AssetFile::ReadBytes(std::vector<std::uint8_t>& out, std::string* error) const {
    // The read goes into a local string, so out keeps its old content when it fails.
    std::string bytes;
    if (!ReadText(bytes, error)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool AssetFile::ReadText(std::string& out, std::string* error) const {
    // Regular files only, and none larger than any asset of the game.
    const std::string problem = ReadRegularFile(path, out, nullptr, InputLimits{64u << 20, 0});
    if (!problem.empty()) {
        if (error) *error = address + ": " + path.string() + ": " + problem;
        return false;
    }
    return true;
}

std::optional<nlohmann::json> AssetFile::ReadJson(std::string* error) const {
    std::string text;
    if (!ReadText(text, error)) return std::nullopt;
    // A UTF-8 byte-order mark is common in files saved by editors; skip it.
    std::string_view view(text);
    // substr clamps to the length of the text, so a file shorter than three bytes just fails the
    // comparison. Columns in parse errors count from after the mark.
    if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    return ParseJson(view, address, error);
}

namespace Assets {
namespace {

// An empty extension list means that Resolve tries the registry's whole list.
struct Loader {
    std::vector<std::string> extensions;
    LoaderFn fn;
};

// One runtime's loaders and cache. A runtime's registry starts with the loaders registered while
// no runtime was live.
struct Registry final : Service {
    Registry() = default;
    // Copies loaders and extensions but neither the cache nor builtinsRegistered: a new runtime
    // starts with nothing cached and registers the built-in loaders itself on first use.
    explicit Registry(Runtime&) {
        Registry& defaults = DetachedService<Registry>();
        std::lock_guard lock(defaults.mutex);
        loaders = defaults.loaders;
        extensions = defaults.extensions;
    }
    // Recursive because LoadErased holds it while a loader runs, and that loader may load further
    // assets on the same thread.
    std::recursive_mutex mutex;
    std::map<std::type_index, Loader> loaders;
    // Found by a view of the address, so a cache hit allocates nothing.
    struct CacheKeyLess {
        using is_transparent = void;
        // Orders by address text, then by type. Both sides are read as views, so a pair holding a
        // string_view can be compared with a stored pair holding a string.
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            const int c = std::string_view(a.first).compare(std::string_view(b.first));
            return c < 0 || (c == 0 && a.second < b.second);
        }
    };
    // Holds owning pointers, so an asset stays alive here even when no caller keeps it. Dropping
    // an entry releases just this reference; pointers already handed out remain valid.
    std::map<std::pair<std::string, std::type_index>, std::shared_ptr<void>, CacheKeyLess> cache;
    std::vector<std::string> extensions{".json", ".wav", ".ogg", ".png", ".ttf"};
    bool builtinsRegistered = false;
    std::uint64_t epoch = NextEpoch();
    static std::uint64_t NextEpoch() {
        // One counter for all registries, so two runtimes cannot show the same epoch. The first
        // value handed out is 1.
        static std::atomic<std::uint64_t> last{0};
        return ++last;
    }
};

Registry& Reg() { return CurrentService<Registry>(); }

// Per process: where the content is installed.
struct RootState {
    std::mutex mutex;
    fs::path override;
};
RootState& RootOverride() {
    // Built on first call, so it is ready even when used while other static objects are being
    // initialised.
    static RootState r;
    return r;
}

// The nearest folder named Assets beside the executable or one of the folders above it
// (build/bin/taxi finds build/Assets or <checkout>/Assets, an install finds share/taxi/Assets).
fs::path FindBesideExecutable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Where this link cannot be read the search gives up, and DefaultRoot falls back to ./Assets.
    if (ec) return {};
    for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        for (const fs::path& candidate : {dir / "Assets", dir / "share" / "taxi" / "Assets"}) {
            // Asking for the Resources subfolder passes over an unrelated folder that merely bears
            // the name Assets.
            if (fs::is_directory(candidate / "Resources", ec)) return candidate;
        }
        // The parent of "/" is "/" itself, so without this stop the walk would never end.
        if (dir == dir.root_path()) break;
    }
    return {};
}

std::string Prefixed(std::string_view address, const std::string& message) {
    // Loader and reader messages usually already start with the address; avoid doubling it.
    std::string prefix = std::string(address) + ":";
    // rfind from position 0 tests the start of the message and nothing else. For address "A/B",
    // "A/B: bad size" stays as it is and "bad size" becomes "A/B: bad size".
    if (message.rfind(prefix, 0) == 0) return message;
    return std::string(address) + ": " + message;
}

// Declared early because the loading functions call it before its definition further down.
void RegisterBuiltinLoaders();

}  // namespace

fs::path Root() {
    {
        auto& r = RootOverride();
        std::lock_guard lock(r.mutex);
        if (!r.override.empty()) return r.override;
    }
    return DefaultRoot();
}

fs::path DefaultRoot() {
    // Read on each call, and an empty value counts as unset. The folder search below runs once per
    // process, so its warning appears at most once.
    if (const char* env = std::getenv("TAXI_ASSETS_DIR"); env && *env) return fs::path(env);
    static const fs::path found = [] {
        fs::path beside = FindBesideExecutable();
        if (beside.empty()) {
            Log::Warning("assets: no Assets folder beside the program; using ./Assets (set TAXI_ASSETS_DIR)");
            return fs::path("Assets");
        }
        return beside;
    }();
    return found;
}

void SetRoot(const fs::path& root) {
    {
        // The lock ends with this block, before ClearCache takes the registry mutex. LoadErased
        // takes the two in the opposite order, so holding both here could deadlock.
        auto& r = RootOverride();
        std::lock_guard lock(r.mutex);
        r.override = root;
    }
    // Cache keys hold addresses, not paths; entries kept across a change of root would go on
    // serving the old root's content.
    ClearCache();
}

// Looks at the text alone and never touches the disk. Resolve and LoadBuiltin call it before they
// build a path.
bool ValidateAddress(std::string_view address, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) {
            // Built piecewise: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
            std::string message(1, '"');
            message.append(address).append("\": invalid asset address: ").append(why);
            *error = std::move(message);
        }
        return false;
    };
    // Must come before the front() test below, which needs at least one character.
    if (address.empty()) return fail("empty");
    if (address.find('\0') != std::string_view::npos) return fail("contains a NUL character");
    if (address.find('\\') != std::string_view::npos) return fail("contains a backslash (use '/')");
    if (address.front() == '/') return fail("absolute paths are not allowed");
    if (address.size() >= 2 && address[1] == ':') return fail("absolute paths are not allowed");
    std::size_t start = 0;
    // The <= gives a trailing slash one more turn: "a/" yields "a", then start equals the size 2
    // and the empty last segment is refused. "a/b" ends with start at 4, past its size of 3.
    while (start <= address.size()) {
        std::size_t end = address.find('/', start);
        if (end == std::string_view::npos) end = address.size();
        std::string_view seg = address.substr(start, end - start);
        if (seg.empty()) return fail("empty path segment");
        if (seg == "..") return fail("\"..\" would leave the assets root");
        if (seg == ".") return fail("\".\" segments are not allowed");
        start = end + 1;
    }
    return true;
}

const std::vector<std::string>& KnownExtensions() { return Reg().extensions; }

std::string AssetName(std::string_view address) {
    std::size_t slash = address.rfind('/');
    std::string_view last = slash == std::string_view::npos ? address : address.substr(slash + 1);
    // Strip a known extension only: "Initialize Object Data" and "QK.Basic.Config" keep their dots.
    for (const auto& ext : KnownExtensions()) {
        // The strict > keeps a segment that is nothing but an extension, such as ".json", from
        // becoming an empty name. "Textures/Road.png" gives "Road".
        if (last.size() > ext.size() && last.substr(last.size() - ext.size()) == ext)
            return std::string(last.substr(0, last.size() - ext.size()));
    }
    return std::string(last);
}

// True when `p` (made canonical) lies inside `root` (canonical); a symlink out of the root fails.
static bool InsideRoot(const fs::path& root, const fs::path& p) {
    std::error_code ec;
    // An absolute root's canonical form is worked out once per root (every load asks); a relative
    // one follows the working folder.
    static std::mutex mutex;
    // Remembers one root and its canonical form, guarded by the mutex above.
    static fs::path lastRoot, lastCanonical;
    fs::path cr;
    {
        std::lock_guard lock(mutex);
        if (root != lastRoot || lastCanonical.empty() || !root.is_absolute()) {
            // Worked out in a local first, so a failure leaves the remembered pair matching.
            fs::path canonical = fs::weakly_canonical(root, ec);
            if (ec) return false;
            lastRoot = root;
            lastCanonical = std::move(canonical);
        }
        // Copied under the lock, since another thread may replace the remembered root afterwards.
        cr = lastCanonical;
    }
    fs::path cp = fs::weakly_canonical(p, ec);
    if (ec) return false;
    auto rel = cp.lexically_relative(cr);
    // With root /g/Assets, /g/Assets/Sound/a.wav gives "Sound/a.wav" and passes, while
    // /g/Other/a.wav gives "../Other/a.wav" and fails. An empty result means no relative form
    // exists.
    return !rel.empty() && *rel.begin() != "..";
}

std::optional<fs::path> Resolve(std::string_view address, std::string* error, const std::vector<std::string>* extensions) {
    if (!ValidateAddress(address, error)) return std::nullopt;
    fs::path root = Root();
    fs::path base = root / fs::path(std::string(address));
    std::error_code ec;
    std::vector<fs::path> candidates;
    candidates.push_back(base);
    std::vector<std::string> exts = extensions ? *extensions : KnownExtensions();
    // The extension is appended to the text rather than swapped in, so "QK.Basic.Config" becomes
    // "QK.Basic.Config.json" and keeps its last dotted part.
    for (const auto& ext : exts) candidates.push_back(fs::path(base.string() + ext));
    for (const auto& c : candidates) {
        // Missing files, folders and files that cannot be examined are all passed over in favour
        // of the next candidate.
        if (!fs::is_regular_file(c, ec)) continue;
        // The first file found decides: if it lies outside the root the lookup fails, and no later
        // extension is tried.
        if (!InsideRoot(root, c)) {
            if (error) *error = std::string(address) + ": resolves outside the assets root";
            return std::nullopt;
        }
        return c;
    }
    if (error) {
        std::string tried;
        for (const auto& ext : exts) tried += (tried.empty() ? "" : ", ") + ext;
        *error = std::string(address) + ": asset not found under " + root.string() + " (tried " + tried + ")";
    }
    return std::nullopt;
}

bool Exists(std::string_view address) { return Resolve(address, nullptr).has_value(); }

// ---- loaders and cache ----

void RegisterLoaderErased(std::type_index type, std::vector<std::string> extensions, LoaderFn fn) {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    // Has to run before the list is moved into the Loader below. Order is kept and duplicates are
    // dropped, since Resolve tries the extensions in this order.
    for (const auto& ext : extensions) {
        if (std::find(r.extensions.begin(), r.extensions.end(), ext) == r.extensions.end()) r.extensions.push_back(ext);
    }
    r.loaders[type] = Loader{std::move(extensions), std::move(fn)};
    // A new loader for a type replaces what its old loader made.
    for (auto it = r.cache.begin(); it != r.cache.end();) {
        // The map is sorted by address first, so the entries of one type are scattered and the
        // whole map is walked. The epoch changes only if something was removed.
        if (it->first.second == type) {
            it = r.cache.erase(it);
            r.epoch = Registry::NextEpoch();
        } else {
            ++it;
        }
    }
}

bool HasLoader(std::type_index type) {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    RegisterBuiltinLoaders();
    return r.loaders.count(type) > 0;
}

std::shared_ptr<void> LoadErased(std::type_index type, std::string_view address, std::string* error) {
    auto& r = Reg();
    // Held until the loader returns, so a second thread asking for the same asset waits here and
    // then finds it cached.
    std::lock_guard lock(r.mutex);
    RegisterBuiltinLoaders();
    auto fail = [&](const std::string& message) -> std::shared_ptr<void> {
        Log::Error(message);
        if (error) *error = message;
        return nullptr;
    };
    if (auto it = r.cache.find(std::pair<std::string_view, std::type_index>(address, type)); it != r.cache.end())
        return it->second;
    // The key is the address as given: "Textures/Road" and "Textures/Road.png" hold separate
    // objects even when they name one file.
    auto key = std::make_pair(std::string(address), type);

    auto lit = r.loaders.find(type);
    if (lit == r.loaders.end())
        return fail(std::string(address) + ": no asset loader registered for type " + type.name());
    // Copy the loader: it may load other assets (and so touch the registry) while it runs.
    Loader loader = lit->second;
    std::string why;
    auto path = Resolve(address, &why, loader.extensions.empty() ? nullptr : &loader.extensions);
    if (!path) return fail(why);
    AssetFile file{std::string(address), AssetName(address), *path};
    // An address may carry its extension ("Textures/Road.png"); the name is still the stem.
    file.name = path->stem().string();
    why.clear();
    // Loaders receive a non-null error pointer whatever the caller passed, so they may write to it
    // without a check.
    std::shared_ptr<void> result = loader.fn(file, &why);
    if (!result) return fail(Prefixed(address, why.empty() ? "loader failed" : why));
    // Looked up by key again because nested loads may have changed the map meanwhile.
    r.cache[key] = result;
    return result;
}

std::shared_ptr<void> LoadFileErased(std::type_index type, const AssetFile& file, std::string* error) {
    auto& r = Reg();
    LoaderFn fn;
    {
        std::lock_guard lock(r.mutex);
        RegisterBuiltinLoaders();
        auto lit = r.loaders.find(type);
        if (lit == r.loaders.end()) {
            if (error) *error = file.address + ": no asset loader registered for type " + type.name();
            return nullptr;
        }
        // The function is copied out and the lock released, so unlike in LoadErased the loader
        // runs without holding the registry.
        fn = lit->second.fn;
    }
    std::string why;
    std::shared_ptr<void> result = fn(file, &why);
    if (!result && error) *error = Prefixed(file.address, why.empty() ? "loader failed" : why);
    return result;
}

void ClearCache() {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    r.cache.clear();
    r.epoch = Registry::NextEpoch();
}

std::uint64_t CacheEpoch() {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    return r.epoch;
}

std::size_t CacheSize() {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    return r.cache.size();
}

namespace {
// Callers hold the registry mutex. The flag makes later calls return at once, so a loader that
// replaces a built-in one after that point stays in place.
void RegisterBuiltinLoaders() {
    auto& r = Reg();
    if (r.builtinsRegistered) return;
    r.builtinsRegistered = true;
    r.loaders[std::type_index(typeid(JsonAsset))] = Loader{
        {".json"}, [](const AssetFile& file, std::string* error) -> std::shared_ptr<void> {
            auto json = file.ReadJson(error);
            if (!json) return nullptr;
            return std::make_shared<JsonAsset>(JsonAsset{file.name, file.address, std::move(*json)});
        }};
    // Raw bytes: any file; the address may carry its extension, else the known ones are tried.
    r.loaders[std::type_index(typeid(BytesAsset))] = Loader{
        {}, [](const AssetFile& file, std::string* error) -> std::shared_ptr<void> {
            auto out = std::make_shared<BytesAsset>();
            out->name = file.name;
            out->address = file.address;
            out->path = file.path;
            if (!file.ReadBytes(out->bytes, error)) return nullptr;
            return out;
        }};
}
}  // namespace

std::shared_ptr<const nlohmann::json> LoadJson(std::string_view address, std::string* error) {
    auto asset = Load<JsonAsset>(address, error);
    if (!asset) return nullptr;
    // Points at the json member but shares ownership of the whole asset, so the result stays valid
    // after the cache is cleared.
    return std::shared_ptr<const nlohmann::json>(asset, &asset->json);
}

std::shared_ptr<const std::vector<std::uint8_t>> LoadBytes(std::string_view address, std::string* error) {
    auto asset = Load<BytesAsset>(address, error);
    if (!asset) return nullptr;
    return std::shared_ptr<const std::vector<std::uint8_t>>(asset, &asset->bytes);
}

// ---- asynchronous loads ----

namespace {
// Per-runtime queue of pending completions, delivered at the start of FrameStreams of the frame
// after the request.
class AsyncLoadQueue : public Service {
public:
    explicit AsyncLoadQueue(Runtime& rt) : rt_(rt) {
        hook_ = rt.AddHook(Phase::FrameStreams, -1000, [this] { Deliver(); });
    }
    // The hook captures this, so it must be gone before the queue is.
    ~AsyncLoadQueue() override { rt_.RemoveHook(hook_); }
    void Add(std::function<void()> fn) { pending_.push_back({rt_.clock().frameCount, std::move(fn)}); }

private:
    void Deliver() {
        const int64_t frame = rt_.clock().frameCount;
        std::vector<std::function<void()>> due;
        std::vector<Pending> later;
        for (auto& p : pending_) {
            // A request made in frame 7 stays queued while the frame is 7 and becomes due in frame
            // 8. Both lists keep request order.
            if (p.frame < frame)
                due.push_back(std::move(p.fn));
            else
                later.push_back(std::move(p));
        }
        // Must precede the callbacks: assigned afterwards, it would overwrite the loads they
        // queue.
        pending_ = std::move(later);
        // A completion callback may queue new loads: they land in pending_ for the next frame.
        for (auto& fn : due) fn();
    }
    struct Pending {
        int64_t frame;
        std::function<void()> fn;
    };
    Runtime& rt_;
    Runtime::HookId hook_ = 0;
    std::vector<Pending> pending_;
};
}  // namespace

void QueueAsync(std::function<void()> complete) {
    Runtime* rt = Runtime::Current();
    if (!rt) {
        complete();
        return;
    }
    rt->GetService<AsyncLoadQueue>().Add(std::move(complete));
}

// ---- built-in resources ----

std::optional<nlohmann::json> LoadBuiltin(std::string_view name) {
    std::string address = "Resources/" + std::string(name);
    std::string error;
    if (!ValidateAddress(address, &error)) {
        Log::Error(error);
        return std::nullopt;
    }
    // Goes around Resolve and the cache: the file is read and parsed on each call, and ".json" is
    // the one extension tried.
    fs::path path = Root() / "Resources" / (std::string(name) + ".json");
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    AssetFile file{address, std::string(name), path};
    auto json = file.ReadJson(&error);
    if (!json) {
        Log::Error(error);
        return std::nullopt;
    }
    return json;
}

}  // namespace Assets
}  // namespace Engine
