#include "bridge/PageScripts.h"

#include "bridge/PageDelivery.h"

namespace vesko::bridge {

namespace js {
extern const std::string_view k_page_globals;
extern const std::string_view k_page_bridge;
extern const std::string_view k_page_path;
} // namespace js

namespace {

constexpr std::string_view kKeyPlaceholder = "__VESKO_INVOKE_KEY__";
constexpr std::string_view kLabelPlaceholder = "__VESKO_WINDOW_LABEL__";

// Values go in as JSON string literals, so a label cannot break out of its
// string into the script.
void substitute(std::string& script, std::string_view placeholder, std::string_view value)
{
    std::string literal = dump_json(core::Json(std::string(value)));
    for (auto at = script.find(placeholder); at != std::string::npos; at = script.find(placeholder, at + literal.size()))
        script.replace(at, placeholder.size(), literal);
}

void add_script(WebKitUserContentManager* content, std::string_view source)
{
    std::string text(source);
    // Every frame: each one is judged by its own origin when it calls.
    g_autoptr(WebKitUserScript) script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
}

} // namespace

std::string bridge_script(std::string_view invoke_key, std::string_view label)
{
    std::string script;
    script.append(js::k_page_globals).append("\n").append(js::k_page_bridge).append("\n").append(js::k_page_path);
    substitute(script, kKeyPlaceholder, invoke_key);
    substitute(script, kLabelPlaceholder, label);
    return script;
}

void add_page_scripts(WebKitUserContentManager* content, std::string_view invoke_key, std::string_view label,
    std::span<const std::unique_ptr<core::Service>> services)
{
    add_script(content, bridge_script(invoke_key, label));
    for (const auto& service : services)
        if (std::string_view script = service->page_script(); !script.empty())
            add_script(content, script);
}

} // namespace vesko::bridge
