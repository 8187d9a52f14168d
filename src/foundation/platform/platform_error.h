#pragma once

#include "foundation/errors/foundation_error.h"

#include <stdexcept>
#include <string>

namespace navira::platform {

// Error codes every channel may answer with. Plug-ins add their own (e.g. "storage_error").
inline constexpr const char *kErrorNotImplemented = "not_implemented";
inline constexpr const char *kErrorUnavailable = "unavailable";
inline constexpr const char *kErrorInvalidArgument = "invalid_argument";
inline constexpr const char *kErrorInvalidReply = "invalid_reply";

// A platform call that failed: the plug-in's code and message travel unchanged to the caller.
class PlatformError : public FoundationError
{
public:
    PlatformError(std::string code, std::string message)
        : FoundationError(code + ": " + message)
        , m_code(std::move(code))
        , m_message(std::move(message))
    {}

    const std::string &code() const { return m_code; }
    const std::string &message() const { return m_message; }

private:
    std::string m_code;
    std::string m_message;
};

}  // namespace navira::platform
