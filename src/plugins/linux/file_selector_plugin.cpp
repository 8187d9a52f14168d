/*
 * Opens a file or folder dialog for a channel call and replies with the paths picked. The method
 * name sets the file mode, runDialog builds and runs the dialog until it closes, and handle shapes
 * the reply: an array for several files, otherwise one path or null.
 */
#include "foundation/platform/channel_names.h"
#include "plugins/linux/channel_plugin.h"
#include "plugins/linux/dialog_inputs.h"
#include "plugins/linux/linux_plugins.h"

#include <QFileDialog>
#include <QPointer>

namespace navira::plugins {

namespace {

// The system's file dialogs through QFileDialog, modal over the main window.
class FileSelectorPlugin : public ChannelPlugin
{
public:
    explicit FileSelectorPlugin(NaviraPluginRegistrarRef registrar)
        : ChannelPlugin(registrar, platform::kFileSelectorChannel)
    {}

protected:
    QCoro::Task<Json> handle(std::string method, Json arguments) override
    {
        QFileDialog::FileMode mode;
        if (method == "openFile") {
            mode = QFileDialog::ExistingFile;
        } else if (method == "openFiles") {
            mode = QFileDialog::ExistingFiles;
        } else if (method == "getDirectoryPath") {
            mode = QFileDialog::Directory;
        } else {
            // Does not return, so mode is set for the code below.
            notImplemented(method);
        }
        const QStringList picked = runDialog(mode, arguments);
        // A cancelled dialog gives [] here and null below, neither of which is an error.
        if (mode == QFileDialog::ExistingFiles) {
            Json paths = Json::array();
            for (const QString &path : picked) {
                paths.push_back(path.toStdString());
            }
            co_return paths;
        }
        co_return picked.isEmpty() ? Json(nullptr) : Json(picked.front().toStdString());
    }

private:
    QStringList runDialog(QFileDialog::FileMode mode, const Json &arguments)
    {
        // Worked out before the dialog exists: a bad extension throws here and nothing is shown.
        const QString filters = fileDialogNameFilters(arguments);
        // exec runs a nested event loop in which the parent window, and the dialog with it, can be
        // destroyed; the QPointer then turns null.
        QPointer<QFileDialog> dialog = new QFileDialog(
            window(),
            QString(),
            QString::fromStdString(arguments.value("initialDirectory", std::string())),
            filters);
        // Keeps the closed dialog alive until its selection is read.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->setFileMode(mode);
        if (mode == QFileDialog::Directory) {
            dialog->setOption(QFileDialog::ShowDirsOnly);
        }
        const QString confirm
            = QString::fromStdString(arguments.value("confirmButtonText", std::string()));
        if (!confirm.isEmpty()) {
            dialog->setLabelText(QFileDialog::Accept, confirm);
        }
        QStringList picked;
        if (dialog->exec() == QDialog::Accepted && dialog) {
            picked = dialog->selectedFiles();
        }
        // Does nothing when the dialog is already gone.
        delete dialog.data();
        return picked;
    }
};

}  // namespace

void registerFileSelectorPlugin(NaviraPluginRegistrarRef registrar)
{
    ChannelPlugin::install(new FileSelectorPlugin(registrar));
}

}  // namespace navira::plugins
