#include "platform/AppIndicator.h"

#include <dlfcn.h>

namespace vesko::platform {

namespace {

// The library's enums, as its ABI fixes them.
constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusPassive = 0;
constexpr int kStatusActive = 1;

} // namespace

struct IndicatorLibrary::Functions {
    GObject* (*new_with_path)(const char* id, const char* icon_name, int category, const char* icon_theme_path);
    void (*set_status)(GObject* indicator, int status);
    void (*set_menu)(GObject* indicator, GtkMenu* menu);
};

Result<std::shared_ptr<IndicatorLibrary>> IndicatorLibrary::load(std::span<const char* const> names)
{
    std::string errors;
    for (const char* name : names) {
        void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            errors += '\n';
            errors += error ? error : name;
            continue;
        }
        auto functions = std::make_unique<Functions>();
        functions->new_with_path = reinterpret_cast<decltype(functions->new_with_path)>(
            dlsym(handle, "app_indicator_new_with_path"));
        functions->set_status = reinterpret_cast<decltype(functions->set_status)>(
            dlsym(handle, "app_indicator_set_status"));
        functions->set_menu = reinterpret_cast<decltype(functions->set_menu)>(
            dlsym(handle, "app_indicator_set_menu"));
        if (!functions->new_with_path || !functions->set_status || !functions->set_menu) {
            errors += '\n';
            errors += std::string(name) + ": missing indicator functions";
            dlclose(handle);
            continue;
        }
        auto library = std::shared_ptr<IndicatorLibrary>(new IndicatorLibrary());
        library->m_handle = handle;
        library->m_name = name;
        library->m_functions = std::move(functions);
        return library;
    }
    return make_error(kIndicatorLoadFailure + errors);
}

IndicatorLibrary::~IndicatorLibrary()
{
    // The library registers GObject types, which cannot be unloaded: the
    // handle stays open for the life of the process.
}

Result<std::unique_ptr<Indicator>> Indicator::create(std::shared_ptr<IndicatorLibrary> library, const std::string& id,
    const std::string& icon_dir, const std::string& icon_name, GtkMenu* menu)
{
    const auto& f = *library->m_functions;
    // The indicator looks its directory up in the icon theme's search path
    // and, when it is missing, reads one entry past the end of that list
    // before adding it (seen under valgrind and as a rare crash). Present
    // already, it is found and the list is never overrun.
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    gchar** search_path = nullptr;
    gint entries = 0;
    gtk_icon_theme_get_search_path(theme, &search_path, &entries);
    if (!g_strv_contains(search_path, icon_dir.c_str()))
        gtk_icon_theme_append_search_path(theme, icon_dir.c_str());
    g_strfreev(search_path);
    GObject* object = f.new_with_path(id.c_str(), icon_name.c_str(), kCategoryApplicationStatus, icon_dir.c_str());
    if (!object)
        return make_error("the tray indicator could not be created");
    f.set_status(object, kStatusActive);
    f.set_menu(object, menu);
    return std::unique_ptr<Indicator>(new Indicator(std::move(library), object));
}

Indicator::~Indicator()
{
    m_library->m_functions->set_status(m_object, kStatusPassive);
    g_object_unref(m_object);
}

} // namespace vesko::platform
