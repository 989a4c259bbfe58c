#pragma once

#include <stdexcept>
#include <string>

namespace Kelto::Cli {

// A piece of work that the tool refuses or cannot finish for a reason of its own
// (a member name that is unsafe to extract, a file that would be overwritten).
// Failures of the library arrive as its own exceptions instead. The message is one
// line without its line feed.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const std::string& message)
        : std::runtime_error(message)
    {
    }
};

} // namespace Kelto::Cli
