#pragma once

// The updater service: the page commands that check for a release, download
// and verify it, and install it. The shell never starts any of this itself; a
// page holding the `updater` grants drives it (the workspace does so when the
// "Check for Updates…" menu entry announces that a check is wanted). Every
// command reads its arguments on the main thread and does its work on a
// worker; its products live in the calling web view's resource table.

#include "core/Service.h"
#include "updater/Check.h"
#include "updater/Settings.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace vesko::updater {

class UpdaterService : public core::Service {
public:
    // Reads its settings from the configuration record when it starts.
    UpdaterService();
    // Uses `settings` instead (tests point the updater at their own
    // endpoints and keys this way).
    explicit UpdaterService(UpdaterSettings settings);

    [[nodiscard]] Result<void> init(core::AppHandle app, const nlohmann::json& settings) override;
    const core::CommandTable& commands() const override { return m_commands; }

    // What every command shares; read-only once the service has started.
    struct Context {
        UpdaterSettings settings;
        BuildInfo build;
    };

private:
    void check(core::AppHandle app, core::Invocation& call) const;
    void download(core::AppHandle app, core::Invocation& call, bool and_install) const;
    void install(core::AppHandle app, core::Invocation& call) const;

    std::optional<UpdaterSettings> m_given_settings;
    // `APPIMAGE` as it was when the program started: a later change of the
    // environment must not redirect an install to another file.
    std::optional<std::filesystem::path> m_appimage;
    std::shared_ptr<const Context> m_context;
    core::CommandTable m_commands;
};

} // namespace vesko::updater
