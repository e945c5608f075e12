/*
 * Turns SDL, scripted and recorded input into one list of touches per frame, and can write that
 * list to a text file and play it back. Events gather in queues between frames; the BeginFrame
 * hook calls Sample, which applies them to the live fingers, derives phases and deltas, and
 * publishes touches_. During a replay Sample fills touches_ from the file instead and leaves the
 * queues alone. Both paths end in WriteRecordedFrame, so a recording holds just what the game saw.
 * Input's static functions forward to the current runtime's InputSystem.
 */
#include "Engine/Input/Input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "Engine/Core/Log.h"
#include "Engine/Core/Screen.h"

namespace Engine {
namespace {

// Checked both for live events in Apply and for recorded lines in StartReplay, so a recorded id is
// accepted again on replay.
constexpr int MaxFingerId = 1000;
// Beyond any real recording (2^40 frames at 30 fps is over a thousand years); keeps frame + 1
// from overflowing on a damaged file.
constexpr long long MaxReplayFrame = 1LL << 40;

// These letters are part of the recording format; PhaseFromLetter must accept the same set.
char PhaseLetter(TouchPhase p) {
    switch (p) {
        case TouchPhase::Began: return 'B';
        case TouchPhase::Moved: return 'M';
        case TouchPhase::Stationary: return 'S';
        case TouchPhase::Ended: return 'E';
    }
    return '?';
}

// On an unknown letter it returns false and leaves out unchanged.
bool PhaseFromLetter(const std::string& s, TouchPhase& out) {
    if (s == "B") out = TouchPhase::Began;
    else if (s == "M") out = TouchPhase::Moved;
    else if (s == "S") out = TouchPhase::Stationary;
    else if (s == "E") out = TouchPhase::Ended;
    else return false;
    return true;
}

}  // namespace

// ---- ScriptedInput ----

void ScriptedInput::Add(int64_t frame, const TouchEvent& e) {
    // upper_bound places the event after those already set for the same frame, so they play in the
    // order they were added. Adding frame 3 to 1, 3, 5 gives 1, 3, 3, 5.
    auto pos = std::upper_bound(events_.begin(), events_.end(), frame,
                                [](int64_t f, const Scripted& s) { return f < s.frame; });
    events_.insert(pos, Scripted{frame, e});
}

void ScriptedInput::Press(int64_t frame, Vector2 position, int fingerId) {
    Add(frame, {TouchEvent::Kind::Down, fingerId, position, true});
}

void ScriptedInput::Move(int64_t frame, Vector2 position, int fingerId) {
    Add(frame, {TouchEvent::Kind::Move, fingerId, position, true});
}

void ScriptedInput::Release(int64_t frame, int fingerId) {
    // hasPosition is false, so the finger ends where it last was and the zero vector is not used.
    Add(frame, {TouchEvent::Kind::Up, fingerId, Vector2(0.0f), false});
}

void ScriptedInput::Release(int64_t frame, Vector2 position, int fingerId) {
    Add(frame, {TouchEvent::Kind::Up, fingerId, position, true});
}

void ScriptedInput::Tap(int64_t frame, Vector2 position, int holdFrames, int fingerId) {
    Press(frame, position, fingerId);
    // The release comes at least one frame after the press: a tap at frame 10 with holdFrames 0 is
    // released at 11.
    Release(frame + std::max(holdFrames, 1), fingerId);
}

// The list is sorted by frame, so the due events are a prefix. Those scheduled for a frame already
// past come out too, at the next call.
std::vector<TouchEvent> ScriptedInput::TakeDue(int64_t frame) {
    std::vector<TouchEvent> out;
    size_t n = 0;
    while (n < events_.size() && events_[n].frame <= frame) out.push_back(events_[n++].event);
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

// ---- InputSystem ----

InputSystem::InputSystem(Runtime& runtime) : runtime_(runtime) {
    // The hook captures this, so the destructor has to remove it.
    hook_ = runtime_.AddHook(Phase::BeginFrame, 0, [this] { Sample(); });
}

InputSystem::~InputSystem() {
    runtime_.RemoveHook(hook_);
    // Writes the end line and flushes, so a recording still open is completed.
    StopRecording();
}

void InputSystem::Sample() {
    if (replaying_) {
        std::vector<Touch> next;
        // Recorded frames count from the start of the replay, not from the runtime's clock. A
        // frame with no entries gives an empty touch list.
        while (replayIndex_ < replay_.size() && replay_[replayIndex_].first == replayCursor_) {
            Touch t = replay_[replayIndex_++].second;
            // Deltas follow from positions exactly as they did live.
            t.deltaPosition = Vector2(0.0f);
            if (t.phase != TouchPhase::Began) {
                // touches_ still holds the previous frame here, which is why the new list is built
                // apart and moved in afterwards.
                for (const Touch& prev : touches_) {
                    if (prev.fingerId == t.fingerId) t.deltaPosition = t.position - prev.position;
                }
            }
            next.push_back(t);
        }
        touches_ = std::move(next);
        // Goes on counting past the last entry, giving empty frames until StopReplay.
        ++replayCursor_;
        // A replay can itself be recorded.
        WriteRecordedFrame();
        return;
    }

    // A finger shows Ended for exactly one frame.
    fingers_.erase(std::remove_if(fingers_.begin(), fingers_.end(),
                                  [](const Finger& f) { return f.touch.phase == TouchPhase::Ended; }),
                   fingers_.end());
    for (Finger& f : fingers_) {
        // Stationary is the starting guess for a held finger; Apply may end it, and the position
        // check below may turn it into Moved.
        f.touch.phase = TouchPhase::Stationary;
        f.moved = false;
    }
    // Events held back last frame are older than the queued ones, so they go first. carried_ must
    // be empty before Apply, which fills it again for the next frame.
    std::vector<TouchEvent> events = std::move(carried_);
    carried_.clear();
    for (auto& e : queue_) events.push_back(e);
    queue_.clear();
    for (auto& e : script_.TakeDue(runtime_.clock().frameCount)) events.push_back(e);
    Apply(std::move(events));

    touches_.clear();
    for (Finger& f : fingers_) {
        if (f.touch.phase == TouchPhase::Began) {
            f.touch.deltaPosition = Vector2(0.0f);
        } else {
            // Measured from sample to sample, so several moves in one frame merge: 10 to 14 to 20
            // gives a delta of 10. A finger that comes back to where it started stays Stationary.
            f.touch.deltaPosition = f.touch.position - f.lastSampled;
            if (f.touch.phase == TouchPhase::Stationary && f.touch.position != f.lastSampled) {
                f.touch.phase = TouchPhase::Moved;
            }
        }
        // Set for a new touch as well. A move in the same frame as the press therefore shifts
        // where the touch begins and adds nothing to the next delta.
        f.lastSampled = f.touch.position;
        touches_.push_back(f.touch);
    }
    WriteRecordedFrame();
}

// Changes a finger's phase at most once per frame, so no press or release goes unseen. Down, Up,
// Down arriving together take three frames: Began with the rest held back, then Ended, then Began
// again.
void InputSystem::Apply(std::vector<TouchEvent> events) {
    std::vector<int> waiting;  // fingers whose later events wait for the next frame
    for (const TouchEvent& e : events) {
        if (e.fingerId < 0 || e.fingerId > MaxFingerId) {
            Log::Warning("Input: ignored a touch with finger id " + std::to_string(e.fingerId));
            continue;
        }
        // Once one event of a finger is held back, its later ones must follow it, or they would be
        // applied out of order. Other fingers carry on.
        if (std::find(waiting.begin(), waiting.end(), e.fingerId) != waiting.end()) {
            carried_.push_back(e);
            continue;
        }
        auto it = std::find_if(fingers_.begin(), fingers_.end(),
                               [&](const Finger& f) { return f.touch.fingerId == e.fingerId; });
        Finger* f = it == fingers_.end() ? nullptr : &*it;
        switch (e.kind) {
            case TouchEvent::Kind::Down:
                // A Down for a finger that is already held matches neither branch and is ignored.
                if (!f) {
                    Finger nf;
                    nf.touch.fingerId = e.fingerId;
                    nf.touch.position = e.position;
                    nf.touch.phase = TouchPhase::Began;
                    nf.lastSampled = e.position;
                    fingers_.push_back(nf);
                } else if (f->touch.phase == TouchPhase::Ended) {
                    // Released and pressed again within one frame: the new touch begins next frame.
                    waiting.push_back(e.fingerId);
                    carried_.push_back(e);
                }
                break;
            case TouchEvent::Kind::Move:
                // Moves of a finger that is not down are dropped.
                if (f && f->touch.phase != TouchPhase::Ended && e.hasPosition) f->touch.position = e.position;
                break;
            case TouchEvent::Kind::Up:
                if (!f || f->touch.phase == TouchPhase::Ended) break;
                if (f->touch.phase == TouchPhase::Began) {
                    // A tap shorter than a frame still shows Began, then Ended a frame later.
                    waiting.push_back(e.fingerId);
                    carried_.push_back(e);
                    break;
                }
                // Still counts towards this frame's delta, so a touch can show Ended together with
                // a movement.
                if (e.hasPosition) f->touch.position = e.position;
                f->touch.phase = TouchPhase::Ended;
                break;
        }
    }
}

// ---- SDL ----

int InputSystem::FingerForSdl(int64_t touchId, int64_t sdlFinger, bool allocate) {
    for (auto& m : sdlFingers_) {
        if (m.touchId == touchId && m.fingerId == sdlFinger) return m.id;
    }
    // Only a finger-down event allocates. After focus loss has cleared the map, motion from a
    // finger still on the glass ends here and starts no touch.
    if (!allocate) return -1;
    // The lowest id no live finger uses (the mouse holds 0 while pressed).
    for (int id = 0;; ++id) {
        bool used = (mouseDown_ && id == 0);
        for (auto& m : sdlFingers_) used = used || m.id == id;
        // A released finger leaves sdlFingers_ at once, but its Up may still be queued. Its id
        // stays taken until Sample has ended the touch, so a new finger does not inherit it.
        // Scripted fingers block their ids in the same way.
        for (auto& f : fingers_) used = used || (f.touch.fingerId == id && f.touch.phase != TouchPhase::Ended);
        if (!used) {
            sdlFingers_.push_back({touchId, sdlFinger, id});
            return id;
        }
    }
}

void InputSystem::FeedSdlEvent(const SDL_Event& e, int windowWidth, int windowHeight) {
    const float h = static_cast<float>(windowHeight);
    // SDL's window y runs down and screen y runs up: in a window 600 high, y = 100 becomes 500.
    FeedSdlEvent(e, static_cast<float>(windowWidth), h, [h](float x, float y) { return Vector2{x, h - y}; });
}

void InputSystem::FeedSdlEvent(const SDL_Event& e, float w, float h, const WindowToScreenFn& toScreen) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            // SDL also sends mouse events made from touches, marked SDL_TOUCH_MOUSEID. They are
            // skipped here and below, since the finger events already report the same touch.
            if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID || mouseDown_) break;
            mouseDown_ = true;
            Push({TouchEvent::Kind::Down, 0, toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y))});
            break;
        case SDL_MOUSEMOTION:
            if (!mouseDown_ || e.motion.which == SDL_TOUCH_MOUSEID) break;
            Push({TouchEvent::Kind::Move, 0, toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))});
            break;
        case SDL_MOUSEBUTTONUP:
            // mouseDown_ is already false if focus loss released the button, so a late button-up
            // adds no second Up.
            if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
            mouseDown_ = false;
            Push({TouchEvent::Kind::Up, 0, toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y))});
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are normalised with y down.
            Vector2 p = toScreen(e.tfinger.x * w, e.tfinger.y * h);
            // Only a press may create a mapping; motion and release must find an existing one.
            bool down = e.type == SDL_FINGERDOWN;
            int id = FingerForSdl(e.tfinger.touchId, e.tfinger.fingerId, down);
            if (id < 0) break;
            if (e.type == SDL_FINGERUP) {
                // The mapping goes before the event is queued; id is a local copy, so the Up still
                // names the right finger.
                sdlFingers_.erase(std::remove_if(sdlFingers_.begin(), sdlFingers_.end(),
                                                 [&](const SdlFinger& m) { return m.id == id; }),
                                  sdlFingers_.end());
            }
            TouchEvent::Kind kind = down ? TouchEvent::Kind::Down
                                         : (e.type == SDL_FINGERUP ? TouchEvent::Kind::Up : TouchEvent::Kind::Move);
            Push({kind, id, p});
            break;
        }
        case SDL_WINDOWEVENT:
            // Losing focus releases every finger so no touch stays held.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // No position is known here, so each finger ends at its last one.
                if (mouseDown_) Push({TouchEvent::Kind::Up, 0, Vector2(0.0f), false});
                mouseDown_ = false;
                for (auto& m : sdlFingers_) Push({TouchEvent::Kind::Up, m.id, Vector2(0.0f), false});
                sdlFingers_.clear();
            }
            break;
        default: break;
    }
}

// ---- Record and replay ----

bool InputSystem::StartRecording(const std::string& path, const RecordingMeta& meta) {
    // A running recording is finished first, even if the new file then fails to open.
    StopRecording();
    auto out = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
    if (!*out) {
        Log::Error("Input: cannot record touches to " + path);
        return false;
    }
    *out << FileHeader << '\n';
    // Each pair takes one line, so line breaks in the value become spaces. The reader splits at
    // the first space, so a key must contain none.
    for (const auto& [key, value] : meta) {
        std::string flat = value;
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        std::replace(flat.begin(), flat.end(), '\r', ' ');
        *out << "meta " << key << ' ' << flat << '\n';
    }
    // Stored only once the file is open and its header written; a null recording_ means nothing is
    // being recorded.
    recording_ = std::move(out);
    // Frames are numbered from the start of the recording, whatever the clock says.
    recordFrame_ = 0;
    return true;
}

// The end line holds the frame count, which keeps a touchless tail: 100 frames with the last touch
// in frame 40 still end with "end 100".
void InputSystem::StopRecording() {
    if (!recording_) return;
    *recording_ << "end " << recordFrame_ << '\n';
    recording_->flush();
    if (!*recording_) Log::Error("Input: writing the touch recording failed");
    recording_.reset();
}

void InputSystem::WriteRecordedFrame() {
    if (!recording_) return;
    // The longest line, with a 20-character frame number and two 15-character floats, stays under
    // 70 characters.
    char line[128];
    for (const Touch& t : touches_) {
        // %.9g round-trips every float.
        std::snprintf(line, sizeof line, "%lld %d %.9g %.9g %c\n", static_cast<long long>(recordFrame_), t.fingerId,
                      static_cast<double>(t.position.x), static_cast<double>(t.position.y), PhaseLetter(t.phase));
        *recording_ << line;
    }
    // Counts frames without touches too; they write no line and show up as gaps in the numbers.
    ++recordFrame_;
    if (!*recording_) {
        Log::Error("Input: writing the touch recording failed; recording stopped");
        // The stream has failed, so it is dropped without an end line.
        recording_.reset();
    }
}

// Parses the whole file into locals and changes members only after the last line has passed, so a
// bad file leaves the current input as it was.
bool InputSystem::StartReplay(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        Log::Error("Input: cannot open the touch replay " + path + "; live input kept");
        return false;
    }
    std::vector<std::pair<int64_t, Touch>> entries;
    // The length in frames: one past the highest frame seen, or more if the end line says so.
    int64_t last = 0;
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        Log::Error("Input: " + path + ":" + std::to_string(lineNo) + ": " + why + "; live input kept");
        return false;
    };
    // The comma counts the line before comparing it. An empty file fails at getline with the count
    // still 0, so the error sets it to 1.
    if (!std::getline(in, line) || (++lineNo, line != FileHeader)) {
        lineNo = 1;
        return fail("not a touch recording (expected \"" + std::string(FileHeader) + "\")");
    }
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty()) continue;
        std::istringstream ls(line);
        if (line.rfind("meta ", 0) == 0) continue;
        if (line.rfind("end ", 0) == 0) {
            std::string word;
            long long frames = -1;
            // The end may not cut off touches already read: one in frame 9 makes last 10, so "end
            // 10" passes and "end 9" fails.
            if (!(ls >> word >> frames) || frames < last || frames > MaxReplayFrame) return fail("bad end line");
            last = frames;
            continue;
        }
        long long frame;
        int id;
        float x, y;
        std::string phase;
        Touch t;
        if (!(ls >> frame >> id >> x >> y >> phase) || !PhaseFromLetter(phase, t.phase)) {
            return fail("expected \"<frame> <finger> <x> <y> <B|M|S|E>\"");
        }
        std::string extra;
        if (ls >> extra) return fail("unexpected text after the phase");
        if (frame < 0 || frame >= MaxReplayFrame) return fail("frame number out of range");
        // Equal frames are fine, one line per finger. A step back is refused because Sample reads
        // the list front to back and would never reach such an entry.
        if (!entries.empty() && frame < entries.back().first) return fail("frames out of order");
        if (id < 0 || id > MaxFingerId) return fail("finger id out of range");
        if (!std::isfinite(x) || !std::isfinite(y)) return fail("position is not a finite number");
        t.fingerId = id;
        t.position = {x, y};
        entries.emplace_back(frame, t);
        // The range check above keeps frame + 1 within MaxReplayFrame.
        last = std::max<int64_t>(last, frame + 1);
    }
    replay_ = std::move(entries);
    replayIndex_ = 0;
    replayCursor_ = 0;
    replayLastFrame_ = last;
    replaying_ = true;
    // Live events and fingers from before the replay are dropped, so they do not reappear once it
    // stops.
    queue_.clear();
    carried_.clear();
    fingers_.clear();
    return true;
}

// Reads the header and the meta lines directly after it, stopping at the first other line, so the
// touch lines are not checked. error is set only on failure.
bool InputSystem::ReadRecordingMeta(const std::string& path, RecordingMeta& meta, std::string& error) {
    meta.clear();
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    if (!std::getline(in, line) || line != FileHeader) {
        error = path + " is not a touch recording (expected \"" + std::string(FileHeader) + "\")";
        return false;
    }
    while (std::getline(in, line) && line.rfind("meta ", 0) == 0) {
        const std::string rest = line.substr(5);
        const auto space = rest.find(' ');
        // "meta level Snow 2" gives key "level" and value "Snow 2". With no space after the key,
        // the value is empty.
        meta.emplace_back(rest.substr(0, space), space == std::string::npos ? std::string() : rest.substr(space + 1));
    }
    return true;
}

void InputSystem::StopReplay() {
    if (!replaying_) return;
    replaying_ = false;
    replay_.clear();
    // Live input starts from no fingers; the replayed ones end here.
    touches_.clear();
}

// ---- Input ----

InputSystem& Input::System() { return Runtime::Current()->GetService<InputSystem>(); }
int Input::touchCount() { return static_cast<int>(System().Touches().size()); }
// An index out of range gives a default Touch instead of an error.
Touch Input::GetTouch(int index) {
    const auto& t = System().Touches();
    if (index < 0 || index >= static_cast<int>(t.size())) return Touch{};
    return t[static_cast<size_t>(index)];
}
const std::vector<Touch>& Input::Touches() { return System().Touches(); }

void Input::FeedSdlEvent(const SDL_Event& e, int windowWidth, int windowHeight) {
    System().FeedSdlEvent(e, windowWidth, windowHeight);
}

// Mouse events carry window coordinates, but finger events carry fractions of the window, so the
// width matters for them: 0.5 in a window 800 wide is x = 400. The width comes from the window the
// event names, and from Screen if that window is not found or reports no width.
void Input::FeedSdlEvent(const SDL_Event& e, int windowHeight) {
    int width = Screen::width();
    if (e.type == SDL_FINGERDOWN || e.type == SDL_FINGERMOTION || e.type == SDL_FINGERUP) {
        if (SDL_Window* win = SDL_GetWindowFromID(e.tfinger.windowID)) {
            int w = 0, h = 0;
            SDL_GetWindowSize(win, &w, &h);
            if (w > 0) width = w;
        }
    }
    System().FeedSdlEvent(e, width, windowHeight);
}

}  // namespace Engine
