#pragma once

#include <string>
#include <vector>

namespace navira::wintest {

// Exit code of a probe asked for by a name its program does not know.
inline constexpr int kUnknownProbe = 120;

// Each test program defines this: the probe's exit code.
int RunProbe(const std::wstring &name, const std::vector<std::wstring> &arguments);

}  // namespace navira::wintest
