// The message handler's reader: any text a page can post.
#include "bridge/CallReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vesko;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = bridge::read_call_message(text, "0123456789abcdefghij");
    if (auto* call = std::get_if<bridge::CallRequest>(&read)) {
        // What dispatch and the commands then do with a payload: copy it,
        // compare it and print it.
        core::Payload copy = call->payload;
        if (auto* json = std::get_if<core::Json>(&copy))
            (void)(json->dump(-1, ' ', false, core::Json::error_handler_t::replace).size() + (*json == *json));
    }
    return 0;
}
