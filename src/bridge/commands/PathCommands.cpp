/*
 * Path commands for pages, built as pure string arithmetic on '/'-separated paths. Helpers in the
 * inner path namespace split, tidy and pick apart paths and return either a string or an error
 * Result. The "path" service decodes each command's arguments, calls one of these helpers, and
 * turns the outcome into a reply. Argument and lookup failures become error replies instead of
 * exceptions.
 */
#include "bridge/commands/PathCommands.h"

#include "bridge/Args.h"
#include "bridge/commands/CoreCommands.h"

namespace vesko::bridge {

namespace path {

namespace {

// Splits on '/' and drops empty pieces, so "a//b/" gives ["a", "b"] and "/" gives no parts; "."
// and ".." are kept for normalize to resolve.
std::vector<std::string_view> components(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The <= lets the last piece after a final slash be read; it is empty and skipped, and the
    // next find returns npos and ends the loop.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (!part.empty())
            parts.push_back(part);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// The last component of a normalised path, without trailing separators.
std::string_view last_component(std::string_view path)
{
    // Keeps at least one character, so "/" stays "/"; "a/b//" trims to "a/b" and yields "b".
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

// Example: "/a/../../b/" is absolute with a trailing slash; "a" is popped, the second ".." is
// dropped at the root, and the result is "/b/".
std::string normalize(std::string_view path)
{
    if (path.empty())
        return ".";
    bool absolute = path.starts_with('/');
    bool trailing = path.ends_with('/');
    std::vector<std::string_view> kept;
    for (std::string_view part : components(path)) {
        if (part == ".")
            continue;
        if (part == "..") {
            // The back() check keeps stacked climbs: "../../a" stays as it is, while "x/../y"
            // gives "y".
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!absolute)
                kept.push_back(part);  // a relative path may climb; "/.." is "/"
            continue;
        }
        kept.push_back(part);
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i)
        result += (i ? "/" : "") + std::string(kept[i]);
    // Everything cancelled: "a/.." gives "." and "a/../" gives "./", while an absolute path falls
    // back to "/".
    if (result.empty())
        return absolute ? "/" : (trailing ? "./" : ".");
    if (trailing && result != "/")
        result += '/';
    return result;
}

// Empty entries are skipped before joining, and a later absolute entry does not reset the result:
// {"a", "/b"} joins to "a//b" and normalises to "a/b".
std::string join(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty())
            continue;
        joined += (joined.empty() ? "" : "/") + part;
    }
    return normalize(joined);
}

bool is_absolute(std::string_view path)
{
    return path.starts_with('/');
}

// The path is not normalised first, so basename("a/..") fails. The suffix is only removed when the
// name is longer than it, so basename("x/.txt", ".txt") stays ".txt".
Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext)
{
    std::string_view name = last_component(path);
    if (name.empty() || name == "/" || name == "." || name == "..")
        return make_error("Could not get path basename");
    if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext))
        name.remove_suffix(ext->size());
    return std::string(name);
}

Result<std::string> dirname(std::string_view path)
{
    std::string normalized = normalize(path);
    // Both have no parent, so they are errors; "a" normalises to something else and gives ".".
    if (normalized == "/" || normalized == ".")
        return make_error("Could not get path dirname");
    std::string_view view = normalized;
    if (view.ends_with('/'))
        view.remove_suffix(1);
    auto slash = view.rfind('/');
    if (slash == std::string_view::npos)
        return std::string(".");
    // "/a" gives "/", and "a/b/" is stripped to "a/b" and gives "a".
    return slash == 0 ? std::string("/") : std::string(view.substr(0, slash));
}

Result<std::string> extname(std::string_view path)
{
    std::string_view name = last_component(path);
    auto dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return make_error("Could not get path extension");
    return std::string(name.substr(dot + 1));
}

} // namespace path

namespace {

using core::AppHandle;
using core::Invocation;

// Sends a successful Result's string as the reply and otherwise the error's message.
void answer(Invocation& call, Result<std::string> result)
{
    if (result)
        call.reply.ok(*result);
    else
        call.reply.error(result.error().message);
}

} // namespace

std::unique_ptr<core::Service> make_path_service()
{
    class PathService : public core::Service {
    public:
        PathService() : Service("path") { }
        const core::CommandTable& commands() const override
        {
            // Built on the first call and then shared by every later call through the returned
            // reference.
            static const core::CommandTable table {
                {"basename", [](AppHandle, Invocation& call) {
                     auto p = arg<std::string>(call, "path");
                     auto ext = optional_arg<std::string>(call, "ext");
                     // A missing path or a badly typed ext fails the call; a missing ext arrives
                     // as an empty optional, and nothing is removed.
                     if (!p || !ext)
                         return call.reply.error((!p ? p.error() : ext.error()).message);
                     answer(call, path::basename(*p, *ext));
                 }},
                {"dirname", [](AppHandle, Invocation& call) {
                     auto p = arg<std::string>(call, "path");
                     answer(call, p.and_then([](const std::string& v) { return path::dirname(v); }));
                 }},
                {"extname", [](AppHandle, Invocation& call) {
                     auto p = arg<std::string>(call, "path");
                     answer(call, p.and_then([](const std::string& v) { return path::extname(v); }));
                 }},
                {"is_absolute", [](AppHandle, Invocation& call) {
                     auto p = arg<std::string>(call, "path");
                     if (!p)
                         return call.reply.error(p.error().message);
                     call.reply.ok(path::is_absolute(*p));
                 }},
                {"join", [](AppHandle, Invocation& call) {
                     // The whole array is checked before joining; the first non-string element
                     // fails the call, naming "paths".
                     auto parts = arg<nlohmann::json>(call, "paths");
                     if (!parts)
                         return call.reply.error(parts.error().message);
                     if (!parts->is_array())
                         return call.reply.error(
                             args_error(call.command, "paths", "invalid type: expected a sequence of strings"));
                     std::vector<std::string> texts;
                     for (const auto& part : *parts) {
                         if (auto problem = value_problem<std::string>(part))
                             return call.reply.error(args_error(call.command, "paths", *problem));
                         texts.push_back(part.get<std::string>());
                     }
                     call.reply.ok(path::join(texts));
                 }},
                {"normalize", [](AppHandle, Invocation& call) {
                     // transform instead of and_then, because normalize cannot fail; only a bad
                     // argument makes an error.
                     answer(call, arg<std::string>(call, "path").transform([](const std::string& v) {
                         return path::normalize(v);
                     }));
                 }},
            };
            return table;
        }
    };
    return std::make_unique<PathService>();
}

} // namespace vesko::bridge
