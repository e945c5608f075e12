// Routing of failed commands by error level to the application's handlers. A handler decides
// whether to go on with the queue (next step) or interrupt it (all queued commands get their
// CriticalEvent and the session is reset); with no handler for a level the queue goes on.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "Framework/Network/NetworkException.h"

namespace QK::Network {

class CommandBase;

class NetworkErrorHandler {
public:
    using Action = std::function<void()>;
    using ErrorHandlerDelegate = std::function<void(const std::shared_ptr<CommandBase>& command,
                                                    const NetworkException& exception, const Action& nextStepEvent,
                                                    const Action& interruptEvent)>;
    using HandlerId = std::uint64_t;

    // Levels outside Warning..AccountNotFound (None included) use the Warning list.
    static HandlerId Add(ErrorLevel level, ErrorHandlerDelegate handler);
    static void Remove(ErrorLevel level, HandlerId id);
    static void Clear();
    static std::size_t Count(ErrorLevel level);

    static HandlerId AddWarningHandler(ErrorHandlerDelegate h) { return Add(ErrorLevel::Warning, std::move(h)); }
    static HandlerId AddCriticalHandler(ErrorHandlerDelegate h) { return Add(ErrorLevel::Critical, std::move(h)); }
    static HandlerId AddOthersHandler(ErrorHandlerDelegate h) { return Add(ErrorLevel::Others, std::move(h)); }
    static HandlerId AddClientUpdateHandler(ErrorHandlerDelegate h) { return Add(ErrorLevel::ClientUpdate, std::move(h)); }
    static HandlerId AddMaintenanceHandler(ErrorHandlerDelegate h) { return Add(ErrorLevel::Maintenance, std::move(h)); }
    static HandlerId AddBanHandler(ErrorHandlerDelegate h) { return Add(ErrorLevel::Ban, std::move(h)); }
    static HandlerId AddInquiryHandler(ErrorHandlerDelegate h) { return Add(ErrorLevel::Inquiry, std::move(h)); }
    static HandlerId AddBreakSharedKeyHandler(ErrorHandlerDelegate h) { return Add(ErrorLevel::BreakSharedKey, std::move(h)); }
    static HandlerId AddAccountNotFoundHandler(ErrorHandlerDelegate h) { return Add(ErrorLevel::AccountNotFound, std::move(h)); }

    // Calls every handler of the exception's level in registration order, or runs the next step
    // at once when there is none.
    static void Analyze(const std::shared_ptr<CommandBase>& command, const NetworkException& exception,
                        const Action& nextStepEvent, const Action& interruptEvent);

    // The level whose list serves `level`.
    static ErrorLevel Route(ErrorLevel level);
};

}  // namespace QK::Network
