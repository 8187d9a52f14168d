#pragma once

#include "foundation/platform/platform_channels.h"

#include <optional>
#include <string>
#include <vector>

// Checks on replies from plug-ins: a reply of the wrong JSON kind is a PlatformError with
// kErrorInvalidReply, never a crash or a silently wrong value.
namespace navira::platform::replies {

bool toBool(const Json &reply, const char *what);
std::string toString(const Json &reply, const char *what);
std::optional<std::string> toOptionalString(const Json &reply, const char *what);
std::vector<std::string> toStringList(const Json &reply, const char *what);
const Json &member(const Json &object, const char *key, const char *what);
double toNumber(const Json &reply, const char *what);

}  // namespace navira::platform::replies
