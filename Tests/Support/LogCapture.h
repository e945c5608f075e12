// Collects the engine log's lines for the life of the object (and keeps them off stderr), then
// puts the previous sink back.
#pragma once
#include <string>
#include <vector>

#include "Engine/Core/Log.h"

namespace TestSupport {

class LogCapture {
public:
    LogCapture() {
        previous_ = Engine::Log::SetSink([this](const Engine::LogLine& l) {
            lines.push_back(l);
            if (l.level == Engine::LogLevel::Error) errors.push_back(l.text);
        });
    }
    ~LogCapture() { Engine::Log::SetSink(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Engine::LogLine> lines;
    std::vector<std::string> errors;

private:
    Engine::Log::Sink previous_;
};

}  // namespace TestSupport
