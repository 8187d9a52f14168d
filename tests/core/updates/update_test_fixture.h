/*
 * Sets up the environment that the service and controller tests share. SetUp starts the fake
 * server, points an API client at it and builds a real update service whose hand-off ends in a
 * recorder instead of a process. A test then calls publish() to put a signed release on the server
 * and runs the service. The installed version is 2.0.0+8, so the default release 2.1.0 build 12
 * counts as newer.
 */
#pragma once

#include "core/network/api_client.h"
#include "core/network/api_session_store.h"
#include "core/updates/desktop_update_service.h"
#include "foundation/crypto/base64.h"
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/fake_clinic_server/fake_clinic_server.h"
#include "support/fake_clinic_server/release_signer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace navira::testing {

// Records what the hand-off would start, or refuses it like the desk on Linux.
class RecordingUpdateLauncher final : public UpdateProcessLauncher
{
public:
    void startDetached(const QString &program, const QStringList &arguments) override
    {
        // Throws before recording, so a refused start leaves no entry in starts.
        if (refuse)
            throw UpdateInstallUnsupportedException();
        starts.push_back({program, arguments});
    }

    // The fixture and the hand-off share one launcher, so a test can switch this on after the
    // service is built.
    bool refuse = false;
    std::vector<std::pair<QString, QStringList>> starts;
};

// The fake clinic publishing releases signed with the test key, and an update service over
// the shared client that trusts that key and keeps its files in a temporary folder.
class UpdateServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server has to run first, because the client below is built from its base URL. If an
        // assertion fails here, GoogleTest skips the test body.
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(support.isValid());
        api = makeApiClient(
            ApiClientSettings{QUrl(QString::fromStdString(server.baseUrl() + "/v1")),
                              QByteArrayLiteral("2.0.0+8"),
                              QStringLiteral("desk-test")},
            std::make_shared<InMemoryApiSessionStore>(),
            []() -> QCoro::Task<void> { co_return; });
        UpdateHandOffOptions handOff;
        handOff.updatesFolder = updatesFolder();
        handOff.windowsFolder = QStringLiteral("C:\\Windows");
        handOff.parentProcessId = 4242;
        DesktopUpdateServiceOptions options;
        // The same version text as in the client settings above; keep the two in step.
        options.currentVersion = QStringLiteral("2.0.0+8");
        // The same folder as the hand-off's, so tests find the package and the scripts in one
        // place.
        options.downloadFolder = updatesFolder();
        // Trusts the key that ReleaseSigner signs with; under the built-in key the published
        // releases would fail verification.
        options.trust
            = {crypto::fromBase64(QByteArray::fromStdString(test::ReleaseSigner::publicKeyBase64()))
                   .value(),
               QByteArray(ReleaseTrust::kSigningLabel)};
        service = std::make_shared<DesktopUpdateService>(
            api,
            makeUpdateDownloadClient(*api),
            std::make_shared<UpdateInstallerHandOff>(handOff, launcher),
            options);
    }

    // GoogleTest calls this even after a failed SetUp, so stop() can meet a server that did not
    // start.
    void TearDown() override { server.stop(); }

    // Just works out the path; SetUp does not create the folder.
    QString updatesFolder() const
    {
        return QDir(support.path()).filePath(QStringLiteral("updates"));
    }

    // Publishes `payload` as release 2.1.0 build 12 and answers its manifest.
    nlohmann::ordered_json publish(const std::string &payload = "signed package bytes",
                                   const std::string &fileName = "navira-2.1.0.msix")
    {
        clinic.publishPackage(fileName, payload);
        // The digest and signature are made from the same payload and address that were just
        // published, so the release verifies until a test changes one of them.
        auto manifest
            = test::ReleaseSigner().manifest("2.1.0", 12, payload, clinic.packageUrl(fileName));
        clinic.publishRelease(manifest);
        return manifest;
    }

    test::FakeClinicServer server;
    // Holds on to the server, so it must be declared after it.
    test::FakeClinic clinic{server};
    QTemporaryDir support;
    std::shared_ptr<http::HttpClient> api;
    // Created with the fixture and not in SetUp, so it is ready when the hand-off is built.
    std::shared_ptr<RecordingUpdateLauncher> launcher = std::make_shared<RecordingUpdateLauncher>();
    std::shared_ptr<DesktopUpdateService> service;
};

}  // namespace navira::testing
