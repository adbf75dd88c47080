#include "links/SingleInstanceService.h"

#include "core/Application.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vesko::links {

namespace {

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kBusInterface = "org.freedesktop.DBus";

// RequestName flags and answers of the bus.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kExists = 3;
constexpr guint32 kAlreadyOwner = 4;

constexpr int kReleaseTimeoutMs = 5000;

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.SingleInstance.DBus">
    <method name="ExecuteCallback">
      <arg name="argv" type="as" direction="in"/>
      <arg name="cwd" type="s" direction="in"/>
    </method>
  </interface>
</node>)";

GDBusInterfaceInfo* interface_info()
{
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);  // lives for the process
    return node->interfaces[0];
}

void report(const std::string& what)
{
    std::fprintf(stderr, "single instance unavailable, running on its own: %s\n", what.c_str());
}

core::GObjectPtr<GDBusConnection> connect(const char* address, GError** error)
{
    // A connection of our own: the name lives and dies with it, whoever else
    // in the process uses the shared session connection.
    return core::GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
            | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error));
}

std::string working_directory()
{
    std::error_code error;
    std::string cwd = std::filesystem::current_path(error).string();
    if (error || !g_utf8_validate(cwd.data(), gssize(cwd.size()), nullptr))
        return {};
    return cwd;
}

} // namespace

Result<BusIdentity> bus_identity(std::string_view identifier)
{
    BusIdentity identity;
    identity.name = std::string(identifier) + ".SingleInstance";
    // Built forwards: GCC 12 warns falsely (-Wrestrict) on inserting at 0.
    if (!identity.name.starts_with('.'))
        identity.path.push_back('/');
    for (char c : identity.name)
        identity.path.push_back(c == '.' ? '/' : c == '-' ? '_' : c);
    if (!g_dbus_is_name(identity.name.c_str()) || g_dbus_is_unique_name(identity.name.c_str()))
        return make_error("\"" + identity.name + "\" is not a valid bus name");
    if (!g_variant_is_object_path(identity.path.c_str()))
        return make_error("\"" + identity.path + "\" is not a valid object path");
    return identity;
}

std::string lossy_utf8(std::string_view text)
{
    g_autofree char* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    return valid;
}

SingleInstanceService::SingleInstanceService(ForwardedLaunch on_forwarded_launch)
    : core::Service("single-instance"), m_on_forwarded_launch(std::move(on_forwarded_launch))
{
}

SingleInstanceService::~SingleInstanceService()
{
    release();
}

Result<void> SingleInstanceService::init(core::AppHandle app, const nlohmann::json&)
{
    m_app = app;
    auto identity = bus_identity(app->config().identifier);
    if (!identity) {
        report(identity.error().message);
        return {};
    }
    m_identity = *identity;

    // Only a bus that was named explicitly is worth a message when it fails;
    // a session without any bus simply runs every launch on its own.
    const bool bus_named = g_getenv("DBUS_SESSION_BUS_ADDRESS") && *g_getenv("DBUS_SESSION_BUS_ADDRESS");
    g_autoptr(GError) error = nullptr;
    g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        if (bus_named)
            report(error->message);
        return {};
    }
    auto connection = connect(address, &error);
    if (!connection) {
        if (bus_named)
            report(error->message);
        return {};
    }

    // The object is exported before the name is taken, so the first call
    // that reaches the name finds it.
    static const GDBusInterfaceVTable vtable {on_method_call, nullptr, nullptr, {}};
    m_registration = g_dbus_connection_register_object(connection.get(), m_identity.path.c_str(), interface_info(),
        &vtable, this, nullptr, &error);
    if (!m_registration) {
        report(error->message);
        return {};
    }
    m_connection = std::move(connection);

    // Never queued and never replaceable: the running instance keeps the name
    // until it ends, and a later launch learns at once that it is later.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(m_connection.get(), kBusName, kBusPath, kBusInterface,
        "RequestName", g_variant_new("(su)", m_identity.name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
        report(error->message);
        release();
        return {};
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    if (answer == kPrimaryOwner || answer == kAlreadyOwner) {
        m_owns_name = true;
        return {};
    }
    if (answer == kExists) {
        release();
        forward_and_exit(app, address);
    }
    release();
    return {};
}

void SingleInstanceService::forward_and_exit(core::AppHandle app, const std::string& bus_address)
{
    g_autoptr(GError) error = nullptr;
    if (auto plain = connect(bus_address.c_str(), &error)) {
        // Arguments travel as UTF-8 text; bytes that are not are replaced
        // rather than dropping the whole launch.
        GVariantBuilder argv;
        g_variant_builder_init(&argv, G_VARIANT_TYPE("as"));
        for (const std::string& argument : app->arguments())
            g_variant_builder_add(&argv, "s", lossy_utf8(argument).c_str());
        // Whatever the answer (none, an error), this launch is over.
        g_autoptr(GVariant) reply = g_dbus_connection_call_sync(plain.get(), m_identity.name.c_str(),
            m_identity.path.c_str(), kSingleInstanceInterface.data(), kExecuteCallback.data(),
            g_variant_new("(ass)", &argv, working_directory().c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        g_dbus_connection_close_sync(plain.get(), nullptr, nullptr);
    }
    app->run_exit_cleanup();
    std::exit(0);
}

void SingleInstanceService::on_method_call(GDBusConnection*, const char*, const char*, const char*,
    const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) noexcept
{
    auto* self = static_cast<SingleInstanceService*>(data);
    if (std::string_view(method) != kExecuteCallback) {
        g_dbus_method_invocation_return_dbus_error(invocation, kInvalidArgs, "ExecuteCallback takes (as argv, s cwd)");
        return;
    }
    auto launch = read_forwarded_arguments(parameters);
    if (!launch) {
        g_dbus_method_invocation_return_dbus_error(invocation, launch.error().name, launch.error().message.c_str());
        return;
    }
    if (self->m_on_forwarded_launch && self->m_app)
        self->m_on_forwarded_launch(*self->m_app, launch->arguments, launch->cwd);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void SingleInstanceService::on_exit(core::AppHandle)
{
    release();
}

void SingleInstanceService::release()
{
    if (!m_connection)
        return;
    if (m_registration)
        g_dbus_connection_unregister_object(m_connection.get(), m_registration);
    m_registration = 0;
    if (m_owns_name) {
        // The answer does not matter: closing the connection frees the name
        // as well.
        g_autoptr(GVariant) reply = g_dbus_connection_call_sync(m_connection.get(), kBusName, kBusPath, kBusInterface,
            "ReleaseName", g_variant_new("(s)", m_identity.name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
            kReleaseTimeoutMs, nullptr, nullptr);
        m_owns_name = false;
    }
    g_dbus_connection_close_sync(m_connection.get(), nullptr, nullptr);
    m_connection.reset();
}

} // namespace vesko::links
