#pragma once

// Application events: a name, a JSON payload and an optional target label,
// delivered to in-process listeners and to page listeners (the bridge
// registers those with a delivery function that reaches the page).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::core {

struct AppEvent {
    std::string name;
    std::uint32_t id = 0;  // the listener's id
    nlohmann::json payload;
};

class EventBus {
public:
    using Deliver = std::function<void(const AppEvent&)>;

    // Listens to `name`. A listener without a target hears every emission; one
    // with a target label hears untargeted emissions and those aimed at it.
    std::uint32_t listen(std::string name, std::optional<std::string> target, Deliver deliver,
        const void* owner = nullptr);
    void unlisten(std::string_view name, std::uint32_t id);
    // Drops every listener registered with `owner` (a page that went away).
    void remove_owner(const void* owner);

    // Delivers on the main thread; callable from any thread.
    void emit(std::string name, nlohmann::json payload, std::optional<std::string> target = std::nullopt);

private:
    struct Listener {
        std::uint32_t id;
        std::string name;
        std::optional<std::string> target;
        Deliver deliver;
        const void* owner;
    };
    std::mutex m_mutex;
    std::uint32_t m_next_id = 1;
    std::vector<Listener> m_listeners;
};

} // namespace vesko::core
