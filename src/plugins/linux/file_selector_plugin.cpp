#include "foundation/platform/channel_names.h"
#include "plugins/linux/channel_plugin.h"
#include "plugins/linux/linux_plugins.h"

#include <QFileDialog>
#include <QPointer>
#include <QRegularExpression>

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
    QCoro::Task<json> handle(std::string method, json arguments) override
    {
        QFileDialog::FileMode mode;
        if (method == "openFile") {
            mode = QFileDialog::ExistingFile;
        } else if (method == "openFiles") {
            mode = QFileDialog::ExistingFiles;
        } else if (method == "getDirectoryPath") {
            mode = QFileDialog::Directory;
        } else {
            notImplemented(method);
        }
        const QStringList picked = runDialog(mode, arguments);
        if (mode == QFileDialog::ExistingFiles) {
            json paths = json::array();
            for (const QString &path : picked) {
                paths.push_back(path.toStdString());
            }
            co_return paths;
        }
        co_return picked.isEmpty() ? json(nullptr) : json(picked.front().toStdString());
    }

private:
    // "label (*.a *.b)" entries of QFileDialog's filter. Extensions are letters and digits
    // only, so that no text from the caller can change the filter's syntax.
    static QString nameFilters(const json &arguments)
    {
        static const QRegularExpression kExtension(QStringLiteral("^[A-Za-z0-9]+$"));
        static const QRegularExpression kFilterSyntax(QStringLiteral("[();]"));
        QStringList filters;
        const auto groups = arguments.find("acceptedTypeGroups");
        if (groups == arguments.end() || !groups->is_array()) {
            return {};
        }
        for (const json &group : *groups) {
            QStringList patterns;
            for (const json &extension : group.value("extensions", json::array())) {
                const QString text = QString::fromStdString(
                    extension.is_string() ? extension.get<std::string>() : "");
                if (!kExtension.match(text).hasMatch()) {
                    throw platform::PlatformError(platform::kErrorInvalidArgument,
                                                  "a file type extension is not plain letters");
                }
                patterns.append(QStringLiteral("*.") + text);
            }
            QString label = QString::fromStdString(group.value("label", std::string()));
            label.remove(kFilterSyntax);
            filters.append(patterns.isEmpty()
                               ? label + QStringLiteral(" (*)")
                               : label + QStringLiteral(" (") + patterns.join(u' ') + u')');
        }
        return filters.join(QStringLiteral(";;"));
    }

    QStringList runDialog(QFileDialog::FileMode mode, const json &arguments)
    {
        const QString filters = nameFilters(arguments);
        QPointer<QFileDialog> dialog = new QFileDialog(
            window(),
            QString(),
            QString::fromStdString(arguments.value("initialDirectory", std::string())),
            filters);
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
