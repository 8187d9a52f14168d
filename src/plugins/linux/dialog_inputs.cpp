#include "plugins/linux/dialog_inputs.h"

#include <QRegularExpression>
#include <QStringList>

namespace navira::plugins {

bool isLaunchableUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

QString fileDialogNameFilters(const Json &arguments)
{
    static const QRegularExpression kExtension(QStringLiteral("^[A-Za-z0-9]+$"));
    static const QRegularExpression kFilterSyntax(QStringLiteral("[();]"));
    const auto groups = arguments.find("acceptedTypeGroups");
    if (groups == arguments.end() || !groups->is_array()) {
        return {};
    }
    QStringList filters;
    for (const Json &group : *groups) {
        if (!group.is_object()) {
            throw platform::PlatformError(platform::kErrorInvalidArgument,
                                          "a file type group is not an object");
        }
        QStringList patterns;
        for (const Json &extension : group.value("extensions", Json::array())) {
            const QString text = QString::fromStdString(
                extension.is_string() ? extension.get<std::string>() : std::string());
            if (!kExtension.match(text).hasMatch()) {
                throw platform::PlatformError(platform::kErrorInvalidArgument,
                                              "a file type extension is not plain letters");
            }
            patterns.append(QStringLiteral("*.") + text);
        }
        QString label = QString::fromStdString(group.value("label", std::string()));
        label.remove(kFilterSyntax);
        filters.append(label.trimmed() + QStringLiteral(" (")
                       + (patterns.isEmpty() ? QStringLiteral("*") : patterns.join(u' ')) + u')');
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace navira::plugins
