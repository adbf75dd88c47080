#pragma once

// Where a page call goes once its transport has read it and checked its
// invoke key: the channel fetch to the web view's queue, a service command
// (after the access check) to the service of its namespace, a bare name to
// the program's own command table.

#include "core/Command.h"

#include <functional>
#include <string>

namespace vesko::bridge {

class BridgeState;
class PageState;

// A call as both transports read it.
struct CallRequest {
    std::string command;
    core::Payload payload;
    core::Headers headers;
    std::string origin;  // of the calling frame; what the access check judges
};

using AnswerFn = std::function<void(Result<core::Payload>)>;

// A Reply whose answer reaches `answer` on the main thread, exactly once.
// When every copy of the Reply is dropped unanswered (a command that forgot
// to answer), the call is answered with an error, so the page never waits
// forever and the transport's request is always finished.
core::Reply main_thread_reply(std::string command, AnswerFn answer);

// Main thread.
void dispatch(BridgeState& bridge, PageState& page, CallRequest request, core::Reply reply);

} // namespace vesko::bridge
