#pragma once

// The deep-link service: knows the desktop schemes the program answers to and
// recognises a link given as the only argument of a launch. A recognised link
// becomes the current link and is announced to the application as the event
// kNewLinkEvent with a one-element array of the URL. The program's own start
// runs the check before anyone listens; forwarded launches run it again.

#include "core/Result.h"
#include "core/Service.h"
#include "links/LinkText.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::links {

inline constexpr std::string_view kNewLinkEvent = "deep-link://new-url";

class DeepLinkService : public core::Service {
public:
    DeepLinkService();

    // Reads {"desktop": {"schemes": [...]}} (a single scheme text is taken
    // too) and checks the program's own arguments.
    [[nodiscard]] Result<void> init(core::AppHandle app, const nlohmann::json& settings) override;

    // With exactly two arguments (program path and one more) whose second is
    // a URL of a configured scheme: records and announces it. Returns whether
    // it did. Main thread.
    bool check_arguments(core::AppHandle app, const std::vector<std::string>& arguments);

    std::vector<std::string> schemes() const;
    std::optional<std::string> current_link() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_schemes;
    std::optional<std::string> m_current;
};

} // namespace vesko::links
