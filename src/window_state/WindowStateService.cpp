/*
 * Connects the record table to live GTK windows. Each new window is restored from its record when
 * it is created, and its move and resize events update the record unless a restore is running or
 * the window is settling. A close request captures the whole window, while exit and the save
 * command capture every record whose window is open and write the file. A restore holds the guard
 * and the table lock, applies the plan from plan_restore and, when GTK will answer it, marks the
 * label as settling until the first idle after the answering map, configure or window-state event.
 * Page commands always run their work on the main thread.
 */
#include "window_state/WindowStateService.h"

#include "bridge/Args.h"
#include "core/Application.h"
#include "core/MainThread.h"
#include "core/Window.h"
#include "window_state/RecordRules.h"
#include "window_state/StateFile.h"

#include <gtk/gtk.h>

#include <unordered_map>
#include <vector>

namespace vesko::window_state {

namespace {

constexpr const char* kWindowNotFound = "Couldn't find window with label: ";

// Takes a snapshot of the window's state. Size and position stay empty when the window cannot
// report them, since transform only maps a value that is present.
LiveWindow observe(const core::Window& window)
{
    LiveWindow live;
    live.maximized = window.is_maximized();
    live.minimized = window.is_minimized();
    live.fullscreen = window.is_fullscreen();
    live.decorated = window.is_decorated();
    live.visible = window.is_visible();
    live.inner_size = window.inner_size().transform([](core::Size s) { return PixelSize {s.width, s.height}; });
    live.outer_position = window.outer_position().transform([](core::Position p) {
        return PixelPoint {p.x, p.y};
    });
    return live;
}

// Converts each monitor's position and size into a MonitorArea for plan_restore.
std::vector<MonitorArea> monitor_areas()
{
    std::vector<MonitorArea> areas;
    for (const core::Monitor& m : core::monitors())
        areas.push_back({m.position.x, m.position.y, m.size.width, m.size.height});
    return areas;
}

// Whether applying `plan` to a window already on screen changes anything the
// window system will answer with an event.
bool changes_window(const core::Window& window, const RestorePlan& plan)
{
    // An unknown live position or size counts as a change. Maximise counts only when the window is
    // not maximised already, since this plan field can only maximise, never undo it. A planned
    // position of (100,50) against a live (100,50) is no change.
    const LiveWindow live = observe(window);
    return (plan.decorated && *plan.decorated != live.decorated)
        || (plan.position && (!live.outer_position || *plan.position != *live.outer_position))
        || (plan.size && (!live.inner_size || *plan.size != *live.inner_size))
        || (plan.maximize && !live.maximized)
        || (plan.fullscreen && *plan.fullscreen != live.fullscreen);
}

// Only the parts the plan sets are requested; an unset part leaves that property of the window as
// it is.
void apply(core::Window& window, const RestorePlan& plan)
{
    if (plan.decorated)
        window.set_decorated(*plan.decorated);
    if (plan.position)
        window.set_outer_position({plan.position->x, plan.position->y});
    if (plan.size)
        window.set_inner_size({plan.size->width, plan.size->height});
    if (plan.maximize)
        window.maximize();
    if (plan.fullscreen)
        window.set_fullscreen(*plan.fullscreen);
}

} // namespace

// The windows that are still settling after a restore, by label. Each one
// ends at the first idle after the window system's answer, so that every
// event already delivered with the answer is dispatched (and ignored) first.
// Main thread only.
class Settling : public std::enable_shared_from_this<Settling> {
public:
    // Starts or restarts settling for the label. The fresh token makes an idle callback still
    // queued from an earlier restore of this label leave the new entry alone. With await_map set,
    // only a map event counts as the answer.
    void begin(const std::string& label, bool await_map)
    {
        m_entries[label] = {++m_last_token, await_map, false};
    }

    // A map, configure or window-state event of the window.
    void answer(const std::string& label, bool is_map)
    {
        auto it = m_entries.find(label);
        // The event is ignored for labels that are not settling, for an entry whose end is already
        // queued (so at most one idle per settling), and, while a map is awaited, for configure
        // and state events that arrive before it.
        if (it == m_entries.end() || it->second.ending || (it->second.await_map && !is_map))
            return;
        it->second.ending = true;
        // The idle data holds the set weakly and copies the label and token, because the set may
        // be destroyed or the entry replaced before the idle runs. The destroy notify frees it
        // after the callback or when the source is removed.
        auto* end = new Ending {weak_from_this(), label, it->second.token};
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, on_idle, end, [](gpointer data) {
            delete static_cast<Ending*>(data);
        });
    }

    void forget(const std::string& label) { m_entries.erase(label); }
    bool contains(const std::string& label) const { return m_entries.contains(label); }

private:
    struct Entry {
        std::uint64_t token;
        bool await_map;
        bool ending;
    };
    struct Ending {
        std::weak_ptr<Settling> settling;
        std::string label;
        std::uint64_t token;
    };

    // Runs only once because it returns G_SOURCE_REMOVE; freeing the Ending is left to the destroy
    // notify.
    static gboolean on_idle(gpointer data) noexcept
    {
        auto* end = static_cast<Ending*>(data);
        // Once the set is gone, there is nothing left to end.
        if (auto settling = end->settling.lock()) {
            auto it = settling->m_entries.find(end->label);
            // A later restore of the same label starts its own settling.
            if (it != settling->m_entries.end() && it->second.token == end->token)
                settling->m_entries.erase(it);
        }
        return G_SOURCE_REMOVE;
    }

    std::unordered_map<std::string, Entry> m_entries;
    // Only ever increases, so no two entries within the set's life share a token.
    std::uint64_t m_last_token = 0;
};

namespace {

// What the window's signal handlers hold: the settling set, weakly, since a
// toplevel can outlive the application object that made it.
struct SignalLink {
    std::weak_ptr<Settling> settling;
    std::string label;

    void answer(bool is_map) const
    {
        if (auto s = settling.lock())
            s->answer(label, is_map);
    }

    static gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer data) noexcept
    {
        static_cast<SignalLink*>(data)->answer(true);
        // Returning FALSE lets GTK's other handlers see the event as well.
        return FALSE;
    }
    static gboolean on_configure_event(GtkWidget*, GdkEvent*, gpointer data) noexcept
    {
        static_cast<SignalLink*>(data)->answer(false);
        return FALSE;
    }
    static gboolean on_window_state_event(GtkWidget*, GdkEvent*, gpointer data) noexcept
    {
        static_cast<SignalLink*>(data)->answer(false);
        return FALSE;
    }
    // Called when the handler is disconnected or the window is destroyed; each connection owns its
    // own SignalLink.
    static void on_destroy_data(gpointer data, GClosure*) noexcept { delete static_cast<SignalLink*>(data); }
};

void connect_settling(core::Window& window, const std::shared_ptr<Settling>& settling)
{
    const std::pair<const char*, GCallback> signals[] = {
        {"map-event", G_CALLBACK(SignalLink::on_map_event)},
        {"configure-event", G_CALLBACK(SignalLink::on_configure_event)},
        {"window-state-event", G_CALLBACK(SignalLink::on_window_state_event)},
    };
    // Each of the three connections gets its own SignalLink, so each destroy notify frees exactly
    // one of them.
    for (auto [name, callback] : signals)
        g_signal_connect_data(window.gtk_window(), name, callback, new SignalLink {settling, window.label()},
            SignalLink::on_destroy_data, GConnectFlags(0));
}

} // namespace

WindowStateService::WindowStateService(Settings settings)
    : core::Service("window-state"), m_settings(std::move(settings)), m_settling(std::make_shared<Settling>())
{
    m_commands = {
        {"save_window_state",
            [this](core::AppHandle app, core::Invocation& call) {
                // A bad flags argument is answered here, before any work is handed to the main
                // thread.
                auto flags = read_flags(call);
                if (!flags)
                    return call.reply.error(flags.error().message);
                run_command_on_main(app, call, [this, chosen = *flags](core::AppHandle a) {
                    return save_all(a, chosen);
                });
            }},
        {"restore_state",
            [this](core::AppHandle app, core::Invocation& call) {
                auto label = bridge::arg<std::string>(call, "label");
                if (!label)
                    return call.reply.error(label.error().message);
                auto flags = read_flags(call);
                if (!flags)
                    return call.reply.error(flags.error().message);
                // The label is looked up when the job runs on the main thread; a window closed in
                // between gives the not-found error.
                run_command_on_main(app, call, [this, chosen = *flags, label = *label](core::AppHandle a) -> Result<void> {
                    core::Window* window = a->window(label);
                    if (!window)
                        return make_error(kWindowNotFound + label);
                    return restore(*window, chosen);
                });
            }},
        {"filename",
            [this](core::AppHandle, core::Invocation& call) { call.reply.ok(core::Json(m_settings.filename)); }},
    };
}

WindowStateService::~WindowStateService() = default;

Result<RecordFlags> WindowStateService::read_flags(const core::Invocation& call) const
{
    auto flags = bridge::optional_arg<std::uint32_t>(call, "flags");
    if (!flags)
        return tl::unexpected(flags.error());
    // An absent argument falls back to the settings' flags, and those are checked too. For
    // example, 64 is greater than 63 and is rejected.
    RecordFlags chosen = flags->value_or(m_settings.flags);
    if (!valid_flags(chosen))
        return make_error(invalid_flags_message(chosen));
    return chosen;
}

Result<void> WindowStateService::init(core::AppHandle app, const nlohmann::json&)
{
    m_identifier = app->config().identifier;
    RecordMap records;
    // A configuration directory that cannot be resolved, or a file that cannot be used, gives an
    // empty table rather than a failure.
    if (auto file = state_file())
        records = load_state_file(*file);
    // Every handler returns early until this store exists.
    m_store = std::make_shared<WindowStateStore>(m_settings, std::move(records));
    app->manage(m_store);
    return {};
}

std::optional<std::filesystem::path> WindowStateService::state_file() const
{
    // Resolved again on each call, from the environment as it is at that moment.
    auto home = user_config_home();
    if (!home)
        return std::nullopt;
    return state_file_path(*home, m_identifier, m_settings.filename);
}

void WindowStateService::on_window_created(core::AppHandle, core::Window& window)
{
    if (!m_store)
        return;
    // The signals are connected before the restore, so the restore's own events reach the settling
    // set. The restore's result is dropped.
    connect_settling(window, m_settling);
    (void)restore(window, m_settings.flags);
    // Gives the label a default record only if it still has none; an existing record is left
    // untouched.
    m_store->table.lock()->try_emplace(window.label());
}

bool WindowStateService::settling(std::string_view label) const
{
    return m_settling->contains(std::string(label));
}

bool WindowStateService::restore_in_progress(const std::string& label) const
{
    // True when this label is still settling, or when a restore of any window is running right
    // now.
    return m_settling->contains(label) || m_store->guard.held();
}

void WindowStateService::on_window_event(core::AppHandle, core::Window& window, const core::WindowEvent& event)
{
    if (!m_store)
        return;
    const std::string& label = window.label();
    const RecordFlags flags = m_settings.flags;
    switch (event.kind) {
    case core::WindowEventKind::Moved: {
        // Moves are not recorded when position is not tracked, while a restore's events arrive, or
        // while the window is minimised.
        if (!(flags & FlagPosition) || restore_in_progress(label) || window.is_minimized())
            return;
        auto records = m_store->table.lock();
        // find is used rather than operator[], so only labels already in the table are updated and
        // none is created here.
        if (auto it = records->find(label); it != records->end()) {
            WindowRecord& record = it->second;
            // The replaced position becomes prev: a move from (10,20) to (300,40) stores prev
            // (10,20) and x,y (300,40).
            record.prev_x = record.x;
            record.prev_y = record.y;
            record.x = event.x;
            record.y = event.y;
        }
        return;
    }
    case core::WindowEventKind::Resized: {
        // A maximised or minimised size is not the size to come back to.
        if (!(flags & FlagSize) || restore_in_progress(label) || window.is_maximized() || window.is_minimized())
            return;
        auto records = m_store->table.lock();
        if (auto it = records->find(label); it != records->end()) {
            it->second.width = std::uint32_t(event.width);
            it->second.height = std::uint32_t(event.height);
        }
        return;
    }
    case core::WindowEventKind::CloseRequested: {
        auto records = m_store->table.lock();
        // Captures every part the flags select from the live window into the record; a capture
        // failure is ignored here.
        if (auto it = records->find(label); it != records->end())
            (void)capture_into(it->second, observe(window), flags);
        return;
    }
    case core::WindowEventKind::Destroyed:
        // A settling entry for this label is dropped; an idle still queued for it then finds
        // nothing to erase.
        m_settling->forget(label);
        return;
    default:
        return;
    }
}

void WindowStateService::on_exit(core::AppHandle app)
{
    (void)save_all(app, m_settings.flags);
}

Result<void> WindowStateService::restore(core::Window& window, RecordFlags flags)
{
    if (!m_store)
        return make_error("The window state is not loaded");
    const std::string& label = window.label();
    // Read before anything changes. An unmapped window's answer is its map event; a mapped
    // window's answer is its next configure or state event.
    const bool on_screen = gtk_widget_get_mapped(GTK_WIDGET(window.gtk_window()));
    const std::vector<MonitorArea> monitors = monitor_areas();

    // The guard is taken first, then the table, as the lock order requires. Both stay held until
    // return, so a move or resize handler dispatched during apply sees the guard held and returns
    // before locking a table this thread already owns.
    auto hold = m_store->guard.hold();
    auto records = m_store->table.lock();
    auto it = records->find(label);
    // A label with no record passes null. When no plan comes back, the window's live state becomes
    // its record instead.
    std::optional<RestorePlan> plan = plan_restore(it == records->end() ? nullptr : &it->second, flags, monitors);

    bool show = false;
    if (plan) {
        // Marked before the first request, so that nothing the requests
        // cause is taken for the user's doing.
        if (!on_screen || changes_window(window, *plan))
            m_settling->begin(label, !on_screen);
        apply(window, *plan);
        show = plan->show;
    } else {
        auto record = record_from_live(observe(window), flags);
        if (!record)
            return tl::unexpected(record.error());
        (*records)[label] = *record;
        // Without a plan, the window is shown only when visibility is among the flags.
        show = flags & FlagVisible;
    }
    if (show) {
        window.show();
        window.focus();
    }
    return {};
}

Result<void> WindowStateService::save_all(core::AppHandle app, RecordFlags flags)
{
    if (!m_store)
        return make_error("The window state is not loaded");
    auto file = state_file();
    if (!file)
        return make_error("Couldn't resolve the configuration directory");
    // The lock is held through capture, serialisation and the write, so no handler changes a
    // record in the middle of a save. Records whose window is closed keep their stored values.
    auto records = m_store->table.lock();
    for (auto& [label, record] : *records) {
        if (core::Window* window = app->window(label)) {
            // The first capture failure stops the save before anything is written.
            if (auto captured = capture_into(record, observe(*window), flags); !captured)
                return captured;
        }
    }
    return write_state_file(*file, serialize_state(*records));
}

void WindowStateService::run_command_on_main(core::AppHandle app, core::Invocation& call,
    std::function<Result<void>(core::AppHandle)> work)
{
    // Windows are only touched on the main thread. A call from a worker hands
    // the whole job over and returns at once: nothing waits for the main
    // thread, least of all while holding the table's lock.
    auto job = [app, reply = call.reply, work = std::move(work)] {
        auto result = work(app);
        if (result)
            reply.ok();
        else
            reply.error(result.error().message);
    };
    // On the main thread the job runs inline, so the reply is sent before this returns.
    if (core::on_main_thread())
        job();
    else
        core::post_to_main(std::move(job));
}

} // namespace vesko::window_state
