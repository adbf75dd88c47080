/*
 * Holds the keyboard-grab service, the program's shortcut handler and the set-up step that
 * registers both shortcuts. The service creates its grabber lazily on the first registration and
 * forwards every grabbed press and release, on the grab thread, to the handler given at
 * construction together with the stored application handle. register_shortcut refuses until init
 * has stored that handle, and on_exit drops the grabber so no key event reaches the handler
 * afterwards.
 */
#include "menu/GlobalShortcuts.h"

#include "core/Application.h"
#include "core/MainThread.h"
#include "menu/Actions.h"

namespace vesko::menu {

GlobalShortcutService::GlobalShortcutService(Handler handler)
    : core::Service("global-shortcut"), m_handler(std::move(handler))
{
}

GlobalShortcutService::~GlobalShortcutService() = default;

Result<void> GlobalShortcutService::init(core::AppHandle app, const nlohmann::json&)
{
    m_app = app;
    return {};
}

void GlobalShortcutService::on_exit(core::AppHandle)
{
    // No key press may reach handlers while the program ends.
    m_grabber.reset();
}

Result<void> GlobalShortcutService::register_shortcut(const platform::GrabbedKey& shortcut)
{
    if (!m_app)
        return make_error("the global-shortcut service is not initialised");
    if (!m_grabber) {
        // Started at most once per successful start; if starting fails, nothing is kept and the
        // next registration tries again.
        auto grabber = platform::KeyGrabber::start([this](const platform::GrabbedKey& key, platform::KeyState state) {
            m_handler(*m_app, key, state);
        });
        if (!grabber)
            return tl::unexpected(grabber.error());
        m_grabber = std::move(*grabber);
    }
    return m_grabber->grab(shortcut);
}

void shortcut_handler(core::AppHandle app, const platform::GrabbedKey& shortcut, platform::KeyState state)
{
    // Dropping releases makes each combination act once per press rather than twice.
    if (state == platform::KeyState::Released)
        return;
    // Only the key decides, so any other registered combination toggles.
    if (shortcut.key == kPaletteShortcut.key)
        core::post_to_main([app] { palette_action(app); });
    else
        core::post_to_main([app] { toggle_main_window(app); });
}

void register_global_shortcuts(core::Application& app)
{
    auto* service = dynamic_cast<GlobalShortcutService*>(app.service("global-shortcut"));
    if (!service)
        return;
    for (const platform::GrabbedKey& shortcut : kGlobalShortcuts)
        (void)service->register_shortcut(shortcut);
}

} // namespace vesko::menu
