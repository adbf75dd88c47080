#pragma once

// Application events as pages see them: the `event` namespace (listen,
// unlisten, emit, emit_to) over the application's event bus, and the rule for
// event names.

#include "core/Result.h"
#include "core/Service.h"

#include <memory>
#include <string_view>

namespace vesko::bridge {

inline constexpr std::string_view kEventNameError =
    "only alphanumeric, '-', '/', ':', '_' permitted for event names: ";

// Letters and digits (ASCII), '-', '/', ':' and '_'; at least one of them.
[[nodiscard]] Result<void> validate_event_name(std::string_view name);

std::unique_ptr<core::Service> make_event_service();

} // namespace vesko::bridge
