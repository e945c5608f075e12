/*
 * Keeps a process-wide table of error handlers, one list per level, and runs the list that fits a
 * failed command. Adding, removing, counting and analysing all pass the level through Route, so
 * they agree on the list even for unlisted levels. Ids come from one counter shared by the lists.
 */
#include "Framework/Network/NetworkErrorHandler.h"

#include <array>
#include <utility>
#include <vector>

namespace QK::Network {
namespace {
struct Entry {
    NetworkErrorHandler::HandlerId id;
    NetworkErrorHandler::ErrorHandlerDelegate handler;
};
struct Lists {
    // Indexed by the level number itself; slot 0 stays empty because Route sends None to Warning.
    std::array<std::vector<Entry>, 10> byLevel;
    NetworkErrorHandler::HandlerId nextId = 1;
};
Lists& GetLists() {
    static Lists lists;
    return lists;
}
std::vector<Entry>& ListFor(ErrorLevel level) {
    return GetLists().byLevel[static_cast<std::size_t>(NetworkErrorHandler::Route(level))];
}
}  // namespace

ErrorLevel NetworkErrorHandler::Route(ErrorLevel level) {
    const auto v = static_cast<std::int32_t>(level);
    return v >= 1 && v <= 9 ? level : ErrorLevel::Warning;
}

NetworkErrorHandler::HandlerId NetworkErrorHandler::Add(ErrorLevel level, ErrorHandlerDelegate handler) {
    const HandlerId id = GetLists().nextId++;
    // An empty function uses up an id but is not stored, so Analyze has no empty std::function to
    // call.
    if (handler) ListFor(level).push_back({id, std::move(handler)});
    return id;
}

void NetworkErrorHandler::Remove(ErrorLevel level, HandlerId id) {
    auto& list = ListFor(level);
    std::erase_if(list, [id](const Entry& e) { return e.id == id; });
}

void NetworkErrorHandler::Clear() {
    for (auto& list : GetLists().byLevel) list.clear();
}

std::size_t NetworkErrorHandler::Count(ErrorLevel level) { return ListFor(level).size(); }

void NetworkErrorHandler::Analyze(const std::shared_ptr<CommandBase>& command, const NetworkException& exception,
                                  const Action& nextStepEvent, const Action& interruptEvent) {
    // Copy: a handler may add or remove handlers while being called.
    const std::vector<Entry> handlers = ListFor(exception.GetErrorLevel());
    if (handlers.empty()) {
        if (nextStepEvent) nextStepEvent();
        return;
    }
    for (const auto& e : handlers) e.handler(command, exception, nextStepEvent, interruptEvent);
}

}  // namespace QK::Network
