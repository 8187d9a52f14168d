#pragma once

#include <cctype>
#include <cstddef>
#include <string>

namespace navira::testing {

// A parameterised test's name from a case's text: its position, then its letters and digits
// with everything else as "_", so test output names the case instead of its bytes.
inline std::string caseName(std::size_t index, const char *text)
{
    std::string name = "c" + std::to_string(index) + "_";
    for (const char *p = text; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

}  // namespace navira::testing
