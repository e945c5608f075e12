// Touch input sampled once per frame (Phase::BeginFrame): fingers with id, pixel position
// (bottom-left origin) and phase. Every fixed step of a frame sees that frame's sample.
// Sources: SDL events (left mouse button = finger 0), scripted presses for tests and the bot,
// and a recorded touch log replayed frame by frame. Depends on Engine/Core (SDL2 privately).
#pragma once
#include <functional>
#include <cstdint>
#include <fstream>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/Math.h"
#include "Engine/Core/Runtime.h"

union SDL_Event;

namespace Engine {

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
    int fingerId = 0;
    Vector2 position{0.0f};       // pixels, origin at the bottom left
    Vector2 deltaPosition{0.0f};  // since the previous frame's sample
    TouchPhase phase = TouchPhase::Began;
    friend bool operator==(const Touch&, const Touch&) = default;
};

// One raw finger event, queued until the next sample.
struct TouchEvent {
    enum class Kind { Down, Move, Up };
    Kind kind = Kind::Down;
    int fingerId = 0;
    Vector2 position{0.0f};
    bool hasPosition = true;  // false: an Up that keeps the finger's last position
};

// Presses at given frames (Time::frameCount() of the sampling frame), for tests and the bot.
class ScriptedInput {
public:
    void Press(int64_t frame, Vector2 position, int fingerId = 0);
    void Move(int64_t frame, Vector2 position, int fingerId = 0);
    void Release(int64_t frame, int fingerId = 0);                  // at the last position
    void Release(int64_t frame, Vector2 position, int fingerId);
    // Press at frame `frame`, release `holdFrames` frames later.
    void Tap(int64_t frame, Vector2 position, int holdFrames = 1, int fingerId = 0);
    // Events due at this frame, in the order they were scripted.
    std::vector<TouchEvent> TakeDue(int64_t frame);
    bool Empty() const { return events_.empty(); }

private:
    struct Scripted {
        int64_t frame;
        TouchEvent event;
    };
    void Add(int64_t frame, const TouchEvent& e);
    std::vector<Scripted> events_;  // sorted by frame, scripting order within a frame
};

// The per-runtime input state (Runtime::GetService<InputSystem>()).
class InputSystem : public Service {
public:
    explicit InputSystem(Runtime& runtime);
    ~InputSystem() override;

    const std::vector<Touch>& Touches() const { return touches_; }

    // Raw events for the next sample (SDL feed, bot, tools). The sample runs as a BeginFrame
    // hook of order 0: a loop that pumps SDL in BeginFrame uses a negative order.
    void Push(const TouchEvent& e) { queue_.push_back(e); }
    // Converts SDL mouse and finger events; window size in pixels, SDL's origin is top left.
    void FeedSdlEvent(const SDL_Event& e, int windowWidth, int windowHeight);
    // The same with the window's own mapping from window points (origin top left) to screen
    // pixels (origin bottom left of the play area), for a letterboxed window of w x h points.
    using WindowToScreenFn = std::function<Vector2(float windowX, float windowY)>;
    void FeedSdlEvent(const SDL_Event& e, float w, float h, const WindowToScreenFn& toScreen);

    // Scripted presses merged into every sample until cleared.
    ScriptedInput& Script() { return script_; }

    // Lines "meta <key> <value>" after a recording's header: what the run was started with.
    using RecordingMeta = std::vector<std::pair<std::string, std::string>>;
    // Writes each frame's touch list to a text file until stopped; false if it cannot be opened.
    // Keys are single words; values end at the line's end (line breaks become spaces).
    bool StartRecording(const std::string& path, const RecordingMeta& meta = {});
    void StopRecording();
    bool IsRecording() const { return recording_ != nullptr; }
    // Replays a recorded file from the next frame on, in place of every other source.
    // False (with a logged reason, live input kept) if the file is missing or malformed.
    bool StartReplay(const std::string& path);
    void StopReplay();
    bool IsReplaying() const { return replaying_; }
    bool ReplayFinished() const { return replaying_ && replayCursor_ >= replayLastFrame_; }

    // The meta lines of a recording, read without replaying it; false (with the reason in
    // error) if the file is missing or is not a touch recording.
    static bool ReadRecordingMeta(const std::string& path, RecordingMeta& meta, std::string& error);

    // Takes the sample now; the BeginFrame hook calls it.
    void Sample();

    // The text form used by the recorder: a header line, then one line per touch.
    static constexpr const char* FileHeader = "taxi-touches 1";

private:
    struct Finger {
        Touch touch;
        Vector2 lastSampled{0.0f};
        bool moved = false;
    };
    void Apply(std::vector<TouchEvent> events);
    void WriteRecordedFrame();
    int FingerForSdl(int64_t touchId, int64_t sdlFinger, bool allocate);

    Runtime& runtime_;
    Runtime::HookId hook_ = 0;
    std::vector<TouchEvent> queue_;
    std::vector<TouchEvent> carried_;  // events that wait a frame so each phase is seen
    std::vector<Finger> fingers_;
    std::vector<Touch> touches_;
    ScriptedInput script_;

    std::unique_ptr<std::ofstream> recording_;
    int64_t recordFrame_ = 0;
    bool replaying_ = false;
    int64_t replayCursor_ = 0;
    int64_t replayLastFrame_ = 0;
    std::vector<std::pair<int64_t, Touch>> replay_;  // sorted by frame
    size_t replayIndex_ = 0;

    struct SdlFinger {
        int64_t touchId, fingerId;
        int id;
    };
    std::vector<SdlFinger> sdlFingers_;
    bool mouseDown_ = false;
};

// Reads the current runtime's sample.
class Input {
public:
    static int touchCount();
    static Touch GetTouch(int index);  // a default Touch for an index out of range
    static const std::vector<Touch>& Touches();
    static void FeedSdlEvent(const SDL_Event& e, int windowWidth, int windowHeight);
    // Width taken from the event's window (finger events carry normalised positions).
    static void FeedSdlEvent(const SDL_Event& e, int windowHeight);
    static InputSystem& System();
};

}  // namespace Engine
