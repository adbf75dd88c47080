/*
 * Implements case-insensitive ordering of header names, the single-delivery Reply shared by all
 * its copies, and lookup of a command by name.
 */
#include "core/Command.h"

#include <algorithm>
#include <atomic>

namespace vesko::core {

namespace {
char ascii_lower(char c)
{
    // Only ASCII A–Z are folded; other bytes, including those above 127, compare unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
        [](char x, char y) { return ascii_lower(x) < ascii_lower(y); });
}

struct Reply::State {
    std::atomic<bool> sent {false};
    Sink sink;
};

Reply::Reply(Sink sink) : m_state(std::make_shared<State>())
{
    m_state->sink = std::move(sink);
}

void Reply::send(Result<Payload> result) const
{
    // exchange sets the flag and returns its old value in one step, so only the first of several
    // concurrent sends passes. A default-constructed Reply has no state and drops every answer.
    if (!m_state || m_state->sent.exchange(true))
        return;
    if (m_state->sink)
        m_state->sink(std::move(result));
}

bool Reply::sent() const
{
    return m_state && m_state->sent.load();
}

const Command* find_command(const CommandTable& table, std::string_view name)
{
    auto it = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
    // The first entry whose name matches exactly wins; nullptr when there is none.
    return it == table.end() ? nullptr : &*it;
}

} // namespace vesko::core
