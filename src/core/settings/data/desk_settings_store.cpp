/*
 * Turns the settings file's bytes into a settings value and back, leaving the file work to the
 * support file functions. Damaged JSON ends as the defaults, while bytes that are not UTF-8 end as
 * an exception.
 */
#include "core/settings/data/desk_settings_store.h"

#include <QDir>
#include <QStringDecoder>

namespace navira {

namespace {

const QString kRole = QStringLiteral("the settings file");

DeskSettings settingsOf(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return DeskSettings::defaults();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(*bytes);
    if (decoder.hasError())
        throw DeskSettingsFileException(QStringLiteral("the settings file is not UTF-8 text"));
    if (text.isEmpty())
        return DeskSettings::defaults();
    try {
        // Both the parse and the key checks can throw JsonError, so a single wrongly typed key,
        // such as a number under "start_with_os", discards the valid keys beside it too.
        return DeskSettings::fromJson(json::parse(*bytes));
    } catch (const json::JsonError &) {
        // A damaged file is as good as none: start again from the defaults.
        return DeskSettings::defaults();
    }
}

}  // namespace

DeskSettingsStore::DeskSettingsStore(std::function<QString()> supportFolder)
    : m_supportFolder(std::move(supportFolder))
{}

QString DeskSettingsStore::filePath() const
{
    return QDir(m_supportFolder()).filePath(QString::fromLatin1(kFileName));
}

QCoro::Task<DeskSettings> DeskSettingsStore::read() const
{
    co_return settingsOf(co_await readSupportFile(filePath(), kRole));
}

QCoro::Task<> DeskSettingsStore::write(DeskSettings settings) const
{
    // Resolved once and used for both arguments, so the folder that gets created is the one the
    // path lies in.
    const QString folder = m_supportFolder();
    const QString path = QDir(folder).filePath(QString::fromLatin1(kFileName));
    co_await writeSupportFile(folder, path, json::dumpBytes(settings.toJson()), kRole);
}

}  // namespace navira
