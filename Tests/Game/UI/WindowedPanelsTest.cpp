// The real game in a real window: the `taxi` binary on its own Xvfb display, played with the mouse
// through xdotool as a player would. It starts a run from the title, pauses and resumes, drives
// recklessly into the cross traffic, takes the continue offer (yes), crashes again, retries from
// the result panel, leaves a run through the pause panel's title button, and finally declines the
// continue and goes back to the title from the result panel. What the window shows is read from
// the game's own screenshots (F12) at points measured on the same layout headless; what the
// buttons sent is read from the run's analytics file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stb_image.h>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Core/Screen.h"
#include "Engine/UI/Graphic.h"
#include "Game/Scene/GameSceneBuilder.h"
#include "Tests/Support/AppFixture.h"
#include "Tests/Support/UiPaths.h"

extern char** environ;

namespace {

namespace UiPath = Mirth::Testing::UiPath;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int W = 450, H = 800;  // the window, and the headless screen the layout is measured on

constexpr const char* kBar = "GameSceneCanvas/Header/Bar";
constexpr const char* kPausePanel = "GameSceneCanvas/PausePanel/Contents/Window/";
constexpr const char* kContinuePanel = "GameSceneCanvas/ContinuePanel/Contents/Window/";
constexpr const char* kResultPanel = "GameSceneCanvas/GameEndPanel/Contents/Window/";

struct Point {
    int x = 0, y = 0;  // window pixels, origin top left
};
struct Rgb {
    int r = 0, g = 0, b = 0;
};
// A colour expected at a point.
struct Sample {
    Point at;
    Rgb rgb;
};
// A panel is shown when its body colour is just inside the body's bottom edge and not just below
// it (the three panels' bodies end at different heights, so each probe names one panel), at
// points across the body's width, so a patch of the city in a like colour is not taken for it.
struct PanelProbe {
    static constexpr int Points = 5;
    Rgb rgb;
    Point inside[Points], below[Points];
};

struct Layout {
    Point start, pause, resume, pauseTitle, yes, no, retry, resultTitle, drive;
    Sample titleButton, headerBar;
    PanelProbe pausePanel, continuePanel, resultPanel;
};

Point ToWindow(Engine::Vector2 screen) {
    return {static_cast<int>(screen.x + 0.5f), static_cast<int>(static_cast<float>(H) - screen.y + 0.5f)};
}

Rgb ColourOf(Engine::GameObject* o) {
    auto* g = o ? o->GetComponent<Engine::UI::Graphic>() : nullptr;
    Engine::Color c = g ? g->EffectiveColor() : Engine::Color::Clear();
    return {static_cast<int>(c.r * 255.0f + 0.5f), static_cast<int>(c.g * 255.0f + 0.5f), static_cast<int>(c.b * 255.0f + 0.5f)};
}

Engine::Rect RectOf(const std::string& path) {
    Engine::GameObject* o = Engine::GameObject::Find(path);
    auto* r = o ? o->GetComponent<Engine::UI::RectTransform>() : nullptr;
    return r ? r->ScreenRect() : Engine::Rect{};
}

Point CentreOf(const std::string& path) {
    Engine::Rect r = RectOf(path);
    return ToWindow({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
}

PanelProbe ProbeOf(const std::string& window) {
    Engine::Rect body = RectOf(window + "Body");
    PanelProbe p;
    p.rgb = ColourOf(Engine::GameObject::Find(window + "Body"));
    for (int i = 0; i < PanelProbe::Points; ++i) {
        const float x = body.x + body.width * (0.15f + 0.7f * static_cast<float>(i) / (PanelProbe::Points - 1));
        p.inside[i] = ToWindow({x, body.y + 8.0f});
        p.below[i] = ToWindow({x, body.y - 10.0f});
    }
    return p;
}

// The layout of the app's title and game canvas on a 450 x 800 screen, headless.
bool MeasureLayout(Layout& l) {
    Mirth::Testing::AppFixture app;
    Engine::Screen::SetSize(W, H);
    if (!app.StepUntilTitle()) return false;
    app.Step(2);
    l.start = CentreOf(UiPath::kTitleStart);
    Engine::Rect start = RectOf(UiPath::kTitleStart);
    l.titleButton = {ToWindow({start.x + start.width * 0.12f, start.y + start.height * 0.6f}),
                     ColourOf(Engine::GameObject::Find(UiPath::kTitleStart))};
    if (!app.Press(UiPath::kTitleStart)) return false;
    if (!app.StepUntil([] { return Mirth::Game::FindGameScene().canvas != nullptr; }, 300)) return false;
    app.Step(2);
    Engine::Rect bar = RectOf(kBar);
    l.headerBar = {ToWindow({bar.x + bar.width * 0.7f, bar.y + bar.height * 0.6f}), ColourOf(Engine::GameObject::Find(kBar))};
    l.pause = CentreOf(UiPath::kPause);
    // The panels are hidden until they are needed; shown here only to be measured.
    Engine::GameObject* canvas = Engine::GameObject::Find("GameSceneCanvas");
    if (!canvas) return false;
    for (const char* panel : {"PausePanel", "ContinuePanel", "GameEndPanel"}) {
        Engine::Transform* t = canvas->transform()->Find(panel);
        if (!t) return false;
        t->gameObject()->SetActive(true);
    }
    const std::string pause = kPausePanel, offer = kContinuePanel, result = kResultPanel;
    l.resume = CentreOf(pause + "ReturnButton");
    l.pauseTitle = CentreOf(pause + "TitleButton");
    l.yes = CentreOf(offer + "YesButton");
    l.no = CentreOf(offer + "NoButton");
    l.retry = CentreOf(result + "RetryButton");
    l.resultTitle = CentreOf(result + "TitleButton");
    l.pausePanel = ProbeOf(pause);
    l.continuePanel = ProbeOf(offer);
    l.resultPanel = ProbeOf(result);
    // The drive button covers the screen under the header; this point is clear of every panel's
    // buttons and of the hints.
    l.drive = {W / 2, H - 100};
    return true;
}

// ---- processes ----

std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }
    bool Start(std::vector<std::string> args, std::vector<std::string> env, posix_spawn_file_actions_t* actions = nullptr) {
        auto argv = Argv(args);
        auto envp = Argv(env);
        return posix_spawnp(&pid_, argv[0], actions, nullptr, argv.data(), envp.data()) == 0;
    }
    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    pid_t pid() const { return pid_; }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 50 && Running(); ++i) std::this_thread::sleep_for(100ms);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

// The environment of this process with some names replaced or removed (value empty).
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : changes) replaced = replaced || entry.rfind(name + "=", 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty()) env.push_back(name + "=" + value);
    }
    return env;
}

// Runs a program to its end; its standard output in *out.
int RunTool(std::vector<std::string> args, const std::vector<std::string>& env, std::string* out = nullptr) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = -1;
    auto argv = Argv(args);
    std::vector<std::string> envCopy = env;
    auto envp = Argv(envCopy);
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- the window ----

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // RGBA, rows from the top
    Rgb At(Point p) const {
        if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) return {-999, -999, -999};
        const uint8_t* q = &px[(static_cast<size_t>(p.y) * w + p.x) * 4];
        return {q[0], q[1], q[2]};
    }
    bool Shows(const Sample& s) const {
        Rgb c = At(s.at);
        return std::abs(c.r - s.rgb.r) <= 16 && std::abs(c.g - s.rgb.g) <= 16 && std::abs(c.b - s.rgb.b) <= 16;
    }
    bool Shows(const PanelProbe& p) const {
        for (int i = 0; i < PanelProbe::Points; ++i)
            if (!Shows(Sample{p.inside[i], p.rgb}) || Shows(Sample{p.below[i], p.rgb})) return false;
        return true;
    }
};

class WindowedGame {
public:
    bool Open(std::string& why) {
        dir_ = std::filesystem::temp_directory_path() / ("taxi-windowed-panels-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // Xvfb writes its display number to the pipe once it listens (no fixed display, no race).
        int fds[2];
        if (pipe(fds) != 0) return why = "no pipe", false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        bool started = xvfb_.Start({TAXI_XVFB, "-displayfd", "3", "-screen", "0", "600x1000x24", "-nolisten", "tcp"},
                                   Environment({}), &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!started || number.empty()) return why = "Xvfb did not start", false;
        env_ = Environment({{"DISPLAY", ":" + number}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"}});
        // The game's console output goes to a file beside its data (kept when the test fails).
        posix_spawn_file_actions_t log;
        posix_spawn_file_actions_init(&log);
        const std::string logPath = (dir_ / "taxi.log").string();
        posix_spawn_file_actions_addopen(&log, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&log, STDOUT_FILENO, STDERR_FILENO);
        started = taxi_.Start({TAXI_BIN, "--data-dir", (dir_ / "data").string(), "--ads", "instant"}, env_, &log);
        posix_spawn_file_actions_destroy(&log);
        if (!started) return why = "taxi did not start", false;
        const auto until = Clock::now() + 30s;
        while (Clock::now() < until && taxi_.Running()) {
            std::string out;
            if (RunTool({TAXI_XDOTOOL, "search", "--onlyvisible", "--pid", std::to_string(taxi_.pid())}, env_, &out) == 0 &&
                !out.empty()) {
                window_ = out.substr(0, out.find('\n'));
                return true;
            }
            std::this_thread::sleep_for(200ms);
        }
        return why = "no window of the game appeared", false;
    }
    ~WindowedGame() {
        taxi_.Stop();
        xvfb_.Stop();
        std::error_code ec;
        if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& dir() const { return dir_; }
    bool Running() { return taxi_.Running(); }

    // A finger down and, a moment later, up again.
    void Click(Point p) {
        RunTool({TAXI_XDOTOOL, "mousemove", "--window", window_, std::to_string(p.x), std::to_string(p.y), "mousedown", "1",
                 "sleep", "0.12", "mouseup", "1"},
                env_);
    }
    void DoubleClick(Point p) {
        Click(p);
        Click(p);
    }
    // What the window shows now: the game's own screenshot key.
    bool Shot(Picture& out) {
        ++shots_;
        RunTool({TAXI_XDOTOOL, "key", "--window", window_, "F12"}, env_);
        const std::string suffix = "-" + std::to_string(shots_) + ".png";
        const auto until = Clock::now() + 10s;
        while (Clock::now() < until) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(dir_ / "data", ec)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("screenshot-", 0) != 0 || name.size() < suffix.size() ||
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
                    continue;
                }
                int n = 0;
                stbi_uc* px = stbi_load(entry.path().string().c_str(), &out.w, &out.h, &n, 4);
                if (!px) continue;  // still being written
                out.px.assign(px, px + static_cast<size_t>(out.w) * out.h * 4);
                stbi_image_free(px);
                last_ = entry.path();
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // Takes pictures until one passes the test, doing `between` before each further one.
    bool WaitFor(const std::function<bool(const Picture&)>& test, std::chrono::seconds limit,
                 const std::function<void()>& between = {}) {
        const auto until = Clock::now() + limit;
        Picture p;
        while (Clock::now() < until && Running()) {
            if (Shot(p) && test(p)) return true;
            if (between) between();
            std::this_thread::sleep_for(150ms);
        }
        return false;
    }
    // Lines of the run's analytics file naming this event and value.
    int Sent(const std::string& name, const std::string& value) const {
        std::ifstream in(dir_ / "data" / "analytics.jsonl");
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            n += line.find("\"name\":\"" + name + "\"") != std::string::npos && line.find(value) != std::string::npos;
        }
        return n;
    }
    std::string LastShot() const { return last_.string(); }

private:
    std::filesystem::path dir_;
    Child xvfb_, taxi_;
    std::vector<std::string> env_;
    std::string window_;
    int shots_ = 0;
    std::filesystem::path last_;
};

bool OnPath(const char* program) { return program[0] == '/' && access(program, X_OK) == 0; }

TEST(WindowedPanels, EveryPanelWorksByMouse) {
    if (!OnPath(TAXI_XVFB) || !OnPath(TAXI_XDOTOOL)) GTEST_SKIP() << "needs Xvfb and xdotool (Tools/install-deps)";
    Layout l;
    ASSERT_TRUE(MeasureLayout(l)) << "the layout could not be measured headless";
    WindowedGame game;
    std::string why;
    ASSERT_TRUE(game.Open(why)) << why;

    auto title = [&](const Picture& p) { return p.Shows(l.titleButton); };
    auto driving = [&](const Picture& p) {
        return p.Shows(l.headerBar) && !p.Shows(l.pausePanel) && !p.Shows(l.continuePanel) && !p.Shows(l.resultPanel);
    };
    auto paused = [&](const Picture& p) { return p.Shows(l.pausePanel); };
    auto offered = [&](const Picture& p) { return p.Shows(l.continuePanel); };
    auto result = [&](const Picture& p) { return p.Shows(l.resultPanel); };
    // Taps now and then: it sends the taxi on from every stop and never brakes for long, so the
    // cross traffic soon meets it.
    auto reckless = [&] { game.Click(l.drive); };
    // From the title into a run that is driving (the pause button shows once the count-down ends).
    auto startRun = [&] {
        if (!game.WaitFor(title, 60s)) return ADD_FAILURE() << "no title: " << game.LastShot(), false;
        game.Click(l.start);
        if (!game.WaitFor(driving, 60s)) return ADD_FAILURE() << "no run after the start button: " << game.LastShot(), false;
        return true;
    };
    auto pause = [&] {
        if (game.WaitFor(paused, 60s, [&] { game.Click(l.pause); })) return true;
        return ADD_FAILURE() << "the pause button: " << game.LastShot(), false;
    };

    ASSERT_TRUE(startRun());
    ASSERT_TRUE(pause());
    game.Click(l.resume);
    ASSERT_TRUE(game.WaitFor(driving, 20s)) << "resume: " << game.LastShot();

    // The first crash offers the continue; yes watches the (instant) video and drives on.
    ASSERT_TRUE(game.WaitFor(offered, 240s, reckless)) << "no continue offer: " << game.LastShot();
    game.Click(l.yes);
    ASSERT_TRUE(game.WaitFor(driving, 30s)) << "yes: " << game.LastShot();
    EXPECT_EQ(game.Sent("ContinueScene", "YESButton"), 1);

    // The second crash ends the run; retry, clicked twice, reloads the game scene once.
    ASSERT_TRUE(game.WaitFor(result, 240s, reckless)) << "no result after the second crash: " << game.LastShot();
    EXPECT_EQ(game.Sent("ResultSceneScore", "Score"), 1);
    game.DoubleClick(l.retry);
    ASSERT_TRUE(game.WaitFor(driving, 60s)) << "retry: " << game.LastShot();
    EXPECT_EQ(game.Sent("ResultScene", "RetryButton"), 1);

    // The pause panel's title button leaves the run for the title; no result is recorded.
    ASSERT_TRUE(pause());
    game.Click(l.pauseTitle);
    ASSERT_TRUE(game.WaitFor(title, 60s)) << "the pause panel's title button: " << game.LastShot();
    EXPECT_EQ(game.Sent("ResultSceneScore", "Score"), 1);

    // Declining the continue shows the result; its title button goes to the title (a second click
    // would land on the title's start button, which sits below it).
    ASSERT_TRUE(startRun());
    ASSERT_TRUE(game.WaitFor(offered, 240s, reckless)) << "no continue offer: " << game.LastShot();
    game.Click(l.no);
    ASSERT_TRUE(game.WaitFor(result, 30s)) << "no: " << game.LastShot();
    EXPECT_EQ(game.Sent("ContinueScene", "NOButton"), 1);
    EXPECT_EQ(game.Sent("ResultSceneScore", "Score"), 2);
    game.Click(l.resultTitle);
    ASSERT_TRUE(game.WaitFor(title, 60s)) << "the result panel's title button: " << game.LastShot();
    EXPECT_EQ(game.Sent("ResultScene", "TitleButton"), 1);
    EXPECT_TRUE(game.Running()) << "the game ended by itself";
}

}  // namespace
