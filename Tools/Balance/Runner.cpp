/*
 * Keeps up to plan.jobs child processes of the game going at once and gathers the summary line
 * each one leaves. PlayRuns starts a child per seed, waits for whichever ends next, reads its
 * summary file and then fills the free place. Files are named after the seed under plan.out/.runs,
 * and children are looked up by process id when they end. The first failure stops new starts, but
 * the children already playing are still waited for.
 */
#include "Tools/Balance/Runner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Mirth::Tools::Balance {
namespace fs = std::filesystem;

namespace {

// Seventeen significant digits bring a double back unchanged when it is parsed again, so 0.1 is
// passed as 0.10000000000000001.
std::string SecondsText(double s) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", s);
    return text;
}

// Returns the last `lines` lines, indented. With 10 lines and a limit of 6 it starts at index 4; a
// shorter log starts at 0, which also keeps the unsigned subtraction from wrapping.
std::string Tail(const fs::path& log, std::size_t lines) {
    std::ifstream in(log);
    std::vector<std::string> all;
    std::string line;
    while (std::getline(in, line)) all.push_back(line);
    std::string out;
    for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) out += "  " + all[i] + "\n";
    return out;
}

struct Child {
    std::uint64_t seed = 0;
    fs::path summary, log, data;
};

}  // namespace

PlayResult PlayRuns(const RunPlan& plan, const std::function<void(int, int, int)>& progress) {
    PlayResult result;
    const fs::path work = plan.out / ".runs";
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    if (ec) {
        result.exitCode = 1;
        result.error = "cannot make " + work.string() + ": " + ec.message();
        return result;
    }
    std::map<pid_t, Child> playing;
    // Children end in any order; keying by seed puts the lines back in seed order.
    std::map<std::uint64_t, nlohmann::json> lines;
    int started = 0, done = 0;
    bool stop = false;

    auto start = [&](std::uint64_t seed) -> bool {
        Child c;
        c.seed = seed;
        const std::string stem = "seed-" + std::to_string(seed);
        c.summary = work / (stem + ".jsonl");
        c.log = work / (stem + ".log");
        c.data = work / (stem + "-data");
        std::vector<std::string> args = {plan.taxi.string(), "--headless", "--bot", plan.bot, "--seed", std::to_string(seed),
                                         "--seconds", SecondsText(plan.seconds), "--summary", c.summary.string(),
                                         "--data-dir", c.data.string()};
        for (const auto& s : plan.settings) args.insert(args.end(), {"--set", s});
        // argv points into the strings of args, so it is filled only once args has stopped
        // growing.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // The log must be opened before the dup2 below, which makes stderr share that same open
        // file.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, c.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = 0;
        // posix_spawn returns its error number instead of setting errno, hence strerror(rc).
        const int rc = posix_spawn(&pid, plan.taxi.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            result.exitCode = 1;
            result.error = "cannot start " + plan.taxi.string() + ": " + std::strerror(rc);
            return false;
        }
        playing[pid] = c;
        return true;
    };

    // After a stop the loop goes on until `playing` is empty, so no child is left unreaped.
    while (done < plan.runs && !(stop && playing.empty())) {
        while (!stop && started < plan.runs && static_cast<int>(playing.size()) < plan.jobs) {
            if (!start(plan.seedBase + static_cast<std::uint64_t>(started))) {
                stop = true;
                break;
            }
            ++started;
        }
        if (playing.empty()) break;
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR) continue;
            result.exitCode = 1;
            result.error = std::string("waiting for the runs failed: ") + std::strerror(errno);
            return result;
        }
        auto it = playing.find(pid);
        if (it == playing.end()) continue;
        const Child c = it->second;
        playing.erase(it);
        ++done;
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(c.summary);
        std::string text;
        std::getline(in, text);
        // With exceptions off, an empty or broken line gives a discarded value, which counts as a
        // failure below.
        auto line = nlohmann::json::parse(text, nullptr, false);
        if (code != 0 || line.is_discarded() || !line.is_object()) {
            // Only the first failure is reported; runs that fail while the rest drain leave its
            // message alone.
            if (!stop) {
                result.exitCode = code == 2 ? 2 : 1;
                std::string how = code == -1 ? "was killed" : "exited with " + std::to_string(code);
                if (code == 0) how = "wrote no summary line";
                result.error = "the run with seed " + std::to_string(c.seed) + " " + how + "; its last words (" + c.log.string() +
                               "):\n" + Tail(c.log, 6);
            }
            stop = true;
            continue;
        }
        lines[c.seed] = std::move(line);
        fs::remove_all(c.data, ec);
        fs::remove(c.summary, ec);
        fs::remove(c.log, ec);
        if (progress) progress(done, plan.runs, static_cast<int>(playing.size()));
    }
    // A failure returns before the work folder is removed, so the log named in the error can still
    // be read.
    if (result.exitCode != 0) return result;
    for (auto& [seed, line] : lines) result.lines.push_back(std::move(line));
    fs::remove_all(work, ec);
    return result;
}

}  // namespace Mirth::Tools::Balance
