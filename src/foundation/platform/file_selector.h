#pragma once

#include "foundation/platform/platform_channels.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace navira::platform {

// One entry of a file dialog's type list: a label and extensions without their dots.
struct FileTypeGroup
{
    QString label;
    QStringList extensions;
};

struct FileDialogOptions
{
    QString initialDirectory;
    QString confirmButtonText;
};

// The system's file-open and folder-pick dialogs. Cancelling gives nothing (or an empty list).
class FileSelector
{
public:
    explicit FileSelector(PlatformChannels &channels) : m_channels(channels) {}

    QCoro::Task<std::optional<QString>> openFile(std::vector<FileTypeGroup> typeGroups = {},
                                                 FileDialogOptions options = {});
    // The picked paths in the order the dialog returned them.
    QCoro::Task<QStringList> openFiles(std::vector<FileTypeGroup> typeGroups = {},
                                       FileDialogOptions options = {});
    QCoro::Task<std::optional<QString>> pickFolder(FileDialogOptions options = {});

private:
    PlatformChannels &m_channels;
};

// The wire form of the dialog arguments, shared with the plug-ins.
Json fileDialogArguments(const std::vector<FileTypeGroup> &typeGroups,
                         const FileDialogOptions &options);

}  // namespace navira::platform
