#include "core/db/local_mirror_rebuild.h"

#include "core/db/local_database_security_exception.h"
#include "core/db/utc_iso_text.h"
#include "core/platform/private_files.h"
#include "foundation/json/json.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace navira::db {

namespace {

// The integer part of a JSON number; nothing for any other value or a number beyond 64 bits.
std::optional<qint64> rebuildIntegerPart(const Json &value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()
            && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double truncated = std::trunc(value.get<double>());
        if (!std::isfinite(truncated) || truncated < -9.2e18 || truncated > 9.2e18)
            return std::nullopt;
        return qint64(truncated);
    }
    return std::nullopt;
}

std::optional<Json> readJsonFile(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.readAll();
    return json::tryParse(content);
}

qint64 lostPendingCount(const QString &supportFolder)
{
    const auto facts = readJsonFile(
        QDir(supportFolder).filePath(QString::fromLatin1(LocalMirrorRebuild::kSyncFactsFileName)));
    if (!facts || !facts->is_object())
        return 0;
    const auto found = facts->find("pending_count");
    if (found == facts->end())
        return 0;
    return rebuildIntegerPart(*found).value_or(0);
}

QString markerPath(const QString &supportFolder)
{
    return QDir(supportFolder).filePath(QString::fromLatin1(LocalMirrorRebuild::kMarkerFileName));
}

void removeDatabaseFile(const QString &path)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        throw std::runtime_error("cannot delete the local database file " + path.toStdString()
                                 + ": " + file.errorString().toStdString());
}

}  // namespace

void LocalMirrorRebuild::record(const QString &supportFolder, const Clock &clock)
{
    const qint64 lost = lostPendingCount(supportFolder);
    Json marker = Json::object();
    marker["at"] = utcIsoText(clock.now()).toStdString();
    marker["pending_count_lost"] = lost;
    const std::string content = marker.dump();

    if (!platform::makePrivateFolder(supportFolder))
        throw std::runtime_error("cannot create the application support folder");
    QSaveFile file(markerPath(supportFolder));
    const bool opened = file.open(QIODevice::WriteOnly);
    if (opened)
        platform::keepFilePrivate(file);
    if (!opened || file.write(content.data(), qint64(content.size())) != qint64(content.size())
        || !file.commit()) {
        throw std::runtime_error("cannot write the mirror rebuild marker: "
                                 + file.errorString().toStdString());
    }
}

std::optional<LocalMirrorRebuild> LocalMirrorRebuild::read(const QString &supportFolder)
{
    const auto marker = readJsonFile(markerPath(supportFolder));
    if (!marker || !marker->is_object())
        return std::nullopt;
    const auto at = marker->find("at");
    if (at == marker->end() || !at->is_string())
        return std::nullopt;
    const auto instant = Instant::parseIso(QString::fromStdString(at->get<std::string>()));
    if (!instant)
        return std::nullopt;

    LocalMirrorRebuild rebuild;
    rebuild.at = *instant;
    const auto count = marker->find("pending_count_lost");
    if (count != marker->end() && !count->is_null()) {
        const auto value = rebuildIntegerPart(*count);
        if (!value)
            return std::nullopt;
        rebuild.pendingCountLost = *value;
    }
    return rebuild;
}

void LocalMirrorRebuild::acknowledge(const QString &supportFolder)
{
    QFile::remove(markerPath(supportFolder));
}

QCoro::Task<QString> openSealedKeyOrRebuildMirror(
    QString databaseFile,
    QString supportFolder,
    std::function<QCoro::Task<>()> deleteSealedKey,
    std::function<QCoro::Task<QString>()> getOrCreateSealedKey,
    const Clock &clock)
{
    try {
        co_return co_await getOrCreateSealedKey();
    } catch (const LocalDatabaseSecurityException &error) {
        if (error.code() != QLatin1String(LocalDatabaseSecurityException::kEnvelopeIncomplete))
            throw;
    }

    // The marker comes first: a rebuild cut short after it is repeated at the next opening,
    // which still finds the key incomplete, and the user still hears of it.
    LocalMirrorRebuild::record(supportFolder, clock);
    // The files go before the key material: should a file resist deletion, the key stays
    // incomplete and the next opening rebuilds again. Deleting the key first would let that
    // opening make a new key for the old file, which then never opens and is never rebuilt.
    for (const char *suffix : {"", "-wal", "-shm"})
        removeDatabaseFile(databaseFile + QLatin1String(suffix));
    co_await deleteSealedKey();
    co_return co_await getOrCreateSealedKey();
}

}  // namespace navira::db
