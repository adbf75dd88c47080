#pragma once

// What a page call looks like once the bridge has read it, and how a command
// answers. Services fill command tables with these; the bridge dispatches.

#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesko::core {

class AppHandle;

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// JSON already written out, for an answer whose members must keep their
// order (a Json object sorts them).
struct JsonText {
    std::string text;
};

// A value crossing the bridge: JSON, JSON text, or raw bytes.
using Payload = std::variant<Json, Bytes, JsonText>;

// HTTP header names compare without regard to case.
struct HeaderNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
using Headers = std::map<std::string, std::string, HeaderNameLess>;

// The answer path of one call. Copies share one state, so exactly one answer
// is ever delivered, from whichever thread gives it first.
class Reply {
public:
    using Sink = std::function<void(Result<Payload>)>;

    Reply() = default;
    explicit Reply(Sink sink);

    void ok(Payload value = Json(nullptr)) const { send(std::move(value)); }
    void error(std::string message) const { send(make_error(std::move(message))); }
    void send(Result<Payload> result) const;
    bool sent() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

struct Invocation {
    std::string command;  // as the page named it: "plugin:ns|cmd" or a bare name
    Payload payload = Json::object();
    Headers headers;
    std::string window_label;
    std::string webview_label;
    std::string page_url;
    Reply reply;
};

using CommandHandler = std::function<void(AppHandle app, Invocation& call)>;

struct Command {
    std::string name;  // without the "plugin:ns|" prefix
    CommandHandler handler;
};

using CommandTable = std::vector<Command>;

const Command* find_command(const CommandTable& table, std::string_view name);

} // namespace vesko::core
