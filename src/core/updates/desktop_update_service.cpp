/*
 * Fetches the update manifest, decides whether its release is newer than the running one, and
 * takes an accepted package from download to installer. The package is hashed while it is written,
 * committed to its fixed name, then checked against the manifest's digest and signature; only a
 * package that passes reaches the hand-off. Manifest and package travel through two separate
 * clients.
 */
#include "core/updates/desktop_update_service.h"

#include "core/network/wire_protocol.h"
#include "foundation/crypto/sha256.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

namespace navira {

namespace {

// Packages are large; they go to the file as they arrive and are never held whole in memory.
constexpr qint64 kMaxPackageBytes = 1024LL * 1024 * 1024;

}  // namespace

DesktopUpdateService::DesktopUpdateService(std::shared_ptr<http::HttpClient> apiClient,
                                           std::shared_ptr<http::HttpClient> downloadClient,
                                           std::shared_ptr<UpdateInstallerHandOff> handOff,
                                           DesktopUpdateServiceOptions options)
    : m_apiClient(std::move(apiClient))
    , m_downloadClient(std::move(downloadClient))
    , m_handOff(std::move(handOff))
    , m_options(std::move(options))
{}

bool DesktopUpdateService::isNewer(const UpdateInfo &info) const
{
    // Both optionals are tested before they are dereferenced, so a manifest lacking version or
    // build never counts as newer.
    return info.version && info.build
           && isNewerDeskRelease(*info.version, *info.build, m_options.currentVersion);
}

QCoro::Task<UpdateInfo> DesktopUpdateService::checkForUpdate()
{
    http::Request request = http::Request::get(wire::kUpdateManifestPath);
    request.withQuery(QStringLiteral("channel"), QStringLiteral("stable"))
        .withQuery(QStringLiteral("platform"), QStringLiteral("windows"))
        .withQuery(QStringLiteral("current"), m_options.currentVersion);
    const http::Response response = co_await m_apiClient->send(std::move(request));
    // A response without JSON becomes an empty object, which parses as "no update" instead of
    // failing as a non-object manifest.
    Json body = response.json.is_null() ? Json::object() : response.json;
    if (body.is_object()) {
        const auto data = body.find("data");
        // The manifest may sit inside a "data" object or be the body itself. The iterator points
        // into body, so the inner object is copied before body is overwritten.
        if (data != body.end() && data->is_object())
            body = Json(*data);
    }
    UpdateInfo info = UpdateInfo::fromJson(body);
    // The server's flag can only be narrowed here: it stays true only if the local version
    // comparison agrees.
    info.updateAvailable = info.updateAvailable && isNewer(info);
    co_return info;
}

QString DesktopUpdateService::packagePath(const QString &url) const
{
    static const QStringList kPackageExtensions = {QStringLiteral(".msixbundle"),
                                                   QStringLiteral(".appxbundle"),
                                                   QStringLiteral(".msix"),
                                                   QStringLiteral(".appx")};
    // Only the path part is examined, so a query does not hide the extension: a path ending in
    // "desk.MSIX" followed by "?x=1" gives "navira-desk-update.msix". With no known extension the
    // bare base name is used.
    const QString path = QUrl(url).path();
    QString extension;
    for (const QString &known : kPackageExtensions) {
        if (path.endsWith(known, Qt::CaseInsensitive)) {
            extension = known;
            break;
        }
    }
    return QDir(m_options.downloadFolder).filePath(QLatin1String(kPackageBaseName) + extension);
}

QCoro::Task<UpdateInstallOutcome> DesktopUpdateService::downloadVerifyAndInstall(UpdateInfo info)
{
    // The optionals dereferenced below depend on this gate: isNewer covers version and build, and
    // isInstallable has to cover address, digest and signature. The version is compared again
    // because the caller passes the manifest in.
    if (!info.isInstallable() || !isNewer(info))
        co_return UpdateInstallOutcome::invalidManifest;

    const QString file = packagePath(*info.url);
    if (!QDir().mkpath(m_options.downloadFolder))
        throw std::runtime_error("the update download folder could not be created");
    // Uncommitted, the partial file is discarded whatever ends the download.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw std::runtime_error("the update package could not be written");
    crypto::Sha256 hasher;
    http::Request request;
    request.url = QUrl(*info.url);
    request.options.maxResponseBytes = kMaxPackageBytes;
    // Each piece goes to the hash and the file together, so the digest covers exactly the bytes
    // written. The captured locals live in the coroutine frame and outlast the awaited send. A
    // short write throws.
    request.options.bodySink = [&out, &hasher](QByteArrayView piece) {
        hasher.add(piece);
        if (out.write(piece.data(), piece.size()) != piece.size())
            throw std::runtime_error("the update package could not be written");
    };
    co_await m_downloadClient->send(std::move(request));
    if (!out.commit())
        throw std::runtime_error("the update package could not be written");

    // The file already has its final name by now, so a failed check must remove it explicitly; the
    // save file no longer discards it.
    if (!verifyUpdateDigest(m_options.trust,
                            *info.build,
                            hasher.finish(),
                            *info.sha256,
                            *info.signature,
                            *info.url,
                            *info.version)) {
        QFile::remove(file);
        co_return UpdateInstallOutcome::verificationFailed;
    }
    co_return m_handOff->launch(file, info);
}

std::shared_ptr<http::HttpClient> makeUpdateDownloadClient(const http::HttpClient &apiClient)
{
    http::HttpClient::Config config;
    const http::Timeouts shared = apiClient.timeouts();
    config.timeouts.connect = shared.connect;
    config.timeouts.receive = shared.receive;
    // The limit is 1 GiB (1,073,741,824 bytes), the same one each package request sets for itself.
    config.maxResponseBytes = kMaxPackageBytes;
    config.timers = apiClient.timers();
    return std::make_shared<http::HttpClient>(std::move(config));
}

}  // namespace navira
