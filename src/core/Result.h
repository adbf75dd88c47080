#pragma once

#include <tl/expected.hpp>

#include <string>
#include <utility>

namespace vesko {

// An error as the user or the page sees it: the text is the whole contract.
struct Error {
    std::string message;
};

template <class T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> make_error(std::string message)
{
    return tl::unexpected<Error>(Error{std::move(message)});
}

} // namespace vesko
