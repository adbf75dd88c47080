#pragma once

// The opener service: its page command `open_url` hands web, mail and phone
// addresses to the desktop's default handler, and its page script turns
// clicks on links that ask for a new browsing context into such calls. Pages
// reach the command only where the access table grants it; the service limits
// the addresses itself on top of that.

#include "core/Result.h"
#include "core/Service.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vesko::links {

// No real address comes near this; a bigger one is refused before parsing.
inline constexpr std::size_t kMaxOpenerUrlBytes = 32 * 1024;

// The address to hand to the desktop (the parsed URL in its serialised form)
// when `url` is a mailto:, tel:, http:// or https:// URL; an error naming
// the problem otherwise.
[[nodiscard]] Result<std::string> openable_url(std::string_view url);

class OpenerService : public core::Service {
public:
    OpenerService();

    const core::CommandTable& commands() const override { return m_commands; }
    std::string_view page_script() const override;

private:
    core::CommandTable m_commands;
};

} // namespace vesko::links
