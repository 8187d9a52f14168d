/*
 * Runs the file and folder dialogs behind the file selector channel. Each method packs its options
 * with fileDialogArguments, awaits the reply and checks its JSON kind before converting the text
 * to QString. A single pick may come back as null, a multiple pick must be a list; a reply of
 * another kind ends the task with a PlatformError.
 */
#include "foundation/platform/file_selector.h"

#include "foundation/platform/channel_names.h"
#include "foundation/platform/reply_checks.h"

namespace navira::platform {

namespace {

// Null stands for a cancelled dialog; an empty string would still count as a path.
std::optional<QString> toOptionalPath(const Json &reply, const char *what)
{
    const auto path = replies::toOptionalString(reply, what);
    if (!path) {
        return std::nullopt;
    }
    return QString::fromStdString(*path);
}

}  // namespace

Json fileDialogArguments(const std::vector<FileTypeGroup> &typeGroups,
                         const FileDialogOptions &options)
{
    // Json::array() and not a plain Json, which starts as null: with no groups the plug-in still
    // gets [].
    Json groups = Json::array();
    for (const FileTypeGroup &group : typeGroups) {
        Json extensions = Json::array();
        for (const QString &extension : group.extensions) {
            extensions.push_back(extension.toStdString());
        }
        // A group "Images" with png and jpg becomes {"label":"Images","extensions":["png","jpg"]}.
        groups.push_back(
            Json{{"label", group.label.toStdString()}, {"extensions", std::move(extensions)}});
    }
    // All three keys are sent every time; an unset option travels as "".
    return Json{{"acceptedTypeGroups", std::move(groups)},
                {"initialDirectory", options.initialDirectory.toStdString()},
                {"confirmButtonText", options.confirmButtonText.toStdString()}};
}

QCoro::Task<std::optional<QString>> FileSelector::openFile(std::vector<FileTypeGroup> typeGroups,
                                                           FileDialogOptions options)
{
    const Json reply = co_await m_channels.invoke(
        kFileSelectorChannel, "openFile", fileDialogArguments(typeGroups, options));
    co_return toOptionalPath(reply, "file selector openFile");
}

QCoro::Task<QStringList> FileSelector::openFiles(std::vector<FileTypeGroup> typeGroups,
                                                 FileDialogOptions options)
{
    const Json reply = co_await m_channels.invoke(
        kFileSelectorChannel, "openFiles", fileDialogArguments(typeGroups, options));
    QStringList paths;
    for (const std::string &path : replies::toStringList(reply, "file selector openFiles")) {
        paths.append(QString::fromStdString(path));
    }
    co_return paths;
}

QCoro::Task<std::optional<QString>> FileSelector::pickFolder(FileDialogOptions options)
{
    // A folder pick has no type filter, so acceptedTypeGroups goes out as [].
    const Json reply = co_await m_channels.invoke(
        kFileSelectorChannel, "getDirectoryPath", fileDialogArguments({}, options));
    co_return toOptionalPath(reply, "file selector getDirectoryPath");
}

}  // namespace navira::platform
