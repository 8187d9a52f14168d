/*
 * Gives sync tests a desk whose mirror was filled over HTTP from the fake server and whose sync
 * objects are the real ones. The constructor builds the stack and SetUp then bootstraps through
 * it, keeping a few server identifiers for the tests to work on. A test queues actions with the
 * queue helpers, runs the engine, then reads the outcome through the mirror and identifier-map
 * lookups. Those helpers and the sync objects share one database and one clock, so moving the
 * clock in a test moves it for the whole stack.
 */
#pragma once

#include "sync_transport_fixture.h"

#include "core/bootstrap/desktop_bootstrap_repository.h"
#include "core/config/secret_store.h"
#include "core/connection/desktop_connection_api.h"
#include "core/db/local_database_providers.h"
#include "core/network/api_client_providers.h"
#include "core/sync_engine/sync_engine.h"
#include "core/sync_engine/sync_mirror_adapters.h"
#include "core/time/clinic_time_providers.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace navira {

// The demo clinic's workstation with its mirror bootstrapped from the fake server, and the real
// sync stack over it: the mirror writer, the outbox, the transport and the engine.
class SyncEndToEndFixture : public SyncTransportFixture
{
public:
    SyncEndToEndFixture()
    {
        // The demo clinic's snapshots are dated by the server's own clock.
        clock->set(Instant::fromUnixSeconds(QDateTime::currentSecsSinceEpoch()));
        // Has to happen before SetUp, which applies the bootstrap through the repository made
        // here.
        buildSyncStack();
    }

    // The sync objects over the fixture's current database object; called again after the
    // database object was replaced, they start from what the files hold.
    void buildSyncStack()
    {
        // The repository and the outbox come first because the transport is given writers over
        // them, and the engine in turn is given the transport.
        repository = std::make_shared<DesktopBootstrapRepository>(database, clock);
        realOutbox = std::make_shared<OutboxRepository>(database, clock);
        realTransport = std::make_shared<DesktopSyncApiTransport>(
            client,
            database,
            std::make_shared<BootstrapSyncMirrorWriter>(repository),
            std::make_shared<OutboxSyncPushResultWriter>(realOutbox),
            QByteArrayLiteral("2.0.0+8"),
            clock);
        // The engine and the transport each get their own result writer, but both writers wrap the
        // same outbox, so verdicts end up in one place whichever of them stores them. The callback
        // ignores its argument and finishes at once.
        engine
            = std::make_shared<SyncEngine>(realOutbox,
                                           std::make_shared<OutboxSyncPushResultWriter>(realOutbox),
                                           realTransport,
                                           clock,
                                           [](bool) -> QCoro::Task<> { co_return; });
    }

    void SetUp() override
    {
        DesktopConnectionApi api(client, QByteArrayLiteral("2.0.0+8"), clock);
        DesktopBootstrapPackage package = await(api.bootstrap(
            QString::fromStdString(workstation.accessToken),
            deviceId(),
            DesktopBootstrapRequest::defaultReception(clinicId(), locationId(), *clock)));
        // A fatal assertion returns from SetUp, so the [0] lookups below run only on lists that
        // have a first element.
        ASSERT_FALSE(package.data["patients"].empty());
        ASSERT_FALSE(package.data["appointments"].empty());
        patientId = package.data["patients"][0]["id"];
        appointmentId = package.data["appointments"][0]["id"];
        therapistId = package.data["appointments"][0]["therapist_profile_id"];
        // These copies are taken before the package is moved into the repository on the next line;
        // its data must not be read after that.
        bootstrappedAppointments = package.data["appointments"];
        await(repository->applyBootstrap(std::move(package), deviceId(), locationId()));
        // Drops the bootstrap's own traffic, so request counts in a test start from zero.
        server.clearRequests();
    }

    // An empty `patient` means the bootstrapped one. When it is a local identifier, `dependsOn`
    // should carry the action that creates that patient, as the booking then waits for it. The
    // default slot runs from 05:30 to 06:15 with the same therapist, so two bookings left on the
    // defaults overlap and the second one conflicts on the server.
    QString queueBooking(const char *localId,
                         const std::string &patient = {},
                         const QStringList &dependsOn = {},
                         const std::string &startAt = "2031-02-03T05:30:00Z",
                         const std::string &endAt = "2031-02-03T06:15:00Z")
    {
        OutboxDraft d = draft("CreateAppointment", "appointment", localId, "{}", deskScope());
        d.payload = json::Json{{"therapist_profile_id", therapistId},
                               {"patient_id", patient.empty() ? patientId : patient},
                               {"start_at", startAt},
                               {"end_at", endAt},
                               {"type", "IN_PERSON"}};
        d.dependsOnActionIds = dependsOn;
        return enqueue(d);
    }
    // The parameter hides the member of the same name, so a test confirming the bootstrapped
    // appointment passes that member in. No dependency is set here: enqueueing ties the
    // confirmation to an earlier queued action on the same entity.
    QString queueConfirmation(const char *appointmentId)
    {
        return enqueue(
            draft("ConfirmAppointment", "appointment", appointmentId, "{}", deskScope()));
    }

    // Repeated calls without a phone reuse one number; tests that register several patients pass
    // distinct ones.
    QString queuePatient(const char *localId, const char *phone = "09120000777")
    {
        OutboxDraft d = draft("CreatePatient", "patient", localId, "{}", deskScope());
        d.payload
            = json::Json{{"first_name", "Offline"}, {"last_name", "Patient"}, {"phone", phone}};
        return enqueue(d);
    }

    // Empty until a verdict maps the local identifier to a server one; a rejected create leaves it
    // empty.
    std::optional<db::SyncIdMap> idMapOf(const QString &localId)
    {
        using Maps = db::SyncIdMapsTable;
        return await(database->read([=](sql::Connection &c) {
            return db::selectOne<Maps>(c, db::Where<Maps>::eq(Maps::localId, localId));
        }));
    }

    // A mirror row as a desk form writes it before its action is sent: a copy of a stored row
    // under a new identifier, not yet synced.
    void addLocalRow(const char *table, const std::string &fromId, const QString &localId)
    {
        // The table name is spliced into the SQL because identifiers cannot be bound as
        // parameters, so pass only fixed names.
        const QString from = QString::fromStdString(fromId);
        const QString name = QString::fromLatin1(table);
        // Going through a temporary table copies each column without listing them. The identifier
        // is changed before the insert so the copy does not collide with its source, and the drop
        // lets a later call create the table again. An unknown `fromId` leaves the copy empty, and
        // no row is added.
        await(database->write([=](sql::Connection &c) {
            c.execute(
                QStringLiteral("CREATE TEMP TABLE local_copy AS SELECT * FROM %1 WHERE id = ?")
                    .arg(name),
                from);
            c.execute("UPDATE local_copy SET id = ?, sync_state = 'dirty', server_revision = NULL",
                      localId);
            c.execute(QStringLiteral("INSERT INTO %1 SELECT * FROM local_copy").arg(name));
            c.execute("DROP TABLE local_copy");
        }));
    }

    // One column of a mirror row as text; none when the row is missing or the value null.
    std::optional<QString> mirrorValue(const char *table, const char *column, const QString &id)
    {
        const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE id = ?")
                                .arg(QString::fromLatin1(column), QString::fromLatin1(table));
        // Asking for the "id" column doubles as an existence check. Numbers come back as text, so
        // a revision of 42 compares equal to "42".
        return await(database->read([=](sql::Connection &c) -> std::optional<QString> {
            const auto value = c.queryValue(sql, id);
            if (!value || value->isNull())
                return std::nullopt;
            return value->toText();
        }));
    }

    // The application's providers in `container` over this fixture's mirror, client, clock and
    // platform channels, and `timers`.
    void provideServices(state::ProviderContainer &container, std::shared_ptr<TimerSource> timers)
    {
        container.overrideWithValue(db::localDatabaseProvider, database);
        db::LocalDatabaseEnvironment environment;
        environment.supportFolder = [path = folder.path()] {
            return path;
        };
        environment.clock = clock;
        container.overrideWithValue(db::localDatabaseEnvironmentProvider, environment);
        container.overrideWithValue(apiClientProvider, client);
        container.overrideWithValue(
            apiClientSettingsProvider,
            ApiClientSettings{QUrl(QString::fromStdString(server.baseUrl() + "/v1")),
                              QByteArrayLiteral("2.0.0+8"),
                              QStringLiteral("desk-test")});
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
        container.overrideWithValue(timerSourceProvider, std::move(timers));
        // Passed as a raw pointer to a fixture member, so the container must be destroyed before
        // the fixture is.
        container.overrideWithValue(platformChannelsProvider, &channels);
    }

    std::shared_ptr<DesktopBootstrapRepository> repository;
    std::shared_ptr<OutboxRepository> realOutbox;
    std::shared_ptr<DesktopSyncApiTransport> realTransport;
    std::shared_ptr<SyncEngine> engine;
    // Filled by SetUp from the first patient and the first appointment in the package; the two
    // need not belong together.
    std::string patientId;
    std::string appointmentId;
    std::string therapistId;
    // The appointments the bootstrap brought.
    json::Json bootstrappedAppointments;
};

}  // namespace navira
