#include "core/platform/type_name.h"

#if defined(_MSC_VER)
#include <string_view>
#else
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

namespace navira::platform {

std::string readableTypeName(const std::type_info &type)
{
#if defined(_MSC_VER)
    // MSVC names the type readably already, after its kind: "class navira::X".
    std::string_view name = type.name();
    for (std::string_view kind : {"class ", "struct ", "union ", "enum "}) {
        if (name.substr(0, kind.size()) == kind) {
            name.remove_prefix(kind.size());
            break;
        }
    }
    return std::string(name);
#else
    // mingw-w64 speaks the Itanium C++ ABI, as GCC and Clang do on Linux.
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
#endif
}

}  // namespace navira::platform
