#pragma once

// What a browser does with the print service's launcher file: reads it and follows its redirect.

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

namespace navira::testing {

// The address the launcher at `launched` (a file:// address) sends the browser to; empty when
// the file is missing or sends nowhere.
inline QUrl followPrintLauncher(const QUrl &launched)
{
    QFile file(launched.toLocalFile());
    if (!launched.isLocalFile() || !file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression kRefresh(QStringLiteral("content=\"0;url=([^\"]+)\""));
    const QRegularExpressionMatch match = kRefresh.match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? QUrl(match.captured(1)) : QUrl();
}

}  // namespace navira::testing
