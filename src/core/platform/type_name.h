#pragma once

#include <string>
#include <typeinfo>

namespace navira::platform {

// The type's name as written in the source ("navira::SyncTransportException"), whatever the
// compiler's own spelling of type_info::name() is.
std::string readableTypeName(const std::type_info &type);

}  // namespace navira::platform
