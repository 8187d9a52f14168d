/*
 * Prepares the engine's start settings in two steps: BuildEngineProject derives wide-character
 * paths from the data folder, and EngineProjectView turns them into the UTF-8 C structure the
 * engine reads.
 */
#include "runner/engine_project.h"

#include "common/text_conversion.h"

namespace navira::host {

EngineProject BuildEngineProject(const std::wstring &dataFolder)
{
    EngineProject project;
    project.assetsPath = dataFolder + L"\\" + kEngineAssetsFolder;
    project.icuDataPath = dataFolder + L"\\icudtl.dat";
    project.applicationLibraryPath = dataFolder + L"\\app.so";
    return project;
}

EngineProjectView::EngineProjectView(const EngineProject &project)
    : m_assetsPath(Utf16ToUtf8(project.assetsPath.c_str()))
    , m_icuDataPath(Utf16ToUtf8(project.icuDataPath.c_str()))
    , m_applicationLibraryPath(Utf16ToUtf8(project.applicationLibraryPath.c_str()))
{
    // Argument and entry point pointers refer to the given project, not to copies, so it must
    // outlive this view and stay unchanged.
    for (const std::string &argument : project.entrypointArguments) {
        m_arguments.push_back(argument.c_str());
    }
    m_project.struct_size = sizeof(m_project);
    m_project.assets_path = m_assetsPath.c_str();
    // Null, not an empty string, selects the default entry point.
    m_project.entrypoint = project.entrypoint.empty() ? nullptr : project.entrypoint.c_str();
    m_project.entrypoint_argc = static_cast<int>(m_arguments.size());
    m_project.entrypoint_argv = m_arguments.data();
    m_project.icu_data_path = m_icuDataPath.c_str();
    m_project.application_library_path = m_applicationLibraryPath.c_str();
}

}  // namespace navira::host
