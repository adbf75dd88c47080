// Argument decoding: every reader a command uses, on any arguments object a
// page can send, under every key it has and one it lacks.
#include "bridge/Args.h"
#include "core/BoundedJson.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace vesko;

template <class T>
void read_both(const core::Invocation& call, std::string_view key)
{
    (void)bridge::arg<T>(call, key);
    (void)bridge::optional_arg<T>(call, key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto json = core::parse_bounded_json(text, "the arguments", {1 << 20, 512});
    if (!json)
        return 0;
    core::Invocation call;
    call.command = "plugin:fuzz|cmd";
    std::vector<std::string> keys {"missing"};
    if (json->is_object())
        for (const auto& [key, value] : json->items())
            if (keys.size() < 16)
                keys.push_back(key);
    call.payload = std::move(*json);
    for (const std::string& key : keys) {
        read_both<std::int64_t>(call, key);
        read_both<std::uint32_t>(call, key);
        read_both<std::uint64_t>(call, key);
        read_both<std::string>(call, key);
        read_both<bool>(call, key);
        read_both<nlohmann::json>(call, key);
    }
    // A raw-bytes payload reads as no arguments at all.
    call.payload = core::Bytes(data, data + size);
    read_both<std::string>(call, "missing");
    return 0;
}
