#pragma once

#include "core/updates/release_verification.h"
#include "core/updates/update_hand_off.h"
#include "core/updates/update_info.h"
#include "foundation/http/http_client.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace navira {

struct DesktopUpdateServiceOptions
{
    // The running version (the application configuration's).
    QString currentVersion;
    // A folder of the application's own where the package is downloaded under a fixed name.
    QString downloadFolder;
    ReleaseTrust trust = ReleaseTrust::builtIn();
};

// Asks the server for the stable Windows release, downloads an offered newer package and hands
// it to the installer only after its digest and signature verify.
class DesktopUpdateService
{
public:
    static constexpr const char *kPackageBaseName = "navira-desk-update";

    DesktopUpdateService(std::shared_ptr<http::HttpClient> apiClient,
                         std::shared_ptr<http::HttpClient> downloadClient,
                         std::shared_ptr<UpdateInstallerHandOff> handOff,
                         DesktopUpdateServiceOptions options);

    // The manifest, flagged available only for a release newer than the running one. Fails with
    // the client's HttpError or UpdateManifestException.
    QCoro::Task<UpdateInfo> checkForUpdate();

    // Download and file errors fail the task; a package that does not verify is deleted.
    QCoro::Task<UpdateInstallOutcome> downloadVerifyAndInstall(UpdateInfo info);

    // Where the package of `url` is stored: always the fixed name in the download folder (the
    // address chooses at most one of the known package extensions, never a path).
    QString packagePath(const QString &url) const;

    const DesktopUpdateServiceOptions &options() const { return m_options; }

private:
    bool isNewer(const UpdateInfo &info) const;

    std::shared_ptr<http::HttpClient> m_apiClient;
    std::shared_ptr<http::HttpClient> m_downloadClient;
    std::shared_ptr<UpdateInstallerHandOff> m_handOff;
    DesktopUpdateServiceOptions m_options;
};

// A client for package downloads: the shared client's connect and receive time-outs and
// nothing else (no base address, default headers or interceptors, so no token leaves with it).
std::shared_ptr<http::HttpClient> makeUpdateDownloadClient(const http::HttpClient &apiClient);

}  // namespace navira
