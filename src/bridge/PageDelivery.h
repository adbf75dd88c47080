#pragma once

// How values reach page code other than in an HTTP answer (handler replies,
// channel messages, events): as the JSON text of a descriptor that the page
// script turns back into the value.
//   {"kind":"json","value":<json>}     JSON of at most 8191 bytes
//   {"kind":"bytes","value":[<byte>...]} fewer than 1024 bytes
//   {"kind":"queued","id":<n>}          larger; fetched with the channel fetch
// Texts are handed over as JavaScript string literals and parsed by the page
// script, never spliced in as code, so a value cannot change the script.

#include "core/Command.h"
#include "core/EventBus.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vesko::bridge {

class PageState;

enum class Queueing { Allowed, Never };

// JSON text that never throws: invalid UTF-8 in strings is replaced.
std::string dump_json(const core::Json& value);

std::string describe_value(PageState& page, core::Payload value, const std::string& origin, Queueing queueing);

// Scripts run in a top-level document.
std::string channel_script(std::uint32_t callback_id, std::uint32_t index, std::string_view descriptor);
std::string event_script(std::uint32_t handler, const core::AppEvent& event);

} // namespace vesko::bridge
