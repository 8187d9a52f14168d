#pragma once

#include <stdexcept>
#include <string>

namespace navira {

// The one base of every failure our own code raises: the foundation's layer errors (SqlError,
// HttpError, JsonError, CryptoError, PlatformError) and the application's DeskException. Code
// that must stop any failure of ours catches this rather than `...`. what() is for logs: it
// names kinds, fields, tables and paths, never values.
class FoundationError : public std::runtime_error
{
public:
    explicit FoundationError(const std::string &what);
    explicit FoundationError(const char *what);
    FoundationError(const FoundationError &) = default;
    FoundationError &operator=(const FoundationError &) = default;
    // Out of line: one type description for the whole program, so a catch in one library
    // matches a throw from another.
    ~FoundationError() override;
};

}  // namespace navira
