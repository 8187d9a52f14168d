#pragma once

#include "engine/navira_engine.h"

#include <string>
#include <vector>

namespace navira::host {

// Where the engine finds its assets, the ICU data and the application code, and what the
// application's entry point is given. The paths are relative to the program's folder.
struct EngineProject
{
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring applicationLibraryPath;
    // Empty: the application's default entry point.
    std::string entrypoint;
    std::vector<std::string> entrypointArguments;
};

// The engine's assets folder inside the data folder.
inline constexpr const wchar_t *kEngineAssetsFolder = L"navira_assets";

EngineProject BuildEngineProject(const std::wstring &dataFolder);

// The project as the engine's C interface takes it. It points into this object, which must
// outlive every use of c().
class EngineProjectView
{
public:
    explicit EngineProjectView(const EngineProject &project);
    const NaviraEngineProject *c() const { return &m_project; }

private:
    std::string m_assetsPath;
    std::string m_icuDataPath;
    std::string m_applicationLibraryPath;
    std::vector<const char *> m_arguments;
    NaviraEngineProject m_project{};
};

}  // namespace navira::host
