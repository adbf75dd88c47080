/*
 * Loads libunity at run time from a list of sonames and resolves its inspector and launcher-entry
 * functions into a table of pointers owned by the instance. Each member then forwards its
 * arguments through that table. The private constructor leaves load as the only way to get an
 * instance, and load fails with a message naming the sonames tried or the symbols missing. After a
 * successful load the handle is never closed, so the resolved pointers stay valid for the process.
 */
#include "platform/Libunity.h"

#include <dlfcn.h>
#include <glib.h>

namespace vesko::platform {

// The library's C signatures, declared here rather than taken from its
// headers (the library may be absent at build time as well as at run time).
struct Libunity::Functions {
    Inspector* (*inspector_get_default)();
    gboolean (*inspector_get_unity_running)(Inspector*);
    LauncherEntry* (*launcher_entry_get_for_desktop_id)(const gchar*);
    void (*launcher_entry_set_count)(LauncherEntry*, gint64);
    void (*launcher_entry_set_count_visible)(LauncherEntry*, gboolean);
    void (*launcher_entry_set_progress)(LauncherEntry*, gdouble);
    void (*launcher_entry_set_progress_visible)(LauncherEntry*, gboolean);
};

namespace {

template <class Fn>
bool resolve(void* library, const char* name, Fn& slot, std::string& missing)
{
    void* symbol = dlsym(library, name);
    if (!symbol) {
        // Builds a comma-separated list, so two missing names "a" then "b" give "a, b".
        missing += missing.empty() ? name : std::string(", ") + name;
        return false;
    }
    slot = reinterpret_cast<Fn>(symbol);
    return true;
}

} // namespace

Result<std::unique_ptr<Libunity>> Libunity::load(std::span<const char* const> sonames)
{
    void* library = nullptr;
    std::string tried;
    for (const char* soname : sonames) {
        // RTLD_NOW makes unresolved dependencies fail here instead of at a later call, and
        // RTLD_LOCAL keeps the library's symbols out of the global namespace.
        library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (library)
            break;
        // Only sonames that failed are listed, in the order they were tried.
        tried += tried.empty() ? soname : std::string(", ") + soname;
    }
    if (!library)
        return make_error("libunity not found (tried " + tried + ")");

    auto functions = std::make_unique<Functions>();
    // The chain below joins with & rather than &&, so every resolve runs and missing names all
    // absent symbols, not just the first.
    std::string missing;
    // Every function must be there: a library that lacks one is not the API
    // these signatures describe.
    bool complete = resolve(library, "unity_inspector_get_default", functions->inspector_get_default, missing)
        & resolve(library, "unity_inspector_get_unity_running", functions->inspector_get_unity_running, missing)
        & resolve(library, "unity_launcher_entry_get_for_desktop_id", functions->launcher_entry_get_for_desktop_id,
            missing)
        & resolve(library, "unity_launcher_entry_set_count", functions->launcher_entry_set_count, missing)
        & resolve(library, "unity_launcher_entry_set_count_visible", functions->launcher_entry_set_count_visible,
            missing)
        & resolve(library, "unity_launcher_entry_set_progress", functions->launcher_entry_set_progress, missing)
        & resolve(library, "unity_launcher_entry_set_progress_visible",
            functions->launcher_entry_set_progress_visible, missing);
    if (!complete) {
        dlclose(library);  // nothing of it has run yet
        return make_error("libunity lacks " + missing);
    }
    // Taken once here and kept, since unity_running passes it on each call.
    Inspector* inspector = functions->inspector_get_default();
    if (!inspector)
        return make_error("libunity has no inspector");
    return std::unique_ptr<Libunity>(new Libunity(std::move(functions), inspector));
}

Libunity::Libunity(std::unique_ptr<Functions> functions, Inspector* inspector)
    : m_functions(std::move(functions)), m_inspector(inspector)
{
}

Libunity::~Libunity() = default;

bool Libunity::unity_running() const
{
    // A nonzero gboolean becomes true.
    return m_functions->inspector_get_unity_running(m_inspector);
}

Libunity::LauncherEntry* Libunity::launcher_entry(const std::string& desktop_id) const
{
    // The string's buffer is valid only for the duration of this call.
    return m_functions->launcher_entry_get_for_desktop_id(desktop_id.c_str());
}

void Libunity::set_count(LauncherEntry* entry, std::int64_t count) const
{
    m_functions->launcher_entry_set_count(entry, count);
}

void Libunity::set_count_visible(LauncherEntry* entry, bool visible) const
{
    m_functions->launcher_entry_set_count_visible(entry, visible);
}

void Libunity::set_progress(LauncherEntry* entry, double progress) const
{
    m_functions->launcher_entry_set_progress(entry, progress);
}

void Libunity::set_progress_visible(LauncherEntry* entry, bool visible) const
{
    m_functions->launcher_entry_set_progress_visible(entry, visible);
}

} // namespace vesko::platform
