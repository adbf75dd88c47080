/*
 * Validates a page's notification options against the fixed table kFields: each known key that is
 * present and not null is checked according to its kind, and only the four text fields with a
 * target are copied into the result. Keys outside the table are never looked at. The first failing
 * field, in table order, ends the read with its key prefixed to the problem, so later fields go
 * unchecked.
 */
#include "notify/NotificationOptions.h"

#include "bridge/Args.h"

#include <array>
#include <string_view>

namespace vesko::notify {

namespace {

enum class Kind {
    Text,
    Flag,
    Int32,
    Map,
    TextList,
    AttachmentList,
};

struct Field {
    std::string_view key;
    Kind kind;
    // Set only for Text fields; a null target means the field is validated and then dropped.
    std::optional<std::string> NotificationOptions::*target = nullptr;  // where a used text goes
};

// The order here decides which problem is reported when several fields are bad.
constexpr std::array kFields = {
    Field {"id", Kind::Int32},
    Field {"channelId", Kind::Text},
    Field {"title", Kind::Text, &NotificationOptions::title},
    Field {"body", Kind::Text, &NotificationOptions::body},
    Field {"schedule", Kind::Map},
    Field {"largeBody", Kind::Text},
    Field {"summary", Kind::Text},
    Field {"actionTypeId", Kind::Text},
    Field {"group", Kind::Text},
    Field {"groupSummary", Kind::Flag},
    Field {"sound", Kind::Text, &NotificationOptions::sound},
    Field {"inboxLines", Kind::TextList},
    Field {"icon", Kind::Text, &NotificationOptions::icon},
    Field {"largeIcon", Kind::Text},
    Field {"iconColor", Kind::Text},
    Field {"attachments", Kind::AttachmentList},
    Field {"extra", Kind::Map},
    Field {"ongoing", Kind::Flag},
    Field {"autoCancel", Kind::Flag},
    Field {"silent", Kind::Flag},
};

std::string expected(const nlohmann::json& value, std::string_view what)
{
    return "invalid type: " + bridge::describe(value) + ", expected " + std::string(what);
}

std::optional<std::string> text_problem(const nlohmann::json& value)
{
    if (auto problem = bridge::value_problem<std::string>(value))
        return problem;
    // Counts bytes, not characters: a 70000-byte string fails with "invalid length 70000, expected
    // a string of at most 65536 bytes".
    if (auto size = value.get_ref<const std::string&>().size(); size > kMaxOptionText)
        return "invalid length " + std::to_string(size) + ", expected a string of at most "
            + std::to_string(kMaxOptionText) + " bytes";
    return std::nullopt;
}

std::optional<std::string> list_problem(const nlohmann::json& value)
{
    if (!value.is_array())
        return expected(value, "a sequence");
    // Only the count is checked here; the callers then validate each element, so 300 inbox lines
    // give "invalid length 300, expected at most 256 elements" before any line is read.
    if (value.size() > kMaxOptionItems)
        return "invalid length " + std::to_string(value.size()) + ", expected at most "
            + std::to_string(kMaxOptionItems) + " elements";
    return std::nullopt;
}

// An attachment names a file to show with the notification.
std::optional<std::string> attachment_problem(const nlohmann::json& value)
{
    if (!value.is_object())
        return expected(value, "a map");
    // Both keys must be present and hold valid text, with `id` checked before `url`; any other
    // keys in an attachment are ignored.
    for (const char* key : {"id", "url"}) {
        if (!value.contains(key))
            return std::string("missing field `") + key + "`";
        if (auto problem = text_problem(value.at(key)))
            return problem;
    }
    return std::nullopt;
}

std::optional<std::string> field_problem(const Field& field, const nlohmann::json& value)
{
    switch (field.kind) {
    case Kind::Text:
        return text_problem(value);
    case Kind::Flag:
        return bridge::value_problem<bool>(value);
    case Kind::Int32:
        return bridge::value_problem<std::int32_t>(value);
    case Kind::Map:
        // Only the shape is checked; the map's contents are never read.
        return value.is_object() ? std::nullopt : std::optional(expected(value, "a map"));
    case Kind::TextList:
        if (auto problem = list_problem(value))
            return problem;
        for (const auto& line : value)
            if (auto problem = text_problem(line))
                return problem;
        return std::nullopt;
    case Kind::AttachmentList:
        if (auto problem = list_problem(value))
            return problem;
        for (const auto& attachment : value)
            if (auto problem = attachment_problem(attachment))
                return problem;
        return std::nullopt;
    }
    // Reached only for a value outside the enum.
    return std::nullopt;
}

} // namespace

Result<NotificationOptions> read_notification_options(const nlohmann::json& record)
{
    if (!record.is_object())
        return make_error(expected(record, "a map"));
    NotificationOptions options;
    for (const Field& field : kFields) {
        auto found = record.find(field.key);
        if (found == record.end() || found->is_null())
            continue;
        if (auto problem = field_problem(field, *found))
            return make_error("field `" + std::string(field.key) + "`: " + *problem);
        // get<std::string> cannot throw here, because every field with a target is Text and has
        // already been validated as a string.
        if (field.target)
            options.*field.target = found->get<std::string>();
    }
    return options;
}

} // namespace vesko::notify
