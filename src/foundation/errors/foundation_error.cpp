/*
 * Passes the message to std::runtime_error, which keeps its own copy for what() to return.
 */
#include "foundation/errors/foundation_error.h"

namespace navira {

FoundationError::FoundationError(const std::string &what) : std::runtime_error(what) {}

FoundationError::FoundationError(const char *what) : std::runtime_error(what) {}

FoundationError::~FoundationError() = default;

}  // namespace navira
