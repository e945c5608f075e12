// Base of every API command: request body, decoded response body and the callbacks the client
// runs when the command succeeds, fails, is interrupted or meets a resource-version disagreement.
// Commands are shared objects (std::make_shared) because the queue keeps them while in flight.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Engine/Rx/Rx.h"
#include "Framework/Network/NetworkException.h"
#include "Framework/Network/ResponseDecoder.h"

namespace QK::Network {

using OrderedJson = nlohmann::ordered_json;

// Parses a JSON body of a request or an answer; a body nested deeper than 64 levels or larger than
// 8 MiB throws before the parser sees it, like malformed JSON does.
OrderedJson ParseBoundedJson(const std::string& text);

// Strict JSON field readers for the bodies: a missing member or null keeps the default,
// a member of another type throws (read as FailedParse).
namespace JsonField {
void ReadText(const OrderedJson& j, const char* name, std::string& out);
void ReadInt32(const OrderedJson& j, const char* name, std::int32_t& out);
void ReadInt64(const OrderedJson& j, const char* name, std::int64_t& out);
const OrderedJson* Object(const OrderedJson& j, const char* name);  // null when missing or null
}  // namespace JsonField

class CommandBase : public std::enable_shared_from_this<CommandBase> {
public:
    using SucceededDelegate = std::function<void()>;
    using ErrorDelegate = std::function<void(const NetworkException& exception)>;
    using CriticalDelegate = std::function<void()>;
    using ResourceVersionDelegate = std::function<void(const NetworkException& exception)>;

    // The api block of every request; constructing it stamps atime, platform and cver.
    struct ApiBase {
        std::string atime;
        std::int32_t platform = 0;
        std::string cver;
        ApiBase();
        virtual ~ApiBase() = default;
        virtual void WriteJson(OrderedJson& j) const;
        virtual void ReadJson(const OrderedJson& j);
    };

    struct UserBase {
        virtual ~UserBase() = default;
        virtual void SetRequired() {}
        virtual void WriteJson(OrderedJson&) const {}
        virtual void ReadJson(const OrderedJson&) {}
    };

    class RequestBodyBase {
    public:
        virtual ~RequestBodyBase() = default;
        virtual ApiBase& Api() = 0;
        virtual const ApiBase& Api() const = 0;
        virtual UserBase* User() = 0;
        virtual const UserBase* User() const = 0;
        // A fresh api block of the body's own type (stamped now), then the user block's SetRequired.
        void SetRequired();
        OrderedJson ToJson() const;
        std::string ToJsonText() const { return ToJson().dump(); }
        // Overwrites the fields present in the JSON; throws on unreadable text.
        void FromJsonText(const std::string& text);

    protected:
        virtual void RenewApi() = 0;
    };

    struct ResponseDataBase {
        std::string sessionid, shared_key, uid, pwd, url_update;
        virtual ~ResponseDataBase() = default;
        const std::string& Sessionid() const { return sessionid; }
        const std::string& SharedKey() const { return shared_key; }
        const std::string& Uid() const { return uid; }
        const std::string& Pwd() const { return pwd; }
        const std::string& UrlUpdate() const { return url_update; }
        virtual void WriteJson(OrderedJson& j) const;
        virtual void ReadJson(const OrderedJson& j);
    };

    class ResponseBodyBase {
    public:
        std::int64_t timestamp = 0;
        std::string message;
        virtual ~ResponseBodyBase() = default;
        virtual ResponseDataBase& Data() = 0;
        virtual const ResponseDataBase& Data() const = 0;
        OrderedJson ToJson() const;
        std::string ToJsonText() const { return ToJson().dump(); }
        void ReadJson(const OrderedJson& j);
    };

    virtual ~CommandBase() = default;

    virtual std::string ApiName() const = 0;
    virtual void SetApiName(const std::string&) {}  // the concrete commands have fixed paths
    virtual RequestBodyBase& Request() = 0;
    // Reads the command's own response type out of the decoded data into ResponseBase.
    virtual void SetResponseBody(IDecodedData& data) = 0;

    std::shared_ptr<ResponseBodyBase> ResponseBase;

    // Reading completes the body (SetRequired) and returns its JSON; writing overwrites its fields.
    std::string RequestJson();
    void SetRequestJson(const std::string& json);

    SucceededDelegate SucceededEvent;
    ErrorDelegate ErrorEvent;
    CriticalDelegate CriticalEvent;
    ResourceVersionDelegate ResourceVersionEvent;

    // Stores the callbacks and enters the queue on the client's next frame.
    void Play(SucceededDelegate succeededEvent, ErrorDelegate errorEvent,
              ResourceVersionDelegate resourceVersionEvent = {});

    // Cold stream: on subscription the command is requested; it emits itself and completes on
    // success, fails with the NetworkException, completes empty on an interrupt.
    template <class T>
    Engine::Rx::Observable<std::shared_ptr<T>> OnRequestAsObservable() {
        std::weak_ptr<CommandBase> weak = weak_from_this();
        return Engine::Rx::Observable<std::shared_ptr<T>>(
            [weak](Engine::Rx::ObserverPtr<std::shared_ptr<T>> observer) -> Engine::Rx::Disposable {
                auto self = weak.lock();
                if (!self) {
                    observer->Completed();
                    return Engine::Rx::EmptyDisposable();
                }
                auto ended = std::make_shared<bool>(false);
                auto finish = [observer, ended] {
                    if (!*ended) {
                        *ended = true;
                        observer->Completed();
                    }
                };
                self->SucceededEvent = [weak, observer, ended, finish] {
                    if (*ended) return;
                    if (auto s = weak.lock()) observer->Next(std::static_pointer_cast<T>(s));
                    finish();
                };
                self->ErrorEvent = [observer, ended](const NetworkException& e) {
                    if (*ended) return;
                    *ended = true;
                    observer->Error(std::make_exception_ptr(e));
                };
                self->CriticalEvent = finish;
                self->Enqueue();
                return Engine::Rx::MakeDisposable(finish);
            });
    }

private:
    void Enqueue();
};

}  // namespace QK::Network
