/*
 * Puts a whole workstation under test: SetUp starts the fake server, client, mirror and actor
 * repository, the test writes its stored records, and makeController() joins these shared parts
 * into a controller. The secret stores all sit on one set of platform channels, so what a test
 * writes through the record stores is what the controller reads, and stored() looks at the same
 * entries. Tests drive the controller's tasks through run(), which needs the open mirror, then
 * compare lockState(), the bearer header and the requests the server recorded. Calling
 * makeController() again plays a restart, since the records outlive the controller.
 */
#pragma once

#include "core/config/secret_store.h"
#include "core/db/local_database.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/network/api_client.h"
#include "core/session/session_texts.h"
#include "features/auth/application/lock_controller.h"
#include "features/auth/auth_texts.h"
#include "foundation/crypto/sha256.h"
#include "support/database/temp_folder.h"
#include "support/database/test_mirror.h"
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <memory>
#include <stdexcept>

namespace navira::testing {

inline QString lockTestText(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The active connection of this device to the clinic, as a bootstrap leaves it.
inline void insertTestConnection(sql::Connection &c,
                                 const QString &clinicId,
                                 const QString &userId,
                                 const QString &permissions)
{
    // Both instants in this row are fixed numbers, so a test that advances the manual clock does
    // not move them.
    db::ClinicConnectionsCompanion row;
    row.id = "device-1";
    row.clinicId = clinicId;
    row.clinicName = "Ava";
    row.locationId = "loc";
    row.locationName = "North";
    row.userId = userId;
    row.clinicMemberId = "m";
    row.role = "owner";
    row.permissionsJson = permissions;
    row.mobilePolicyJson = "{}";
    row.connectedAt = Instant::fromUnixSeconds(1'700'000'000);
    row.cacheValidUntil = Instant::fromUnixSeconds(1'900'000'000);
    row.isActive = true;
    db::insert<db::ClinicConnectionsTable>(c, row);
}

// A workstation over the demo clinic on 127.0.0.1: the real client, its own mirror in a temporary
// folder, the platform plug-ins' fakes, a manual clock and a cheap derivation for the hashes.
// Stored records are prepared before makeController(), which waits for the start-up decision.
class LockControllerTest : public ::testing::Test
{
protected:
    // Both PINs have six ASCII digits. The wrong one therefore passes the check of the form and is
    // refused, and counted, as a wrong PIN.
    static constexpr const char *kPin = "482913";
    static constexpr const char *kWrongPin = "111111";

    void SetUp() override
    {
        // The server comes first because the client's base URL is taken from it. The mirror must
        // exist before the actor repository, which is built on it.
        ASSERT_TRUE(server.start());
        clinic = std::make_unique<test::FakeClinic>(server);
        client = makeApiClient(
            ApiClientSettings{QUrl(QString::fromStdString(server.baseUrl() + "/v1")),
                              QByteArrayLiteral("2.0.0+8"),
                              QStringLiteral("desk-test")},
            sessions,
            []() -> QCoro::Task<void> { co_return; });
        // This repository runs on the system clock. The mirror, the actors and the controller
        // share the manual one, so advancing it does not shift time here.
        auth = std::make_shared<AuthRepository>(client, std::make_shared<SystemClock>());
        database = openDatabase(folder.path());
        actors = std::make_shared<DeskActorRepository>(database, clock);
    }

    void TearDown() override
    {
        // Users go before what they use: the controller first, then the mirror, then the
        // repository that was given the client, then the client. The server stops last.
        controller.reset();
        waitForTask(database->close());
        auth.reset();
        client.reset();
        server.stop();
    }

    std::shared_ptr<db::LocalDatabase> openDatabase(const QString &path)
    {
        // The path is a parameter so that a test can open a second mirror elsewhere, even at a
        // place where opening must fail.
        return testing::openTestMirror(channels, path, clock);
    }

    // Waits for the start-up decision unless told not to.
    LockController &makeController(bool waitForStartup = true)
    {
        LockControllerServices services;
        services.auth = auth;
        services.sessions = sessions;
        services.client = client;
        services.secrets = createSecretStore(channels);
        services.biometrics = std::make_shared<LocalBiometricAuthenticator>(channels);
        // A function, not a pointer: it returns whatever the fixture's member holds at the time of
        // the call, so a test can swap the repository under a living controller.
        services.deskActors = [this] {
            return actors;
        };
        // The run is counted before the hook may throw, so failed runs are included in
        // signOutHookRuns.
        services.signOutHook = [this]() -> QCoro::Task<> {
            ++signOutHookRuns;
            if (failSignOutHook)
                throw std::runtime_error("wipe failed");
            co_return;
        };
        // The clock and the hasher are handed over here once. A test that wants another hasher
        // assigns it before this call.
        services.clock = clock;
        services.hasher = hasher;
        // An earlier controller is destroyed by this assignment, so a reference taken from
        // lockState() must not be kept across it.
        controller = std::make_unique<LockController>(std::move(services));
        if (waitForStartup)
            waitForTask(controller->startupDecided());
        return *controller;
    }

    const LockState &lockState() const { return controller->state(); }

    // A wait that gives up lets the mirror's worker finish its queued jobs before the test
    // unwinds: a job may still read the test's frames.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return waitForTaskThenDrain(std::move(task), *database);
    }

    // --- stored records -------------------------------------------------------------------
    WorkstationSetup demoSetup(const QString &pin = QString::fromLatin1(kPin))
    {
        // The hash comes from the fixture's current hasher, the same one the controller is given,
        // so the PIN can be verified later.
        return WorkstationSetup{QString::fromStdString(clinic->clinicId()),
                                QStringLiteral("Ava"),
                                QString::fromStdString(clinic->locationId(0)),
                                QStringLiteral("North"),
                                run(hasher->hash(pin)),
                                QString::fromStdString(clinic->administrator().userId)};
    }
    void storeSetup() { run(records->writeSetup(demoSetup())); }

    // The administrator's connection with valid grants captured, as after a bootstrap.
    void captureAdministratorGrants(qint64 tokenVersion = 1)
    {
        // Each call inserts a connection with the same row id, so a test calls this once. The
        // row's own snapshot has token version 1 whatever version is captured.
        addConnection(QString::fromStdString(clinic->administrator().userId));
        run(actors->captureGrants(QString::fromStdString(clinic->clinicId()),
                                  snapshot(tokenVersion),
                                  "owner",
                                  QString::fromStdString(clinic->administrator().userId)));
    }
    void captureGrantsOf(const test::DemoAccount &account, qint64 tokenVersion)
    {
        // No connection is added: the workstation stays connected as the user it had.
        run(actors->captureGrants(QString::fromStdString(clinic->clinicId()),
                                  snapshot(tokenVersion),
                                  QString::fromStdString(account.role),
                                  QString::fromStdString(account.userId)));
    }
    QString snapshot(qint64 tokenVersion) const
    {
        // Microseconds become milliseconds, plus one hour: a clock at 10'000'000 µs gives 10'000
        // ms and an expiry at 3'610'000 ms. Grants thus run out once a test advances the clock far
        // enough.
        const QString expires = QDateTime::fromMSecsSinceEpoch(
                                    (clock->now().micros() / 1000) + 3'600'000, QTimeZone::utc())
                                    .toString(Qt::ISODate);
        // The user and role in the JSON are the same for every account; captureGrants gets the
        // real ones as separate arguments.
        return QStringLiteral(R"({"user_id":"x","role":"r","permissions":["appointments.*"],)"
                              R"("token_version":%1,"scope_version":"s1","expires_at":"%2"})")
            .arg(tokenVersion)
            .arg(expires);
    }
    void addConnection(const QString &userId)
    {
        // Prepared here and captured by value, so the write job does not reach into the fixture or
        // this frame.
        const QString clinicId = QString::fromStdString(clinic->clinicId());
        const QString permissions = snapshot(1);
        run(database->write(
            [=](sql::Connection &c) { insertTestConnection(c, clinicId, userId, permissions); }));
    }

    bool stored(const char *entry) const { return fakes.secureStorage.values.count(entry) > 0; }
    bool bearerIsSet() const { return client->defaultHeader("Authorization").has_value(); }
    // Compared, never printed.
    bool bearerIs(const QString &token) const
    {
        // A missing header compares unequal to every token.
        return client->defaultHeader("Authorization") == "Bearer " + token.toUtf8();
    }
    std::size_t requestsTo(const std::string &path) const
    {
        // The whole path must match: a request to /v1/auth/otp does not count for /v1/auth.
        std::size_t count = 0;
        for (const auto &request : server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    static QByteArray cheapDerivation(const QByteArray &secret, const QByteArray &salt)
    {
        return crypto::hmacSha256(salt, secret);
    }

    // Declared first because the fakes and stores below are initialised from it; members are
    // destroyed in reverse, so it also outlives them.
    platform::PlatformChannels channels;
    platform::testing::PlatformFakes fakes{channels};
    test::FakeClinicServer server;
    std::unique_ptr<test::FakeClinic> clinic;
    TempFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(SystemClock().now());
    std::shared_ptr<AuthSessionStore> sessions
        = std::make_shared<AuthSessionStore>(createSecretStore(channels));
    std::shared_ptr<SessionRecordStore> records
        = std::make_shared<SessionRecordStore>(createSecretStore(channels));
    std::shared_ptr<SecretHasher> hasher
        = std::make_shared<SecretHasher>(SaltSource{}, cheapDerivation);
    std::shared_ptr<http::HttpClient> client;
    std::shared_ptr<AuthRepository> auth;
    std::shared_ptr<db::LocalDatabase> database;
    std::shared_ptr<DeskActorRepository> actors;
    std::unique_ptr<LockController> controller;
    int signOutHookRuns = 0;
    bool failSignOutHook = false;
};

}  // namespace navira::testing
